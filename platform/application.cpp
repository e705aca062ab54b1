// Start-up in German whatever the locale, Qt's own texts included.
#include "platform/application.h"

#include "platform/errors.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QProxyStyle>
#include <QSettings>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace platform {

TApplication *Application = nullptr;

namespace {

// Tooltips appear after the platform's pause of 500 ms (their 2500 ms are set per button).
class TooltipTiming : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 500;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

bool HasDisplay()
{
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Qt's file dialog reads the state it shares with every Qt program (QtProject.conf: folders visited,
// side bar, columns, view) when it is made, and writes it back when it is destroyed, shown or not;
// nothing turns either off. The program reads no configuration and keeps nothing between runs, so
// every settings file is looked for below /dev/null, where none can be read, made or written.
void KeepNoSettings()
{
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
    }
}

void LoadTranslation(const QString &name)
{
    auto *translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::German, QLocale::Germany), name, QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        std::fprintf(stderr, "kleintext: Übersetzung %s fehlt, Teile der Oberfläche bleiben englisch.\n",
                     qPrintable(name));
}

} // namespace

QString TitleFromProgramFile(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    name.truncate(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
    return name.left(1) + name.mid(1).toLower();
}

QString ErrorBoxText(const QString &message)
{
    return message.endsWith(u'.') ? message : message + u'.';
}

TApplication::TApplication(int &argc, char **argv)
{
    if (!HasDisplay()) {
        std::fprintf(stderr, "kleintext: Keine grafische Anzeige gefunden (DISPLAY und WAYLAND_DISPLAY sind leer).\n");
        std::exit(1);
    }
    // A file size limit (ulimit -f) would end the program in the middle of a save, taking every
    // unsaved change with it; ignored, the write fails with EFBIG and the save reports it.
    std::signal(SIGXFSZ, SIG_IGN);
    KeepNoSettings();
    qt = std::make_unique<QApplication>(argc, argv);
    Application = this;
}

TApplication::~TApplication()
{
    delete mainForm;
    Application = nullptr;
}

void TApplication::Initialize()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    LoadTranslation(QStringLiteral("qtbase"));
    QApplication::setStyle(new TooltipTiming);
}

void TApplication::Run()
{
    if (mainForm)
        mainForm->show();
    QApplication::exec();
}

QString TApplication::Title() const { return TitleFromProgramFile(QCoreApplication::applicationFilePath()); }

void TApplication::ShowException(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, Title(), ErrorBoxText(message), QMessageBox::Ok, mainForm);
    box.exec();
}

void Dispatch(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const Error &error) {
        Application->ShowException(error.Message());
    } catch (const std::bad_alloc &) {
        Application->ShowException(QStringLiteral("Zu wenig Arbeitsspeicher"));
    } catch (const std::exception &error) {
        Application->ShowException(QString::fromLocal8Bit(error.what()));
    }
}

} // namespace platform

// Start-up in German whatever the locale, Qt's own texts included.
#include "platform/widgets/application.h"

#include "platform/errors.h"
#include "platform/widgets/screenfit.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QProxyStyle>
#include <QSettings>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

[[noreturn]] void NoDisplay(const char *reason)
{
    std::fprintf(stderr, "kleintext: Keine grafische Anzeige gefunden (%s).\n", reason);
    std::fflush(stderr);
    std::_Exit(1);
}

// The display the environment names, as "DISPLAY=:97" or several joined by "und".
QByteArray NamedDisplays()
{
    QByteArrayList named;
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            named << QByteArray(name) + '=' + qgetenv(name);
    }
    return named.join(" und ");
}

// While the application object starts, Qt's messages wait here. A display that is named but cannot
// be reached (a stale DISPLAY) ends in Qt's fatal message about its platform plugins, in English and
// with an abort and a core; the program ends instead with one German line and status 1, as without
// a display. When the start succeeds, the waiting messages go out as they came.
struct StartMessage {
    QtMsgType type;
    int line;
    QByteArray file, function, category;
    QString text;
};
std::vector<StartMessage> startMessages;
QtMessageHandler messagesAfterStart = nullptr;

QMessageLogContext Context(const StartMessage &m)
{
    return QMessageLogContext(m.file.constData(), m.line, m.function.constData(), m.category.constData());
}

void HoldStartMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg && text.contains(QLatin1StringView("platform plugin"))) {
        const QByteArray displays = NamedDisplays();
        const QByteArray reason = displays + (displays.contains(" und ") ? " sind" : " ist") + " nicht erreichbar";
        NoDisplay(reason.constData());
    }
    if (type == QtFatalMsg) {
        // Another fatal failure is Qt's to report, after what led to it.
        for (const StartMessage &m : startMessages)
            messagesAfterStart(m.type, Context(m), m.text);
        messagesAfterStart(type, context, text);
        return;
    }
    startMessages.push_back({type, context.line, context.file, context.function, context.category, text});
}

void ReleaseStartMessages()
{
    qInstallMessageHandler(messagesAfterStart);
    for (const StartMessage &m : startMessages)
        messagesAfterStart(m.type, Context(m), m.text);
    startMessages.clear();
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

QString ErrorBoxText(const QString &message) { return message.endsWith(u'.') ? message : message + u'.'; }

TApplication::TApplication(int &argc, char **argv)
{
    if (!HasDisplay())
        NoDisplay("DISPLAY und WAYLAND_DISPLAY sind leer");
    // A file size limit (ulimit -f) would end the program in the middle of a save, taking every
    // unsaved change with it; ignored, the write fails with EFBIG and the save reports it.
    std::signal(SIGXFSZ, SIG_IGN);
    KeepNoSettings();
    messagesAfterStart = qInstallMessageHandler(HoldStartMessage);
    qt = std::make_unique<QApplication>(argc, argv);
    ReleaseStartMessages();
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
        ShowWithinScreen(mainForm);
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

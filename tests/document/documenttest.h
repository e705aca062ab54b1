// What the document tests share: files written and read byte for byte, a script of answers for the
// modal dialogs a command opens, and the real main window driven through its menu.
#pragma once

#include "document/documentname.h"
#include "mainwindow/form1.h"
#include "platform/files/codepage.h"
#include "referencerules.h"
#include "testsupport.h"

#include <QAction>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <sys/stat.h>

namespace documenttest {

inline QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<cannot read ") + path.toUtf8() + ">";
    return file.readAll();
}

inline bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// What a file is on disk, not through a link: owner, group, type and mode, inode and names.
struct Status {
    bool exists = false;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0; // type and permission bits
    ino_t inode = 0;
    nlink_t links = 0;
};

inline Status StatusOf(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {true, status.st_uid, status.st_gid, status.st_mode, status.st_ino, status.st_nlink};
}

// What the editing area is to show for a file: its code page, and the bytes it shows.
struct Showing {
    platform::CodePage page;
    QByteArray display;
};

inline Showing Expected(const QByteArray &file)
{
    const QByteArray normalised = reference::NormaliseLineBreaks(file);
    if (reference::IsUtf8(file))
        return {platform::CodePage::Utf8, normalised};
    QString characters;
    for (const char byte : normalised)
        characters += QChar(reference::Windows1252Character(static_cast<unsigned char>(byte)));
    return {platform::CodePage::Windows1252, characters.toUtf8()};
}

// Runs a system command; empty when it succeeded, else what it said.
inline QString System(const QString &program, const QStringList &arguments, QString *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(60000);
    const QString said = QString::fromLocal8Bit(process.readAll()).trimmed();
    if (output)
        *output = said;
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {};
    return program + u' ' + arguments.join(u' ') + QStringLiteral(": ")
           + (process.error() == QProcess::FailedToStart ? QStringLiteral("not installed") : said);
}

// Whether something is mounted at path, as the kernel's table of this process's mounts says.
inline bool IsMountPoint(const QString &path)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wanted = QFile::encodeName(path);
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && fields[4] == wanted)
            return true;
    }
    return false;
}

// Everything in a folder, hidden entries included: a temporary file left behind shows up here.
inline QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// How a dialog looked when its answer came.
struct Shown {
    QString kind; // the dialog's class
    QString caption;
    QString text;                       // a message box's text
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;                // a message box's button texts
    QString defaultButton, escapeButton;
    QString fileName;                   // a file dialog's name field
    QString folder;                     // the folder a file dialog shows
    int typeIndex = -1;                 // a file dialog's entry chosen in its type list
};

// The program's error box: the application's title (the test program's name), an error icon, one
// button.
inline bool IsErrorBox(const Shown &box)
{
    return box.kind == QStringLiteral("QMessageBox")
           && box.caption == QFileInfo(QCoreApplication::applicationFilePath()).fileName()
           && box.icon == QMessageBox::Critical && box.buttons.size() == 1;
}

// Answers the modal dialogs of one step of a test, in order, each by one act. A dialog beyond the
// script is recorded and closed, and a dialog an act leaves open is closed as well, so a wrong path
// fails the test instead of hanging it. A dialog is answered once it takes input, as a user can
// only answer a dialog that has come up. Unlike testsupport::ModalAnswer its polling ends with the
// script, so no answer meant for one step is left waiting to catch the next step's dialog.
class DialogScript {
public:
    using Act = std::function<void(QWidget *)>;

    explicit DialogScript(QList<Act> script) : acts(std::move(script))
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] { Poll(); });
        timer.start();
    }
    DialogScript(const DialogScript &) = delete;
    DialogScript &operator=(const DialogScript &) = delete;

    const QList<Shown> &Dialogs() const { return shown; }
    // Every act ran on its own dialog, and no other dialog came.
    bool Done() const { return next == acts.size() && shown.size() == acts.size(); }
    QString Describe() const
    {
        QStringList kinds;
        for (const Shown &s : shown)
            kinds << s.kind + u' ' + s.caption + u' ' + s.text;
        return QStringLiteral("%1 acts, %2 dialogs: %3").arg(acts.size()).arg(shown.size()).arg(kinds.join(" | "));
    }

private:
    void Poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !testsupport::TakesInput(modal))
            return;
        shown << Look(modal);
        if (next < acts.size())
            acts[next++](modal);
        if (modal->isVisible()) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
        }
    }

    static Shown Look(QWidget *modal)
    {
        Shown s;
        s.kind = QString::fromLatin1(modal->metaObject()->className());
        s.caption = modal->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            s.text = box->text();
            s.icon = box->icon();
            for (QAbstractButton *button : box->buttons())
                s.buttons << button->text();
            if (box->defaultButton())
                s.defaultButton = box->defaultButton()->text();
            if (box->escapeButton())
                s.escapeButton = box->escapeButton()->text();
        }
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                s.fileName = edit->text();
            s.folder = dialog->directory().absolutePath();
            if (auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
                s.typeIndex = types->currentIndex();
        }
        return s;
    }

    QList<Act> acts;
    qsizetype next = 0;
    QList<Shown> shown;
    QTimer timer;
};

// Types a name into a file dialog's name field, as a user does, and confirms it; typeIndex, when
// given, is chosen in the type list first.
inline DialogScript::Act ChooseFile(const QString &name, int typeIndex = -1)
{
    return [name, typeIndex](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return;
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        if (typeIndex >= 0 && types)
            types->setCurrentIndex(typeIndex);
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!edit)
            return;
        // Typed into the focused field, the name replaces the file the dialog reopened with; into
        // a field without focus the dialog would keep that file selected beside it.
        if (!QTest::qWaitForWindowActive(dialog))
            return;
        edit->setFocus();
        if (!QTest::qWaitFor([edit] { return edit->hasFocus(); }))
            return;
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

inline DialogScript::Act Cancel()
{
    return [](QWidget *modal) {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    };
}

// Clicks the message box's button with that text ("&Ja", "&Nein", "OK").
inline DialogScript::Act Click(const QString &buttonText)
{
    return [buttonText](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == buttonText) {
                    button->click();
                    return;
                }
            }
        }
    };
}

inline DialogScript::Act PressKey(Qt::Key key)
{
    return [key](QWidget *modal) { QTest::keyClick(modal, key); };
}

// Closes the window as its title bar's close button does.
inline DialogScript::Act CloseWindow()
{
    return [](QWidget *modal) { modal->close(); };
}

// The error box has one button; pressing it is the only way on.
inline DialogScript::Act Acknowledge()
{
    return [](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal); box && box->buttons().size() == 1)
            box->buttons().constFirst()->click();
    };
}

// The main window as a user meets it at start-up, its change events counted on the way to its own
// handler.
class Window {
public:
    Window()
    {
        document::SetDocumentName(QString()); // as at start-up: the name lives apart from the window
        auto memo1Change = form.Memo1->OnChange;
        form.Memo1->OnChange = [this, memo1Change] {
            ++changes;
            memo1Change();
        };
        form.show();
        active = QTest::qWaitForWindowActive(&form);
        form.Memo1->setFocus();
    }

    // Chooses a menu entry while a script answers the dialogs it opens; empty when every act met its
    // dialog and no other dialog came.
    QString Command(const QString &entry, QList<DialogScript::Act> acts = {}, QList<Shown> *shown = nullptr)
    {
        auto *action = form.findChild<QAction *>(entry);
        if (!action)
            return QStringLiteral("no menu entry ") + entry;
        DialogScript script(std::move(acts));
        action->trigger();
        if (shown)
            *shown = script.Dialogs();
        return script.Done() ? QString() : entry + QStringLiteral(": ") + script.Describe();
    }

    QString Panel() const { return form.StatusBar1->Panels[0]->text(); }
    QByteArray Text() const { return form.Memo1->Text(); }

    // Types at the start of the text.
    void Type(const char *keys)
    {
        QTest::keyClick(form.Memo1, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(form.Memo1, keys);
    }

    TForm1 form;
    bool active = false;
    int changes = 0;
};

} // namespace documenttest

#define COMMAND(window, ...)                                                                           \
    do {                                                                                               \
        const QString problem = (window).Command(__VA_ARGS__);                                         \
        QVERIFY2(problem.isEmpty(), qPrintable(problem));                                              \
    } while (false)

// Start-up and shutdown, the application title and the one error box for a failed handler.
#include "document/documentname.h"
#include "mainwindow/form1.h"
#include "platform/errors.h"
#include "testsupport.h"
#include "windowtest.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <stdexcept>

using windowtest::ModalWatcher;

using windowtest::ShownForm;

namespace {

// The application's main form, as the program has it when an error box opens, shown afresh.
TForm1 *MainForm()
{
    // The cases share Form1, so document name, text and panels left by an earlier case are cleared
    // before the window is shown.
    document::DocumentName.clear();
    Form1->Memo1->SetText("");
    for (QLabel *panel : Form1->StatusBar1->Panels)
        panel->clear();
    Form1->show();
    Form1->activateWindow();
    // Only a warning, because QVERIFY returns without a value and cannot be used in a function
    // that returns a pointer.
    if (!QTest::qWaitForWindowActive(Form1))
        qWarning("the window did not become active");
    return Form1;
}

// Runs the application's event loop until it ends by itself; false when it had to be stopped.
bool EventLoopEnds(const std::function<void()> &run = [] { QApplication::exec(); })
{
    bool stuck = false;
    QTimer guard;
    guard.setSingleShot(true);
    // The timer fires only inside the loop that run starts. Its exit call then lets run return, so
    // a hanging case fails after ten seconds instead of blocking the program. When the loop ends
    // in time, the local timer dies with this function and cannot end a later loop.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        stuck = true;
        QCoreApplication::exit(1);
    });
    guard.start(10000);
    run();
    return !stuck;
}

// What an error box showed, read while it is open; its OK button is then pressed.
struct ErrorBox {
    QString title, text;
    // The defaults differ from what the cases expect, so a box that never opened cannot pass for a
    // correct one.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool modal = false;
};

// The polling timer belongs to qApp and holds seen by reference, so seen must live until the box
// has been answered or the wait has run out. The returned object only reports WasRun(); destroying
// it does not stop the polling.
std::unique_ptr<testsupport::ModalAnswer> ReadAndConfirm(ErrorBox &seen)
{
    return std::make_unique<testsupport::ModalAnswer>([&seen](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box) {
            // The class name goes into the title, so the later title comparison names the
            // unexpected window. Closing it lets the nested event loop end.
            seen.title = QStringLiteral("not a message box: ") + QString::fromLatin1(modal->metaObject()->className());
            modal->close();
            return;
        }
        // Everything is read before the click, because the click ends the box.
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.modal = box->isModal();
        for (const QAbstractButton *button : box->buttons())
            seen.buttons << button->text();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
}

// The test program's own title, by the same rule as the editor's.
const QString kTitle = QStringLiteral("tst_application");

} // namespace

// QTest runs the slots in the order declared here. initTestCase creates Form1 once and
// startUpAndShutdown comes before the other cases because it expects a form nobody has typed into.
// The error box cases reuse Form1 through MainForm(), while closingAsksNothing works on a form of
// its own.
class tst_application : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void startUpAndShutdown();
    void titleFromProgramFile_data();
    void titleFromProgramFile();
    void errorBoxText_data();
    void errorBoxText();
    void failedHandlerShowsErrorBox_data();
    void failedHandlerShowsErrorBox();
    void failedCommandFromTheMenu();
    void closingAsksNothing_data();
    void closingAsksNothing();
};

// As at start-up: the first window created this way is the main form, the error box's owner.
void tst_application::initTestCase()
{
    document::DocumentName.clear();
    platform::Application->CreateForm(Form1);
    // If this fails, QTest skips the cases, which would otherwise dereference a null Form1.
    QVERIFY(Form1);
    QCOMPARE(platform::Application->MainForm(), Form1);
}

// A main form left open would keep the event loop of a later case running.
void tst_application::cleanup() { Form1->hide(); }

// Run shows the main form as designed and returns when it closes, whatever the text.
void tst_application::startUpAndShutdown()
{
    QVERIFY(!Form1->isVisible()); // shown only by Run

    // Filled while the window is open and checked after Run has returned: a QVERIFY inside the
    // lambda would leave only the lambda, and focus and visibility are gone once the window
    // closes.
    struct Seen {
        bool visible = false;
        QPoint place;
        QWidget *focus = nullptr;
        QByteArray text;
        QStringList panels;
        QString documentName;
        QByteArray typed;
    } seen;
    // Queued before Run, the call is delivered once the event loop is going.
    QTimer::singleShot(0, Form1, [&] {
        if (!QTest::qWaitForWindowActive(Form1))
            qWarning("the window did not become active");
        seen.visible = Form1->isVisible();
        seen.place = Form1->frameGeometry().topLeft();
        seen.focus = QApplication::focusWidget();
        seen.text = Form1->Memo1->Text();
        for (const QLabel *panel : Form1->StatusBar1->Panels)
            seen.panels << panel->text();
        seen.documentName = document::DocumentName;
        // The text makes the document unsaved, so a question asked on closing would show up in the
        // watcher.
        windowtest::Type(Form1->windowHandle(), QStringLiteral("verworfen"));
        seen.typed = Form1->Memo1->Text();
        Form1->windowHandle()->close();
    });
    ModalWatcher watcher;
    QVERIFY2(EventLoopEnds([] { platform::Application->Run(); }), "the event loop went on after the main window closed");
    QVERIFY(seen.visible);
    // The position is that of the window frame, not of the area inside it.
    QCOMPARE(seen.place, QPoint(301, 206));
    QCOMPARE(seen.focus, Form1->Memo1);
    COMPARE_BYTES(seen.text, QByteArray());
    // Comparing with four empty strings checks the number of panels as well as their content.
    QCOMPARE(seen.panels, QStringList(4, QString()));
    QCOMPARE(seen.documentName, QString());
    COMPARE_BYTES(seen.typed, QByteArray("verworfen"));
    QVERIFY2(watcher.Seen().isEmpty(), qPrintable(watcher.Describe()));
    QVERIFY(!Form1->isVisible());
}

void tst_application::titleFromProgramFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("this program") << "/home/benutzer/kleintext/build/kleintext" << "kleintext";
    QTest::newRow("first character kept as it is") << "/usr/bin/Kleintext" << "Kleintext";
    // The first character stays as it is and only the rest is lowered: "EDITOR" gives "E" and
    // "ditor".
    QTest::newRow("the rest in lower case") << "/opt/EDITOR" << "Editor";
    QTest::newRow("cut at the extension") << "C:/Programme/Project1.exe" << "Project1";
    QTest::newRow("cut at the first dot") << "/opt/Klein.Text.bin" << "Klein";
    // The folder is removed before the cut; otherwise the dot in "b.c" would end the title too
    // early.
    QTest::newRow("dots in the folder count not") << "/a/b.c/MeinProgramm" << "Meinprogramm";
    QTest::newRow("umlauts lowered") << "/a/ÄPFEL.X" << "Äpfel";
    QTest::newRow("no folder") << "kleintext" << "kleintext";
    // The cut at the first dot leaves nothing of ".versteckt", so the title is empty.
    QTest::newRow("dot first") << "/a/.versteckt" << "";
}

void tst_application::titleFromProgramFile()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(platform::TitleFromProgramFile(path), title);
}

void tst_application::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("full stop added") << "Datei nicht gefunden" << "Datei nicht gefunden.";
    QTest::newRow("full stop kept") << "Zugriff verweigert." << "Zugriff verweigert.";
    QTest::newRow("dots kept") << "Abbruch..." << "Abbruch...";
    // Only a full stop counts as an ending, so a question mark gets one after it too.
    QTest::newRow("after a question mark") << "Wirklich?" << "Wirklich?.";
    // The text is not trimmed: its last character is the space, and the full stop is added behind
    // it.
    QTest::newRow("after a space") << "Ende. " << "Ende. .";
    QTest::newRow("dot inside only") << "Datei a.txt fehlt" << "Datei a.txt fehlt.";
    QTest::newRow("umlaut last") << "Text überschreitet Memo-Kapazität" << "Text überschreitet Memo-Kapazität.";
}

void tst_application::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(platform::ErrorBoxText(message), shown);
}

void tst_application::failedHandlerShowsErrorBox_data()
{
    // Chooses the type thrown. platform::Error and a plain standard exception must both end in the
    // same kind of box.
    QTest::addColumn<bool>("platformError");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("platform error") << true << "Die Datei kann nicht geöffnet werden" << "Die Datei kann nicht geöffnet werden.";
    QTest::newRow("platform error with full stop") << true << "Zugriff verweigert." << "Zugriff verweigert.";
    QTest::newRow("other exception") << false << "Kaputt" << "Kaputt.";
}

void tst_application::failedHandlerShowsErrorBox()
{
    QFETCH(bool, platformError);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    TForm1 *form = MainForm();
    windowtest::Type(form->windowHandle(), QStringLiteral("ab"));

    ErrorBox seen;
    // Must be set up before Dispatch, since the box holds up this function until its OK button is
    // pressed.
    const auto answer = ReadAndConfirm(seen);
    platform::Dispatch([&] {
        windowtest::Type(form->windowHandle(), QStringLiteral("c")); // done before the failure: stays done
        if (platformError)
            throw platform::Error(message);
        throw std::runtime_error(message.toStdString());
    });
    QVERIFY(answer->WasRun());
    QCOMPARE(seen.title, kTitle);
    QCOMPARE(seen.text, shown);
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons, QStringList{QStringLiteral("OK")});
    QVERIFY(seen.modal);

    // The event loop goes on and the window keeps working. Giving the window back its activation
    // is the window manager's part; the focus inside it stays in the editing area.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // Asks the form for its own focus widget, which it remembers even while the window is
    // inactive.
    QCOMPARE(form->focusWidget(), form->Memo1);
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
    windowtest::Type(form->windowHandle(), QStringLiteral("d"));
    // "ab" was typed before the failure, "c" inside the failing handler and "d" after the box.
    COMPARE_BYTES(form->Memo1->Text(), QByteArray("abcd"));
    // The shortcut must reach the menu action exactly once, which shows that the box left the
    // window's shortcuts working.
    QSignalSpy chosen(form->findChild<QAction *>("Rckgngig1"), &QAction::triggered);
    windowtest::Press(form->windowHandle(), Qt::CTRL | Qt::Key_Z);
    QCOMPARE(chosen.size(), 1);
}

// Opening a file that is not there fails inside the command; the box reports it and nothing is half done.
void tst_application::failedCommandFromTheMenu()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    TForm1 *form = MainForm();
    windowtest::Type(form->windowHandle(), QStringLiteral("bleibt"));
    // The folder is new and empty, so "fehlt.txt" cannot exist in it.
    form->OpenDialog1->Dialog()->setDirectory(folder.path());

    ErrorBox seen;
    // Declared outside the lambda because it is created while the file dialog is open and checked
    // after both dialogs are gone.
    std::unique_ptr<testsupport::ModalAnswer> box;
    testsupport::ModalAnswer dialog([&](QWidget *modal) {
        auto *fileDialog = qobject_cast<QFileDialog *>(modal);
        fileDialog->findChild<QLineEdit *>("fileNameEdit")->setText("fehlt.txt");
        // Set up only now, because an answer started earlier would take the file dialog for its
        // box, and before accept, because the error box follows from it.
        box = ReadAndConfirm(seen); // the next modal window: the error box
        // Called by name through the meta-object, since accept is protected in QFileDialog.
        QMetaObject::invokeMethod(fileDialog, "accept");
        if (fileDialog->isVisible()) // refused: cancel, so the case fails instead of waiting for ever
            fileDialog->reject();
    });
    form->findChild<QAction *>("ffnen1")->trigger();
    QVERIFY(dialog.WasRun());
    // The pointer is still null if the file dialog never appeared, so it is tested first.
    QVERIFY(box && box->WasRun());
    QCOMPARE(seen.title, kTitle);
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons, QStringList{QStringLiteral("OK")});
    // The wording is left open; the text must only end in a full stop and hold more than that.
    QVERIFY2(seen.text.endsWith(u'.') && seen.text.size() > 1, qPrintable(seen.text));
    COMPARE_BYTES(form->Memo1->Text(), QByteArray("bleibt"));
    // Typing "bleibt" set this panel, and the failed command must not reset it.
    QCOMPARE(form->StatusBar1->Panels[0]->text(), QStringLiteral("Geändert"));
    QCOMPARE(document::DocumentName, QString());
    QCOMPARE(form->focusWidget(), form->Memo1);
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
    windowtest::Type(form->windowHandle(), QStringLiteral("!"));
    // The exclamation mark lands at the end, so the cursor has kept its place as well.
    COMPARE_BYTES(form->Memo1->Text(), QByteArray("bleibt!"));
}

void tst_application::closingAsksNothing_data()
{
    // True closes the native window, as the window system does; false calls the widget's own
    // close().
    QTest::addColumn<bool>("byWindowSystem");
    QTest::newRow("close button or Alt+F4") << true;
    QTest::newRow("close()") << false;
}

void tst_application::closingAsksNothing()
{
    QFETCH(bool, byWindowSystem);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    auto form = ShownForm();
    // Both dialogs point to the empty folder, so a file written there on closing would be found by
    // the last check.
    form->OpenDialog1->Dialog()->setDirectory(folder.path());
    form->SaveDialog1->Dialog()->setDirectory(folder.path());
    windowtest::Type(form->windowHandle(), QStringLiteral("ungespeichert"));

    ModalWatcher watcher;
    bool closed = false;
    // The close has to happen inside the running loop, which ends when the last visible window
    // closes. closed records whether the request was accepted.
    QTimer::singleShot(0, form.get(), [&] { closed = byWindowSystem ? form->windowHandle()->close() : form->close(); });
    QVERIFY2(EventLoopEnds(), "the event loop went on after the window closed");

    QVERIFY(closed);
    QVERIFY2(watcher.Seen().isEmpty(), qPrintable(watcher.Describe()));
    QVERIFY(!form->isVisible());
    // The unsaved text must be dropped without a trace: no file and no folder has appeared.
    QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

KLEINTEXT_TEST_MAIN(tst_application)
#include "tst_application.moc"

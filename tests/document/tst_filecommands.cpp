// The file commands New, Open, Save and Save As through the real window, menu and modal dialogs.
#include "documenttest.h"

#include <QTemporaryDir>
#include <memory>

using namespace documenttest;
using document::DocumentName;

namespace {
// Runs the menu entries of a real window with scripted dialog answers and then compares the
// document's name, the panel, the text in the window and the bytes on disk. COMMAND takes the
// entry's name and one act for each dialog expected, and can hand back a list of the dialogs
// shown. The panel goes through three states: one space after New or Open, "Geändert" after
// typing, and empty after a save. Every test row gets its own window and its own empty folder from
// init, so the files a test finds there are those it made or the program wrote.
const QString kChanged = QStringLiteral("Geändert");
// One space, not an empty string: the tests tell a freshly loaded document from a saved one by
// this difference.
const QString kLoaded = QStringLiteral(" ");
} // namespace

class tst_filecommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void stateFollowsCommands();
    void newDocument_data();
    void newDocument();
    void saveWithoutFileOpensSaveDialog_data();
    void saveWithoutFileOpensSaveDialog();
    void saveAfterOpenWritesBack();
    void saveAsToExistingFileAsks_data();
    void saveAsToExistingFileAsks();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void openShowsLoadedWithoutChangeBetween_data();
    void openShowsLoadedWithoutChangeBetween();
    void typingAfterSaveShowsChanged_data();
    void typingAfterSaveShowsChanged();
    void saveDialogAddsNoExtension();
    void openDialogAddsTxt_data();
    void openDialogAddsTxt();
    void dialogsReopenWithLastChoice();

private:
    // Needs the folder made in init, so it may be called only from a running test.
    QString Path(const QString &name) const { return dir->filePath(name); }

    // Declared before the window, so that the window is destroyed first even without cleanup.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Window> w;
};

// Qt Test calls this before each test and each data row. If a check fails here, the test itself is
// not run.
void tst_filecommands::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    w = std::make_unique<Window>();
    QVERIFY(w->active);
}

// The window goes first, while the folder with its document still exists.
void tst_filecommands::cleanup()
{
    w.reset();
    dir.reset();
}

// Walks one window through a chain of commands, where each step starts from the state the last one
// left. The files are compared only at the end, so they also show that no later command wrote to
// them again.
void tst_filecommands::stateFollowsCommands()
{
    const QString a = Path("a.txt"), b = Path("b.txt");
    QVERIFY(WriteBytes(a, "eins\r\n"));

    // Before the first command both name and panel are empty; "Unbenannt" appears only with New.
    QCOMPARE(DocumentName, QString());
    QCOMPARE(w->Panel(), QString());
    COMMAND(*w, "Neu1");
    QCOMPARE(DocumentName, QStringLiteral("Unbenannt"));
    QCOMPARE(w->Panel(), kLoaded);
    w->Type("x");
    COMMAND(*w, "Speichernunter1", {ChooseFile(b)});
    QCOMPARE(DocumentName, b);
    QCOMPARE(w->Panel(), QString());
    COMMAND(*w, "ffnen1", {ChooseFile(a)});
    QCOMPARE(DocumentName, a);
    QCOMPARE(w->Panel(), kLoaded);
    w->Type("y");
    QCOMPARE(w->Panel(), kChanged);
    COMMAND(*w, "Speichern1");
    QCOMPARE(DocumentName, a);
    QCOMPARE(w->Panel(), QString());
    // A cancelled Save As must leave the name as it was.
    COMMAND(*w, "Speichernunter1", {Cancel()});
    QCOMPARE(DocumentName, a);
    COMMAND(*w, "Neu1");
    QCOMPARE(DocumentName, QStringLiteral("Unbenannt"));

    // New leaves one space in the text and "x" was typed before it, so the file holds both.
    COMPARE_BYTES(ReadBytes(b), QByteArray("x "));
    COMPARE_BYTES(ReadBytes(a), QByteArray("yeins\r\n"));
}

void tst_filecommands::newDocument_data()
{
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<int>("expectedChanges");

    QTest::newRow("after typing") << QByteArray("abc") << 1;
    // The text New sets is there already, so nothing changes and no change is counted, yet panel
    // and name must still be set.
    QTest::newRow("text already one space") << QByteArray(" ") << 0;
}

void tst_filecommands::newDocument()
{
    QFETCH(QByteArray, typed);
    QFETCH(int, expectedChanges);

    QTest::keyClicks(w->form.Memo1, typed.constData());
    // Typing counts as changes too, so the counter is set back just before the command.
    w->changes = 0;
    COMMAND(*w, "Neu1");
    COMPARE_BYTES(w->Text(), QByteArray(" "));
    // In the first row New itself causes a change, and "Geändert" must not be what remains on the
    // panel afterwards.
    QCOMPARE(w->Panel(), kLoaded);
    QCOMPARE(w->changes, expectedChanges);
    QCOMPARE(DocumentName, QStringLiteral("Unbenannt"));
}

// There are two ways to have no file: the name "Unbenannt" after New and the empty name of a
// window just opened. Save must ask for a name in both.
void tst_filecommands::saveWithoutFileOpensSaveDialog_data()
{
    QTest::addColumn<bool>("afterNew");
    QTest::newRow("right after New") << true;
    QTest::newRow("before any command") << false;
}

void tst_filecommands::saveWithoutFileOpensSaveDialog()
{
    QFETCH(bool, afterNew);
    if (afterNew)
        COMMAND(*w, "Neu1");
    QTest::keyClicks(w->form.Memo1, "Brief");
    // Read from the window instead of written out, because the space left by New is part of the
    // text in only one of the two rows.
    const QByteArray text = w->Text();

    const QString name = Path("neu.txt");
    QList<Shown> shown;
    COMMAND(*w, "Speichern1", {ChooseFile(name)}, &shown);
    QCOMPARE(shown.constFirst().kind, QStringLiteral("QFileDialog"));
    QCOMPARE(w->form.SaveDialog1->FileName(), name);
    COMPARE_BYTES(ReadBytes(name), text);
    QCOMPARE(DocumentName, name);
    QCOMPARE(w->Panel(), QString());
}

void tst_filecommands::saveAfterOpenWritesBack()
{
    const QString a = Path("a.txt");
    // The lone LF is on purpose: the text is held with CR LF, so the save below writes "\r\n"
    // where the file had "\n".
    QVERIFY(WriteBytes(a, "eins\nzwei"));
    COMMAND(*w, "ffnen1", {ChooseFile(a)});
    w->Type("X");
    QCOMPARE(w->Panel(), kChanged);

    COMMAND(*w, "Speichern1"); // no dialog and no question: any would fail here
    COMPARE_BYTES(ReadBytes(a), QByteArray("Xeins\r\nzwei"));
    // No temporary or backup file may stay beside the saved one.
    QCOMPARE(Entries(dir->path()), QStringList{"a.txt"});
    QCOMPARE(DocumentName, a);
    QCOMPARE(w->Panel(), QString());
}

// Enter must act as "Ja", the default button, while Escape and closing the box must act as "Nein".
// The open file gets the question too, not just a foreign one.
void tst_filecommands::saveAsToExistingFileAsks_data()
{
    QTest::addColumn<bool>("otherFile");
    QTest::addColumn<DialogScript::Act>("answer");
    QTest::addColumn<bool>("overwrite");

    QTest::newRow("open file, Ja") << false << Click("&Ja") << true;
    QTest::newRow("open file, Enter") << false << PressKey(Qt::Key_Return) << true;
    QTest::newRow("open file, Nein") << false << Click("&Nein") << false;
    QTest::newRow("open file, Escape") << false << PressKey(Qt::Key_Escape) << false;
    QTest::newRow("open file, box closed") << false << CloseWindow() << false;
    QTest::newRow("other file, Ja") << true << Click("&Ja") << true;
    QTest::newRow("other file, Nein") << true << Click("&Nein") << false;
}

void tst_filecommands::saveAsToExistingFileAsks()
{
    QFETCH(bool, otherFile);
    QFETCH(DialogScript::Act, answer);
    QFETCH(bool, overwrite);

    const QString open = Path("offen.txt"), other = Path("anderes.txt");
    QVERIFY(WriteBytes(open, "alt\n"));
    QVERIFY(WriteBytes(other, "anders\n"));
    COMMAND(*w, "ffnen1", {ChooseFile(open)});
    w->Type("X");
    const QByteArray text = w->Text();
    const QString target = otherFile ? other : open;
    // Taken from the disk, because the window's text already differs from the file by the typed X
    // and by its line ends.
    const QByteArray targetBefore = ReadBytes(target);

    QList<Shown> shown;
    COMMAND(*w, "Speichernunter1", {ChooseFile(target), answer}, &shown);
    // Entry 0 is the file dialog, entry 1 the question that follows the choice.
    const Shown &question = shown.at(1);
    QCOMPARE(question.kind, QStringLiteral("QMessageBox"));
    QCOMPARE(question.caption, QStringLiteral("Bestätigung"));
    QCOMPARE(question.text, QStringLiteral("Die Datei %1 existiert bereits. Überschreiben?").arg(target));
    QCOMPARE(question.icon, QMessageBox::Question);
    QCOMPARE(question.buttons, QStringList({"&Ja", "&Nein"}));
    QCOMPARE(question.defaultButton, QStringLiteral("&Ja"));
    QCOMPARE(question.escapeButton, QStringLiteral("&Nein"));

    COMPARE_BYTES(w->Text(), text);
    if (overwrite) {
        COMPARE_BYTES(ReadBytes(target), text);
        QCOMPARE(DocumentName, target);
        QCOMPARE(w->Panel(), QString());
    } else {
        COMPARE_BYTES(ReadBytes(target), targetBefore);
        // After "Nein" nothing was saved, so the document keeps its old name and still counts as
        // changed.
        QCOMPARE(DocumentName, open);
        QCOMPARE(w->Panel(), kChanged);
    }
    QCOMPARE(Entries(dir->path()), QStringList({"anderes.txt", "offen.txt"}));
}

void tst_filecommands::cancelChangesNothing_data()
{
    QTest::addColumn<bool>("untitled");
    QTest::addColumn<QString>("entry");

    QTest::newRow("Open") << false << QStringLiteral("ffnen1");
    QTest::newRow("Save As") << false << QStringLiteral("Speichernunter1");
    QTest::newRow("Save of an untitled document") << true << QStringLiteral("Speichern1");
    QTest::newRow("Save As of an untitled document") << true << QStringLiteral("Speichernunter1");
}

void tst_filecommands::cancelChangesNothing()
{
    QFETCH(bool, untitled);
    QFETCH(QString, entry);

    const QString a = Path("a.txt");
    // Written in the untitled rows as well, so that one expected folder listing serves all rows.
    QVERIFY(WriteBytes(a, "Inhalt"));
    if (untitled)
        COMMAND(*w, "Neu1");
    else
        COMMAND(*w, "ffnen1", {ChooseFile(a)});
    w->Type("X");
    const QByteArray text = w->Text();
    const QString name = DocumentName;
    // Opening and typing have raised the counter; from here on only the cancelled command could.
    w->changes = 0;

    COMMAND(*w, entry, {Cancel()});
    COMPARE_BYTES(w->Text(), text);
    QCOMPARE(w->changes, 0);
    QCOMPARE(DocumentName, name);
    QCOMPARE(w->Panel(), kChanged);
    COMPARE_BYTES(ReadBytes(a), QByteArray("Inhalt"));
    QCOMPARE(Entries(dir->path()), QStringList{"a.txt"});
}

// The number of changes depends on the text as the window holds it, not on the file's bytes:
// "a\nb" is shown as "a\r\nb" and so equals the document before it, which gives 0.
void tst_filecommands::openShowsLoadedWithoutChangeBetween_data()
{
    QTest::addColumn<QByteArray>("first"); // the document before: a file opened and saved
    QTest::addColumn<QByteArray>("file");  // the file opened next
    QTest::addColumn<int>("expectedChanges");

    QTest::newRow("same file again") << QByteArray("a\r\nb") << QByteArray("a\r\nb") << 0;
    QTest::newRow("equal once LF became CR LF") << QByteArray("a\r\nb") << QByteArray("a\nb") << 0;
    QTest::newRow("equal in windows-1252") << QByteArray("Gr\xFC\xDF" "e") << QByteArray("Gr\xFC\xDF" "e") << 0;
    QTest::newRow("different") << QByteArray("a\r\nb") << QByteArray("a\r\nc") << 1;
}

void tst_filecommands::openShowsLoadedWithoutChangeBetween()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, file);
    QFETCH(int, expectedChanges);

    QVERIFY(WriteBytes(Path("first.txt"), first));
    QVERIFY(WriteBytes(Path("next.txt"), file));
    COMMAND(*w, "ffnen1", {ChooseFile(Path("first.txt"))});
    // The save empties the panel, so the single space checked at the end can only come from the
    // second Open.
    COMMAND(*w, "Speichern1");
    QCOMPARE(w->Panel(), QString());

    w->changes = 0;
    COMMAND(*w, "ffnen1", {ChooseFile(Path("next.txt"))});
    QCOMPARE(w->changes, expectedChanges); // without a change event "Geändert" never showed in between
    QCOMPARE(w->Panel(), kLoaded);
    QCOMPARE(DocumentName, Path("next.txt"));
}

void tst_filecommands::typingAfterSaveShowsChanged_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("Save") << QStringLiteral("Speichern1");
    QTest::newRow("Save As") << QStringLiteral("Speichernunter1");
}

void tst_filecommands::typingAfterSaveShowsChanged()
{
    QFETCH(QString, entry);
    const QString a = Path("a.txt");
    QVERIFY(WriteBytes(a, "Text"));
    COMMAND(*w, "ffnen1", {ChooseFile(a)});
    w->Type("1");
    // Save As needs an act for its dialog, while Save of an opened file shows none.
    if (entry == QStringLiteral("Speichern1"))
        COMMAND(*w, entry);
    else
        COMMAND(*w, entry, {ChooseFile(Path("b.txt"))});
    QCOMPARE(w->Panel(), QString());
    // The text had been changed once before the save; this checks that a further change is noticed
    // again.
    w->Type("2");
    QCOMPARE(w->Panel(), kChanged);
}

// The counterpart to openDialogAddsTxt: a name typed for saving is used as it stands.
void tst_filecommands::saveDialogAddsNoExtension()
{
    QTest::keyClicks(w->form.Memo1, "ohne Endung");
    const QString name = Path("brief");
    COMMAND(*w, "Speichernunter1", {ChooseFile(name)});
    QCOMPARE(Entries(dir->path()), QStringList{"brief"});
    COMPARE_BYTES(ReadBytes(name), QByteArray("ohne Endung"));
    QCOMPARE(DocumentName, name);
}

void tst_filecommands::openDialogAddsTxt_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("opened");

    QTest::newRow("no extension") << QStringLiteral("notiz") << QStringLiteral("notiz.txt");
    QTest::newRow("other extension") << QStringLiteral("notiz.md") << QStringLiteral("notiz.md");
}

void tst_filecommands::openDialogAddsTxt()
{
    QFETCH(QString, typed);
    QFETCH(QString, opened);
    // All three files exist with different contents, so opening the wrong one shows up in the text
    // and does not just fail as a missing file.
    QVERIFY(WriteBytes(Path("notiz"), "ohne"));
    QVERIFY(WriteBytes(Path("notiz.txt"), "txt"));
    QVERIFY(WriteBytes(Path("notiz.md"), "md"));

    COMMAND(*w, "ffnen1", {ChooseFile(Path(typed))});
    QCOMPARE(DocumentName, Path(opened));
    // The contents are plain ASCII without line breaks, so the window's text and the file's bytes
    // can be compared directly.
    COMPARE_BYTES(w->Text(), ReadBytes(Path(opened)));
}

// Open and Save As each remember their own name and file type. Open is left on type 2 and Save As
// on type 1, so a choice shared between them would be seen.
void tst_filecommands::dialogsReopenWithLastChoice()
{
    const QString a = Path("a.txt"), b = Path("b");
    QVERIFY(WriteBytes(a, "A"));

    QList<Shown> shown;
    COMMAND(*w, "ffnen1", {ChooseFile(a, 2)}, &shown);
    // 0 means that no type has been chosen yet; chosen types count from 1.
    QCOMPARE(shown.constFirst().typeIndex, 0); // entry 1 at first
    COMMAND(*w, "Speichernunter1", {ChooseFile(b, 1)}, &shown);
    QCOMPARE(shown.constFirst().typeIndex, 0);

    // Cancelling lets the test look at what a dialog starts with and choose nothing new. The list
    // then describes this command's dialog, so its first entry is the one to check.
    COMMAND(*w, "ffnen1", {Cancel()}, &shown);
    QCOMPARE(shown.constFirst().fileName, QStringLiteral("a.txt"));
    QCOMPARE(shown.constFirst().folder, dir->path());
    QCOMPARE(shown.constFirst().typeIndex, 2);
    COMMAND(*w, "Speichernunter1", {Cancel()}, &shown);
    QCOMPARE(shown.constFirst().fileName, QStringLiteral("b"));
    QCOMPARE(shown.constFirst().folder, dir->path());
    QCOMPARE(shown.constFirst().typeIndex, 1);
    // A cancelled dialog keeps the name it was opened with.
    COMMAND(*w, "ffnen1", {Cancel()}, &shown);
    QCOMPARE(shown.constFirst().fileName, QStringLiteral("a.txt"));
    QCOMPARE(shown.constFirst().typeIndex, 2);
}

KLEINTEXT_TEST_MAIN(tst_filecommands)
#include "tst_filecommands.moc"

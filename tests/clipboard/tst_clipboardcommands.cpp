// Cut, copy and paste through the menu, the shortcuts and the toolbar, against the real clipboard.
#include "mainwindow/form1.h"
#include "testsupport.h"

#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Drives the real main window with synthetic mouse clicks and key presses and compares what comes
// out: the memo's bytes, its selection, the clipboard's text, the status panel and the saved file.
// A typical test opens a file through the dialog, selects text, fills the clipboard, runs one
// command by menu entry, shortcut or button, and then checks. Opening comes first because it sets
// both the document and the path that a later save writes to. The window is new for each data row,
// while the clipboard and the temporary folder are shared by all of them.
enum class Way { Entry, Shortcut, Button };
enum class Command { Cut, Copy, Paste };

// The object names by which Run finds a command's menu action and tool button, and the key it
// presses together with Ctrl.
struct Controls {
    const char *entry;
    Qt::Key key;
    const char *button;
};

Controls ControlsOf(Command command)
{
    switch (command) {
    case Command::Cut: return {"Ausschneiden1", Qt::Key_X, "SpeedButton4"};
    case Command::Copy: return {"Kopieren1", Qt::Key_C, "SpeedButton5"};
    case Command::Paste: return {"Einfgen1", Qt::Key_V, "SpeedButton6"};
    }
    return {};
}

const std::pair<const char *, Way> kWays[] = {
    {"Eintrag", Way::Entry}, {"Kürzel", Way::Shortcut}, {"Knopf", Way::Button}};

QClipboard *Clipboard() { return QGuiApplication::clipboard(); }

const QString kUtf8Text = QStringLiteral("text/plain;charset=utf-8");

void PutOnClipboard(const QString &text)
{
    auto *mime = new QMimeData;
    mime->setText(text);
    // The clipboard takes ownership of the object, so it must not be deleted here.
    Clipboard()->setMimeData(mime);
}

// The clipboard's plain text, or a marker when it holds none at all.
QString ClipboardText()
{
    const QMimeData *mime = Clipboard()->mimeData();
    // The marker keeps "no text at all" apart from "an empty text", which would otherwise both
    // read as an empty string.
    return mime && mime->hasText() ? mime->text() : QStringLiteral("<kein Text>");
}

// The selection as display positions: anchor order does not matter, only the range.
QPair<long, long> Selection(const platform::TMemo &memo)
{
    // Scintilla reports the smaller position as the start whichever end the caret is at. Without a
    // selection both values are the caret's position. Positions count bytes, which equal
    // characters in the plain ASCII texts checked with this.
    return {memo.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART),
            memo.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND)};
}

// Where Scintilla's lines start in these bytes: at 0, after each LF and after each CR without an LF.
std::vector<long> LineStartsOf(const QByteArray &bytes)
{
    std::vector<long> starts{0};
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
            starts.push_back(long(i + 1));
    }
    return starts;
}

// Where the editing area's lines start, as Scintilla keeps them.
std::vector<long> LineStarts(const platform::TMemo &memo)
{
    std::vector<long> starts;
    const long lines = memo.SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
    for (long line = 0; line < lines; ++line)
        starts.push_back(memo.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)));
    return starts;
}

QByteArray Shown(const platform::TMemo &memo) { return QByteArray(memo.TextInOnePiece(), memo.DisplayLength()); }

} // namespace

// Needed for addColumn and QFETCH to carry the enums. The macro has to stand at global scope,
// hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Way)
Q_DECLARE_METATYPE(Command)

class tst_clipboardcommands : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Built in init and destroyed in cleanup, so no undo history, selection or panel text passes
    // from one data row to the next.
    std::unique_ptr<TForm1> form;
    QString path;

    // The tests tell three states apart here: a single space after opening, "Geändert" after a
    // change, and an empty text after saving.
    QString Panel() const { return form->StatusBar1->Panels[0]->text(); }

    // Opens a file with these bytes through the menu and the open dialog, as a user does.
    void Open(const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        // Closed before the menu entry is triggered, so that the bytes are on disk when the window
        // reads them.
        file.close();
        // Has to exist before the trigger below: the dialog is modal, so trigger() returns only
        // once something has answered it.
        testsupport::ModalAnswer answer([this](QWidget *modal) {
            auto *name = modal->findChild<QLineEdit *>("fileNameEdit");
            if (!name) {
                modal->close(); // never leave the command waiting in its dialog
                QFAIL("the open dialog has no file name field");
            }
            name->setText(path);
            QTest::keyClick(name, Qt::Key_Return);
        });
        form->findChild<QAction *>("ffnen1")->trigger();
        QVERIFY(answer.WasRun());
        // The keys sent by the tests need the window active and the memo focused again after the
        // dialog has closed.
        QVERIFY(testsupport::Reactivate(form.get(), form->Memo1));
        // The memo holds the file's bytes as they are, CR LF and Windows-1252 included; conversion
        // is expected only on the way to and from the clipboard.
        COMPARE_BYTES(form->Memo1->Text(), bytes);
        QCOMPARE(Panel(), QStringLiteral(" "));
    }

    // Save after Open writes back to the opened file without a dialog.
    QByteArray SaveAndRead()
    {
        form->findChild<QAction *>("Speichern1")->trigger();
        QFile file(path);
        // The marker matches no expected content, so an unreadable file shows up as such in the
        // caller's comparison.
        if (!file.open(QIODevice::ReadOnly))
            return "<nicht lesbar>";
        return file.readAll();
    }

    // Selects characters [from, to) with the keyboard; from == to only places the caret.
    void Select(int from, int to)
    {
        // Ctrl+Home drops any earlier selection and gives the steps below a fixed starting point.
        QTest::keyClick(form->Memo1, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < from; ++i)
            QTest::keyClick(form->Memo1, Qt::Key_Right);
        // One step passes one character as the user sees it, not one byte: a CR LF pair takes a
        // single key press, and so does a multi-byte UTF-8 character.
        for (int i = from; i < to; ++i)
            QTest::keyClick(form->Memo1, Qt::Key_Right, Qt::ShiftModifier);
    }

    void SelectAll() { QTest::keyClick(form->Memo1, Qt::Key_A, Qt::ControlModifier); }

    // Runs a command one way and checks that exactly that control fired it, once.
    void Run(Command command, Way way)
    {
        const Controls controls = ControlsOf(command);
        auto *action = form->findChild<QAction *>(controls.entry);
        auto *button = form->findChild<QToolButton *>(controls.button);
        QVERIFY(action && button);
        QSignalSpy triggered(action, &QAction::triggered);
        QSignalSpy clicked(button, &QToolButton::clicked);
        switch (way) {
        case Way::Entry: {
            auto *menu = form->findChild<QMenu *>("Bearbeiten1");
            menu->popup(form->mapToGlobal(QPoint(20, 20)));
            QTRY_VERIFY(testsupport::TakesInput(menu)); // shown is not yet activated
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            QTRY_VERIFY(!menu->isVisible());
            QCOMPARE(triggered.count(), 1);
            break;
        }
        case Way::Shortcut:
            QTest::keyClick(form->Memo1, controls.key, Qt::ControlModifier);
            QCOMPARE(triggered.count(), 1); // the menu took the key, not the editing area
            break;
        case Way::Button:
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(clicked.count(), 1);
            QCOMPARE(triggered.count(), 0);
            break;
        }
    }

private slots:
    // Qt Test calls this before each data row, not just once per test function.
    void init()
    {
        QVERIFY(dir.isValid());
        path = dir.filePath("text.txt");
        // The path is the same for every row, so the file left by the previous one is removed.
        QFile::remove(path);
        form = std::make_unique<TForm1>();
        form->show();
        // Shortcuts reach only an active window, so nothing may be typed before this.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QCOMPARE(QApplication::focusWidget(), form->Memo1);
    }

    // Runs after a failed row too, so the old window is gone before init builds the next.
    void cleanup() { form.reset(); }

    void eachWay_data()
    {
        QTest::addColumn<Command>("command");
        QTest::addColumn<Way>("way");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionEnd");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("panel");
        // "eins zwei drei" with "zwei" selected, "NEU" on the clipboard beforehand.
        const struct {
            const char *name;
            Command command;
            QByteArray text;
            // The selection expected afterwards. Cut removes 5 to 9 and leaves the caret at 5;
            // Copy keeps 5 to 9; Paste puts three characters at 5, so the caret ends at 5 + 3 = 8.
            int start, end;
            QString clipboard, panel;
        } commands[] = {
            {"Ausschneiden", Command::Cut, "eins  drei", 5, 5, "zwei", "Geändert"},
            {"Kopieren", Command::Copy, "eins zwei drei", 5, 9, "zwei", " "},
            {"Einfügen", Command::Paste, "eins NEU drei", 8, 8, "NEU", "Geändert"},
        };
        // Three commands times three ways make nine rows, named like "Kopieren Knopf".
        for (const auto &c : commands) {
            for (const auto &[name, way] : kWays)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(c.name, name)))
                    << c.command << way << c.text << c.start << c.end << c.clipboard << c.panel;
        }
    }

    // Entry, shortcut and button give the same result; a click leaves focus and selection in the text.
    void eachWay()
    {
        QFETCH(Command, command);
        QFETCH(Way, way);
        QFETCH(QByteArray, text);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionEnd);
        QFETCH(QString, clipboard);
        QFETCH(QString, panel);
        Open("eins zwei drei");
        Select(5, 9);
        QCOMPARE(Selection(*form->Memo1), qMakePair(5L, 9L));
        // Serves Paste as its source, and shows up a Cut or Copy that did nothing, since "NEU"
        // would then still be there.
        PutOnClipboard("NEU");

        Run(command, way);

        COMPARE_BYTES(form->Memo1->Text(), text);
        // The columns are int and Selection returns long; QCOMPARE wants the same type on both
        // sides.
        QCOMPARE(Selection(*form->Memo1), qMakePair(long(selectionStart), long(selectionEnd)));
        QCOMPARE(ClipboardText(), clipboard);
        QCOMPARE(Panel(), panel);
        QCOMPARE(QApplication::focusWidget(), form->Memo1);
    }

    void copyCarriesShownCharacters_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("clipboard");
        // E4 80 93 alone is valid UTF-8 (one CJK character); a byte that is not makes it Windows-1252.
        QTest::newRow("Windows-1252") << QByteArray("\xFC \xE4\x80\x93") << QStringLiteral("ü ä€“");
        QTest::newRow("E4 80 93 ist UTF-8") << QByteArray("\xE4\x80\x93") << QStringLiteral("\u4013");
        QTest::newRow("Windows-1252 unbelegtes Byte") << QByteArray("\xE4\x81") << QStringLiteral("ä\u0081");
        QTest::newRow("UTF-8") << QByteArray("a\xC3\xA4\xE2\x82\xAC\xE2\x80\x9Cz") << QStringLiteral("aä€“z");
        QTest::newRow("CR LF wird LF") << QByteArray("eins\r\nzwei\r\n") << QStringLiteral("eins\nzwei\n");
        QTest::newRow("Windows-1252 mit CR LF") << QByteArray("\xE4\r\n\x80\r\n\r\n") << QStringLiteral("ä\n€\n\n");
        QTest::newRow("Byte-Order-Mark am Anfang") << QByteArray("\xEF\xBB\xBF\xC3\xA4") << QStringLiteral("\uFEFFä");
        QTest::newRow("NUL wird Leerzeichen") << QByteArray("a\0b\r\n\0", 6) << QStringLiteral("a b\n ");
    }

    // What the user sees goes out, in the desktop's LF convention, also under text/plain;charset=utf-8,
    // which programs asking for a charset take; the text itself stays as it was.
    void copyCarriesShownCharacters()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, clipboard);
        Open(file);
        SelectAll();
        const quint64 direct = platform::DirectCopies();
        Run(Command::Copy, Way::Shortcut);
        QCOMPARE(platform::DirectCopies() - direct, quint64(1));
        QCOMPARE(ClipboardText(), clipboard);
        const QMimeData *mime = Clipboard()->mimeData();
        QVERIFY(mime->hasFormat(kUtf8Text));
        COMPARE_BYTES(mime->data(kUtf8Text), clipboard.toUtf8());
        COMPARE_BYTES(form->Memo1->Text(), file);
        COMPARE_BYTES(SaveAndRead(), file);
    }

    // Cut from a Windows-1252 document: the same characters go out, and the bytes left are saved as such.
    void cutCarriesShownCharacters()
    {
        // Six bytes but five steps: Ä, ä, the CR LF pair, € and "!". Selecting 1 to 4 therefore
        // takes the four bytes E4 0D 0A 80 and leaves C4 21.
        Open("\xC4\xE4\r\n\x80!");
        Select(1, 4);
        Run(Command::Cut, Way::Button);
        QCOMPARE(ClipboardText(), QStringLiteral("ä\n€"));
        COMPARE_BYTES(SaveAndRead(), QByteArray("\xC4!"));
    }

    void pasteKeepsTextRules_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<QString>("shown"); // the whole text as copied back out, so with LF breaks
        QTest::newRow("LF") << QByteArray("<") << QStringLiteral("a\nb\n") << QByteArray("<a\r\nb\r\n")
                            << QStringLiteral("<a\nb\n");
        QTest::newRow("einzelnes CR") << QByteArray("<") << QStringLiteral("a\rb\r") << QByteArray("<a\r\nb\r\n")
                                      << QStringLiteral("<a\nb\n");
        QTest::newRow("CR LF bleibt") << QByteArray("<") << QStringLiteral("a\r\nb") << QByteArray("<a\r\nb")
                                      << QStringLiteral("<a\nb");
        QTest::newRow("LF CR sind zwei") << QByteArray("<") << QStringLiteral("a\n\rb") << QByteArray("<a\r\n\r\nb")
                                         << QStringLiteral("<a\n\nb");
        QTest::newRow("nur LF") << QByteArray("<") << QStringLiteral("\n") << QByteArray("<\r\n")
                                << QStringLiteral("<\n");
        QTest::newRow("Windows-1252 ?") << QByteArray("\xFC") << QStringLiteral("łä€") << QByteArray("\xFC\x3F\xE4\x80")
                                        << QStringLiteral("ü?ä€");
        QTest::newRow("Windows-1252 ? und LF")
            << QByteArray("\xFC") << QStringLiteral("ł\nä") << QByteArray("\xFC?\r\n\xE4") << QStringLiteral("ü?\nä");
        QTest::newRow("Windows-1252 ein ? je Zeichen")
            << QByteArray("\xFC") << QStringLiteral("😀\u0080") << QByteArray("\xFC??") << QStringLiteral("ü??");
        QTest::newRow("Windows-1252 unbelegtes Byte")
            << QByteArray("\xFC") << QStringLiteral("\u0081") << QByteArray("\xFC\x81") << QStringLiteral("ü\u0081");
        QTest::newRow("UTF-8 behält alles")
            << QByteArray("\xC3\xBC") << QStringLiteral("łä€😀")
            << QByteArray("\xC3\xBC\xC5\x82\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80") << QStringLiteral("üłä€😀");
    }

    // Pasted text takes the document's CR LF rule and, in Windows-1252, its "?" rule as it goes in, so
    // what the user sees is what Save writes.
    void pasteKeepsTextRules()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, clipboard);
        QFETCH(QByteArray, saved);
        QFETCH(QString, shown);
        Open(file);
        // The caret goes behind the starting character, so the pasted bytes are expected after it.
        QTest::keyClick(form->Memo1, Qt::Key_End, Qt::ControlModifier);
        PutOnClipboard(clipboard);
        Run(Command::Paste, Way::Shortcut);
        QCOMPARE(Panel(), QStringLiteral("Geändert"));
        // Compared before saving, to show that the conversion happens at the paste and not only
        // when the file is written.
        COMPARE_BYTES(form->Memo1->Text(), saved);
        // The converted text must not be written back to the clipboard; its original stays for
        // other programs.
        QCOMPARE(ClipboardText(), clipboard);
        COMPARE_BYTES(SaveAndRead(), saved);
        QCOMPARE(Panel(), QString());
        SelectAll();
        Run(Command::Copy, Way::Shortcut);
        QCOMPARE(ClipboardText(), shown);
    }

    void pasteMatchesThePlainPath_data()
    {
        QTest::addColumn<QByteArray>("file"); // its last character is selected and pasted over
        QTest::addColumn<QString>("format"); // empty: set as a string; else these bytes under that name
        QTest::addColumn<QByteArray>("offered");
        QTest::addColumn<bool>("asBytes"); // the clipboard's bytes are taken as they are
        const QString plain = QStringLiteral("text/plain");
        // Pieces of 5 bytes: the seams fall inside CR LF, after a lone CR, before an LF and inside
        // characters of two, three and four bytes.
        const QByteArray seams = "abcd\r\nefg\r\rhij\n\nklmn\r\n\xC3\xA4xyz\xE2\x82\xAC"
                                 "abc\xF0\x9F\x98\x80\xC5\x82q\r";
        const QByteArray windows1252 = "\xFC>", utf8 = "<>";
        for (const auto &pageAndFile : {std::pair{"UTF-8", utf8}, std::pair{"Windows-1252", windows1252}}) {
            const char *const page = pageAndFile.first; // no structured binding: clang 14 cannot capture one
            const QByteArray &file = pageAndFile.second;
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(QString(page) + ": " + name));
            };
            row("Text an Nähten") << file << QString() << seams << true;
            row("Bytes an Nähten, charset=utf-8") << file << kUtf8Text << seams << true;
            row("Bytes an Nähten, text/plain") << file << plain << seams << true;
            row("C1 und unbelegt") << file << kUtf8Text << QByteArray("\xC2\x80\xC2\x81\xC2\x9D\xC2\xA0\xC3\xBF")
                                   << true;
            row("NUL wird Leerzeichen") << file << kUtf8Text << QByteArray("a\0b\r\0", 5) << true;
            row("Byte-Order-Mark am Anfang") << file << kUtf8Text << QByteArray("\xEF\xBB\xBFz\n") << false;
            row("Byte-Order-Mark mittendrin") << file << kUtf8Text << QByteArray("z\xEF\xBB\xBF\n") << true;
            row("kein UTF-8") << file << kUtf8Text << QByteArray("ab\xFF\xC3(\n\x80") << false;
            row("überlang") << file << kUtf8Text << QByteArray("\xE0\x80\xAF\xED\xA0\x80") << false;
            row("leer") << file << QString() << QByteArray() << false;
            row("nur andere Daten") << file << QStringLiteral("application/x-kleintext-test") << seams << false;
        }
    }

    // The paste's one-pass path makes exactly what the plain path made of text() (FixInsertion, then
    // Scintilla's NULs as spaces), over a selection, in pieces whose seams fall in every awkward
    // place; the undo gives back the text exactly.
    void pasteMatchesThePlainPath()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, format);
        QFETCH(QByteArray, offered);
        QFETCH(bool, asBytes);
        platform::SetInsertionChunkSize(5);
        const auto restore = qScopeGuard([] { platform::SetInsertionChunkSize(1 << 20); });
        Open(file);
        platform::TMemo &memo = *form->Memo1;
        const QByteArray before(memo.TextInOnePiece(), memo.DisplayLength());
        memo.SendScintilla(QsciScintillaBase::SCI_SETSEL, memo.DisplayLength() - 1, memo.DisplayLength());
        auto *mime = new QMimeData;
        if (format.isEmpty())
            mime->setText(QString::fromUtf8(offered));
        else
            mime->setData(format, offered);
        QByteArray expected = before.first(before.size() - 1);
        if (mime->hasFormat(QStringLiteral("text/plain")) || mime->hasFormat(kUtf8Text)) {
            QByteArray fixed;
            platform::FixInsertion(mime->text().toUtf8(), memo.DisplayCodePage(), fixed);
            expected += fixed.replace('\0', ' ');
        } else {
            expected = before;
        }
        Clipboard()->setMimeData(mime);
        const quint64 bytePastes = platform::BytePastes(), split = platform::SplitInsertions();
        const quint64 filled = platform::FilledPastes();
        Run(Command::Paste, Way::Shortcut);
        COMPARE_BYTES(Shown(memo), expected);
        QVERIFY(LineStarts(memo) == LineStartsOf(expected));
        QCOMPARE(platform::BytePastes() - bytePastes, quint64(asBytes ? 1 : 0));
        // Whatever the bytes were taken from, a paste of text is written into the document itself.
        QCOMPARE(platform::FilledPastes() - filled, quint64(expected.size() >= before.size() && expected != before));
        if (asBytes && offered.size() > 5)
            QVERIFY2(platform::SplitInsertions() > split, "the paste was not made in pieces");
        if (expected != before) {
            memo.Undo();
            COMPARE_BYTES(Shown(memo), before);
            QVERIFY(LineStarts(memo) == LineStartsOf(before));
        }
    }

    void pasteIntoTheDocumentAtEverySeam_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<long>("caret");
        QTest::addColumn<bool>("intoTheDocument"); // else Scintilla's own insertion, which mends the seam
        QTest::addColumn<bool>("characterIndex"); // a screen reader's offsets are kept (Scintilla's index)
        // Both show "eins\r\nzwäi\r\n\r\ndrei" (the caret is a place in what is shown).
        const QByteArray utf8 = "eins\r\nzw\xC3\xA4i\r\n\r\ndrei", windows1252 = "eins\r\nzw\xE4i\r\n\r\ndrei";
        for (const auto &[pageName, file] : {std::pair{"UTF-8", utf8}, std::pair{"Windows-1252", windows1252}}) {
            const char *page = pageName; // clang 14 captures no structured binding in a lambda
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(QString(page) + ": " + name));
            };
            row("am Anfang") << file << 0L << true << false;
            row("mitten in der Zeile") << file << 2L << true << false;
            row("am Zeilenanfang") << file << 6L << true << false;
            row("vor einer leeren Zeile") << file << long(utf8.indexOf("\r\n\r\n") + 2) << true << false;
            row("vor dem Zeilenende") << file << 4L << true << false;
            row("am Ende") << file << long(utf8.size()) << true << false;
            row("zwischen CR und LF") << file << 5L << false << false;
            row("mit Zeichenindex") << file << 2L << false << true;
        }
    }

    // A paste written straight into the document, its line starts handed over with it, makes the
    // text and the lines Scintilla's own insertion of the same bytes makes, wherever it goes in;
    // between a CR and an LF, and where Scintilla keeps a character index, it leaves the insertion to
    // Scintilla. The undo and the redo give back each text exactly, with its lines.
    void pasteIntoTheDocumentAtEverySeam()
    {
        QFETCH(QByteArray, file);
        QFETCH(long, caret);
        QFETCH(bool, intoTheDocument);
        QFETCH(bool, characterIndex);
        platform::SetInsertionChunkSize(5);
        const auto restore = qScopeGuard([] { platform::SetInsertionChunkSize(1 << 20); });
        Open(file);
        platform::TMemo &memo = *form->Memo1;
        const QByteArray shown = Shown(memo);
        if (characterIndex)
            QCOMPARE(memo.CharacterFromPosition(6), qsizetype(6));
        memo.SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(caret));
        QCOMPARE(memo.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), caret);
        // Begins with an LF and ends with a CR, so that either would join a CR or an LF beside it.
        const QString offered = QStringLiteral("\nStra\u00DFe \u0142\n\nzwei\r\nLF\nCR\r");
        QByteArray fixed;
        platform::FixInsertion(offered.toUtf8(), memo.DisplayCodePage(), fixed);
        const QByteArray expected = shown.first(caret) + fixed + shown.sliced(caret);
        PutOnClipboard(offered);
        const quint64 filled = platform::FilledPastes();
        Run(Command::Paste, Way::Shortcut);
        QCOMPARE(platform::FilledPastes() - filled, quint64(intoTheDocument ? 1 : 0));
        COMPARE_BYTES(Shown(memo), expected);
        QVERIFY(LineStarts(memo) == LineStartsOf(expected));
        QCOMPARE(memo.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), long(caret + fixed.size()));
        QCOMPARE(Panel(), QStringLiteral("Geändert"));
        memo.Undo();
        COMPARE_BYTES(Shown(memo), shown);
        QVERIFY(LineStarts(memo) == LineStartsOf(shown));
        memo.Redo();
        COMPARE_BYTES(Shown(memo), expected);
        QVERIFY(LineStarts(memo) == LineStartsOf(expected));
    }

    // Ctrl+A, Ctrl+C, Ctrl+V in the program: the copy offers its LF bytes, made in pieces, and the
    // paste takes them as they are, making what the plain path made; the undo restores the text.
    void copyAndPasteInTheProgram()
    {
        platform::SetInsertionChunkSize(5);
        const auto restore = qScopeGuard([] { platform::SetInsertionChunkSize(1 << 20); });
        const QByteArray text = "abcd\r\nefg\r\nh\r\n\r\nij\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80z\r\n";
        Open(text);
        const quint64 split = platform::SplitInsertions();
        SelectAll();
        Run(Command::Copy, Way::Shortcut);
        QVERIFY2(platform::SplitInsertions() > split, "the copy was not made in pieces");
        QByteArray lf = text;
        lf.replace("\r\n", "\n");
        COMPARE_BYTES(Clipboard()->mimeData()->data(kUtf8Text), lf);
        COMPARE_BYTES(Clipboard()->mimeData()->data(QStringLiteral("text/plain")), lf);
        QByteArray fixed;
        platform::FixInsertion(Clipboard()->mimeData()->text().toUtf8(), platform::CodePage::Utf8, fixed);
        QTest::keyClick(form->Memo1, Qt::Key_End, Qt::ControlModifier);
        const quint64 bytePastes = platform::BytePastes();
        Run(Command::Paste, Way::Shortcut);
        QCOMPARE(platform::BytePastes() - bytePastes, quint64(1));
        COMPARE_BYTES(form->Memo1->Text(), text + fixed);
        form->Memo1->Undo();
        COMPARE_BYTES(form->Memo1->Text(), text);
    }

    void pasteTakesTextUnderEitherName_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("saved");
        // Pasted at the end: "Straße € ł", a lone LF, a lone CR; "ł" is not in Windows-1252.
        const QByteArray utf8 = "<" + QStringLiteral("Straße € ł\r\nLF\r\nCR").toUtf8();
        const QByteArray windows1252 = QByteArray("\xFCStra\xDF") + "e \x80 ?\r\nLF\r\nCR";
        for (const QString &format : {kUtf8Text, QStringLiteral("text/plain")}) {
            QTest::newRow(qPrintable(format + ", UTF-8")) << format << QByteArray("<") << utf8;
            QTest::newRow(qPrintable(format + ", Windows-1252")) << format << QByteArray("\xFC") << windows1252;
        }
    }

    // Text offered as UTF-8 bytes under text/plain, or only under text/plain;charset=utf-8 as programs on
    // X11 offer it, is pasted by the text's rules.
    void pasteTakesTextUnderEitherName()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, saved);
        Open(file);
        QTest::keyClick(form->Memo1, Qt::Key_End, Qt::ControlModifier);
        auto *mime = new QMimeData;
        mime->setData(format, QStringLiteral("Straße € ł\nLF\rCR").toUtf8());
        Clipboard()->setMimeData(mime);
        Run(Command::Paste, Way::Shortcut);
        COMPARE_BYTES(form->Memo1->Text(), saved);
        QCOMPARE(Panel(), QStringLiteral("Geändert"));
        COMPARE_BYTES(SaveAndRead(), saved);
    }

    void copyAfterSave_data()
    {
        QTest::addColumn<Way>("way");
        for (const auto &[name, way] : kWays)
            QTest::newRow(name) << way;
    }

    // A copy changes nothing, so the empty panel left by Save stays empty.
    void copyAfterSave()
    {
        QFETCH(Way, way);
        Open("eins\r\nzwei");
        QTest::keyClicks(form->Memo1, "x");
        QCOMPARE(Panel(), QStringLiteral("Geändert"));
        // Selected before the save, so that Copy has something to take afterwards without another
        // key press in between.
        SelectAll();
        COMPARE_BYTES(SaveAndRead(), QByteArray("xeins\r\nzwei"));
        QCOMPARE(Panel(), QString());
        Run(Command::Copy, way);
        QCOMPARE(ClipboardText(), QStringLiteral("xeins\nzwei"));
        QCOMPARE(Panel(), QString());
        COMPARE_BYTES(form->Memo1->Text(), QByteArray("xeins\r\nzwei"));
    }

    void nothingSelected_data()
    {
        QTest::addColumn<Command>("command");
        QTest::addColumn<Way>("way");
        for (const auto &[name, command] :
             {std::pair{"Ausschneiden", Command::Cut}, std::pair{"Kopieren", Command::Copy}}) {
            for (const auto &[wayName, way] : kWays)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(name, wayName))) << command << way;
        }
    }

    // Cut or copy without a selection leaves text, caret, panel and clipboard as they were.
    void nothingSelected()
    {
        QFETCH(Command, command);
        QFETCH(Way, way);
        Open("eins zwei");
        Select(4, 4);
        // Must survive the command: an empty selection may not overwrite the clipboard with an
        // empty text.
        PutOnClipboard("vorher");
        Run(command, way);
        COMPARE_BYTES(form->Memo1->Text(), QByteArray("eins zwei"));
        QCOMPARE(Selection(*form->Memo1), qMakePair(4L, 4L));
        QCOMPARE(ClipboardText(), QStringLiteral("vorher"));
        QCOMPARE(Panel(), QStringLiteral(" "));
    }

    void pasteWithoutText_data()
    {
        QTest::addColumn<Way>("way");
        QTest::addColumn<bool>("withSelection");
        // Holds the MIME type to offer; an empty one means that the clipboard is cleared instead.
        QTest::addColumn<QString>("content");
        QTest::newRow("leer, Schreibmarke") << Way::Shortcut << false << QString();
        for (const auto &[name, way] : kWays)
            QTest::newRow(qPrintable(QStringLiteral("leer, Auswahl, %1").arg(name))) << way << true << QString();
        QTest::newRow("nur ein Bild, Auswahl") << Way::Shortcut << true << QStringLiteral("image/png");
        // Here a text format is offered but holds no characters, a different case from a clipboard
        // without any text.
        QTest::newRow("leerer Text, Schreibmarke") << Way::Button << false << QStringLiteral("text/plain");
    }

    // A clipboard without text pastes nothing: the selection is not even removed.
    void pasteWithoutText()
    {
        QFETCH(Way, way);
        QFETCH(bool, withSelection);
        QFETCH(QString, content);
        Open("eins zwei");
        // Either characters 2 to 7 are selected or the caret just stands at 2.
        Select(2, withSelection ? 7 : 2);
        if (content.isEmpty()) {
            Clipboard()->clear();
            // Makes sure that the clipboard really is empty before the paste is tried.
            QCOMPARE(ClipboardText(), QStringLiteral("<kein Text>"));
        } else {
            auto *mime = new QMimeData;
            // For the picture only the offered type matters, as no text format comes with it.
            mime->setData(content, content == u"image/png" ? QByteArray("\x89PNG\r\n\x1a\n", 8) : QByteArray());
            Clipboard()->setMimeData(mime);
        }
        Run(Command::Paste, way);
        COMPARE_BYTES(form->Memo1->Text(), QByteArray("eins zwei"));
        QCOMPARE(Selection(*form->Memo1), qMakePair(2L, withSelection ? 7L : 2L));
        QCOMPARE(Panel(), QStringLiteral(" "));
    }
};

KLEINTEXT_TEST_MAIN(tst_clipboardcommands)
#include "tst_clipboardcommands.moc"

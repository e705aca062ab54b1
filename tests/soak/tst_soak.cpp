// A long seeded session of random user actions on the real window, with a model of what each must
// do checked after every step: the text, the first panel's state machine, the document name, the
// clipboard, the context menu's one level of undo, and every byte of every file in the folder.
#include "../document/documenttest.h"
#include "../window/windowtest.h"
#include "platform/editingarea/memo.h"
#include "referencerules.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <memory>

using namespace documenttest;
using document::DocumentName;
using platform::CodePage;
using B = QsciScintillaBase;

namespace {

// Test-only knobs: KLEINTEXT_SOAK_SEED repeats a session, KLEINTEXT_SOAK_STEPS lengthens it.
constexpr int kDefaultSteps = 3000;
constexpr qint64 kTimeBudgetMs = 30000;
constexpr qsizetype kLongText = 20000; // beyond it, editing gives way to New and Open

const QString kChanged = QStringLiteral("Geändert");
const QString kUntitled = QStringLiteral("Unbenannt");

// The files of the folder at the start: both code pages, every kind of line break, NUL bytes, a
// byte-order mark, every byte value, nothing at all.
const std::pair<const char *, QByteArray> kFiles[] = {
    {"utf8.txt", "Gr\xC3\xBC\xC3\x9F" "e aus M\xC3\xBCnchen, 5 \xE2\x82\xAC\nzweite Zeile\n"},
    {"cp1252.txt", "Gr\xFC\xDF" "e aus M\xFCnchen, 5 \x80\rzweite Zeile\r"},
    {"gemischt.txt", "eins\rzwei\ndrei\r\nvier\n\rf\xFCnf"},
    {"nul.txt", QByteArray("a\0b\r\n\0", 6)},
    {"bom.txt", "\xEF\xBB\xBFMit BOM\r\n"},
    {"leer.txt", ""},
    {"ohne-endung", "Ohne Endung"},
    {"alle-bytes.bin",
     [] {
         QByteArray all;
         for (int b = 0; b < 256; ++b)
             all.append(char(b));
         return all;
     }()},
};
// Save As goes to these as well; they exist only once a save made them.
const char *const kNewNames[] = {"neu1.txt", "neu2.txt", "neu ohne endung"};

QByteArray ToCp1252(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const int b = reference::Windows1252Byte(c.unicode());
        bytes.append(b < 0 ? '?' : char(b));
    }
    return bytes;
}

// A text for a failure message, every character outside printable ASCII as its code.
QString Escaped(const QString &text)
{
    QString out;
    for (const QChar c : text)
        out += c.unicode() >= 0x20 && c.unicode() < 0x7F ? QString(c) : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    return out;
}

// UTF-8 to characters, a byte-order mark at the start kept as the character it is.
QString Decode(QByteArrayView utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

// What an insertion becomes in a document: lone CR and lone LF as CR LF, and in a Windows-1252
// document every character the code page cannot hold as "?".
QString Insertable(const QString &text, CodePage page)
{
    QString out = Decode(reference::NormaliseLineBreaks(text.toUtf8()));
    if (page == CodePage::Windows1252) {
        for (QChar &c : out) {
            if (reference::Windows1252Byte(c.unicode()) < 0)
                c = u'?';
        }
    }
    return out;
}

// The pieces typed: German letters, the euro sign (in both code pages), a character Windows-1252
// lacks, and a lone space (New's text).
const QString kTyped[] = {QStringLiteral("a"),     QStringLiteral("Hallo"), QStringLiteral("ä"),
                          QStringLiteral("Öß"),    QStringLiteral("€"),     QStringLiteral("Ω"),
                          QStringLiteral(" "),     QStringLiteral("x y"),   QStringLiteral("5 €, Ü")};
// What another program may have put on the clipboard.
const QString kOutside[] = {QStringLiteral("von draußen\nzweite"), QStringLiteral("\rCR allein\r"),
                            QStringLiteral("Ω and ∑ are not Windows-1252"), QStringLiteral("€")};

// What the editing area holds on screen, as characters, and which of them are selected.
struct Screen {
    QString text;
    qsizetype start = 0, end = 0;
    CodePage page = CodePage::Utf8;
};

} // namespace

class tst_soak : public QObject {
    Q_OBJECT
private slots:
    void randomSession();

private:
    QString Step();
    QString Edit();
    QString Select();
    QString Clipboard(int which);
    QString Undo();
    void NoteChange(const Screen &before);
    QString FileCommand();
    QString Open();
    QString SaveAs(bool throughSave);
    QString Save();
    QString Command(const QString &entry, QList<DialogScript::Act> acts = {}, QList<Shown> *shown = nullptr);
    QString CheckState();
    QString CheckEdit(const Screen &before, qsizetype start, qsizetype end, const QString &inserted);

    Screen Look() const;
    QString Path(const QString &file) const { return dir.filePath(file); }
    static QByteArray TextBytes(const QString &shown, CodePage in)
    {
        return in == CodePage::Utf8 ? shown.toUtf8() : ToCp1252(shown);
    }
    void Press(QKeyCombination keys) { windowtest::Press(w->form.windowHandle(), keys); }
    int Pick(int n) { return int(random.bounded(n)); }

    QTemporaryDir dir;
    std::unique_ptr<Window> w;
    QRandomGenerator random;
    QStringList log; // the last actions, for the failure message

    // The model.
    QMap<QString, QByteArray> disk;
    QString name, panel, clipboard;
    QByteArray text;
    CodePage page = CodePage::Utf8;
    // The one level of undo, on screen: the text before the last change, whether that change is
    // undone, and whether typing goes on into it (it was typing, and the caret is where it left it).
    std::optional<QString> undoScreen;
    bool undone = false, typingStep = false, typingOpen = false;
    qsizetype typingCaret = -1;
};

// A command through its menu entry, its dialogs answered. Once a dialog has closed, the window
// manager gives the main window the focus back, as the offscreen platform does not.
QString tst_soak::Command(const QString &entry, QList<DialogScript::Act> acts, QList<Shown> *shown)
{
    const bool dialogs = !acts.isEmpty();
    const QString problem = w->Command(entry, std::move(acts), shown);
    if (dialogs && problem.isEmpty()) {
        if (!testsupport::Reactivate(&w->form, w->form.Memo1))
            return entry + QStringLiteral(": the window did not get the focus back");
    }
    return problem;
}

Screen tst_soak::Look() const
{
    const platform::TMemo &memo = *w->form.Memo1;
    const auto length = memo.SendScintilla(B::SCI_GETLENGTH);
    const auto *raw = reinterpret_cast<const char *>(memo.SendScintilla(B::SCI_GETCHARACTERPOINTER));
    const QByteArray display(raw, length);
    const auto start = memo.SendScintilla(B::SCI_GETSELECTIONSTART);
    const auto end = memo.SendScintilla(B::SCI_GETSELECTIONEND);
    return {Decode(display), Decode(display.left(start)).size(), Decode(display.left(end)).size(),
            memo.DisplayCodePage()};
}

QString tst_soak::CheckState()
{
    if (w->Text() != text)
        return QStringLiteral("text: ") + testsupport::ByteDifference(w->Text(), text);
    if (w->form.Memo1->DisplayCodePage() != page)
        return QStringLiteral("shown in the other code page");
    if (w->Panel() != panel)
        return QStringLiteral("first panel \"%1\" instead of \"%2\"").arg(w->Panel(), panel);
    if (DocumentName != name)
        return QStringLiteral("document name \"%1\" instead of \"%2\"").arg(DocumentName, name);
    if (QApplication::clipboard()->text() != clipboard)
        return QStringLiteral("clipboard \"%1\" instead of \"%2\"").arg(Escaped(QApplication::clipboard()->text()), Escaped(clipboard));
    // Nothing written that should not have been, nothing lost, no temporary file left.
    if (Entries(dir.path()) != QStringList(disk.keys()))
        return QStringLiteral("folder holds %1 instead of %2").arg(Entries(dir.path()).join(", "), disk.keys().join(", "));
    for (auto file = disk.cbegin(); file != disk.cend(); ++file) {
        if (const QByteArray bytes = ReadBytes(Path(file.key())); bytes != file.value())
            return file.key() + QStringLiteral(": ") + testsupport::ByteDifference(bytes, file.value());
    }
    return {};
}

// An edit replaced the selection [start, end) of the screen before by inserted; the text, and with
// it the panel, follow. Deleting or inserting anything is a change.
QString tst_soak::CheckEdit(const Screen &before, qsizetype start, qsizetype end, const QString &inserted)
{
    const QString expected = before.text.left(start) + inserted + before.text.mid(end);
    if (start != end || !inserted.isEmpty()) {
        panel = kChanged;
        NoteChange(before);
    }
    text = TextBytes(expected, page);
    if (const Screen after = Look(); after.text != expected) {
        qsizetype at = 0;
        while (at < after.text.size() && at < expected.size() && after.text[at] == expected[at])
            ++at;
        return QStringLiteral("screen shows \"%1\" instead of \"%2\" from character %3 on")
            .arg(Escaped(after.text.mid(at, 12)), Escaped(expected.mid(at, 12)))
            .arg(at);
    }
    return {};
}

// A change is what an undo takes back, unless it is typing that goes on from where typing stopped.
void tst_soak::NoteChange(const Screen &before)
{
    const bool continues = typingStep && typingOpen && undoScreen && before.start == before.end
                           && before.start == typingCaret;
    if (!continues)
        undoScreen = before.text;
    undone = false;
    typingOpen = typingStep;
    typingCaret = Look().start;
}

QString tst_soak::Edit()
{
    const Screen before = Look();
    typingStep = true;
    switch (Pick(4)) {
    case 0: { // a piece of text typed over the selection
        const QString piece = kTyped[Pick(std::size(kTyped))];
        log << QStringLiteral("type \"%1\"").arg(piece);
        windowtest::Type(w->form.windowHandle(), piece);
        return CheckEdit(before, before.start, before.end, Insertable(piece, page));
    }
    case 1:
        log << QStringLiteral("Return");
        Press(Qt::Key_Return);
        return CheckEdit(before, before.start, before.end, QStringLiteral("\r\n"));
    case 2: { // Backspace: the selection, or the character (a whole line break) before the caret
        log << QStringLiteral("Backspace");
        Press(Qt::Key_Backspace);
        qsizetype start = before.start;
        if (start == before.end && start > 0)
            start -= before.text.mid(start - 2, 2) == QStringLiteral("\r\n") ? 2 : 1;
        return CheckEdit(before, start, before.end, {});
    }
    default: { // Delete: the selection, or the character after the caret
        log << QStringLiteral("Delete");
        Press(Qt::Key_Delete);
        qsizetype end = before.end;
        if (end == before.start && end < before.text.size())
            end += before.text.mid(end, 2) == QStringLiteral("\r\n") ? 2 : 1;
        return CheckEdit(before, before.start, end, {});
    }
    }
}

QString tst_soak::Select()
{
    static const QKeyCombination kMoves[] = {
        Qt::SHIFT | Qt::Key_Left,  Qt::SHIFT | Qt::Key_Right, Qt::SHIFT | Qt::Key_Up,
        Qt::SHIFT | Qt::Key_Down,  Qt::SHIFT | Qt::Key_Home,  Qt::SHIFT | Qt::Key_End,
        Qt::CTRL | Qt::SHIFT | Qt::Key_Left, Qt::CTRL | Qt::SHIFT | Qt::Key_Right,
        Qt::CTRL | Qt::SHIFT | Qt::Key_Home, Qt::CTRL | Qt::SHIFT | Qt::Key_End,
        Qt::CTRL | Qt::Key_A,      QKeyCombination(Qt::Key_Left), QKeyCombination(Qt::Key_Right),
        QKeyCombination(Qt::Key_Home), QKeyCombination(Qt::Key_End), Qt::CTRL | Qt::Key_Home,
        Qt::CTRL | Qt::Key_End};
    const QKeyCombination keys = kMoves[Pick(std::size(kMoves))];
    const int times = 1 + Pick(4);
    typingOpen = false; // the caret moved, or was asked to
    log << QStringLiteral("select %1 x%2").arg(QKeySequence(keys).toString()).arg(times);
    for (int i = 0; i < times; ++i)
        Press(keys);
    return {}; // the text and everything else stay as they were
}

// Cut, copy or paste, through the menu entry, its shortcut, its toolbar button, or the editing
// area's own keys.
QString tst_soak::Clipboard(int which)
{
    static const char *const kEntries[] = {"Ausschneiden1", "Kopieren1", "Einfgen1"};
    static const char *const kButtons[] = {"SpeedButton4", "SpeedButton5", "SpeedButton6"};
    static const QKeyCombination kShortcuts[] = {Qt::CTRL | Qt::Key_X, Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_V};
    static const QKeyCombination kOwnKeys[] = {Qt::SHIFT | Qt::Key_Delete, Qt::CTRL | Qt::Key_Insert,
                                               Qt::SHIFT | Qt::Key_Insert};
    const Screen before = Look();
    const QString selected = before.text.mid(before.start, before.end - before.start);
    typingStep = false;
    if (which != 1)
        typingOpen = false; // a cut or paste is a change of its own; copying moves nothing
    switch (Pick(4)) {
    case 0:
        log << QStringLiteral("menu %1").arg(kEntries[which]);
        w->form.findChild<QAction *>(kEntries[which])->trigger();
        break;
    case 1:
        log << QStringLiteral("shortcut %1").arg(QKeySequence(kShortcuts[which]).toString());
        Press(kShortcuts[which]);
        break;
    case 2:
        log << QStringLiteral("button %1").arg(kButtons[which]);
        QTest::mouseClick(w->form.findChild<QToolButton *>(kButtons[which]), Qt::LeftButton);
        break;
    default:
        log << QStringLiteral("key %1").arg(QKeySequence(kOwnKeys[which]).toString());
        Press(kOwnKeys[which]);
        break;
    }
    if (which == 2) {
        // The clipboard's text replaces the selection, under the document's rules.
        return CheckEdit(before, before.start, before.end, Insertable(clipboard, page));
    }
    // Other programs get LF line breaks, and a space for each NUL, which many of them would take
    // for the end of the text (Scintilla's own rule).
    if (!selected.isEmpty())
        clipboard = QString(selected).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar(0), u' ');
    if (which == 0)
        return CheckEdit(before, before.start, before.end, {});
    return {};
}

// "Rückgängig" or "Wiederherstellen" from the context menu, opened by a right click (which leaves
// caret and selection alone); the entries are enabled as the model says.
QString tst_soak::Undo()
{
    static const QString kUndo = QStringLiteral("&Rückgängig"), kRedo = QStringLiteral("Wieder&herstellen");
    const bool redo = Pick(3) == 0;
    log << (redo ? QStringLiteral("context menu Wiederherstellen") : QStringLiteral("context menu Rückgängig"));
    const Screen before = Look();
    bool undoEnabled = false, redoEnabled = false, chosen = false;
    // The middle of the area: the caret may be out of view (a new text keeps the old one's scroll).
    const QPoint middle = w->form.Memo1->viewport()->rect().center();
    if (!windowtest::WithContextMenuAt(w->form, middle, [&](QMenu *menu) {
            undoEnabled = windowtest::EntryEnabled(menu, kUndo);
            redoEnabled = windowtest::EntryEnabled(menu, kRedo);
            chosen = windowtest::Choose(menu, redo ? kRedo : kUndo);
        }))
        return QStringLiteral("no context menu opened");
    typingOpen = false; // the click
    if (!chosen)
        return QStringLiteral("the context menu has no such entry");
    if (undoEnabled != undoScreen.has_value() || redoEnabled != (undoScreen && undone))
        return QStringLiteral("\"Rückgängig\" %1 and \"Wiederherstellen\" %2, expected %3 and %4")
            .arg(undoEnabled)
            .arg(redoEnabled)
            .arg(undoScreen.has_value())
            .arg(undoScreen && undone);
    if (!(redo ? redoEnabled : undoEnabled))
        return {}; // a disabled entry does nothing
    const QString back = *std::exchange(undoScreen, before.text);
    undone = !undone;
    text = TextBytes(back, page);
    // A change that left the same characters (one typed over itself) is still undone as a change.
    if (back != before.text || w->Panel() == kChanged)
        panel = kChanged;
    if (const Screen after = Look(); after.text != back)
        return QStringLiteral("screen shows \"%1\" after the undo instead of \"%2\"")
            .arg(Escaped(after.text.left(40)), Escaped(back.left(40)));
    return {};
}

QString tst_soak::Open()
{
    QStringList names = disk.keys();
    names << QStringLiteral("fehlt.txt");
    const QString typed = names[Pick(int(names.size()))];
    if (Pick(8) == 0) {
        log << QStringLiteral("Open, cancelled");
        return Command("ffnen1", {Cancel()});
    }
    log << QStringLiteral("Open %1").arg(typed);
    // The open dialog gives a name without extension its default one.
    const QString chosen = typed.contains(u'.') ? typed : typed + QStringLiteral(".txt");
    const QString path = Path(chosen);
    if (!disk.contains(chosen)) {
        QList<Shown> shown;
        if (QString problem = Command("ffnen1", {ChooseFile(Path(typed)), Acknowledge()}, &shown); !problem.isEmpty())
            return problem;
        if (shown.constLast().text != QStringLiteral("Datei %1 kann nicht geöffnet werden.").arg(path))
            return QStringLiteral("error box says ") + shown.constLast().text;
        return {};
    }
    if (QString problem = Command("ffnen1", {ChooseFile(Path(typed))}); !problem.isEmpty())
        return problem;
    const QByteArray loaded = reference::NormaliseLineBreaks(disk[chosen]);
    // An equal text is left alone, in the code page it has; but plain ASCII, the same in both, takes
    // the one its bytes call for.
    const bool ascii = std::all_of(loaded.begin(), loaded.end(), [](char c) { return uchar(c) < 0x80; });
    if (loaded != text || ascii)
        page = reference::IsUtf8(loaded) ? CodePage::Utf8 : CodePage::Windows1252;
    text = loaded;
    name = path;
    panel = QStringLiteral(" ");
    undoScreen.reset();
    return {};
}

// Save As, or Save of a document without a file: the dialog, then the question for an existing
// file, answered in every way.
QString tst_soak::SaveAs(bool throughSave)
{
    const char *entry = throughSave ? "Speichern1" : "Speichernunter1";
    if (Pick(8) == 0) {
        log << QStringLiteral("%1, dialog cancelled").arg(entry);
        return Command(entry, {Cancel()});
    }
    QStringList names = disk.keys();
    for (const char *fresh : kNewNames)
        names << QString::fromLatin1(fresh);
    const QString chosen = names[Pick(int(names.size()))];
    const QString path = Path(chosen);
    QList<DialogScript::Act> acts{ChooseFile(path)};
    const bool exists = disk.contains(chosen);
    bool yes = true;
    if (exists) {
        static const char *const kAnswers[] = {"&Ja", "&Ja", "&Nein", "Escape", "closed"};
        const QString answer = QString::fromLatin1(kAnswers[Pick(std::size(kAnswers))]);
        yes = answer == QStringLiteral("&Ja");
        acts << (answer == QStringLiteral("Escape") ? PressKey(Qt::Key_Escape)
                 : answer == QStringLiteral("closed") ? CloseWindow()
                                                      : Click(answer));
        log << QStringLiteral("%1 %2, answered %3").arg(entry, chosen, answer);
    } else {
        log << QStringLiteral("%1 %2").arg(entry, chosen);
    }
    QList<Shown> shown;
    if (QString problem = Command(entry, acts, &shown); !problem.isEmpty())
        return problem;
    if (exists && shown.at(1).text != QStringLiteral("Die Datei %1 existiert bereits. Überschreiben?").arg(path))
        return QStringLiteral("question says ") + shown.at(1).text;
    if (!yes)
        return {}; // nothing written, nothing changed
    disk[chosen] = text;
    name = path;
    panel.clear();
    if (ReadBytes(path) != w->Text())
        return QStringLiteral("saved file is not the text: ") + testsupport::ByteDifference(ReadBytes(path), w->Text());
    return {};
}

QString tst_soak::Save()
{
    if (name == kUntitled || name.isEmpty())
        return SaveAs(true);
    log << QStringLiteral("Save");
    if (QString problem = Command("Speichern1"); !problem.isEmpty())
        return problem;
    disk[QDir(dir.path()).relativeFilePath(name)] = text;
    panel.clear();
    if (ReadBytes(name) != w->Text())
        return QStringLiteral("saved file is not the text: ") + testsupport::ByteDifference(ReadBytes(name), w->Text());
    return {};
}

QString tst_soak::FileCommand()
{
    switch (Pick(5)) {
    case 0:
        log << QStringLiteral("New");
        if (QString problem = Command("Neu1"); !problem.isEmpty())
            return problem;
        // A new document holds one space, shown as UTF-8; over a text that was that space already
        // nothing is replaced, so a Windows-1252 document stays one (left open by the rules).
        page = text == " " ? w->form.Memo1->DisplayCodePage() : CodePage::Utf8;
        text = " ";
        name = kUntitled;
        panel = QStringLiteral(" ");
        undoScreen.reset(); // a text replaced whole, even by the same one, ends what can be undone
        return {};
    case 1:
        return Open();
    case 2:
        return Save();
    default:
        return SaveAs(false);
    }
}

QString tst_soak::Step()
{
    const bool longText = text.size() > kLongText;
    const int roll = Pick(100);
    if (roll < 3) { // another program takes the clipboard
        clipboard = kOutside[Pick(std::size(kOutside))];
        log << QStringLiteral("clipboard from outside");
        QApplication::clipboard()->setText(clipboard);
        return {};
    }
    if (roll < (longText ? 60 : 20))
        return FileCommand();
    if (roll < 45)
        return Edit();
    if (roll < 70)
        return Select();
    if (roll < 76)
        return Undo();
    return Clipboard(Pick(3));
}

void tst_soak::randomSession()
{
    const quint32 seed = qEnvironmentVariableIsSet("KLEINTEXT_SOAK_SEED")
                             ? qEnvironmentVariable("KLEINTEXT_SOAK_SEED").toUInt()
                             : QRandomGenerator::system()->generate();
    const int steps = qEnvironmentVariableIsSet("KLEINTEXT_SOAK_STEPS")
                          ? qEnvironmentVariableIntValue("KLEINTEXT_SOAK_STEPS")
                          : kDefaultSteps;
    random.seed(seed);
    qInfo("seed %u (KLEINTEXT_SOAK_SEED=%u repeats this session)", seed, seed); // also when it crashes

    QVERIFY(dir.isValid());
    for (const auto &[fileName, bytes] : kFiles) {
        QVERIFY(WriteBytes(Path(QString::fromLatin1(fileName)), bytes));
        disk[QString::fromLatin1(fileName)] = bytes;
    }
    w = std::make_unique<Window>();
    QVERIFY(w->active);
    clipboard = kOutside[0];
    QApplication::clipboard()->setText(clipboard);

    QElapsedTimer clock;
    clock.start();
    int step = 0;
    QString failure = CheckState();
    for (; failure.isEmpty() && step < steps && clock.elapsed() < kTimeBudgetMs; ++step) {
        failure = Step();
        if (failure.isEmpty())
            failure = CheckState();
    }
    if (!failure.isEmpty()) {
        const QString report = QStringLiteral("seed %1 (KLEINTEXT_SOAK_SEED=%1 repeats it), step %2: %3\nlast actions: %4")
                                   .arg(seed)
                                   .arg(step)
                                   .arg(failure, log.mid(std::max<qsizetype>(0, log.size() - 12)).join(" | "));
        QFAIL(qPrintable(report));
    }
    qInfo("seed %u: %d steps in %lld ms", seed, step, clock.elapsed());
}

KLEINTEXT_TEST_MAIN(tst_soak)
#include "tst_soak.moc"

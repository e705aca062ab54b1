// The editing area as a plain multi-line edit control: focus, Tab, Return, characters beyond the BMP,
// the keys it keeps and the code-editor keys it drops, its context menu with its one level of undo,
// what a screen reader is told about its text, and the edits its capacity refuses.
#include "mainwindow/form1.h"
#include "platform/editingarea/memoaccessible.h"
#include "testsupport.h"
#include "windowtest.h"

#include <QAccessible>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <climits>
#include <functional>
#include <memory>
#include <typeinfo>

using windowtest::Choose;
using windowtest::EntryEnabled;
using windowtest::Press;
using windowtest::Selection;
using windowtest::WithContextMenu;

using windowtest::ShownForm;

namespace {

long Send(const platform::TMemo &memo, unsigned int message, unsigned long wParam = 0)
{
    return memo.SendScintilla(message, wParam);
}

// The entries of a menu: texts, "" for a separator.
QStringList Entries(const QMenu *menu)
{
    QStringList entries;
    for (const QAction *action : menu->actions())
        entries << (action->isSeparator() ? QString() : action->text());
    return entries;
}

// Runs the steps of an edit as a user makes them: "type:TEXT", "key:KEYS" (QKeySequence's names),
// "select:ANCHOR,CARET", "clipboard:TEXT" and "menu:ENTRY" (the context menu's, right-clicked at the
// start of the text); false when a step could not be made.
bool RunSteps(TForm1 &form, const QStringList &steps)
{
    for (const QString &step : steps) {
        const QString what = step.section(u':', 0, 0), argument = step.section(u':', 1);
        if (what == QStringLiteral("type")) {
            windowtest::Type(form.windowHandle(), argument);
        } else if (what == QStringLiteral("key")) {
            Press(form.windowHandle(), QKeySequence::fromString(argument));
        } else if (what == QStringLiteral("select")) {
            windowtest::Select(*form.Memo1,
                               {argument.section(u',', 0, 0).toLong(), argument.section(u',', 1).toLong()});
        } else if (what == QStringLiteral("clipboard")) {
            QGuiApplication::clipboard()->setText(argument);
        } else if (what == QStringLiteral("menu")) {
            bool chosen = false;
            if (!WithContextMenu(form, 0, [&](QMenu *menu) { chosen = Choose(menu, argument); }) || !chosen)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// A line of about 200 KB of words with two-, three- and four-byte characters in an irregular order
// (a regular one would let a wrong count come out right by chance), then a short line.
QByteArray LongLineText(quint32 seed)
{
    const char *const words[] = {"Grüße ", "😀 ", "aus ", "Köln, ", "Ärger – ", "𝄞 ", "über ", "Öl; ", "x "};
    QByteArray text;
    while (text.size() < 200000) {
        seed = seed * 1103515245u + 12345u;
        text += words[(seed >> 16) % std::size(words)];
    }
    return text + "Ende\r\nzweite Zeile";
}

// Where each character of a UTF-8 text starts, and where the text ends, decoded by Qt.
QList<qsizetype> CharacterStarts(const QByteArray &utf8)
{
    QList<qsizetype> starts;
    qsizetype at = 0;
    for (const uint c : QString::fromUtf8(utf8).toUcs4()) {
        starts.append(at);
        at += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    starts.append(at);
    return starts;
}

} // namespace

class tst_editingarea : public QObject {
    Q_OBJECT
private slots:
    void focusIsInTheEditingAreaFromTheStart();
    void changeStillPendingWhenTheWindowCloses();
    void typingRightAfterStart();
    void tabKeepsFocusAndTypesNothing_data();
    void tabKeepsFocusAndTypesNothing();
    void returnInsertsCrLfWithoutIndent();
    void newTextShownFromItsStart();
    void newTextStartsItsColumnAtZero();
    void charactersBeyondTheBmp_data();
    void charactersBeyondTheBmp();
    void inputMethodComposition_data();
    void inputMethodComposition();
    void plainEditKeys_data();
    void plainEditKeys();
    void codeEditorKeysDoNothing_data();
    void codeEditorKeysDoNothing();
    void pageKeysMoveByScreens();
    void contextMenuInGerman_data();
    void contextMenuInGerman();
    void contextMenuCommands_data();
    void contextMenuCommands();
    void contextMenuEnabling_data();
    void contextMenuEnabling();
    void undoAndRedo_data();
    void undoAndRedo();
    void replacingTheTextEndsUndo_data();
    void replacingTheTextEndsUndo();
    void accessibleIsOurs();
    void accessibleCountsCharacters_data();
    void accessibleCountsCharacters();
    void accessibleSetsCaretAndSelection();
    void editsBeyondCapacityRefused_data();
    void editsBeyondCapacityRefused();
    void accessibleOffsetsOnALongLine_data();
    void accessibleOffsetsOnALongLine();
};

void tst_editingarea::focusIsInTheEditingAreaFromTheStart()
{
    auto form = ShownForm();
    QCOMPARE(QApplication::focusWidget(), form->Memo1);
    QVERIFY(form->Memo1->hasFocus());
}

// The keys go to the window as the window system delivers them; nothing clicks the editing area first.
void tst_editingarea::typingRightAfterStart()
{
    auto form = ShownForm();
    windowtest::Type(form->windowHandle(), QStringLiteral("Grüß Gott"));
    COMPARE_BYTES(form->Memo1->Text(), QByteArray("Grüß Gott"));
    QCOMPARE(form->StatusBar1->Panels[0]->text(), QStringLiteral("Geändert"));
}

void tst_editingarea::tabKeepsFocusAndTypesNothing_data()
{
    QTest::addColumn<QKeyCombination>("keys");
    QTest::newRow("Tab") << QKeyCombination(Qt::Key_Tab);
    QTest::newRow("Shift+Tab") << (Qt::SHIFT | Qt::Key_Backtab);
}

void tst_editingarea::tabKeepsFocusAndTypesNothing()
{
    QFETCH(QKeyCombination, keys);
    auto form = ShownForm();
    windowtest::Type(form->windowHandle(), QStringLiteral("ab"));
    form->StatusBar1->Panels[0]->setText(QString());
    Press(form->windowHandle(), keys);
    Press(form->windowHandle(), keys);
    COMPARE_BYTES(form->Memo1->Text(), QByteArray("ab"));
    QCOMPARE(QApplication::focusWidget(), form->Memo1);
    QCOMPARE(windowtest::SelectionOf(*form->Memo1), (Selection{2, 2}));
    QCOMPARE(form->StatusBar1->Panels[0]->text(), QString()); // no change event either
    windowtest::Type(form->windowHandle(), QStringLiteral("c"));
    COMPARE_BYTES(form->Memo1->Text(), QByteArray("abc"));
}

void tst_editingarea::returnInsertsCrLfWithoutIndent()
{
    auto form = ShownForm();
    windowtest::Type(form->windowHandle(), QStringLiteral("  eins"));
    Press(form->windowHandle(), QKeySequence(Qt::Key_Return));
    windowtest::Type(form->windowHandle(), QStringLiteral("zwei"));
    Press(form->windowHandle(), QKeySequence(Qt::Key_Enter)); // the keypad's
    COMPARE_BYTES(form->Memo1->Text(), QByteArray("  eins\r\nzwei\r\n"));
}

// A text replaced whole (New, Open) is shown from its first column, however far the one before was
// scrolled sideways.
void tst_editingarea::newTextShownFromItsStart()
{
    auto form = ShownForm();
    form->Memo1->SetText(QByteArray(3000, 'x') + "\r\nzwei");
    Press(form->windowHandle(), QKeyCombination(Qt::Key_End));
    QVERIFY(Send(*form->Memo1, QsciScintillaBase::SCI_GETXOFFSET) > 0);
    form->findChild<QAction *>(QStringLiteral("Neu1"))->trigger();
    QCOMPARE(Send(*form->Memo1, QsciScintillaBase::SCI_GETXOFFSET), 0L);
    QCOMPARE(form->Memo1->horizontalScrollBar()->value(), 0);
}

// Down in a new text goes to the next line's start, not to the column the caret had in the old text.
void tst_editingarea::newTextStartsItsColumnAtZero()
{
    auto form = ShownForm();
    form->Memo1->SetText("eins zwei\r\ndrei vier");
    Press(form->windowHandle(), QKeySequence(QStringLiteral("Right, Right, Right, Down")));
    QCOMPARE(Send(*form->Memo1, QsciScintillaBase::SCI_GETCURRENTPOS), 14L); // three in on the second line
    form->Memo1->SetText("Gr\xfc\xdf\x65 aus K\xf6ln\r\nzweite Zeile"); // Windows-1252
    Press(form->windowHandle(), QKeyCombination(Qt::Key_Down));
    QCOMPARE(Send(*form->Memo1, QsciScintillaBase::SCI_GETCURRENTPOS), long(QByteArray("Grüße aus Köln\r\n").size()));
}

// Characters beyond the BMP come from the window system as one key whose text is a surrogate pair (an
// emoji picker types so) or in an input method's commit string. A UTF-8 text takes them whole; a
// Windows-1252 text, which lacks them, gets "?" for each, as for any character it lacks.
void tst_editingarea::charactersBeyondTheBmp_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("inputMethod");
    QTest::addColumn<QByteArray>("result");
    const QByteArray utf8("Anfang "), cp1252("Gr\xfc\xdf ");
    const QByteArray whole = QStringLiteral("a😀b𝄞c").toUtf8();
    QTest::newRow("keys, UTF-8") << utf8 << false << utf8 + whole;
    QTest::newRow("keys, Windows-1252") << cp1252 << false << cp1252 + "a?b?c";
    QTest::newRow("input method, UTF-8") << utf8 << true << utf8 + whole;
    QTest::newRow("input method, Windows-1252") << cp1252 << true << cp1252 + "a?b?c";
}

void tst_editingarea::charactersBeyondTheBmp()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, inputMethod);
    QFETCH(QByteArray, result);
    auto form = ShownForm();
    form->Memo1->SetText(text);
    Press(form->windowHandle(), QKeyCombination(Qt::CTRL | Qt::Key_End));
    form->StatusBar1->Panels[0]->setText(QString());
    const QString typed = QStringLiteral("a😀b𝄞c");
    if (inputMethod) {
        QInputMethodEvent commit;
        commit.setCommitString(typed);
        QApplication::sendEvent(form->Memo1, &commit);
    } else {
        for (const char32_t c : typed.toUcs4()) {
            const QString one = QString::fromUcs4(&c, 1);
            const auto key = c < 0x80 ? Qt::Key(QChar(c).toUpper().unicode()) : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, form->windowHandle(), key, one, Qt::NoModifier);
        }
    }
    COMPARE_BYTES(form->Memo1->Text(), result);
    QCOMPARE(form->StatusBar1->Panels[0]->text(), QStringLiteral("Geändert"));
}

// An input method shows its pre-edit text in the text while the user composes, each step in place
// of the one before, then commits (or cancels with an empty step). What stays is only the commit,
// under the code page's rule, and the context menu's undo takes the whole composition back.
void tst_editingarea::inputMethodComposition_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("preedits");
    QTest::addColumn<QByteArray>("shown"); // the text during the last pre-edit step
    QTest::addColumn<QString>("commit");
    QTest::addColumn<QByteArray>("result");
    QTest::newRow("UTF-8") << QByteArray("ab") << QStringList{"ä", "äö"} << QByteArray("abäö") << "äöü"
                           << QByteArray("abäöü");
    QTest::newRow("beyond the BMP") << QByteArray("ab") << QStringList{"😀", "😀𝄞"} << QByteArray("ab😀𝄞") << "😀𝄞"
                                    << QByteArray("ab😀𝄞");
    const QByteArray cp1252("Gr\xfc\xdf ");
    QTest::newRow("Windows-1252") << cp1252 << QStringList{"Ω", "Ωx"} << cp1252 + "?x"
                                  << "Ωx" << cp1252 + "?x";
    QTest::newRow("cancelled") << QByteArray("ab") << QStringList{"k", "ka"} << QByteArray("abka") << ""
                               << QByteArray("ab");
}

void tst_editingarea::inputMethodComposition()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, preedits);
    QFETCH(QByteArray, shown);
    QFETCH(QString, commit);
    QFETCH(QByteArray, result);
    auto form = ShownForm();
    form->Memo1->SetText(text);
    Press(form->windowHandle(), QKeyCombination(Qt::CTRL | Qt::Key_End));
    for (const QString &preedit : preedits) {
        QInputMethodEvent step(preedit, {});
        QApplication::sendEvent(form->Memo1, &step);
    }
    COMPARE_BYTES(form->Memo1->Text(), shown);
    QInputMethodEvent done;
    done.setCommitString(commit);
    QApplication::sendEvent(form->Memo1, &done);
    COMPARE_BYTES(form->Memo1->Text(), result);
    if (commit.isEmpty())
        return;
    QVERIFY(WithContextMenu(*form, 0, [](QMenu *menu) { Choose(menu, QStringLiteral("&Rückgängig")); }));
    COMPARE_BYTES(form->Memo1->Text(), text);
}

// Positions are bytes of the display text; "ü" takes two.
void tst_editingarea::plainEditKeys_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("expectedStart"); // of the selection
    QTest::addColumn<int>("expectedEnd");
    QTest::addColumn<QString>("clipboardBefore");
    QTest::addColumn<QString>("clipboardAfter");

    const QByteArray two = "ab\r\ncd";
    const QByteArray words = "eins zwei drei";
    auto row = [](const char *name, QByteArray text, int anchor, int caret, const char *keys, QByteArray expected,
                  int start, int end, QString before = {}, QString after = {}) {
        QTest::newRow(name) << text << anchor << caret << QKeySequence(QString::fromLatin1(keys), QKeySequence::PortableText)
                            << expected << start << end << before << after;
    };
    row("Left", "abc", 3, 3, "Left", "abc", 2, 2);
    row("Left over an umlaut", "aüb", 3, 3, "Left", "aüb", 1, 1);
    row("Right", "abc", 0, 0, "Right", "abc", 1, 1);
    row("Right over CR LF", two, 2, 2, "Right", two, 4, 4);
    row("Up", two, 5, 5, "Up", two, 1, 1);
    row("Down", two, 1, 1, "Down", two, 5, 5);
    row("Home", two, 5, 5, "Home", two, 4, 4);
    row("End", two, 4, 4, "End", two, 6, 6);
    row("Ctrl+Home", two, 5, 5, "Ctrl+Home", two, 0, 0);
    row("Ctrl+End", two, 0, 0, "Ctrl+End", two, 6, 6);
    row("Ctrl+Left", words, 14, 14, "Ctrl+Left", words, 10, 10);
    row("Ctrl+Right", words, 0, 0, "Ctrl+Right", words, 5, 5);
    row("Shift+Left", "abc", 3, 3, "Shift+Left", "abc", 2, 3);
    row("Shift+Right", "abc", 0, 0, "Shift+Right, Shift+Right", "abc", 0, 2);
    row("Shift+Up", two, 5, 5, "Shift+Up", two, 1, 5);
    row("Shift+Down", two, 1, 1, "Shift+Down", two, 1, 5);
    row("Shift+Home", two, 6, 6, "Shift+Home", two, 4, 6);
    row("Shift+End", "abc", 1, 1, "Shift+End", "abc", 1, 3);
    row("Ctrl+Shift+Left", words, 14, 14, "Ctrl+Shift+Left", words, 10, 14);
    row("Ctrl+Shift+End", two, 1, 1, "Ctrl+Shift+End", two, 1, 6);
    row("Ctrl+A", two, 1, 1, "Ctrl+A", two, 0, 6);
    row("Delete", "abc", 1, 1, "Del", "ac", 1, 1);
    row("Delete at the end", "abc", 3, 3, "Del", "abc", 3, 3);
    row("Delete a selection", "abcd", 1, 3, "Del", "ad", 1, 1);
    row("Delete CR LF at once", two, 2, 2, "Del", "abcd", 2, 2);
    row("Backspace", "abc", 2, 2, "Backspace", "ac", 1, 1);
    row("Backspace an umlaut", "aüb", 3, 3, "Backspace", "ab", 1, 1);
    row("Backspace at the start", "abc", 0, 0, "Backspace", "abc", 0, 0);
    row("Backspace CR LF at once", two, 4, 4, "Backspace", "abcd", 2, 2);
    row("typing replaces a selection", "abcd", 3, 1, "X", "axd", 2, 2);
    row("Escape", "abcd", 1, 3, "Esc", "abcd", 1, 3);
    row("Shift+Del cuts", "abcd", 1, 3, "Shift+Del", "ad", 1, 1, "alt", "bc");
    row("Shift+Del cuts a line break as LF", two, 1, 5, "Shift+Del", "ad", 1, 1, "alt", "b\nc");
    row("Ctrl+Ins copies", "abcd", 1, 3, "Ctrl+Ins", "abcd", 1, 3, "alt", "bc");
    row("Shift+Ins pastes", "abcd", 1, 3, "Shift+Ins", "axyd", 3, 3, "xy", "xy");
    row("Shift+Ins pastes LF as CR LF", "ad", 1, 1, "Shift+Ins", "ax\r\nyd", 5, 5, "x\ny", "x\ny");
}

void tst_editingarea::plainEditKeys()
{
    QFETCH(QByteArray, text);
    QFETCH(int, anchor);
    QFETCH(int, caret);
    QFETCH(QKeySequence, keys);
    QFETCH(QByteArray, expected);
    QFETCH(int, expectedStart);
    QFETCH(int, expectedEnd);
    QFETCH(QString, clipboardBefore);
    QFETCH(QString, clipboardAfter);
    auto form = ShownForm();
    platform::TMemo *memo = form->Memo1;
    memo->SetText(text);
    windowtest::Select(*memo, {anchor, caret});
    QGuiApplication::clipboard()->setText(clipboardBefore);

    Press(form->windowHandle(), keys);

    COMPARE_BYTES(memo->Text(), expected);
    QCOMPARE(Send(*memo, QsciScintillaBase::SCI_GETSELECTIONSTART), long(expectedStart));
    QCOMPARE(Send(*memo, QsciScintillaBase::SCI_GETSELECTIONEND), long(expectedEnd));
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboardAfter);
    QCOMPARE(QApplication::focusWidget(), memo);
}

void tst_editingarea::codeEditorKeysDoNothing_data()
{
    QTest::addColumn<QKeySequence>("keys");
    for (const char *keys : {"Ctrl+D", "Ctrl+L", "Ctrl+Shift+L", "Ctrl+T", "Ctrl+Shift+T", "Ctrl+U", "Ctrl+Shift+U",
                             "Ctrl+Y", "Ctrl+Shift+Z", "Ctrl++", "Ctrl+-", "Ctrl+/", "Ctrl+\\", "Ctrl+[", "Ctrl+]",
                             "Alt+Shift+Down", "Alt+Shift+Right", "Alt+Backspace", "Ctrl+Shift+Backspace",
                             "Ctrl+Shift+Del", "Ctrl+Return", "Ins"})
        QTest::newRow(keys) << QKeySequence(QString::fromLatin1(keys), QKeySequence::PortableText);
}

// Each leaves text, selection, zoom and overtype mode alone; typing afterwards still inserts.
void tst_editingarea::codeEditorKeysDoNothing()
{
    QFETCH(QKeySequence, keys);
    QVERIFY(!keys.isEmpty());
    auto form = ShownForm();
    platform::TMemo *memo = form->Memo1;
    const QByteArray text = "eins zwei\r\nDrei vier\r\nfünf";
    memo->SetText(text);
    // Something to undo and redo, so that an undo or redo key would show.
    windowtest::Type(form->windowHandle(), QStringLiteral("q"));
    Press(form->windowHandle(), QKeySequence(Qt::Key_Backspace));
    windowtest::Select(*memo, {13, 15});
    form->StatusBar1->Panels[0]->setText(QString());

    Press(form->windowHandle(), keys);

    COMPARE_BYTES(memo->Text(), text);
    QCOMPARE(windowtest::SelectionOf(*memo), (Selection{13, 15}));
    QCOMPARE(Send(*memo, QsciScintillaBase::SCI_GETZOOM), 0L);
    QCOMPARE(Send(*memo, QsciScintillaBase::SCI_GETSELECTIONMODE), long(QsciScintillaBase::SC_SEL_STREAM));
    QCOMPARE(form->StatusBar1->Panels[0]->text(), QString());
    QCOMPARE(QApplication::focusWidget(), memo);
    windowtest::Select(*memo, {0, 0});
    windowtest::Type(form->windowHandle(), QStringLiteral("x"));
    COMPARE_BYTES(memo->Text(), "x" + text); // inserted, not written over
}

void tst_editingarea::pageKeysMoveByScreens()
{
    auto form = ShownForm();
    platform::TMemo *memo = form->Memo1;
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "Zeile " + QByteArray::number(i) + "\r\n";
    memo->SetText(text);
    const long visible = Send(*memo, QsciScintillaBase::SCI_LINESONSCREEN);
    QVERIFY(visible > 5);
    auto caretLine = [memo] {
        return Send(*memo, QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(Send(*memo, QsciScintillaBase::SCI_GETCURRENTPOS)));
    };

    Press(form->windowHandle(), QKeySequence(Qt::Key_PageDown));
    QCOMPARE(caretLine(), visible - 1);
    Press(form->windowHandle(), QKeySequence(Qt::SHIFT | Qt::Key_PageDown));
    QCOMPARE(caretLine(), 2 * (visible - 1));
    QCOMPARE(Send(*memo, QsciScintillaBase::SCI_GETANCHOR), Send(*memo, QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(visible - 1)));
    Press(form->windowHandle(), QKeySequence(Qt::Key_PageUp));
    QCOMPARE(caretLine(), visible - 1);
    COMPARE_BYTES(memo->Text(), text);
}

void tst_editingarea::accessibleIsOurs()
{
    auto form = ShownForm();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(form->Memo1);
    QVERIFY(accessible);
    QVERIFY2(dynamic_cast<platform::MemoAccessible *>(accessible), typeid(*accessible).name());
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->state().editable);
    QVERIFY(accessible->state().multiLine);
    QVERIFY(accessible->state().focused);
    QVERIFY(accessible->textInterface());
}

void tst_editingarea::accessibleCountsCharacters_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("UTF-8") << QByteArray("Grüße\r\nÄpfel");
    QTest::newRow("Windows-1252") << QByteArray("Gr\xfc\xdf" "e\r\n\xc4pfel");
}

// "Grüße", CR LF, "Äpfel": 12 characters, more bytes in either encoding.
void tst_editingarea::accessibleCountsCharacters()
{
    QFETCH(QByteArray, bytes);
    auto form = ShownForm();
    form->Memo1->SetText(bytes);
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(form->Memo1)->textInterface();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(form->Memo1);

    QCOMPARE(text->characterCount(), 12);
    QCOMPARE(text->text(0, 12), QStringLiteral("Grüße\r\nÄpfel"));
    QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("Grüße\r\nÄpfel"));
    QCOMPARE(text->text(2, 5), QStringLiteral("üße"));

    Press(form->windowHandle(), QKeySequence(Qt::CTRL | Qt::Key_End));
    QCOMPARE(text->cursorPosition(), 12);
    Press(form->windowHandle(), QKeySequence(Qt::Key_Home));
    QCOMPARE(text->cursorPosition(), 7);
    Press(form->windowHandle(), QKeySequence(QStringLiteral("Shift+Right, Shift+Right")));
    QCOMPARE(text->cursorPosition(), 9);
    QCOMPARE(text->selectionCount(), 1);
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(start, 7);
    QCOMPARE(end, 9);
    QCOMPARE(text->text(start, end), QStringLiteral("Äp"));

    QCOMPARE(text->textAtOffset(9, QAccessible::LineBoundary, &start, &end), QStringLiteral("Äpfel"));
    QCOMPARE(start, 7);
    QCOMPARE(end, 12);
    QCOMPARE(text->textAtOffset(3, QAccessible::CharBoundary, &start, &end), QStringLiteral("ß"));
    QCOMPARE(start, 3);
    QCOMPARE(end, 4);

    Press(form->windowHandle(), QKeySequence(Qt::Key_Right));
    windowtest::Type(form->windowHandle(), QStringLiteral("ö"));
    QCOMPARE(text->characterCount(), 13);
    QCOMPARE(text->cursorPosition(), 10);
    QCOMPARE(text->selectionCount(), 0);
}

// Offsets set through the accessible are characters too: the caret lands where typing shows it.
void tst_editingarea::accessibleSetsCaretAndSelection()
{
    auto form = ShownForm();
    form->Memo1->SetText("Grüße\r\nÄpfel");
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(form->Memo1)->textInterface();

    text->setCursorPosition(4);
    windowtest::Type(form->windowHandle(), QStringLiteral("x"));
    COMPARE_BYTES(form->Memo1->Text(), QByteArray("Grüßxe\r\nÄpfel"));

    text->setSelection(0, 8, 11);
    QCOMPARE(text->text(8, 11), QStringLiteral("Äpf"));
    Press(form->windowHandle(), QKeySequence(Qt::CTRL | Qt::Key_Insert));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Äpf"));
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
}

// How an edit brings its text in.
enum class Edit { Type, Return, Paste, ShiftInsert, InputMethod, Drop };
Q_DECLARE_METATYPE(Edit)

void tst_editingarea::editsBeyondCapacityRefused_data()
{
    QTest::addColumn<qsizetype>("capacity"); // of the text "abc"
    QTest::addColumn<int>("anchor");         // the selection before the edit
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("input"); // typed, pasted, committed or dropped
    QTest::addColumn<QByteArray>("result"); // empty: refused

    QTest::newRow("a key at the capacity") << qsizetype(3) << 3 << Edit::Type << "x" << QByteArray();
    QTest::newRow("a key up to the capacity") << qsizetype(4) << 3 << Edit::Type << "x" << QByteArray("abcx");
    QTest::newRow("a key over a selection at the capacity") << qsizetype(3) << 2 << Edit::Type << "x" << QByteArray("abx");
    QTest::newRow("an umlaut, two bytes, one byte below") << qsizetype(4) << 3 << Edit::Type << "ü" << QByteArray();
    QTest::newRow("Return, CR LF, one byte below") << qsizetype(4) << 3 << Edit::Return << "" << QByteArray();
    QTest::newRow("Ctrl+V past the capacity") << qsizetype(5) << 3 << Edit::Paste << "xyz" << QByteArray();
    QTest::newRow("Ctrl+V up to the capacity") << qsizetype(6) << 3 << Edit::Paste << "xyz" << QByteArray("abcxyz");
    QTest::newRow("Ctrl+V over a selection that makes room") << qsizetype(4) << 1 << Edit::Paste << "xyz"
                                                            << QByteArray("axyz");
    QTest::newRow("Ctrl+V whose LF becomes CR LF past the capacity") << qsizetype(6) << 3 << Edit::Paste << "x\ny"
                                                                    << QByteArray();
    QTest::newRow("Shift+Insert past the capacity") << qsizetype(5) << 3 << Edit::ShiftInsert << "xyz" << QByteArray();
    QTest::newRow("an input method's text past the capacity") << qsizetype(4) << 3 << Edit::InputMethod << "xy"
                                                             << QByteArray();
    QTest::newRow("a drop past the capacity") << qsizetype(5) << 3 << Edit::Drop << "xyz" << QByteArray();
    QTest::newRow("a drop up to the capacity") << qsizetype(6) << 3 << Edit::Drop << "xyz" << QByteArray("xyzabc");
}

// An edit that would make the text longer than the editing area may hold is refused with the box,
// and the text stays as it was: the file it would be saved to could never be opened again.
void tst_editingarea::editsBeyondCapacityRefused()
{
    QFETCH(qsizetype, capacity);
    QFETCH(int, anchor);
    QFETCH(Edit, edit);
    QFETCH(QString, input);
    QFETCH(QByteArray, result);

    auto form = ShownForm();
    platform::TMemo &memo = *form->Memo1;
    memo.SetText("abc");
    windowtest::Select(memo, {anchor, 3});
    form->StatusBar1->Panels[0]->setText(QString());
    QGuiApplication::clipboard()->setText(input);
    struct Restore {
        ~Restore() { platform::TMemo::SetCapacity(INT_MAX); }
    } restore;
    platform::TMemo::SetCapacity(capacity);

    windowtest::ModalWatcher watcher;
    QWindow *window = form->windowHandle();
    switch (edit) {
    case Edit::Type: windowtest::Type(window, input); break;
    case Edit::Return: Press(window, QKeySequence(Qt::Key_Return)); break;
    case Edit::Paste: Press(window, QKeySequence(Qt::CTRL | Qt::Key_V)); break;
    case Edit::ShiftInsert: Press(window, QKeySequence(Qt::SHIFT | Qt::Key_Insert)); break;
    case Edit::InputMethod: {
        QInputMethodEvent commit;
        commit.setCommitString(input);
        QApplication::sendEvent(&memo, &commit);
        break;
    }
    case Edit::Drop: { // from another program, at the start of the text
        QMimeData mime;
        mime.setText(input);
        const QPoint at(2, 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(memo.viewport(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(memo.viewport(), &drop);
        break;
    }
    }
    watcher.Settle();

    if (!result.isEmpty()) {
        QVERIFY2(watcher.Seen().isEmpty(), qPrintable(watcher.Describe()));
        COMPARE_BYTES(memo.Text(), result);
        QCOMPARE(form->StatusBar1->Panels[0]->text(), QStringLiteral("Geändert"));
        return;
    }
    QCOMPARE(watcher.Seen().size(), 1);
    QCOMPARE(watcher.Seen().constFirst().className, QStringLiteral("QMessageBox"));
    QCOMPARE(watcher.Seen().constFirst().text, QStringLiteral("Text überschreitet Memo-Kapazität."));
    COMPARE_BYTES(memo.Text(), QByteArray("abc"));
    QCOMPARE(windowtest::SelectionOf(memo), (Selection{anchor, 3}));
    QCOMPARE(form->StatusBar1->Panels[0]->text(), QString()); // no change event
}

// Qt's German texts for an edit field's commands (qtbase_de), the enabled ones as the text allows.
// A fresh text has nothing to undo; typing can be undone, and nothing is undone yet to redo.
void tst_editingarea::contextMenuInGerman_data()
{
    QTest::addColumn<bool>("typedAndSelected");
    QTest::addColumn<QList<bool>>("enabled");
    QTest::newRow("fresh text, nothing selected") << false << QList<bool>{false, false, false, false, false, true, false, false, true};
    QTest::newRow("typed, then a selection")
        << true << QList<bool>{true, false, false, true, true, true, true, false, true};
}

void tst_editingarea::contextMenuInGerman()
{
    QFETCH(bool, typedAndSelected);
    QFETCH(QList<bool>, enabled);
    auto form = ShownForm();
    form->Memo1->SetText("abcd");
    if (typedAndSelected) {
        windowtest::Type(form->windowHandle(), QStringLiteral("e"));
        windowtest::Select(*form->Memo1, {1, 3});
    }
    QGuiApplication::clipboard()->setText(QStringLiteral("xy"));
    QStringList entries;
    QList<bool> shownEnabled;
    QVERIFY(WithContextMenu(*form, 2, [&](QMenu *menu) {
        entries = Entries(menu);
        for (const QAction *action : menu->actions())
            shownEnabled << (!action->isSeparator() && action->isEnabled());
    }));
    const QStringList german{"&Rückgängig", "Wieder&herstellen", "", "&Ausschneiden", "&Kopieren",
                             "Einf&ügen", "Löschen", "", "Alles auswählen"};
    QCOMPARE(entries, german);
    QCOMPARE(shownEnabled, enabled);
}

// Each entry runs Scintilla's command for it, as Shift+Del, Ctrl+Ins, Shift+Ins, Del and Ctrl+A do,
// and a change raises the change event. The text "abcde" was typed up to "e"; "bc" is selected; the
// clipboard holds "xy".
void tst_editingarea::contextMenuCommands_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("status");
    QTest::addColumn<Selection>("selection");
    QTest::newRow("Ausschneiden") << "&Ausschneiden" << QByteArray("ade") << "bc" << "Geändert" << Selection{1, 1};
    QTest::newRow("Kopieren") << "&Kopieren" << QByteArray("abcde") << "bc" << "" << Selection{1, 3};
    QTest::newRow("Einfügen") << "Einf&ügen" << QByteArray("axyde") << "xy" << "Geändert" << Selection{3, 3};
    QTest::newRow("Löschen") << "Löschen" << QByteArray("ade") << "xy" << "Geändert" << Selection{1, 1};
    QTest::newRow("Alles auswählen") << "Alles auswählen" << QByteArray("abcde") << "xy" << "" << Selection{5, 0};
}

void tst_editingarea::contextMenuCommands()
{
    QFETCH(QString, entry);
    QFETCH(QByteArray, text);
    QFETCH(QString, clipboard);
    QFETCH(QString, status);
    QFETCH(Selection, selection);
    auto form = ShownForm();
    form->Memo1->SetText("abcd");
    windowtest::Press(form->windowHandle(), QKeyCombination(Qt::CTRL | Qt::Key_End));
    windowtest::Type(form->windowHandle(), QStringLiteral("e"));
    windowtest::Select(*form->Memo1, {1, 3});
    QGuiApplication::clipboard()->setText(QStringLiteral("xy"));
    form->StatusBar1->Panels[0]->setText(QString());
    bool chosen = false;
    QVERIFY(WithContextMenu(*form, 2, [&](QMenu *menu) { chosen = Choose(menu, entry); }));
    QVERIFY2(chosen, qPrintable(entry));
    COMPARE_BYTES(form->Memo1->Text(), text);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    QCOMPARE(form->StatusBar1->Panels[0]->text(), status);
    QCOMPARE(windowtest::SelectionOf(*form->Memo1), selection);
}

void tst_editingarea::accessibleOffsetsOnALongLine_data()
{
    QTest::addColumn<double>("at");     // where the caret goes, as a share of the first line's characters
    QTest::addColumn<int>("nudge");     // and characters on from there
    QTest::addColumn<int>("selected");  // characters selected from there
    QTest::addColumn<QString>("keys");  // pressed there
    QTest::addColumn<QString>("typed"); // then typed
    QTest::addColumn<bool>("replaced"); // instead, another text set

    QTest::newRow("typed before the counted points") << 0.1 << 0 << 0 << QString() << QStringLiteral("äßx") << false;
    QTest::newRow("typed at a counted point") << 0.5 << 0 << 0 << QString() << QStringLiteral("äßx") << false;
    QTest::newRow("typed just before one") << 0.5 << -1 << 0 << QString() << QStringLiteral("ä") << false;
    QTest::newRow("typed after them") << 0.95 << 0 << 0 << QString() << QStringLiteral("ü") << false;
    QTest::newRow("Backspace before them") << 0.1 << 0 << 0 << QStringLiteral("Backspace, Backspace, Backspace") << QString()
                                           << false;
    QTest::newRow("Delete at a counted point") << 0.5 << 0 << 0 << QStringLiteral("Del, Del") << QString() << false;
    QTest::newRow("a selection over one replaced") << 0.45 << 0 << 30000 << QString() << QStringLiteral("x") << false;
    QTest::newRow("Return splits the line") << 0.6 << 0 << 0 << QStringLiteral("Return") << QStringLiteral("ä") << false;
    QTest::newRow("line break removed") << 1.0 << 0 << 0 << QStringLiteral("Del") << QString() << false;
    QTest::newRow("another text") << 0.0 << 0 << 0 << QString() << QString() << true;
}

// Offsets far inside a long line are counted from points counted before; every change must leave
// them right: each character's offset and position agree with Qt's own decoding of the text.
void tst_editingarea::accessibleOffsetsOnALongLine()
{
    QFETCH(double, at);
    QFETCH(int, nudge);
    QFETCH(int, selected);
    QFETCH(QString, keys);
    QFETCH(QString, typed);
    QFETCH(bool, replaced);
    auto form = ShownForm();
    platform::TMemo *memo = form->Memo1;
    memo->SetText(LongLineText(1));
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(memo)->textInterface();
    const int lineEnd = text->characterCount() - int(QStringLiteral("\r\nzweite Zeile").size());

    // A screen reader follows the caret to a few places far inside the line.
    for (const double share : {0.3, 0.5, 0.7, 0.9}) {
        text->setCursorPosition(int(share * lineEnd));
        QCOMPARE(text->cursorPosition(), int(share * lineEnd));
    }
    const int edited = int(at * lineEnd) + nudge;
    if (replaced) {
        memo->SetText(LongLineText(2));
    } else {
        const QList<qsizetype> before = CharacterStarts(memo->Text());
        text->setSelection(0, edited, edited + selected);
        QCOMPARE(windowtest::SelectionOf(*memo), (Selection{long(before[edited]), long(before[edited + selected])}));
        if (!keys.isEmpty())
            Press(form->windowHandle(), QKeySequence(keys));
        windowtest::Type(form->windowHandle(), typed);
    }

    const QByteArray bytes = memo->Text();
    const QList<qsizetype> starts = CharacterStarts(bytes);
    const QList<uint> characters = QString::fromUtf8(bytes).toUcs4();
    const int count = int(characters.size());
    QCOMPARE(text->characterCount(), count);
    // Each character near the points counted before and near the edit, first, while what was counted
    // is still remembered; then every 997th, from both ends in turn.
    QList<int> samples;
    for (const int place : {int(0.9 * lineEnd), int(0.7 * lineEnd), int(0.5 * lineEnd), int(0.3 * lineEnd), edited}) {
        for (int k = std::max(0, place - 5); k <= std::min(count, place + 5); ++k)
            samples << k;
    }
    for (int k = 0; k <= count; k += 997)
        samples << k << count - k;
    for (const int k : samples) {
        QCOMPARE(memo->CharacterFromPosition(starts[k]), qsizetype(k));
        QCOMPARE(memo->PositionFromCharacter(k), starts[k]);
    }
    for (const int place : {edited, int(0.5 * lineEnd), int(0.9 * lineEnd), count}) {
        const int k = std::min(place, count - 3);
        text->setCursorPosition(k);
        QCOMPARE(text->cursorPosition(), k);
        QCOMPARE(text->text(k, k + 3), QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData() + k), 3));
    }
}

// The menu's entries are enabled as in Qt's edit fields: "Einfügen" only while the clipboard holds
// text, and a right click keeps the caret and the selection where they were, inside the selection or
// not, so that the entries for a selection are there for it. The text is "abcd", fresh.
void tst_editingarea::contextMenuEnabling_data()
{
    QTest::addColumn<QString>("clipboard"); // "image": a picture and no text; "charset:": text under that name alone
    QTest::addColumn<Selection>("selection");
    QTest::addColumn<long>("clickAt");
    QTest::addColumn<QList<bool>>("enabled"); // Ausschneiden, Kopieren, Einfügen, Löschen
    QTest::newRow("empty clipboard") << "" << Selection{2, 2} << 1L << QList<bool>{false, false, false, false};
    QTest::newRow("text on the clipboard") << "xy" << Selection{2, 2} << 1L << QList<bool>{false, false, true, false};
    QTest::newRow("text only as text/plain;charset=utf-8")
        << "charset:xy" << Selection{2, 2} << 1L << QList<bool>{false, false, true, false};
    QTest::newRow("nothing as text/plain;charset=utf-8")
        << "charset:" << Selection{2, 2} << 1L << QList<bool>{false, false, false, false};
    QTest::newRow("only a picture on the clipboard")
        << "image" << Selection{2, 2} << 1L << QList<bool>{false, false, false, false};
    QTest::newRow("selection, click outside it") << "" << Selection{0, 2} << 3L << QList<bool>{true, true, false, true};
    QTest::newRow("selection backwards, click outside it")
        << "xy" << Selection{3, 1} << 0L << QList<bool>{true, true, true, true};
    QTest::newRow("selection, click inside it") << "" << Selection{0, 2} << 1L << QList<bool>{true, true, false, true};
    QTest::newRow("caret, click elsewhere") << "xy" << Selection{1, 1} << 3L << QList<bool>{false, false, true, false};
}

void tst_editingarea::contextMenuEnabling()
{
    QFETCH(QString, clipboard);
    QFETCH(Selection, selection);
    QFETCH(long, clickAt);
    QFETCH(QList<bool>, enabled);
    auto form = ShownForm();
    form->Memo1->SetText("abcd");
    if (clipboard == QStringLiteral("image")) {
        auto *mime = new QMimeData;
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        mime->setImageData(picture);
        QGuiApplication::clipboard()->setMimeData(mime);
    } else if (clipboard.startsWith(u"charset:")) {
        auto *mime = new QMimeData;
        mime->setData(QStringLiteral("text/plain;charset=utf-8"), clipboard.sliced(8).toUtf8());
        QGuiApplication::clipboard()->setMimeData(mime);
    } else if (!clipboard.isEmpty()) {
        QGuiApplication::clipboard()->setText(clipboard);
    }
    windowtest::Select(*form->Memo1, selection);
    QList<bool> shown;
    Selection whileOpen{-1, -1};
    QVERIFY(WithContextMenu(*form, clickAt, [&](QMenu *menu) {
        whileOpen = windowtest::SelectionOf(*form->Memo1);
        for (const char *entry : {"&Ausschneiden", "&Kopieren", "Einf&ügen", "Löschen"})
            shown << EntryEnabled(menu, QString::fromUtf8(entry));
    }));
    QCOMPARE(whileOpen, selection);
    QCOMPARE(windowtest::SelectionOf(*form->Memo1), selection);
    QCOMPARE(shown, enabled);
}

// The context menu's "Rückgängig" undoes the last change, one level: the typing since the caret last
// moved, or the last cut, paste or delete; chosen again it redoes, and "Wiederherstellen" redoes once
// something was undone. Each is a change like any other, so the first panel shows "Geändert".
void tst_editingarea::undoAndRedo_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QByteArray>("before"); // what the undo gives back
    QTest::addColumn<QByteArray>("changed");
    const QByteArray abcd("abcd");
    QTest::newRow("typing") << abcd << QStringList{"key:Ctrl+End", "type:xyz"} << abcd << QByteArray("abcdxyz");
    QTest::newRow("typing and Return") << abcd << QStringList{"key:Ctrl+End", "type:x", "key:Return", "type:y"} << abcd
                                       << QByteArray("abcdx\r\ny");
    QTest::newRow("typing since the caret moved")
        << abcd << QStringList{"key:Ctrl+End", "type:x", "key:Left", "type:yz"} << QByteArray("abcdx")
        << QByteArray("abcdyzx");
    QTest::newRow("typing since a click")
        << abcd << QStringList{"key:Ctrl+End", "type:x", "menu:Alles auswählen", "key:Right", "type:y"}
        << QByteArray("abcdx") << QByteArray("abcdxy");
    QTest::newRow("typing, then Backspace past where it began")
        << abcd << QStringList{"key:Ctrl+End", "type:xy", "key:Backspace", "key:Backspace", "key:Backspace"} << abcd
        << QByteArray("abc");
    QTest::newRow("Delete keys") << abcd << QStringList{"key:Ctrl+Home", "key:Right", "key:Delete", "key:Delete"}
                                 << abcd << QByteArray("ad");
    QTest::newRow("typing after an undo")
        << abcd << QStringList{"key:Ctrl+End", "type:x", "menu:&Rückgängig", "type:y"} << abcd << QByteArray("abcdy");
    QTest::newRow("typing over a selection")
        << abcd << QStringList{"select:1,3", "type:Q"} << abcd << QByteArray("aQd");
    QTest::newRow("typing after a paste") << abcd << QStringList{"clipboard:xy", "key:Ctrl+End", "key:Ctrl+V", "type:z"}
                                          << QByteArray("abcdxy") << QByteArray("abcdxyz");
    QTest::newRow("cut") << abcd << QStringList{"select:1,3", "menu:&Ausschneiden"} << abcd << QByteArray("ad");
    QTest::newRow("cut by Ctrl+X") << abcd << QStringList{"select:3,1", "key:Ctrl+X"} << abcd << QByteArray("ad");
    QTest::newRow("paste over a selection")
        << abcd << QStringList{"clipboard:x\ny", "select:1,3", "menu:Einf&ügen"} << abcd << QByteArray("ax\r\nyd");
    QTest::newRow("delete") << abcd << QStringList{"select:0,2", "menu:Löschen"} << abcd << QByteArray("cd");
    QTest::newRow("delete after typing") << abcd << QStringList{"key:Ctrl+End", "type:x", "select:0,2", "menu:Löschen"}
                                         << QByteArray("abcdx") << QByteArray("cdx");
    // The change is kept in display bytes; Windows-1252 bytes come back as they were.
    const QByteArray grusse = QByteArray("Gr\xfc\xdf") + 'e';
    QTest::newRow("cut in a Windows-1252 text")
        << grusse << QStringList{"select:2,6", "menu:&Ausschneiden"} << grusse << QByteArray("Gre");
}

void tst_editingarea::undoAndRedo()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, changed);
    auto form = ShownForm();
    form->Memo1->SetText(text);
    QVERIFY(RunSteps(*form, steps));
    COMPARE_BYTES(form->Memo1->Text(), changed);
    const QString undo = QStringLiteral("&Rückgängig"), redo = QStringLiteral("Wieder&herstellen");
    struct Turn {
        QString entry;
        QByteArray result;
    };
    const Turn turns[] = {{undo, before}, {undo, changed}, {undo, before}, {redo, changed}};
    bool undone = false;
    for (const Turn &turn : turns) {
        form->StatusBar1->Panels[0]->setText(QString());
        bool undoEnabled = false, redoEnabled = false, chosen = false;
        QVERIFY(WithContextMenu(*form, 0, [&](QMenu *menu) {
            undoEnabled = EntryEnabled(menu, undo);
            redoEnabled = EntryEnabled(menu, redo);
            chosen = Choose(menu, turn.entry);
        }));
        QVERIFY(chosen);
        QVERIFY(undoEnabled);
        QCOMPARE(redoEnabled, undone);
        COMPARE_BYTES(form->Memo1->Text(), turn.result);
        QCOMPARE(form->StatusBar1->Panels[0]->text(), QStringLiteral("Geändert"));
        undone = turn.result == before;
    }
    bool redoEnabled = true;
    QVERIFY(WithContextMenu(*form, 0, [&](QMenu *menu) { redoEnabled = EntryEnabled(menu, redo); }));
    QVERIFY(!redoEnabled); // redone: nothing left to redo
}

// New and Open replace the whole text, which ends what can be undone, even where the new text has the
// same bytes as the old one; what is typed next is undone alone.
void tst_editingarea::replacingTheTextEndsUndo_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("newCommand"); // otherwise replaced as Open does, by bytes
    QTest::addColumn<QByteArray>("replaced");
    QTest::newRow("New after typing") << QStringList{"type:xy"} << true << QByteArray(" ");
    QTest::newRow("New over a text that is \" \" already")
        << QStringList{"type:xy", "key:Ctrl+A", "type: "} << true << QByteArray(" ");
    QTest::newRow("Open after a cut") << QStringList{"type:xy", "key:Ctrl+A", "key:Ctrl+X"} << false
                                      << QByteArray("neu");
    QTest::newRow("Open of the same bytes") << QStringList{"type:xy"} << false << QByteArray("xy");
}

void tst_editingarea::replacingTheTextEndsUndo()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, newCommand);
    QFETCH(QByteArray, replaced);
    auto form = ShownForm();
    QVERIFY(RunSteps(*form, steps));
    if (newCommand)
        form->findChild<QAction *>(QStringLiteral("Neu1"))->trigger();
    else
        form->Memo1->SetText(replaced);
    COMPARE_BYTES(form->Memo1->Text(), replaced);
    const QString undo = QStringLiteral("&Rückgängig"), redo = QStringLiteral("Wieder&herstellen");
    bool undoEnabled = true, redoEnabled = true;
    QVERIFY(WithContextMenu(*form, 0, [&](QMenu *menu) {
        undoEnabled = EntryEnabled(menu, undo);
        redoEnabled = EntryEnabled(menu, redo);
    }));
    QVERIFY(!undoEnabled);
    QVERIFY(!redoEnabled);
    QVERIFY(RunSteps(*form, {"key:Ctrl+End", "type:z", "menu:" + undo}));
    COMPARE_BYTES(form->Memo1->Text(), replaced);
}

// A change the editing area has not reported yet when the window is taken down: the editing area
// gets events while its parent's widgets go, and must not report it to what is left of the form
// (the sanitizer build sees a handler run on a form being destroyed).
void tst_editingarea::changeStillPendingWhenTheWindowCloses()
{
    auto form = ShownForm();
    platform::TMemo &memo = *form->Memo1;
    const char typed[] = "x";
    memo.SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 0UL, typed); // no event yet to report it
    QCOMPARE(memo.Text(), QByteArray("x"));
    form.reset();
}

KLEINTEXT_TEST_MAIN(tst_editingarea)
#include "tst_editingarea.moc"

// The main menu: its menus, entries and captions as shown, access keys and shortcuts, the menu's
// precedence over the editing area, and the entries and buttons that do nothing.
#include "document/documentname.h"
#include "mainwindow/form1.h"
#include "mainwindow/form1definition.h"
#include "testsupport.h"
#include "windowtest.h"

#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <memory>

using windowtest::ModalWatcher;
using windowtest::Press;

using windowtest::ShownForm;

namespace {

// Looks through the form's whole child tree by objectName, so the tests must spell names exactly
// as the form sets them. The result is null when no menu has that name, and it stays owned by the
// form.
QMenu *Menu(const TForm1 &form, const QString &name) { return form.findChild<QMenu *>(name); }

// Same lookup for actions, which covers menu entries and separators alike. The pointer is valid
// only while the form lives, so a spy on it belongs in the same scope as the form.
QAction *Entry(const TForm1 &form, const QString &name) { return form.findChild<QAction *>(name); }

// The entries that carry no command.
const char *const kPlaceholders[] = {
    "Drucken1",      "Druckereinrichtung1", "Beenden1",       "Rckgngig1",     "WiederholenBefehl1",
    "Inhalteeinfgen1", "Suchen1",           "Ersetzen1",      "Gehezu1",       "Verknpfungen1",
    "Objekt1",       "Suchen2",             "Ersetzendurch1", "NeuesFenster1", "Nebeneinander1",
    "berlappend1",   "Alleanordnen1",       "Verbergen1",     "Zeigen1",       "Inhalt1",
    "Suchen3",       "Hilfebenutzen1",      "Info1",
};

} // namespace

// Qt Test calls each slot once per row of its _data partner, or once if it has none. Each test
// that needs a window builds its own form, so text and selection do not carry over. The clipboard
// and document::DocumentName are shared by the whole process, so tests that depend on a particular
// starting value set it themselves.
class tst_menu : public QObject {
    Q_OBJECT
private slots:
    void menuBar_data();
    void menuBar();
    void entries_data();
    void entries();
    void counts();
    void captionsStayWhenMenusOpen();
    void shortCutEncoding_data();
    void shortCutEncoding();
    void altOpensMenu_data();
    void altOpensMenu();
    void accessKeyChoosesEntry_data();
    void accessKeyChoosesEntry();
    void ctrlZChoosesTheEmptyUndo();
    void clipboardShortcutsRunTheirEntries_data();
    void clipboardShortcutsRunTheirEntries();
    void placeholderEntriesChangeNothing_data();
    void placeholderEntriesChangeNothing();
    void beendenByKeyboardLeavesWindowOpen();
    void placeholderButtonsChangeNothing_data();
    void placeholderButtonsChangeNothing();
};

// The position is the index in the menu bar, counted from 0 at the left. The letter after the
// ampersand is the access key that altOpensMenu later presses together with Alt.
void tst_menu::menuBar_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Datei1") << 0 << "Datei1" << "&Datei";
    QTest::newRow("Bearbeiten1") << 1 << "Bearbeiten1" << "&Bearbeiten";
    QTest::newRow("S1") << 2 << "S1" << "&Suchen";
    QTest::newRow("Fenster1") << 3 << "Fenster1" << "&Fenster";
    QTest::newRow("Hilfe1") << 4 << "Hilfe1" << "&Hilfe";
}

void tst_menu::menuBar()
{
    QFETCH(int, position);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    TForm1 form;
    QCOMPARE(form.menuBar()->objectName(), QStringLiteral("MainMenu1"));
    const QList<QAction *> menus = form.menuBar()->actions();
    // A failed QCOMPARE leaves the test function, so this check also guards the indexing below,
    // where position runs up to 4.
    QCOMPARE(menus.size(), 5);
    // menu() is null for an action that opens nothing, so it is checked before its name is read.
    QVERIFY(menus[position]->menu());
    QCOMPARE(menus[position]->menu()->objectName(), name);
    QCOMPARE(menus[position]->text(), shown);
}

// The table mirrors the menus in order, so adding, moving or removing an entry in the form means
// changing the same place here, and the totals in counts as well.
void tst_menu::entries_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown"); // "-" for a separator
    QTest::addColumn<QString>("shortcut");

    // Holds bare pointers to string literals, which live as long as the program. They become
    // QStrings only when the rows are made.
    struct Row {
        const char *name, *shown, *shortcut;
    };
    const QList<std::pair<const char *, QList<Row>>> menus = {
        {"Datei1",
         {{"Neu1", "&Neu", ""},
          {"ffnen1", "Ö&ffnen...", ""},
          {"Speichern1", "&Speichern", ""},
          {"Speichernunter1", "Speichern &unter...", ""},
          {"N2", "-", ""},
          {"Drucken1", "&Drucken...", ""},
          {"Druckereinrichtung1", "Drucker&einrichtung...", ""},
          {"N1", "-", ""},
          {"Beenden1", "&Beenden", ""}}},
        {"Bearbeiten1",
         {{"Rckgngig1", "&Rückgängig", "Strg+Z"},
          {"WiederholenBefehl1", "&Wiederholen <Befehl>", ""},
          {"N5", "-", ""},
          {"Ausschneiden1", "&Ausschneiden", "Strg+X"},
          {"Kopieren1", "&Kopieren", "Strg+C"},
          {"Einfgen1", "&Einfügen", "Strg+V"},
          {"Inhalteeinfgen1", "&Inhalte einfügen...", ""},
          {"N4", "-", ""},
          {"Suchen1", "&Suchen...", ""},
          {"Ersetzen1", "Erse&tzen...", ""},
          {"Gehezu1", "&Gehe zu...", ""},
          {"N3", "-", ""},
          {"Verknpfungen1", "&Verknüpfungen...", ""},
          {"Objekt1", "&Objekt", ""}}},
        {"S1", {{"Suchen2", "&Suchen ...", ""}, {"Ersetzendurch1", "&Ersetzen durch ...", ""}}},
        {"Fenster1",
         {{"NeuesFenster1", "Neues &Fenster", ""},
          {"Nebeneinander1", "&Nebeneinander", ""},
          {"berlappend1", "Ü&berlappend", ""},
          {"Alleanordnen1", "&Alle anordnen", ""},
          {"N6", "-", ""},
          {"Verbergen1", "&Verbergen", ""},
          {"Zeigen1", "&Zeigen...", ""}}},
        {"Hilfe1",
         {{"Inhalt1", "&Inhalt", ""},
          {"Suchen3", "&Suchen...", ""},
          {"Hilfebenutzen1", "&Hilfe benutzen", ""},
          {"Info1", "In&fo...", ""}}},
    };
    // A row's index becomes its expected position, and separators take a position too: in Datei1,
    // N2 stands at 4 and Drucken1 therefore at 5.
    for (const auto &[menu, rows] : menus) {
        // Only the captions hold umlauts, so only they need decoding as UTF-8. The names and
        // shortcuts are plain ASCII.
        for (int i = 0; i < rows.size(); ++i)
            QTest::newRow(rows[i].name) << QString::fromLatin1(menu) << i << QString::fromLatin1(rows[i].name)
                                        << QString::fromUtf8(rows[i].shown) << QString::fromLatin1(rows[i].shortcut);
    }
}

void tst_menu::entries()
{
    QFETCH(QString, menu);
    QFETCH(int, position);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(QString, shortcut);
    TForm1 form;
    // value() yields null for a position past the end, so a menu that is too short fails at the
    // next check instead of reading out of range.
    const QAction *entry = Menu(form, menu)->actions().value(position);
    QVERIFY(entry);
    QCOMPARE(entry->objectName(), name);
    QCOMPARE(entry->isSeparator(), shown == u"-");
    // For a separator the dash is only a marker in the table, so its text is not compared.
    if (!entry->isSeparator())
        QCOMPARE(entry->text(), shown);
    // NativeText gives the modifier names as shown to the user, so this passes only with the
    // German key names in effect, such as Strg for Ctrl. An entry without a shortcut gives an
    // empty text.
    QCOMPARE(entry->shortcut().toString(QKeySequence::NativeText), shortcut);
    QVERIFY(entry->isVisible());
    QVERIFY(entry->isEnabled());
    QVERIFY(!entry->isCheckable() && !entry->isChecked());
    QVERIFY(!entry->menu()); // no submenus
}

// entries looks only at the positions it lists, so an extra entry at the end of a menu would
// escape it. The totals catch that: 9 + 14 + 2 + 7 + 4 = 36 entries, separators included.
void tst_menu::counts()
{
    TForm1 form;
    int entries = 0, separators = 0;
    for (const QAction *menu : form.menuBar()->actions()) {
        for (const QAction *entry : menu->menu()->actions()) {
            ++entries;
            // The bool adds 1 for a separator and 0 otherwise.
            separators += entry->isSeparator();
        }
    }
    QCOMPARE(entries, 36);
    QCOMPARE(separators, 6);
}

// Reads the captions before and after each menu is shown, so anything that rewrites them on
// opening, such as a handler of aboutToShow, makes the lists differ.
void tst_menu::captionsStayWhenMenusOpen()
{
    auto form = ShownForm();
    for (QAction *menuAction : form->menuBar()->actions()) {
        QMenu *menu = menuAction->menu();
        QStringList before;
        for (const QAction *entry : menu->actions())
            before << entry->text();
        // Making the action active in the menu bar opens its menu without a key or mouse event.
        form->menuBar()->setActiveAction(menuAction);
        QTRY_VERIFY(menu->isVisible());
        QStringList after;
        for (const QAction *entry : menu->actions())
            after << entry->text();
        QCOMPARE(after, before);
        menu->hide();
        // Waits until this menu is gone, so that the next one opens from a closed bar.
        QTRY_VERIFY(!menu->isVisible());
    }
}

// A shortcut number is the key's character code plus a flag for each modifier: 8192 for Shift,
// 16384 for Ctrl, 32768 for Alt. So 16474 is 16384 + 90, where 90 is the code of Z.
void tst_menu::shortCutEncoding_data()
{
    QTest::addColumn<int>("shortCut");
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("16474 Ctrl+Z") << 16474 << QKeySequence(Qt::CTRL | Qt::Key_Z);
    QTest::newRow("16472 Ctrl+X") << 16472 << QKeySequence(Qt::CTRL | Qt::Key_X);
    QTest::newRow("16451 Ctrl+C") << 16451 << QKeySequence(Qt::CTRL | Qt::Key_C);
    QTest::newRow("16470 Ctrl+V") << 16470 << QKeySequence(Qt::CTRL | Qt::Key_V);
    QTest::newRow("Shift+A") << (8192 + 65) << QKeySequence(Qt::SHIFT | Qt::Key_A);
    QTest::newRow("Alt+D") << (32768 + 68) << QKeySequence(Qt::ALT | Qt::Key_D);
    QTest::newRow("Ctrl+Shift+S") << (16384 + 8192 + 83) << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    QTest::newRow("Ctrl+1") << (16384 + 49) << QKeySequence(Qt::CTRL | Qt::Key_1);
}

void tst_menu::shortCutEncoding()
{
    QFETCH(int, shortCut);
    QFETCH(QKeySequence, keys);
    // Both sides are compared as QKeySequence, so the test does not depend on the integer layout
    // of Qt's key values.
    QCOMPARE(QKeySequence(mainwindow::ShortCutToQtKey(shortCut)), keys);
}

void tst_menu::altOpensMenu_data()
{
    QTest::addColumn<QKeyCombination>("keys");
    QTest::addColumn<QString>("menu");
    QTest::newRow("Alt+D") << (Qt::ALT | Qt::Key_D) << "Datei1";
    QTest::newRow("Alt+B") << (Qt::ALT | Qt::Key_B) << "Bearbeiten1";
    QTest::newRow("Alt+S, the key the menu chose") << (Qt::ALT | Qt::Key_S) << "S1";
    QTest::newRow("Alt+F") << (Qt::ALT | Qt::Key_F) << "Fenster1";
    QTest::newRow("Alt+H") << (Qt::ALT | Qt::Key_H) << "Hilfe1";
}

// Text is typed first so that the editing area has the focus. The Alt key must then reach the menu
// bar, not the text.
void tst_menu::altOpensMenu()
{
    QFETCH(QKeyCombination, keys);
    QFETCH(QString, menu);
    auto form = ShownForm();
    windowtest::Type(form->windowHandle(), QStringLiteral("ab"));
    Press(form->windowHandle(), keys);
    QTRY_COMPARE(QApplication::activePopupWidget(), Menu(*form, menu));
    // A popup can be the active one before it is ready for keys, so the test waits for both.
    QTRY_VERIFY(testsupport::TakesInput(Menu(*form, menu)));
    // Still "ab": the letter pressed with Alt was not typed as well.
    COMPARE_BYTES(form->Memo1->Text(), QByteArray("ab"));
    Menu(*form, menu)->hide();
}

// The second key is pressed without Alt, and it is the letter after the ampersand in the caption,
// which need not be the first: Erse&tzen answers to T, In&fo to F. The entries chosen here are all
// in kPlaceholders, so choosing them leaves no dialog open.
void tst_menu::accessKeyChoosesEntry_data()
{
    QTest::addColumn<QKeyCombination>("menuKey");
    QTest::addColumn<Qt::Key>("entryKey");
    QTest::addColumn<QString>("entry");
    QTest::newRow("Suchen, S") << (Qt::ALT | Qt::Key_S) << Qt::Key_S << "Suchen2";
    QTest::newRow("Suchen, E") << (Qt::ALT | Qt::Key_S) << Qt::Key_E << "Ersetzendurch1";
    QTest::newRow("Bearbeiten, R") << (Qt::ALT | Qt::Key_B) << Qt::Key_R << "Rckgngig1";
    QTest::newRow("Bearbeiten, T") << (Qt::ALT | Qt::Key_B) << Qt::Key_T << "Ersetzen1";
    QTest::newRow("Fenster, B after an umlaut") << (Qt::ALT | Qt::Key_F) << Qt::Key_B << "berlappend1";
    QTest::newRow("Hilfe, F") << (Qt::ALT | Qt::Key_H) << Qt::Key_F << "Info1";
    QTest::newRow("Datei, E") << (Qt::ALT | Qt::Key_D) << Qt::Key_E << "Druckereinrichtung1";
}

void tst_menu::accessKeyChoosesEntry()
{
    QFETCH(QKeyCombination, menuKey);
    QFETCH(Qt::Key, entryKey);
    QFETCH(QString, entry);
    auto form = ShownForm();
    // The spy counts only signals sent after it is made, so it must exist before the first key.
    QSignalSpy chosen(Entry(*form, entry), &QAction::triggered);
    Press(form->windowHandle(), menuKey);
    // The null check comes first because no popup may be open yet on the early tries.
    QTRY_VERIFY(QApplication::activePopupWidget() && testsupport::TakesInput(QApplication::activePopupWidget()));
    // Sent to the popup itself, not to the window under it.
    QTest::keyClick(QApplication::activePopupWidget(), entryKey);
    QTRY_COMPARE(chosen.size(), 1);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    COMPARE_BYTES(form->Memo1->Text(), QByteArray());
}

// Typing Hallo and deleting one character leaves Hall. If the editing area handled Ctrl+Z itself,
// the o would come back and the spy would stay at 0.
void tst_menu::ctrlZChoosesTheEmptyUndo()
{
    auto form = ShownForm();
    QSignalSpy undo(Entry(*form, "Rckgngig1"), &QAction::triggered);
    windowtest::Type(form->windowHandle(), QStringLiteral("Hallo"));
    Press(form->windowHandle(), QKeySequence(Qt::Key_Backspace));
    Press(form->windowHandle(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(undo.size(), 1);
    COMPARE_BYTES(form->Memo1->Text(), QByteArray("Hall"));
    // A second press must reach the entry again and still restore nothing.
    Press(form->windowHandle(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(undo.size(), 2);
    COMPARE_BYTES(form->Memo1->Text(), QByteArray("Hall"));
}

// Each row starts from "abcd" with "bc" selected and "xy" on the clipboard. Cutting leaves "ad",
// copying leaves the text alone, and pasting gives "axyd". A paste run twice, by the entry and by
// the editing area, would give "axyxyd".
void tst_menu::clipboardShortcutsRunTheirEntries_data()
{
    QTest::addColumn<QKeyCombination>("keys");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("clipboard");
    QTest::newRow("Ctrl+X") << (Qt::CTRL | Qt::Key_X) << "Ausschneiden1" << QByteArray("ad") << "bc";
    QTest::newRow("Ctrl+C") << (Qt::CTRL | Qt::Key_C) << "Kopieren1" << QByteArray("abcd") << "bc";
    QTest::newRow("Ctrl+V, once") << (Qt::CTRL | Qt::Key_V) << "Einfgen1" << QByteArray("axyd") << "xy";
}

void tst_menu::clipboardShortcutsRunTheirEntries()
{
    QFETCH(QKeyCombination, keys);
    QFETCH(QString, entry);
    QFETCH(QByteArray, text);
    QFETCH(QString, clipboard);
    auto form = ShownForm();
    QSignalSpy chosen(Entry(*form, entry), &QAction::triggered);
    windowtest::Type(form->windowHandle(), QStringLiteral("abcd"));
    windowtest::Select(*form->Memo1, {1, 3});
    // Set anew for every row, since a cut or copy in an earlier row leaves "bc" behind. It also
    // proves that cut and copy really replace the contents.
    QGuiApplication::clipboard()->setText(QStringLiteral("xy"));
    Press(form->windowHandle(), keys);
    QCOMPARE(chosen.size(), 1);
    COMPARE_BYTES(form->Memo1->Text(), text);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
}

void tst_menu::placeholderEntriesChangeNothing_data()
{
    QTest::addColumn<QString>("entry");
    for (const char *name : kPlaceholders)
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Gives the text, selection, status and document name known values, triggers the entry, then
// checks that each is as before. A new placeholder needs only its name in kPlaceholders.
void tst_menu::placeholderEntriesChangeNothing()
{
    QFETCH(QString, entry);
    auto form = ShownForm();
    windowtest::Type(form->windowHandle(), QStringLiteral("Text"));
    windowtest::Select(*form->Memo1, {1, 3});
    document::DocumentName = QStringLiteral("/tmp/vorher.txt");
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);

    // Must exist before the trigger: a modal dialog with its own event loop would keep trigger()
    // from returning, so nothing after it could notice the dialog.
    ModalWatcher watcher;
    Entry(*form, entry)->trigger();
    watcher.Settle();

    QVERIFY2(watcher.Seen().isEmpty(), qPrintable(watcher.Describe()));
    QCOMPARE(windowtest::OtherVisibleWindows(form.get()), QStringList());
    COMPARE_BYTES(form->Memo1->Text(), QByteArray("Text"));
    QCOMPARE(windowtest::SelectionOf(*form->Memo1), (windowtest::Selection{1, 3}));
    // Typing the text set this, so the entry must not clear it either.
    QCOMPARE(form->StatusBar1->Panels[0]->text(), QStringLiteral("Geändert"));
    for (int i = 1; i < 4; ++i)
        QCOMPARE(form->StatusBar1->Panels[i]->text(), QString());
    QCOMPARE(document::DocumentName, QStringLiteral("/tmp/vorher.txt"));
    QVERIFY(form->isVisible());
    QCOMPARE(lastClosed.size(), 0);
}

// Goes the way a user would, by Alt+D and then B, whereas placeholderEntriesChangeNothing triggers
// the action directly.
void tst_menu::beendenByKeyboardLeavesWindowOpen()
{
    auto form = ShownForm();
    QSignalSpy chosen(Entry(*form, "Beenden1"), &QAction::triggered);
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    Press(form->windowHandle(), Qt::ALT | Qt::Key_D);
    QTRY_COMPARE(QApplication::activePopupWidget(), Menu(*form, "Datei1"));
    QTRY_VERIFY(testsupport::TakesInput(Menu(*form, "Datei1")));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_B);
    QTRY_COMPARE(chosen.size(), 1);
    testsupport::LetQueuedWorkRun(); // a close the entry queued would have happened by now
    QVERIFY(form->isVisible());
    QCOMPARE(lastClosed.size(), 0);
    // Typing must land in the editing area again, which shows that the closed menu gave the
    // keyboard back.
    windowtest::Type(form->windowHandle(), QStringLiteral("weiter"));
    COMPARE_BYTES(form->Memo1->Text(), QByteArray("weiter"));
}

void tst_menu::placeholderButtonsChangeNothing_data()
{
    QTest::addColumn<QString>("button");
    for (const char *name : {"SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton7"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void tst_menu::placeholderButtonsChangeNothing()
{
    QFETCH(QString, button);
    auto form = ShownForm();
    windowtest::Type(form->windowHandle(), QStringLiteral("Text"));
    // The selection runs backwards, from 3 to 1, so the comparison below also notices if its two
    // ends get swapped.
    windowtest::Select(*form->Memo1, {3, 1});
    // Typing has filled this panel. Emptying it lets the loop below expect all four panels to be
    // empty and notice anything a button writes.
    form->StatusBar1->Panels[0]->setText(QString());
    auto *pressed = form->findChild<QToolButton *>(button);

    ModalWatcher watcher;
    // Press and release are sent separately, because the pressed look can be seen only between
    // them.
    QTest::mousePress(pressed, Qt::LeftButton);
    QVERIFY(pressed->isDown()); // the pressed look, and nothing else
    QTest::mouseRelease(pressed, Qt::LeftButton);
    watcher.Settle();

    QVERIFY(!pressed->isDown());
    QVERIFY2(watcher.Seen().isEmpty(), qPrintable(watcher.Describe()));
    QCOMPARE(windowtest::OtherVisibleWindows(form.get()), QStringList());
    COMPARE_BYTES(form->Memo1->Text(), QByteArray("Text"));
    QCOMPARE(windowtest::SelectionOf(*form->Memo1), (windowtest::Selection{3, 1}));
    // A click must not move the focus to the button, or further typing would miss the text.
    QCOMPARE(QApplication::focusWidget(), form->Memo1);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(form->StatusBar1->Panels[i]->text(), QString());
    QCOMPARE(document::DocumentName, QString());
}

// The class with Q_OBJECT is defined in this source file, so the moc output included below must
// come after it, where the full class is known.
KLEINTEXT_TEST_MAIN(tst_menu)
#include "tst_menu.moc"

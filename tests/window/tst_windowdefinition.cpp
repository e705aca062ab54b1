// The main window as built: components, frame, layout, toolbar, status bar, editing area and dialogs,
// each checked against the design, and every handler bound to its event.
#include "document/documentname.h"
#include "mainwindow/form1.h"
#include "platform/widgets/controls.h"
#include "testsupport.h"
#include "windowtest.h"

#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolTip>
#include <QTreeView>
#include <memory>

using windowtest::ModalWatcher;

using windowtest::ShownForm;

namespace {

// A widget's rectangle in the coordinates of the window's client area.
QRect InWindow(const QWidget *widget, const QWidget *window)
{
    // The rectangle comes out in the window's coordinates even for a widget nested in a panel;
    // mapTo needs window to be an ancestor of widget. As with any QRect, bottom() is the last row
    // inside, so a neighbour below starts at bottom() + 1.
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

struct FilterRow {
    QString description;
    QString patterns;
};

// The descriptions and patterns a dialog offers, from its "description (patterns)" entries.
QList<FilterRow> Filters(const QFileDialog *dialog)
{
    QList<FilterRow> rows;
    for (const QString &entry : dialog->nameFilters()) {
        // Splits at the last parenthesis, so one inside a description would stay there.
        // "Textdateien (*.txt)" gives "Textdateien" after trimming and "*.txt" after the closing
        // parenthesis is chopped off.
        const qsizetype open = entry.lastIndexOf(u'(');
        rows.append({entry.left(open).trimmed(), entry.mid(open + 1).chopped(1)});
    }
    return rows;
}

// Creates an empty file in a folder.
bool Touch(const QString &path)
{
    // Opening for writing creates the file and would empty one already there; the QFile closes it
    // when it goes out of scope.
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// The names a file dialog lists in the folder it shows, once it has read them all.
QStringList Listed(const QFileDialog *dialog, int expectedCount)
{
    // The view is found by the object name it has in Qt's own file dialog; a native system dialog
    // would have no such child.
    const auto *list = dialog->findChild<QListView *>("listView");
    QStringList names;
    // Qt reads the folder in the background, so the list is rebuilt on each try while events run.
    // The result of the wait is ignored on purpose: after a timeout the names found so far are
    // returned and the caller's comparison shows what is missing.
    [[maybe_unused]] const bool complete = QTest::qWaitFor([&] {
        names.clear();
        const QModelIndex folder = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(folder); ++row)
            names << list->model()->index(row, 0, folder).data().toString();
        // Waits for at least the expected number, so surplus names present by then are returned as
        // well and make an exact comparison fail.
        return names.size() >= expectedCount;
    });
    // Sorted by name, so callers have to write their expected lists in the same order.
    names.sort();
    return names;
}

// Chooses a file type as the keyboard does: End for the last entry, Home for the first.
void ChooseType(QFileDialog *dialog, Qt::Key key)
{
    // A key press makes the combo box emit activated as a user's choice does; setCurrentIndex
    // would change the entry without that signal.
    QTest::keyClick(dialog->findChild<QComboBox *>("fileTypeCombo"), key);
}

// Confirms a file dialog as its OK button does; one that will not close (a refused overwrite, say) is
// cancelled, so the case fails instead of waiting for ever.
void Accept(QFileDialog *dialog)
{
    // accept() is protected in QFileDialog, so it is called by name through the meta-object. The
    // call is direct within one thread, so the dialog's visibility can be tested right after it.
    QMetaObject::invokeMethod(dialog, "accept");
    if (dialog->isVisible())
        dialog->reject();
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot with a partner ending in _data
// once for each row of it. Each test builds its own form, so nothing is carried from one to the
// next through the window. A failed QCOMPARE or QVERIFY returns from the function it stands in,
// which is why many later lines can rely on earlier checks.
class tst_windowdefinition : public QObject {
    Q_OBJECT
private slots:
    void components_data();
    void components();
    void frame();
    void clientAreaLayout();
    void resizingKeepsLayout_data();
    void resizingKeepsLayout();
    void buttons_data();
    void buttons();
    void tooltipShowsHint_data();
    void tooltipShowsHint();
    void statusPanels();
    void editingArea();
    void longLinesScrollSideways();
    void fileDialogFilters_data();
    void fileDialogFilters();
    void typedNameWithoutExtension_data();
    void typedNameWithoutExtension();
    void saveDialogAsksNothingOverAnExistingFile();
    void allFilesListsEveryFile_data();
    void allFilesListsEveryFile();
    void allFilesKeepsTheTypedName();
    // Qt Test pairs this with its test by name, so the two need not stand next to each other.
    void typedPathInAnyFolder_data();
    void detailsInGerman_data();
    void detailsInGerman();
    void typedPathInAnyFolder();
    void dialogRemembersNameAndType();
    void handlersBound_data();
    void handlersBound();
};

// One row for each named component with the class it must have. A component added to or taken from
// the design needs its row here and a new total at the end.
void tst_windowdefinition::components_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");

    // The class names are those the meta-object reports, namespace included; inherits() compares
    // them as text.
    const QList<std::pair<const char *, const char *>> rows = {
        {"Panel1", "platform::TPanel"},
        {"Memo1", "platform::TMemo"},
        {"StatusBar1", "platform::TStatusBar"},
        {"SpeedButton1", "platform::TSpeedButton"},
        {"SpeedButton2", "platform::TSpeedButton"},
        {"SpeedButton3", "platform::TSpeedButton"},
        {"SpeedButton4", "platform::TSpeedButton"},
        {"SpeedButton5", "platform::TSpeedButton"},
        {"SpeedButton6", "platform::TSpeedButton"},
        {"SpeedButton7", "platform::TSpeedButton"},
        {"OpenDialog1", "platform::TOpenDialog"},
        {"SaveDialog1", "platform::TSaveDialog"},
        {"PrintDialog1", "platform::TDialogComponent"},
        {"PrinterSetupDialog1", "platform::TDialogComponent"},
        {"FindDialog1", "platform::TDialogComponent"},
        {"ReplaceDialog1", "platform::TDialogComponent"},
        {"MainMenu1", "QMenuBar"},
        {"Datei1", "QMenu"},
        {"Bearbeiten1", "QMenu"},
        {"S1", "QMenu"},
        {"Fenster1", "QMenu"},
        {"Hilfe1", "QMenu"},
    };
    for (const auto &[name, className] : rows)
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(className);

    // The menu entries share the class QAction, so only their names are listed. The names have to
    // match the object names exactly, including those that begin with a small letter.
    const char *const entries[] = {
        "Neu1", "ffnen1", "Speichern1", "Speichernunter1", "N2", "Drucken1", "Druckereinrichtung1", "N1",
        "Beenden1", "Rckgngig1", "WiederholenBefehl1", "N5", "Ausschneiden1", "Kopieren1", "Einfgen1",
        "Inhalteeinfgen1", "N4", "Suchen1", "Ersetzen1", "Gehezu1", "N3", "Verknpfungen1", "Objekt1",
        "Suchen2", "Ersetzendurch1", "NeuesFenster1", "Nebeneinander1", "berlappend1", "Alleanordnen1",
        "N6", "Verbergen1", "Zeigen1", "Inhalt1", "Suchen3", "Hilfebenutzen1", "Info1",
    };
    for (const char *name : entries)
        QTest::newRow(name) << QString::fromLatin1(name) << QStringLiteral("QAction");
    // Guards the table itself against a lost or doubled line: 22 components above and 36 menu
    // entries make 58.
    QCOMPARE(std::size(rows) + std::size(entries), 58u);
}

void tst_windowdefinition::components()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    TForm1 form;
    // Searches for all matches instead of the first, so a name given to two objects fails as a
    // missing one does.
    const QList<QObject *> found = form.findChildren<QObject *>(name);
    QCOMPARE(found.size(), 1);
    // inherits() also accepts a class derived from the expected one; the message names the actual
    // class.
    QVERIFY2(found[0]->inherits(className.toLatin1()),
             qPrintable(QStringLiteral("%1 is a %2").arg(name, QString::fromLatin1(found[0]->metaObject()->className()))));
}

void tst_windowdefinition::frame()
{
    TForm1 form;
    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Kleine Textverarbeitung zur Demo"));
    // QIcon returns a smaller pixmap when it has no picture of the size asked for, so exactly 48
    // by 48 shows that the icon holds one that large. The device independent size keeps a scaled
    // screen from changing the result.
    QCOMPARE(form.windowIcon().pixmap(48, 48).deviceIndependentSize(), QSizeF(48, 48));
    // Sizeable and maximisable: nothing caps its size (shrinking is covered by resizing).
    QCOMPARE(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // Without CustomizeWindowHint a window gets the default title bar buttons, so the maximise
    // hint has to be present only where the flags were customised.
    QVERIFY(form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint) || !form.windowFlags().testFlag(Qt::CustomizeWindowHint));

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The designed position is that of the frame with its title bar, while the width and height
    // below are those of the client area.
    QCOMPARE(form.frameGeometry().topLeft(), QPoint(301, 206));
    QCOMPARE(form.width(), 1020);
    // The menu bar's height depends on font and style, so it is taken off first. The rest is
    // fixed: 41 for the toolbar, 496 for the editing area and 19 for the status bar make 556.
    QCOMPARE(form.height() - form.menuBar()->height(), 556);
}

void tst_windowdefinition::clientAreaLayout()
{
    auto form = ShownForm();
    const QRect bar = InWindow(form->menuBar(), form.get());
    const QRect panel = InWindow(form->Panel1, form.get());
    const QRect memo = InWindow(form->Memo1, form.get());
    const QRect status = InWindow(form->StatusBar1, form.get());
    // Each part must start on the row after the last one of the part above, with no gap or
    // overlap. With a menu bar 22 high the panel covers rows 22 to 62, the editing area 63 to 558
    // and the status bar 559 to 577, the last row of a window 578 high.
    QCOMPARE(panel, QRect(0, bar.bottom() + 1, 1020, 41));
    QCOMPARE(memo, QRect(0, panel.bottom() + 1, 1020, 496));
    QCOMPARE(status, QRect(0, memo.bottom() + 1, 1020, 19));
    QCOMPARE(status.bottom(), form->height() - 1);
}

void tst_windowdefinition::resizingKeepsLayout_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("wider and taller") << QSize(1400, 900);
    QTest::newRow("narrower") << QSize(640, 300);
    QTest::newRow("short") << QSize(700, 150);
    // The toolbar and status bar alone take 41 + 19 = 60, which leaves nothing for the menu bar
    // and editing area, so the window has to stay higher than asked.
    QTest::newRow("shorter than its parts") << QSize(700, 60);
    // The four panels are 150 + 100 + 150 + 150 = 550 wide together, yet they must not keep the
    // window from becoming 300 wide.
    QTest::newRow("narrower than the status panels") << QSize(300, 300);
}

void tst_windowdefinition::resizingKeepsLayout()
{
    QFETCH(QSize, size);
    auto form = ShownForm();
    // No shorter than its parts: the menu bar, as high as the machine's font and style make it at
    // this width, the toolbar, the editing area with its scroll bars, and the status bar.
    const int menuBar = form->menuBar()->heightForWidth(size.width());
    const int shortest = menuBar + 41 + form->Memo1->minimumSizeHint().height() + 19;
    // Only the height has a lower limit here; each width in the rows must be reached exactly.
    const QSize expected(size.width(), std::max(size.height(), shortest));
    form->resize(size);
    // The resize of a shown window and the new layout may take effect only when events are
    // handled, so both are polled. Once the status bar sits at the bottom, the other rectangles
    // are read a single time.
    QTRY_COMPARE(form->size(), expected);
    QTRY_COMPARE(InWindow(form->StatusBar1, form.get()).bottom(), expected.height() - 1);

    const QRect panel = InWindow(form->Panel1, form.get());
    const QRect memo = InWindow(form->Memo1, form.get());
    const QRect status = InWindow(form->StatusBar1, form.get());
    QCOMPARE(panel.top(), InWindow(form->menuBar(), form.get()).bottom() + 1);
    QCOMPARE(panel.size(), QSize(size.width(), 41));
    QCOMPARE(status.size(), QSize(size.width(), 19));
    // The editing area takes all the height the fixed parts leave: with the panel ending at row 62
    // and the status bar starting at 559, that is 559 - 62 - 1 = 496.
    QCOMPARE(memo, QRect(0, panel.bottom() + 1, size.width(), status.top() - panel.bottom() - 1));
    // geometry() is relative to the parent panel; the button keeps its place and size whatever the
    // window's width.
    QCOMPARE(form->findChild<QWidget *>("SpeedButton6")->geometry(), QRect(216, 0, 30, 30));
    QCOMPARE(form->StatusBar1->Panels[0]->width(), 150); // cut off at the right, never squeezed
}

// Also supplies the rows of tooltipShowsHint, which reads only the name and the hint; renaming
// either column affects both tests.
void tst_windowdefinition::buttons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("left");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QSize>("pictureSize");
    QTest::newRow("SpeedButton1") << "SpeedButton1" << 0 << "Neue Datei ..." << QSize(25, 25);
    QTest::newRow("SpeedButton2") << "SpeedButton2" << 32 << "Datei öffnen ..." << QSize(25, 25);
    QTest::newRow("SpeedButton3") << "SpeedButton3" << 64 << "Speichern ..." << QSize(25, 25);
    // SpeedButton7 stands fourth in the bar, out of the order of its number, and its picture is
    // two pixels higher than the others. It ends at 96 + 30 = 126 and the next button starts at
    // 152, a wider gap than the 2 pixels between buttons of a group.
    QTest::newRow("SpeedButton7") << "SpeedButton7" << 96 << "Datei drucken ..." << QSize(25, 27);
    QTest::newRow("SpeedButton4") << "SpeedButton4" << 152 << "Ausschneiden" << QSize(25, 25);
    QTest::newRow("SpeedButton5") << "SpeedButton5" << 184 << "Kopieren" << QSize(25, 25);
    QTest::newRow("SpeedButton6") << "SpeedButton6" << 216 << "Einfügen" << QSize(25, 25);
}

void tst_windowdefinition::buttons()
{
    QFETCH(QString, name);
    QFETCH(int, left);
    QFETCH(QString, hint);
    QFETCH(QSize, pictureSize);
    auto form = ShownForm();
    auto *button = form->findChild<QToolButton *>(name);
    QVERIFY(button);
    // The left positions in the rows count from the panel's edge, so the parent is checked before
    // the geometry.
    QCOMPARE(button->parentWidget(), form->Panel1);
    QCOMPARE(button->geometry(), QRect(left, 0, 30, 30));
    QVERIFY(button->isVisible());
    QCOMPARE(button->text(), QString());
    QVERIFY(!button->icon().isNull());
    QCOMPARE(button->iconSize(), pictureSize);
    QCOMPARE(button->toolTip(), hint);
    QCOMPARE(button->toolTipDuration(), 2500);
    // Asked through the button's own style and with the button as argument, as a style may answer
    // differently for each widget. Both this delay and the duration above are in milliseconds.
    QCOMPARE(button->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, button), 500);
    // A click on a button must not take the keyboard focus from the widget that has it, such as
    // the editing area.
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
}

void tst_windowdefinition::tooltipShowsHint_data() { buttons_data(); }

void tst_windowdefinition::tooltipShowsHint()
{
    QFETCH(QString, name);
    QFETCH(QString, hint);
    auto form = ShownForm();
    auto *button = form->findChild<QToolButton *>(name);
    const QPoint inside(15, 15);
    // Sending the event directly stands for a mouse at rest and skips the wake-up delay. It
    // carries the same point twice, in the button's coordinates and in the screen's.
    QHelpEvent resting(QEvent::ToolTip, inside, button->mapToGlobal(inside));
    QApplication::sendEvent(button, &resting);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), hint);
    // QToolTip holds one tip for the whole application, so it is dismissed here and not left for
    // the next row.
    QToolTip::hideText();
}

void tst_windowdefinition::statusPanels()
{
    auto form = ShownForm();
    const std::vector<QLabel *> &panels = form->StatusBar1->Panels;
    // Must come before the loop, which uses the panel's index for the four entries of widths.
    QCOMPARE(panels.size(), 4u);
    const int widths[] = {150, 100, 150, 150};
    // One less than the first possible column, so a first panel at x = 0 passes the strict
    // comparison below.
    int previousRight = -1;
    for (size_t i = 0; i < panels.size(); ++i) {
        QLabel *panel = panels[i];
        QCOMPARE(panel->width(), widths[i]);
        QCOMPARE(panel->text(), QString());
        QCOMPARE(panel->frameShadow(), QFrame::Sunken);
        QVERIFY(panel->isVisible());
        // right() is the last column inside a panel, so being greater rules out any overlap while
        // still allowing gaps.
        QVERIFY(panel->x() > previousRight); // left to right
        previousRight = panel->geometry().right();
    }
    QVERIFY(form->StatusBar1->isSizeGripEnabled());
}

void tst_windowdefinition::editingArea()
{
    auto form = ShownForm();
    platform::TMemo *memo = form->Memo1;
    QCOMPARE(memo->Text(), QByteArray());

    // Scintilla writes the font's name into this buffer. The void pointer cast chooses the
    // overload for a buffer to be filled, and 0UL the one that takes a number, since a plain 0
    // could also be read as a null pointer. Style 0 is the one that unstyled text has.
    char family[64] = {};
    memo->SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, 0UL, static_cast<void *>(family));
    QCOMPARE(QString::fromLatin1(family), QStringLiteral("Courier New"));
    // The size is in points: 16 pixels * 72 / 96 = 12.
    QCOMPARE(memo->SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZE, 0UL), 12L); // 16 pixels at 96 dpi
    QVERIFY(memo->SendScintilla(QsciScintillaBase::SCI_STYLEGETBOLD, 0UL));
    // The family must resolve to a monospaced face here, or the text would not look as designed.
    QFont requested(QStringLiteral("Courier New"));
    // Bold is asked for as in the editing area, because the font system may match another face for
    // it. QFontInfo describes the face really found, and its family is printed if that one is not
    // monospaced.
    requested.setBold(true);
    QVERIFY2(QFontInfo(requested).fixedPitch(), qPrintable(QFontInfo(requested).family()));

    QCOMPARE(memo->SendScintilla(QsciScintillaBase::SCI_GETWRAPMODE), long(QsciScintillaBase::SC_WRAP_NONE));
    // The document is empty here, so both scroll bars have to be visible even with nothing to
    // scroll.
    QVERIFY(memo->horizontalScrollBar()->isVisible());
    QVERIFY(memo->verticalScrollBar()->isVisible());
    // Scintilla numbers its margins 0 to 4 by default; a width of 0 hides a margin, so neither
    // line numbers nor a symbol column may show.
    for (unsigned long margin = 0; margin < 5; ++margin)
        QCOMPARE(memo->SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, margin), 0L);
    QVERIFY(!memo->SendScintilla(QsciScintillaBase::SCI_GETCARETLINEVISIBLE));
    QVERIFY(!memo->SendScintilla(QsciScintillaBase::SCI_GETREADONLY));
    // Masked, so the policy may also allow focus by a click; only reaching the area with Tab is
    // required.
    QCOMPARE(memo->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
}

void tst_windowdefinition::longLinesScrollSideways()
{
    auto form = ShownForm();
    // At roughly 10 pixels a character the line is near 4000 pixels long, far beyond a window 1020
    // wide.
    const QByteArray line(400, 'x');
    form->Memo1->SetText(line + "\r\nzwei");
    QCOMPARE(form->Memo1->SendScintilla(QsciScintillaBase::SCI_WRAPCOUNT, 0UL), 1L);
    QTRY_VERIFY(form->Memo1->horizontalScrollBar()->maximum() > 0);
}

// The texts are compared letter for letter and the two dialogs have different lists: "*.c", for
// one, is offered only when saving. A text must therefore not be copied from one row to the other.
void tst_windowdefinition::fileDialogFilters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("descriptions");
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<QString>("defaultSuffix");
    QTest::addColumn<QFileDialog::AcceptMode>("mode");

    QTest::newRow("OpenDialog1")
        << "OpenDialog1"
        << QStringList{"Textdateien", "PASCAl/Delphi-Quelltexte", "C/C ++-Quelltexte", "Assembler--Quelltexte", "Alle Dateien"}
        << QStringList{"*.txt", "*.pas", "*.cpp *.h *.hpp", "*.asm", "*.*"} << "txt" << QFileDialog::AcceptOpen;
    QTest::newRow("SaveDialog1")
        << "SaveDialog1"
        << QStringList{"Textdateien", "PASCAL/Delph-Dateien", "C/C ++-Dateien", "Assembler-Dateien", "Alle Dateien"}
        << QStringList{"*.txt", "*.pas", "*.c *.cpp *.h *.hpp", "*.asm", "*.*"} << "" << QFileDialog::AcceptSave;
}

void tst_windowdefinition::fileDialogFilters()
{
    QFETCH(QString, name);
    QFETCH(QStringList, descriptions);
    QFETCH(QStringList, patterns);
    QFETCH(QString, defaultSuffix);
    QFETCH(QFileDialog::AcceptMode, mode);
    TForm1 form;
    // Found through the base class that both dialog components share, so one test serves the open
    // and the save dialog.
    auto *component = form.findChild<platform::TFileDialog *>(name);
    QVERIFY(component);
    const QFileDialog *dialog = component->Dialog();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->acceptMode(), mode);

    QStringList shownDescriptions, shownPatterns;
    for (const FilterRow &row : Filters(dialog)) {
        shownDescriptions << row.description;
        shownPatterns << row.patterns;
    }
    QCOMPARE(shownDescriptions, descriptions);
    QCOMPARE(shownPatterns, patterns);
    // The name filters carry description and patterns, but the list the user sees must show the
    // descriptions alone, in the same order and with the first one chosen.
    const auto *typeList = dialog->findChild<QComboBox *>("fileTypeCombo");
    QVERIFY(typeList);
    QStringList listed;
    for (int i = 0; i < typeList->count(); ++i)
        listed << typeList->itemText(i);
    QCOMPARE(listed, descriptions);
    QCOMPARE(typeList->currentIndex(), 0);
    QCOMPARE(dialog->defaultSuffix(), defaultSuffix);
    QVERIFY(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    QVERIFY(!dialog->testOption(QFileDialog::ReadOnly));
}

// "neu" becomes "neu.txt" only in the open dialog, whose default suffix is txt; a name that
// already has an extension is kept there, and the save dialog adds none.
void tst_windowdefinition::typedNameWithoutExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("confirmed");
    QTest::newRow("open appends txt") << "OpenDialog1" << "neu" << "neu.txt";
    QTest::newRow("open keeps an extension") << "OpenDialog1" << "neu.pas" << "neu.pas";
    QTest::newRow("save appends nothing") << "SaveDialog1" << "neu" << "neu";
}

// Neither dialog insists that the file exists: a missing file fails later, when it is read.
void tst_windowdefinition::typedNameWithoutExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(QString, confirmed);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    TForm1 form;
    auto *component = form.findChild<platform::TFileDialog *>(name);
    component->Dialog()->setDirectory(folder.path());
    // Set up before Execute, which returns only after the dialog is closed; the answer types the
    // name and closes it from within that call.
    testsupport::ModalAnswer answer([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        dialog->findChild<QLineEdit *>("fileNameEdit")->setText(typed);
        Accept(dialog);
    });
    ModalWatcher nothingElse(component->Dialog()); // a question or warning on top is recorded and closed
    QVERIFY(component->Execute());
    QVERIFY(answer.WasRun());
    QVERIFY2(nothingElse.Seen().isEmpty(), qPrintable(nothingElse.Describe()));
    QCOMPARE(component->FileName(), folder.filePath(confirmed));
    // Confirming a name must not create the file.
    QVERIFY(!QFileInfo::exists(folder.filePath(confirmed)));
}

void tst_windowdefinition::saveDialogAsksNothingOverAnExistingFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The file must already exist under the very name typed below, or there would be nothing to
    // ask about. If a question did appear, the watcher would record and close it, and Accept would
    // cancel a dialog left open, so Execute would return false.
    QFile existing(folder.filePath("alt.txt"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    TForm1 form;
    form.SaveDialog1->Dialog()->setDirectory(folder.path());
    testsupport::ModalAnswer answer([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        dialog->findChild<QLineEdit *>("fileNameEdit")->setText("alt.txt");
        Accept(dialog);
    });
    ModalWatcher nothingElse(form.SaveDialog1->Dialog());
    QVERIFY(form.SaveDialog1->Execute());
    QVERIFY2(nothingElse.Seen().isEmpty(), qPrintable(nothingElse.Describe()));
    QCOMPARE(form.SaveDialog1->FileName(), folder.filePath("alt.txt"));
}

void tst_windowdefinition::allFilesListsEveryFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Qt::Key>("type");
    QTest::addColumn<QStringList>("listed");
    // In sorted order, because Listed sorts what it returns. The last name also decides which file
    // is clicked: "quelle.pas" in these rows, "brief.txt" in the others.
    const QStringList everything{"brief.txt", "notiz", "quelle.pas"};
    QTest::newRow("open, Textdateien") << "OpenDialog1" << Qt::Key_Home << QStringList{"brief.txt"};
    QTest::newRow("open, Alle Dateien") << "OpenDialog1" << Qt::Key_End << everything;
    QTest::newRow("save, Textdateien") << "SaveDialog1" << Qt::Key_Home << QStringList{"brief.txt"};
    QTest::newRow("save, Alle Dateien") << "SaveDialog1" << Qt::Key_End << everything;
}

// "Alle Dateien (*.*)" lists names without a dot too, and such a file, clicked, is what the dialog
// confirms: the open dialog's "txt" goes only to a typed name.
void tst_windowdefinition::allFilesListsEveryFile()
{
    QFETCH(QString, name);
    QFETCH(Qt::Key, type);
    QFETCH(QStringList, listed);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // One file for the "*.txt" type, one without a dot and one with another extension, so the two
    // file types must give different lists.
    for (const char *file : {"brief.txt", "notiz", "quelle.pas"})
        QVERIFY(Touch(folder.filePath(file)));
    TForm1 form;
    auto *component = form.findChild<platform::TFileDialog *>(name);
    QFileDialog *dialog = component->Dialog();
    dialog->setDirectory(folder.path());
    // Filled inside the answer and compared after Execute: a failed check inside the lambda would
    // only leave the lambda, and the dialog would stay open.
    QStringList shown;
    testsupport::ModalAnswer answer([&](QWidget *) {
        // The type comes first, as it decides which files the list holds when it is read and
        // clicked.
        ChooseType(dialog, type);
        shown = Listed(dialog, int(listed.size()));
        const auto *list = dialog->findChild<QListView *>("listView");
        const QModelIndex folderIndex = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(folderIndex); ++row) {
            const QModelIndex file = list->model()->index(row, 0, folderIndex);
            // The click puts the file's name into the dialog without typing. visualRect is given
            // in the viewport's coordinates, so the viewport receives the click.
            if (file.data().toString() == listed.constLast())
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(file).center());
        }
        Accept(dialog);
    });
    ModalWatcher nothingElse(dialog);
    QVERIFY(component->Execute());
    QVERIFY(answer.WasRun());
    QVERIFY2(nothingElse.Seen().isEmpty(), qPrintable(nothingElse.Describe()));
    QCOMPARE(shown, listed);
    QCOMPARE(component->FileName(), folder.filePath(listed.constLast()));
}

// Qt gives a typed name the extension of the chosen type's first pattern, "*" for "*.*"; "Alle
// Dateien" keeps the name as typed.
void tst_windowdefinition::allFilesKeepsTheTypedName()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    TForm1 form;
    QFileDialog *dialog = form.SaveDialog1->Dialog();
    dialog->setDirectory(folder.path());
    QString shownName;
    testsupport::ModalAnswer answer([&](QWidget *) {
        auto *field = dialog->findChild<QLineEdit *>("fileNameEdit");
        // The name has to be in the field before the type changes, for that is the moment when Qt
        // would turn "brief.txt" into "brief.*". The field is read before Accept, so both the name
        // shown and the name confirmed are checked.
        field->setText("brief.txt");
        ChooseType(dialog, Qt::Key_End);
        shownName = field->text();
        Accept(dialog);
    });
    ModalWatcher nothingElse(dialog);
    QVERIFY(form.SaveDialog1->Execute());
    QVERIFY2(nothingElse.Seen().isEmpty(), qPrintable(nothingElse.Describe()));
    QCOMPARE(shownName, QStringLiteral("brief.txt"));
    QCOMPARE(form.SaveDialog1->FileName(), folder.filePath("brief.txt"));
}

// The rows vary the length of the shown folder's name, the way the path starts, the file type and
// whether another file is typed first.
void tst_windowdefinition::typedPathInAnyFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Qt::Key>("type"); // Home: "Textdateien", End: "Alle Dateien"
    QTest::addColumn<QString>("folder"); // the one the dialog shows, holding the file
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("relative"); // typed from the shown folder's parent on, else from the root
    QTest::addColumn<QString>("detour"); // another file there, typed first and taken back with Backspace
    QTest::newRow("open, full path, one-character folder") << "OpenDialog1" << Qt::Key_Home << "b" << "ziel.txt" << false << "";
    QTest::newRow("open, full path, one-character folder, all files") << "OpenDialog1" << Qt::Key_End << "b" << "ziel.pas" << false << "";
    QTest::newRow("open, relative path, one-character folder, all files") << "OpenDialog1" << Qt::Key_End << "b" << "ziel.pas" << true << "";
    // The keys make a path ending in "b/a", one Backspace leaves "b/", and "ziel.pas" completes
    // it. A file named "a" really exists there, so for a moment the field names an existing file.
    QTest::newRow("open, full path, one-character folder, detour") << "OpenDialog1" << Qt::Key_End << "b" << "ziel.pas" << false << "a";
    QTest::newRow("save, full path, one-character folder") << "SaveDialog1" << Qt::Key_Home << "b" << "ziel.txt" << false << "";
    QTest::newRow("save, relative path, one-character folder") << "SaveDialog1" << Qt::Key_Home << "b" << "ziel.txt" << true << "";
    QTest::newRow("save, full path, one-character folder, detour") << "SaveDialog1" << Qt::Key_End << "b" << "ziel.txt" << false << "a";
    QTest::newRow("save, full path, longer folder") << "SaveDialog1" << Qt::Key_Home << "bb" << "ziel.txt" << false << "";
    QTest::newRow("open, full path, longer folder, all files") << "OpenDialog1" << Qt::Key_End << "ordner" << "ziel.pas" << false << "";
}

// A path typed key by key into the name field and confirmed with Return names the file, whatever the
// length of the shown folder's name; the button stays available meanwhile.
void tst_windowdefinition::typedPathInAnyFolder()
{
    QFETCH(QString, name);
    QFETCH(Qt::Key, type);
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QFETCH(bool, relative);
    QFETCH(QString, detour);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkdir(folder));
    const QString target = root.filePath(folder + u'/' + file);
    QVERIFY(Touch(target));
    if (!detour.isEmpty())
        QVERIFY(Touch(root.filePath(folder + u'/' + detour)));
    TForm1 form;
    auto *component = form.findChild<platform::TFileDialog *>(name);
    QFileDialog *dialog = component->Dialog();
    dialog->setDirectory(root.filePath(folder));
    // The dialog shows the folder itself, so "../b" climbs to its parent and comes back to the
    // same folder.
    const QString typedFolder = relative ? QStringLiteral("../") + folder : root.filePath(folder);
    bool buttonAvailable = false, typedWithFocus = false;
    testsupport::ModalAnswer answer([&](QWidget *) {
        ChooseType(dialog, type);
        // "Alle Dateien" lists the target and, if there is one, the detour file; "Textdateien"
        // lists only the target. The names are not used, the call merely waits for them.
        Listed(dialog, type == Qt::Key_End ? 1 + int(!detour.isEmpty()) : 1); // as a user sees them before typing
        auto *field = dialog->findChild<QLineEdit *>("fileNameEdit");
        field->setFocus();
        // A field has the focus only in an active window, so the window is activated before the
        // wait.
        dialog->activateWindow();
        // The dialog treats a name that changes without the focus as chosen in its list, not typed.
        typedWithFocus = QTest::qWaitFor([&] { return field->hasFocus(); });
        // Sent key by key, so the dialog reacts to every unfinished path as well. Without a detour
        // this ends at the slash and the loop below does nothing.
        QTest::keyClicks(field, typedFolder + u'/' + detour);
        for (qsizetype i = 0; i < detour.size(); ++i)
            QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, file);
        const auto *buttons = dialog->findChild<QDialogButtonBox *>("buttonBox");
        const QPushButton *confirm = buttons->button(name == u"OpenDialog1" ? QDialogButtonBox::Open : QDialogButtonBox::Save);
        // Read before Return, which normally closes the dialog.
        buttonAvailable = confirm->isEnabled();
        QTest::keyClick(field, Qt::Key_Return);
        if (dialog->isVisible())
            dialog->reject(); // refused: the case fails instead of waiting
    });
    ModalWatcher nothingElse(dialog);
    // The result is kept and checked after the others, so a stray message box, a missing focus or
    // a disabled button is reported as the cause before the mere refusal.
    const bool confirmed = component->Execute();
    QVERIFY(answer.WasRun());
    QVERIFY2(nothingElse.Seen().isEmpty(), qPrintable(nothingElse.Describe()));
    QVERIFY(typedWithFocus);
    QVERIFY(buttonAvailable);
    QVERIFY(confirmed);
    // Canonical paths remove the ".." of a relative row and any symbolic link in the temporary
    // folder's path. A file that does not exist has an empty canonical path, so a wrong name
    // cannot match the existing target.
    QCOMPARE(QFileInfo(component->FileName()).canonicalFilePath(), QFileInfo(target).canonicalFilePath());
}

void tst_windowdefinition::detailsInGerman_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("sizeText");
    QTest::newRow("open, bytes") << "OpenDialog1" << 5 << "5 Bytes";
    // 2048 / 1024 = 2 and, in the next row, 1572864 / 1048576 = 1.5, written with two decimals and
    // a comma.
    QTest::newRow("open, kibibytes") << "OpenDialog1" << 2048 << "2,00 KiB";
    QTest::newRow("save, mebibytes") << "SaveDialog1" << 1572864 << "1,50 MiB";
}

// Sizes and dates as the German locale writes them, whatever the system's locale (the tests run
// under C.UTF-8).
void tst_windowdefinition::detailsInGerman()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(QString, sizeText);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile file(folder.filePath("brief.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(QByteArray(size, 'x')) == size);
    QVERIFY(file.flush()); // before the time is set, or writing the buffer sets it again
    // Given in local time, so the text expected does not depend on the machine's time zone.
    QVERIFY(file.setFileTime(QDateTime(QDate(2017, 10, 15), QTime(10, 0)), QFileDevice::FileModificationTime));
    file.close();
    TForm1 form;
    auto *component = form.findChild<platform::TFileDialog *>(name);
    QFileDialog *dialog = component->Dialog();
    dialog->setDirectory(folder.path());
    QString shownSize, shownDate;
    testsupport::ModalAnswer answer([&](QWidget *) {
        // Sizes and dates are columns of the detail view only, which is a different widget from
        // the list the other tests read.
        dialog->setViewMode(QFileDialog::Detail);
        const auto *details = dialog->findChild<QTreeView *>("treeView");
        const QAbstractItemModel *rows = details->model();
        // Size and date may arrive later than the name, so the wait asks for all three. After a
        // timeout the last texts read remain and the comparisons at the end show them.
        [[maybe_unused]] const bool read = QTest::qWaitFor([&] {
            const QModelIndex first = rows->index(0, 0, details->rootIndex());
            // Column 1 of Qt's file model is the size and column 3 the date of the last change.
            // Row 0 is enough, as the folder holds a single file.
            shownSize = first.siblingAtColumn(1).data().toString();
            shownDate = first.siblingAtColumn(3).data().toString();
            return first.data().toString() == u"brief.txt" && shownSize == sizeText && shownDate == u"15.10.17 10:00";
        });
        dialog->reject();
    });
    // The answer cancels the dialog, so false is the expected result here.
    QVERIFY(!component->Execute());
    QVERIFY(answer.WasRun());
    QCOMPARE(shownSize, sizeText);
    QCOMPARE(shownDate, QStringLiteral("15.10.17 10:00"));
}

void tst_windowdefinition::dialogRemembersNameAndType()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    TForm1 form;
    QFileDialog *dialog = form.OpenDialog1->Dialog();
    dialog->setDirectory(folder.path());
    auto *typeList = dialog->findChild<QComboBox *>("fileTypeCombo");
    testsupport::ModalAnswer first([&](QWidget *) {
        // Entry 2 is the C/C++ type. It differs from the preset entry 0, so finding it again shows
        // that it was remembered.
        typeList->setCurrentIndex(2);
        dialog->findChild<QLineEdit *>("fileNameEdit")->setText("eins.h");
        Accept(dialog);
    });
    QVERIFY(form.OpenDialog1->Execute());
    QString shownName;
    // No entry has the index -1, so an answer that did not run cannot pass for a match.
    int shownType = -1;
    testsupport::ModalAnswer second([&](QWidget *) {
        shownName = dialog->findChild<QLineEdit *>("fileNameEdit")->text();
        shownType = typeList->currentIndex();
        dialog->reject();
    });
    QVERIFY(!form.OpenDialog1->Execute());
    QVERIFY(second.WasRun());
    QCOMPARE(shownName, QStringLiteral("eins.h"));
    QCOMPARE(shownType, 2);
    // The second run was cancelled, and the component must still report the file confirmed in the
    // first.
    QCOMPARE(form.OpenDialog1->FileName(), folder.filePath("eins.h"));
}

// Each bound event runs its handler, seen by the handler's effect; the file commands show their dialog.
void tst_windowdefinition::handlersBound_data()
{
    QTest::addColumn<QString>("component");
    QTest::addColumn<QString>("effect");
    QTest::newRow("Neu1 FileNew") << "Neu1" << "new document";
    QTest::newRow("ffnen1 FileOpen") << "ffnen1" << "open dialog";
    QTest::newRow("Speichern1 FileSave") << "Speichern1" << "save dialog";
    QTest::newRow("Speichernunter1 FileSaveAs") << "Speichernunter1" << "save dialog";
    QTest::newRow("Ausschneiden1 cut") << "Ausschneiden1" << "cut";
    QTest::newRow("Kopieren1 copy") << "Kopieren1" << "copy";
    QTest::newRow("Einfgen1 paste") << "Einfgen1" << "paste";
    QTest::newRow("SpeedButton4 SpeedButton4Click") << "SpeedButton4" << "cut";
    QTest::newRow("SpeedButton5 SpeedButton5Click") << "SpeedButton5" << "copy";
    QTest::newRow("SpeedButton6 SpeedButton6Click") << "SpeedButton6" << "paste";
    QTest::newRow("Memo1 Memo1Change") << "Memo1" << "changed";
}

void tst_windowdefinition::handlersBound()
{
    QFETCH(QString, component);
    QFETCH(QString, effect);
    auto form = ShownForm();
    form->Memo1->SetText("abcd");
    // Cleared after SetText, so a status that this change may have set cannot be taken for the
    // work of the handler under test.
    form->StatusBar1->Panels[0]->setText(QString());
    // Selects "bc", the characters between positions 1 and 3. Text, selection and clipboard all
    // differ, so each effect leaves its own trace.
    windowtest::Select(*form->Memo1, {1, 3});
    QGuiApplication::clipboard()->setText(QStringLiteral("xy"));

    // Made without a dialog to leave out, unlike in the tests above, so the file dialogs are
    // recorded too.
    ModalWatcher watcher;
    // The change event is caused by a real key; otherwise a tool button of that name is clicked,
    // and failing that the name is taken as a menu entry and triggered.
    if (component == u"Memo1")
        windowtest::Type(form->windowHandle(), QStringLiteral("q"));
    else if (auto *button = form->findChild<QToolButton *>(component))
        QTest::mouseClick(button, Qt::LeftButton);
    else
        form->findChild<QAction *>(component)->trigger();
    watcher.Settle();

    // The starting values stand for nothing having happened. Each branch changes only what its
    // handler may touch, so side effects are caught as well: after a copy, the text and the status
    // must be as before.
    QString expectedModal;
    QByteArray text = "abcd";
    QString clipboard = QStringLiteral("xy");
    QString status;
    if (effect == u"new document") {
        // A new document holds one space, and the status is one space too; neither is empty.
        text = " ";
        status = QStringLiteral(" ");
        QCOMPARE(document::DocumentName, QStringLiteral("Unbenannt"));
    } else if (effect == u"open dialog" || effect == u"save dialog") {
        expectedModal = QStringLiteral("QFileDialog");
        QCOMPARE(watcher.Seen().size(), 1);
        const QFileDialog *shown = effect == u"open dialog" ? form->OpenDialog1->Dialog() : form->SaveDialog1->Dialog();
        QCOMPARE(shown->acceptMode(), effect == u"open dialog" ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    } else if (effect == u"cut") {
        // "abcd" without the selected "bc" leaves "ad", and the cut text replaces "xy" on the
        // clipboard.
        text = "ad";
        clipboard = QStringLiteral("bc");
        status = QStringLiteral("Geändert");
    } else if (effect == u"copy") {
        clipboard = QStringLiteral("bc");
    } else if (effect == u"paste") {
        // The clipboard's "xy" takes the place of the selected "bc", and the clipboard itself
        // stays as it was.
        text = "axyd";
        status = QStringLiteral("Geändert");
    } else if (effect == u"changed") {
        // The typed "q" replaces the selection, so two characters become one.
        text = "aqd";
        status = QStringLiteral("Geändert");
    }
    if (expectedModal.isEmpty())
        QVERIFY2(watcher.Seen().isEmpty(), qPrintable(watcher.Describe()));
    else
        QCOMPARE(watcher.Seen().value(0).className, expectedModal);
    COMPARE_BYTES(form->Memo1->Text(), text);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    QCOMPARE(form->StatusBar1->Panels[0]->text(), status);
}

// The test class is defined in this source file, so the .moc file has to be included below it;
// without that the meta-object declared by Q_OBJECT would have no definition.
KLEINTEXT_TEST_MAIN(tst_windowdefinition)
#include "tst_windowdefinition.moc"

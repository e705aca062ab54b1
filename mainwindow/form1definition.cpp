// The main window as designed: every component, property and handler binding, and nothing else.
#include "mainwindow/form1definition.h"

#include <Qt>

namespace mainwindow {

// Returns the one table that BuildForm turns into widgets. Object names, captions and handler
// names are plain strings here, so the compiler checks none of them: a non-empty handler name must
// be one that TForm1::PublishedMethod knows, or Bound ends the program while the window is built.
// An empty handler name leaves the button or menu entry without a connection.
const FormDefinition &Form1Definition()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later calls cost nothing. The designated initialisers must stand in the order in
    // which FormDefinition declares its members, while the rows inside the braces are matched by
    // position alone. Button positions are pixels from the panel's left edge: BuildForm makes each
    // button 30 wide, so steps of 32 leave gaps of 2, and the jump from 96 to 152 sets the last
    // three apart. The menu "Suchen" defines no access key; D, B, F and H are kept by its
    // neighbours, so it is shown as "&Suchen".
    static const FormDefinition form{
        .name = "Form1",
        .caption = "Kleine Textverarbeitung zur Demo",
        .left = 301, .top = 206, .width = 1036, .height = 612,
        .clientWidth = 1020, .clientHeight = 556,
        .fontName = "MS Sans Serif", .fontPixels = 11,
        .icon = ":/resources/kleintext.svg",

        .panelName = "Panel1", .panelHeight = 41,

        .memoName = "Memo1",
        .memoFontName = "Courier New", .memoFontPoints = 12, .memoFontBold = true,
        .memoOnChange = "Memo1Change",

        .statusBarName = "StatusBar1", .statusBarHeight = 19,
        .statusPanelWidths = {150, 100, 150, 150},

        .buttons = {
            {"SpeedButton1", 0, "Neue Datei ...", ":/resources/new.svg", {25, 25}, ""},
            {"SpeedButton2", 32, "Datei öffnen ...", ":/resources/open.svg", {25, 25}, ""},
            {"SpeedButton3", 64, "Speichern ...", ":/resources/save.svg", {25, 25}, ""},
            {"SpeedButton7", 96, "Datei drucken ...", ":/resources/print.svg", {25, 27}, ""},
            {"SpeedButton4", 152, "Ausschneiden", ":/resources/cut.svg", {25, 25}, "SpeedButton4Click"},
            {"SpeedButton5", 184, "Kopieren", ":/resources/copy.svg", {25, 25}, "SpeedButton5Click"},
            {"SpeedButton6", 216, "Einfügen", ":/resources/paste.svg", {25, 25}, "SpeedButton6Click"},
        },

        .menuName = "MainMenu1",
        .menus = {
            {"Datei1", "&Datei", {
                {"Neu1", "&Neu", 0, "FileNew"},
                {"ffnen1", "Ö&ffnen...", 0, "FileOpen"},
                {"Speichern1", "&Speichern", 0, "FileSave"},
                {"Speichernunter1", "Speichern &unter...", 0, "FileSaveAs"},
                {"N2", "-", 0, ""},
                {"Drucken1", "&Drucken...", 0, ""},
                {"Druckereinrichtung1", "Drucker&einrichtung...", 0, ""},
                {"N1", "-", 0, ""},
                {"Beenden1", "&Beenden", 0, ""},
            }},
            {"Bearbeiten1", "&Bearbeiten", {
                {"Rckgngig1", "&Rückgängig", 16474, ""},
                {"WiederholenBefehl1", "&Wiederholen <Befehl>", 0, ""},
                {"N5", "-", 0, ""},
                {"Ausschneiden1", "&Ausschneiden", 16472, "cut"},
                {"Kopieren1", "&Kopieren", 16451, "copy"},
                {"Einfgen1", "&Einfügen", 16470, "paste"},
                {"Inhalteeinfgen1", "&Inhalte einfügen...", 0, ""},
                {"N4", "-", 0, ""},
                {"Suchen1", "&Suchen...", 0, ""},
                {"Ersetzen1", "Erse&tzen...", 0, ""},
                {"Gehezu1", "&Gehe zu...", 0, ""},
                {"N3", "-", 0, ""},
                {"Verknpfungen1", "&Verknüpfungen...", 0, ""},
                {"Objekt1", "&Objekt", 0, ""},
            }},
            {"S1", "Suchen", {
                {"Suchen2", "Suchen ...", 0, ""},
                {"Ersetzendurch1", "Ersetzen durch ...", 0, ""},
            }},
            {"Fenster1", "&Fenster", {
                {"NeuesFenster1", "Neues &Fenster", 0, ""},
                {"Nebeneinander1", "&Nebeneinander", 0, ""},
                {"berlappend1", "Ü&berlappend", 0, ""},
                {"Alleanordnen1", "&Alle anordnen", 0, ""},
                {"N6", "-", 0, ""},
                {"Verbergen1", "&Verbergen", 0, ""},
                {"Zeigen1", "&Zeigen...", 0, ""},
            }},
            {"Hilfe1", "&Hilfe", {
                {"Inhalt1", "&Inhalt", 0, ""},
                {"Suchen3", "&Suchen...", 0, ""},
                {"Hilfebenutzen1", "&Hilfe benutzen", 0, ""},
                {"Info1", "In&fo...", 0, ""},
            }},
        },

        .openDialog = {"OpenDialog1",
                       {{"Textdateien", {"*.txt"}},
                        {"PASCAl/Delphi-Quelltexte", {"*.pas"}},
                        {"C/C ++-Quelltexte", {"*.cpp", "*.h", "*.hpp"}},
                        {"Assembler--Quelltexte", {"*.asm"}},
                        {"Alle Dateien", {"*.*"}}},
                       1, "txt"},
        .saveDialog = {"SaveDialog1",
                       {{"Textdateien", {"*.txt"}},
                        {"PASCAL/Delph-Dateien", {"*.pas"}},
                        {"C/C ++-Dateien", {"*.c", "*.cpp", "*.h", "*.hpp"}},
                        {"Assembler-Dateien", {"*.asm"}},
                        {"Alle Dateien", {"*.*"}}},
                       1, ""},
        .otherDialogs = {
            {"PrintDialog1", "print"},
            {"PrinterSetupDialog1", "printer setup"},
            {"FindDialog1", "find"},
            {"ReplaceDialog1", "replace"},
        },
    };
    return form;
}

// Splits the number into a key code in the low eight bits and modifier flags above them, then puts
// the key code together with Qt's own flags. For 16474, which is 16384 + 90, the low byte is 90,
// the letter Z, and the 0x4000 bit is set, so the result is Ctrl+Z. In the same way 16472, 16451
// and 16470 give Ctrl with X, C and V. Zero stands for no shortcut and is sifted out by BuildItem
// before the call.
int ShortCutToQtKey(int shortCut)
{
    // Letters and digits share their codes between the two encodings.
    int key = shortCut & 0xFF;
    // The flags are tested one by one because they may be combined; Qt's modifiers lie far above
    // the low byte, so adding them never alters the key code.
    if (shortCut & 0x2000) key |= int(Qt::SHIFT);
    if (shortCut & 0x4000) key |= int(Qt::CTRL);
    if (shortCut & 0x8000) key |= int(Qt::ALT);
    return key;
}

} // namespace mainwindow

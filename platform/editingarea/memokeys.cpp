// The editing area's keys: those of a plain multi-line edit control; every other Ctrl or Alt
// combination belongs to the menu.
#include "platform/editingarea/memo.h"

#include <QKeyEvent>

namespace platform {

namespace {

// The keys of a plain multi-line edit control and the Scintilla command each runs.
struct KeyBinding {
    // An SCK_ constant or an upper-case ASCII letter, the same codes ScintillaKey returns.
    int key;
    // SCMOD_ bits matched exactly: a row with 0 does not serve the key with Shift held.
    int modifiers;
    // Must not be 0, which KeyCommand returns for a key without a command.
    int command;
};
using B = QsciScintillaBase;
constexpr int kShift = B::SCMOD_SHIFT, kCtrl = B::SCMOD_CTRL;
// Ctrl+C, Ctrl+X and Ctrl+V have no row, so IsForeignCombination holds for them and keyPressEvent
// ignores them. A new row for a key outside ASCII also needs a case in ScintillaKey, or KeyCommand
// will not find it.
const KeyBinding kKeys[] = {
    {B::SCK_DOWN, 0, B::SCI_LINEDOWN},
    {B::SCK_DOWN, kShift, B::SCI_LINEDOWNEXTEND},
    {B::SCK_UP, 0, B::SCI_LINEUP},
    {B::SCK_UP, kShift, B::SCI_LINEUPEXTEND},
    {B::SCK_DOWN, kCtrl, B::SCI_LINESCROLLDOWN},
    {B::SCK_UP, kCtrl, B::SCI_LINESCROLLUP},
    {B::SCK_LEFT, 0, B::SCI_CHARLEFT},
    {B::SCK_LEFT, kShift, B::SCI_CHARLEFTEXTEND},
    {B::SCK_RIGHT, 0, B::SCI_CHARRIGHT},
    {B::SCK_RIGHT, kShift, B::SCI_CHARRIGHTEXTEND},
    {B::SCK_LEFT, kCtrl, B::SCI_WORDLEFT},
    {B::SCK_LEFT, kCtrl | kShift, B::SCI_WORDLEFTEXTEND},
    {B::SCK_RIGHT, kCtrl, B::SCI_WORDRIGHT},
    {B::SCK_RIGHT, kCtrl | kShift, B::SCI_WORDRIGHTEXTEND},
    {B::SCK_HOME, 0, B::SCI_HOME},
    {B::SCK_HOME, kShift, B::SCI_HOMEEXTEND},
    {B::SCK_END, 0, B::SCI_LINEEND},
    {B::SCK_END, kShift, B::SCI_LINEENDEXTEND},
    {B::SCK_HOME, kCtrl, B::SCI_DOCUMENTSTART},
    {B::SCK_HOME, kCtrl | kShift, B::SCI_DOCUMENTSTARTEXTEND},
    {B::SCK_END, kCtrl, B::SCI_DOCUMENTEND},
    {B::SCK_END, kCtrl | kShift, B::SCI_DOCUMENTENDEXTEND},
    {B::SCK_PRIOR, 0, B::SCI_PAGEUP},
    {B::SCK_PRIOR, kShift, B::SCI_PAGEUPEXTEND},
    {B::SCK_NEXT, 0, B::SCI_PAGEDOWN},
    {B::SCK_NEXT, kShift, B::SCI_PAGEDOWNEXTEND},
    {B::SCK_DELETE, 0, B::SCI_CLEAR},
    {B::SCK_BACK, 0, B::SCI_DELETEBACK},
    {B::SCK_BACK, kShift, B::SCI_DELETEBACK},
    {B::SCK_RETURN, 0, B::SCI_NEWLINE},
    {B::SCK_RETURN, kShift, B::SCI_NEWLINE},
    {B::SCK_ESCAPE, 0, B::SCI_CANCEL},
    {'A', kCtrl, B::SCI_SELECTALL},
    {B::SCK_DELETE, kShift, B::SCI_CUT},
    {B::SCK_INSERT, kCtrl, B::SCI_COPY},
    {B::SCK_INSERT, kShift, B::SCI_PASTE},
};

// Scintilla's packing for key commands: the key in the low 16 bits, the modifiers above. Ctrl+A is
// 65 + (2 << 16) = 131137.
int KeyCode(int key, int modifiers) { return key + (modifiers << 16); }

// Scintilla's code for the keys of the table above; letters keep their upper-case code.
int ScintillaKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Down: return B::SCK_DOWN;
    case Qt::Key_Up: return B::SCK_UP;
    case Qt::Key_Left: return B::SCK_LEFT;
    case Qt::Key_Right: return B::SCK_RIGHT;
    case Qt::Key_Home: return B::SCK_HOME;
    case Qt::Key_End: return B::SCK_END;
    case Qt::Key_PageUp: return B::SCK_PRIOR;
    case Qt::Key_PageDown: return B::SCK_NEXT;
    case Qt::Key_Delete: return B::SCK_DELETE;
    case Qt::Key_Insert: return B::SCK_INSERT;
    case Qt::Key_Escape: return B::SCK_ESCAPE;
    case Qt::Key_Backspace: return B::SCK_BACK;
    // The keypad's Enter shares the rows of Return.
    case Qt::Key_Return:
    case Qt::Key_Enter: return B::SCK_RETURN;
    // Qt's codes below 0x80 are ASCII. Other keys, a modifier pressed alone among them, give 0,
    // which no row uses.
    default: return qtKey < 0x80 ? qtKey : 0;
    }
}

} // namespace

void TMemo::ConfigureKeys()
{
    // Scintilla starts with bindings of its own; without this they would still run beside the
    // table's.
    SendScintilla(SCI_CLEARALLCMDKEYS);
    for (const KeyBinding &binding : kKeys) {
        const int code = KeyCode(binding.key, binding.modifiers);
        SendScintilla(SCI_ASSIGNCMDKEY, static_cast<unsigned long>(code), long(binding.command));
        // The same code and command as Scintilla got, so that keyPressEvent can tell beforehand
        // what a key will run.
        boundKeys.insert(code, binding.command);
    }
}

// Scintilla keeps the column these go to from the caret's last move, across documents: a new text's
// first one takes its caret's column (Down after Open went to the old text's column before).
bool TMemo::IsVerticalMove(int command)
{
    switch (command) {
    case SCI_LINEDOWN:
    case SCI_LINEDOWNEXTEND:
    case SCI_LINEUP:
    case SCI_LINEUPEXTEND:
    case SCI_PAGEDOWN:
    case SCI_PAGEDOWNEXTEND:
    case SCI_PAGEUP:
    case SCI_PAGEUPEXTEND: return true;
    default: return false;
    }
}

int TMemo::KeyCommand(const QKeyEvent *e) const
{
    const Qt::KeyboardModifiers held = e->modifiers();
    // Keypad and Meta bits are dropped, so a keypad arrow finds the plain arrow's row. Alt is kept
    // although no row has it: Alt+Left must not pass for Left.
    const int modifiers = (held & Qt::ShiftModifier ? SCMOD_SHIFT : 0) | (held & Qt::ControlModifier ? SCMOD_CTRL : 0)
                          | (held & Qt::AltModifier ? SCMOD_ALT : 0);
    return boundKeys.value(KeyCode(ScintillaKey(e->key()), modifiers), 0);
}

bool TMemo::IsForeignCombination(const QKeyEvent *e) const
{
    // Shift alone does not count, so capitals are typed.
    return (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && KeyCommand(e) == 0;
}

} // namespace platform

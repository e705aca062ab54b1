// The editing area's one level of undo, as a plain edit control has it: the last change, undone and
// redone in turn by the context menu.
#include "platform/editingarea/memo.h"

namespace platform {

// A new edit begins with every event and command; the changes of one edit (a paste over a selection,
// typing over one) make one change to undo.
void TMemo::BeginEdit(EditKind kind)
{
    ++editSerial;
    editKind = kind;
    if (kind == EditKind::Other && lastChange)
        lastChange->typing = false; // the caret moved: what is typed next is a change of its own
}

// Keeps the last change as its place, the bytes it removed and how many it put there instead: an
// insertion costs no copy, as its bytes are in the text.
void TMemo::RecordChange(bool inserted, qsizetype position, qsizetype length)
{
    if (undoing)
        return;
    const bool caretAtEnd = lastChange
                            && SendScintilla(SCI_GETCURRENTPOS) == lastChange->position + lastChange->inserted
                            && SendScintilla(SCI_GETSELECTIONEMPTY);
    const bool continues = lastChange
                           && (lastChange->serial == editSerial
                               || (lastChange->typing && editKind == EditKind::Typing && caretAtEnd));
    if (!continues)
        lastChange = LastChange{position, {}, 0, editKind == EditKind::Typing, false, editSerial};
    LastChange &change = *lastChange;
    change.serial = editSerial;
    // Widen the change to take this one in; the bytes between the two were not changed, so they
    // belong to both the removed and the inserted side.
    const qsizetype end = inserted ? position : position + length;
    if (position < change.position) {
        change.removed.prepend(RangePointer(position, change.position - position), change.position - position);
        change.inserted += change.position - position;
        change.position = position;
    }
    if (end > change.position + change.inserted) {
        const qsizetype from = change.position + change.inserted;
        change.removed.append(RangePointer(from, end - from), end - from);
        change.inserted = end - change.position;
    }
    change.inserted += inserted ? length : -length;
}

bool TMemo::CanUndo() const { return lastChange.has_value(); }

bool TMemo::CanRedo() const { return lastChange && lastChange->undone; }

void TMemo::Undo()
{
    BeginEdit(EditKind::Other);
    if (lastChange)
        SwapLastChange();
    RaisePendingChange();
}

void TMemo::Redo()
{
    BeginEdit(EditKind::Other);
    if (CanRedo())
        SwapLastChange();
    RaisePendingChange();
}

// Puts back what the last change removed; the change becomes its own reverse, so that the next undo
// redoes it. Only that change's bytes are copied, and only now.
void TMemo::SwapLastChange()
{
    LastChange &change = *lastChange;
    QByteArray put(RangePointer(change.position, change.inserted), change.inserted);
    undoing = true;
    SendScintilla(SCI_SETTARGETRANGE, static_cast<unsigned long>(change.position),
                  long(change.position + change.inserted));
    SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(change.removed.size()), change.removed.constData());
    undoing = false;
    if (SendScintilla(SCI_GETSTATUS) != SC_STATUS_OK) { // out of memory: the text is no longer what was kept
        SendScintilla(SCI_SETSTATUS, SC_STATUS_OK);
        lastChange.reset();
        refused = true;
        return;
    }
    change.inserted = change.removed.size();
    change.removed = std::move(put);
    change.undone = !change.undone;
    change.typing = false;
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(change.position), long(change.position + change.inserted));
    SendScintilla(SCI_SCROLLCARET);
}

} // namespace platform

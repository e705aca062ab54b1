// What a screen reader is told of the editing area's changes, and the character offsets it counts in.
#include "platform/memo.h"

#include <QAccessible>

namespace platform {

void TMemo::Modification(int type, qsizetype position, qsizetype length)
{
    if (!(type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE)))
        return;
    changePending = true;
    if (!ScreenReaderListens())
        return;
    // What a screen reader is told: a removal while its text is still there, an insertion once the
    // event that made it is over.
    TextChange change{bool(type & SC_MOD_BEFOREINSERT), position, length, 0, {}};
    if (!change.inserted) {
        change.character = CharacterFromPosition(position);
        change.text = QString::fromUtf8(RangePointer(position, length), length);
    }
    textChanges.push_back(change);
}

bool TMemo::ScreenReaderListens() const { return characterIndex && QAccessible::isActive(); }

void TMemo::TellScreenReader()
{
    for (const TextChange &change : std::exchange(textChanges, {})) {
        if (change.inserted) {
            QAccessibleTextInsertEvent inserted(this, int(CharacterFromPosition(change.position)),
                                                QString::fromUtf8(RangePointer(change.position, change.length), change.length));
            QAccessible::updateAccessibility(&inserted);
        } else {
            QAccessibleTextRemoveEvent removed(this, int(change.character), change.text);
            QAccessible::updateAccessibility(&removed);
        }
    }
}

void TMemo::TellCaret(int updated)
{
    if ((updated & (SC_UPDATE_CONTENT | SC_UPDATE_SELECTION)) && ScreenReaderListens()) {
        QAccessibleTextCursorEvent moved(this, int(CharacterFromPosition(SendScintilla(SCI_GETCURRENTPOS))));
        QAccessible::updateAccessibility(&moved);
    }
}

// The index counts the whole text once and is kept up on every change after, so it is made only
// when a screen reader first asks for a character offset.
void TMemo::EnsureCharacterIndex() const
{
    if (!std::exchange(characterIndex, true))
        SendScintilla(SCI_ALLOCATELINECHARACTERINDEX, SC_LINECHARACTERINDEX_UTF32);
}

qsizetype TMemo::CharacterFromPosition(qsizetype position) const
{
    EnsureCharacterIndex();
    const long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    return SendScintilla(SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line), long(SC_LINECHARACTERINDEX_UTF32))
           + SendScintilla(SCI_COUNTCHARACTERS, lineStart, long(position));
}

qsizetype TMemo::PositionFromCharacter(qsizetype character) const
{
    EnsureCharacterIndex();
    const long line = SendScintilla(SCI_LINEFROMINDEXPOSITION, static_cast<unsigned long>(character), long(SC_LINECHARACTERINDEX_UTF32));
    const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long lineIndex = SendScintilla(SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line), long(SC_LINECHARACTERINDEX_UTF32));
    return SendScintilla(SCI_POSITIONRELATIVE, static_cast<unsigned long>(lineStart), long(character - lineIndex));
}

} // namespace platform

// What a screen reader is told of the editing area's changes, and the character offsets it counts in.
#include "platform/editingarea/memo.h"

#include <QAccessible>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Closer than this to a line's start or end, an offset is counted from there and not remembered.
constexpr qsizetype kNear = 4096;

bool StartsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

// Counted eight bytes at a time: a continuation byte (10xxxxxx) adds one to its byte's lane, and the
// lanes are summed before any can pass 255.
qsizetype CountStarts(QByteArrayView bytes)
{
    constexpr quint64 kHigh = 0x8080808080808080u, kPairs = 0x00FF00FF00FF00FFu;
    qsizetype continuing = 0, i = 0;
    while (i + 8 <= bytes.size()) {
        quint64 lanes = 0;
        for (int words = 0; words < 255 && i + 8 <= bytes.size(); ++words, i += 8) {
            quint64 word;
            std::memcpy(&word, bytes.data() + i, 8);
            lanes += (word & ~(word << 1) & kHigh) >> 7;
        }
        const quint64 pairs = (lanes & kPairs) + ((lanes >> 8) & kPairs);
        continuing += qsizetype((pairs * 0x0001000100010001u) >> 48);
    }
    qsizetype count = i - continuing;
    for (; i < bytes.size(); ++i)
        count += StartsCharacter(bytes[i]);
    return count;
}

} // namespace

void TMemo::Modification(int type, qsizetype position, qsizetype length)
{
    if (!(type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE)))
        return;
    ++textVersion;
    changePending = true;
    RecordChange(type & SC_MOD_BEFOREINSERT, position, length);
    ForgetOffsetsAfter(position);
    if (!ScreenReaderListens())
        return;
    // What a screen reader is told: the offset where the change happens, found before it happens and
    // so remembered for the offsets asked for after it; a removal's text while it is still there, an
    // insertion's once the event that made it is over.
    TextChange change{bool(type & SC_MOD_BEFOREINSERT), position, length, CharacterFromPosition(position), {}};
    if (!change.inserted)
        change.text = QString::fromUtf8(RangePointer(position, length), length);
    textChanges.push_back(change);
}

bool TMemo::ScreenReaderListens() const { return characterIndex && QAccessible::isActive(); }

void TMemo::TellScreenReader()
{
    for (const TextChange &change : std::exchange(textChanges, {})) {
        if (change.inserted) {
            QAccessibleTextInsertEvent inserted(
                this, int(change.character),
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

// Offsets are counted from the nearest point whose offset is known: the start of the line or of the
// next one (from Scintilla's per-line character index), or a point counted before. So a caret that
// moves or types on a long line counts a few characters, not the line up to it.
qsizetype TMemo::CharacterFromPosition(qsizetype position) const
{
    EnsureCharacterIndex();
    const long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const qsizetype lineStart = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const qsizetype lineCharacter = LineCharacter(line);
    if (position - lineStart <= kNear)
        return lineCharacter + CountCharacters(lineStart, position);
    const qsizetype nextStart = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1));
    KnownOffset from{lineStart, lineCharacter};
    if (nextStart - position < position - lineStart)
        from = {nextStart, LineCharacter(line + 1)};
    from = NearestKnownOffset(from, &KnownOffset::position, position);
    const qsizetype character = from.position <= position ? from.character + CountCharacters(from.position, position)
                                                          : from.character - CountCharacters(position, from.position);
    if (nextStart - position > kNear)
        RememberOffset(position, character);
    return character;
}

qsizetype TMemo::PositionFromCharacter(qsizetype character) const
{
    EnsureCharacterIndex();
    const long line = SendScintilla(SCI_LINEFROMINDEXPOSITION, static_cast<unsigned long>(character),
                                    long(SC_LINECHARACTERINDEX_UTF32));
    const qsizetype lineStart = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const qsizetype lineCharacter = LineCharacter(line);
    if (character - lineCharacter <= kNear)
        return MoveByCharacters(lineStart, character - lineCharacter);
    const qsizetype nextCharacter = LineCharacter(line + 1);
    KnownOffset from{lineStart, lineCharacter};
    if (nextCharacter - character < character - lineCharacter)
        from = {SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1)), nextCharacter};
    from = NearestKnownOffset(from, &KnownOffset::character, character);
    const qsizetype position = MoveByCharacters(from.position, character - from.character);
    if (nextCharacter - character > kNear)
        RememberOffset(position, character);
    return position;
}

// The character offset of a line's start; for the line after the last, the number of characters.
qsizetype TMemo::LineCharacter(long line) const
{
    return SendScintilla(SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
                         long(SC_LINECHARACTERINDEX_UTF32));
}

// The remembered point nearer to target than from, by position or by character, or from itself; a
// point taken counts as used.
TMemo::KnownOffset TMemo::NearestKnownOffset(KnownOffset from, qsizetype KnownOffset::*by, qsizetype target) const
{
    KnownOffset *nearest = nullptr;
    for (KnownOffset &known : knownOffsets) {
        if (known.position >= 0 && std::abs(known.*by - target) < std::abs(from.*by - target))
            from = *(nearest = &known);
    }
    if (nearest)
        nearest->used = ++offsetsAsked;
    return from;
}

// A few points, the latest used kept: a screen reader asks for the caret and for the ends of the
// selection, and the line's own ends are known anyway.
void TMemo::RememberOffset(qsizetype position, qsizetype character) const
{
    KnownOffset *slot = &knownOffsets.front();
    for (KnownOffset &known : knownOffsets) {
        if (known.position == position) {
            slot = &known;
            break;
        }
        if (known.used < slot->used)
            slot = &known;
    }
    *slot = {position, character, ++offsetsAsked};
}

// A change at a position leaves every offset before it and at it as it was.
void TMemo::ForgetOffsetsAfter(qsizetype position)
{
    for (KnownOffset &known : knownOffsets) {
        if (known.position > position)
            known = {};
    }
}

// The bytes between two positions as two pieces split where the buffer's gap is: a piece across
// the gap would move it, which copies all the text in between.
std::array<QByteArrayView, 2> TMemo::Pieces(qsizetype from, qsizetype to) const
{
    const qsizetype gap = std::clamp<qsizetype>(SendScintilla(SCI_GETGAPPOSITION), from, to);
    return {QByteArrayView(RangePointer(from, gap - from), gap - from),
            QByteArrayView(RangePointer(gap, to - gap), to - gap)};
}

// The text is valid UTF-8 (every way in keeps it so): each byte that does not continue a character
// starts one, as Scintilla's index counts them.
qsizetype TMemo::CountCharacters(qsizetype from, qsizetype to) const
{
    if (to <= from)
        return 0;
    const auto pieces = Pieces(from, to);
    return CountStarts(pieces[0]) + CountStarts(pieces[1]);
}

// The position that many characters after a position (before it when negative), or the text's end
// (start) when it has fewer. Whole blocks are counted as they are skipped, only the last is walked.
qsizetype TMemo::MoveByCharacters(qsizetype from, qsizetype characters) const
{
    constexpr qsizetype kBlock = 4096;
    if (characters >= 0) {
        qsizetype at = from;
        for (QByteArrayView piece : Pieces(from, DisplayLength())) {
            while (!piece.isEmpty()) {
                const QByteArrayView block = piece.first(std::min(kBlock, piece.size()));
                const qsizetype starts = CountStarts(block);
                if (starts > characters) {
                    for (qsizetype i = 0;; ++i) {
                        if (StartsCharacter(block[i]) && characters-- == 0)
                            return at + i;
                    }
                }
                characters -= starts;
                at += block.size();
                piece = piece.sliced(block.size());
            }
        }
        return at;
    }
    qsizetype at = from;
    const auto pieces = Pieces(0, from);
    for (QByteArrayView piece : {pieces[1], pieces[0]}) {
        while (!piece.isEmpty()) {
            const QByteArrayView block = piece.last(std::min(kBlock, piece.size()));
            const qsizetype starts = CountStarts(block);
            if (starts >= -characters) {
                for (qsizetype i = block.size() - 1;; --i) {
                    if (StartsCharacter(block[i]) && ++characters == 0)
                        return at - block.size() + i;
                }
            }
            characters += starts;
            at -= block.size();
            piece.chop(block.size());
        }
    }
    return 0;
}

} // namespace platform

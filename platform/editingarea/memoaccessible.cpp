// The editing area's accessible. Offsets are characters, found through Scintilla's per-line character
// index, so no query scans the text from its start.
#include "platform/editingarea/memoaccessible.h"

#include "platform/editingarea/memo.h"

#include <QGuiApplication>

namespace platform {
namespace {

// Answers a screen reader's queries about the editing area by turning them into Scintilla
// messages. Qt counts offsets in characters while Scintilla works in byte positions, so Position
// converts what comes in and Character converts what goes back. No text or selection is kept here:
// the methods ask the TMemo afresh on each call. Install registers the factory through which Qt
// obtains the interface for a TMemo.
QAccessibleInterface *Factory(const QString &, QObject *object)
{
    // The cast also accepts classes derived from TMemo; null for other objects leaves them to Qt's
    // remaining factories.
    if (auto *memo = qobject_cast<TMemo *>(object))
        return new MemoAccessible(memo);
    return nullptr;
}

} // namespace

// Qt creates this interface whenever the widget is shown, screen reader or not: it must cost
// nothing until a screen reader asks for something.
MemoAccessible::MemoAccessible(TMemo *memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

void MemoAccessible::Install()
{
    // The initialiser of a local static runs on the first call only, so later editing areas pass
    // straight through.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    Q_UNUSED(installed);
}

TMemo *MemoAccessible::memo() const { return static_cast<TMemo *>(widget()); }

long MemoAccessible::Send(unsigned int message, unsigned long wParam, long lParam) const
{
    return memo()->SendScintilla(message, wParam, lParam);
}

int MemoAccessible::Character(long position) const { return int(memo()->CharacterFromPosition(position)); }

long MemoAccessible::Position(int character) const
{
    // Clamping lets callers pass any offset: in a text of 10 characters, -1 becomes 0 and 25
    // becomes 10.
    return long(memo()->PositionFromCharacter(std::clamp(character, 0, characterCount())));
}

void *MemoAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Qt finds the text methods only through this cast, which must yield the address of the second
    // base class, not of the whole object.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State MemoAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.multiLine = true;
    s.selectableText = true;
    return s;
}

QString MemoAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return text(0, characterCount());
    return QAccessibleWidget::text(t);
}

void MemoAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    // Scintilla's main selection is the only one offered, as index 0; any other index, or a bare
    // caret, reports 0 to 0.
    if (selectionIndex != 0 || selectionCount() == 0)
        return;
    *startOffset = Character(Send(QsciScintillaBase::SCI_GETSELECTIONSTART));
    *endOffset = Character(Send(QsciScintillaBase::SCI_GETSELECTIONEND));
}

int MemoAccessible::selectionCount() const
{
    return Send(QsciScintillaBase::SCI_GETSELECTIONSTART) != Send(QsciScintillaBase::SCI_GETSELECTIONEND) ? 1 : 0;
}

void MemoAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void MemoAccessible::removeSelection(int)
{
    // Anchor and caret both go to the present caret position, which empties the selection without
    // moving the caret.
    const long caret = Send(QsciScintillaBase::SCI_GETCURRENTPOS);
    Send(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(caret), caret);
}

void MemoAccessible::setSelection(int, int startOffset, int endOffset)
{
    // The first position is the anchor and the second the caret, so the caret ends at endOffset.
    // Position never passes on a negative offset, which SCI_SETSEL would treat specially.
    Send(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(Position(startOffset)), Position(endOffset));
}

int MemoAccessible::cursorPosition() const { return Character(Send(QsciScintillaBase::SCI_GETCURRENTPOS)); }

void MemoAccessible::setCursorPosition(int position)
{
    Send(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(Position(position)));
}

QString MemoAccessible::text(int startOffset, int endOffset) const
{
    const long start = Position(startOffset), end = Position(endOffset);
    if (end <= start)
        return {};
    // The size is in bytes: for "aé", offsets 1 to 2 are positions 1 to 3, so 2 bytes. Scintilla
    // also writes a closing NUL, for which QByteArray keeps room.
    QByteArray bytes(end - start, Qt::Uninitialized);
    memo()->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, start, end, bytes.data());
    return QString::fromUtf8(bytes);
}

QString MemoAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                     int *endOffset) const
{
    const long position = Position(offset);
    long start = 0, end = Send(QsciScintillaBase::SCI_GETLENGTH);
    switch (boundaryType) {
    case QAccessible::CharBoundary:
        start = position;
        // Steps over a whole character, however many bytes it has.
        end = Send(QsciScintillaBase::SCI_POSITIONAFTER, static_cast<unsigned long>(position));
        break;
    case QAccessible::WordBoundary:
        // The 1 restricts the search to word characters: in "ab cd", offsets 1 and 2 both give
        // "ab", while a position between two spaces gives an empty range.
        start = Send(QsciScintillaBase::SCI_WORDSTARTPOSITION, static_cast<unsigned long>(position), 1L);
        end = Send(QsciScintillaBase::SCI_WORDENDPOSITION, static_cast<unsigned long>(position), 1L);
        break;
    case QAccessible::NoBoundary: break;
    default: { // sentences, paragraphs and lines: a plain text's line is all three
        const long line = Send(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
        start = Send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        end = Send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1));
        // A line reaches to the start of the next, line end included. Scintilla answers -1 for a
        // line past the last, and the text's length then serves as the end.
        if (end < start)
            end = Send(QsciScintillaBase::SCI_GETLENGTH);
    }
    }
    *startOffset = Character(start);
    *endOffset = Character(end);
    return text(*startOffset, *endOffset);
}

int MemoAccessible::characterCount() const { return Character(Send(QsciScintillaBase::SCI_GETLENGTH)); }

QRect MemoAccessible::characterRect(int offset) const
{
    const long position = Position(offset);
    const int x = int(Send(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, position));
    const int y = int(Send(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, position));
    const int height = int(Send(QsciScintillaBase::SCI_TEXTHEIGHT));
    const long next = Send(QsciScintillaBase::SCI_POSITIONAFTER, static_cast<unsigned long>(position));
    // At a line end the next position lies on the line below, further left, so the difference is
    // negative and the width becomes 1.
    const int width = std::max(1, int(Send(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, next)) - x);
    const QPoint topLeft = memo()->viewport()->mapToGlobal(QPoint(x, y));
    return QRect(topLeft, QSize(width, height));
}

int MemoAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint local = memo()->viewport()->mapFromGlobal(point);
    // The CLOSE variant gives -1 when no character is near the point, instead of the nearest one.
    const long position = Send(QsciScintillaBase::SCI_POSITIONFROMPOINTCLOSE, static_cast<unsigned long>(local.x()),
                               local.y());
    return position < 0 ? -1 : Character(position);
}

void MemoAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // Scintilla favours the second position when both do not fit, so the start of the range is
    // passed there.
    Send(QsciScintillaBase::SCI_SCROLLRANGE, static_cast<unsigned long>(Position(endIndex)), Position(startIndex));
}

QString MemoAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = offset;
    return {};
}

} // namespace platform

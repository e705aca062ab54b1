// The editing area's accessible. Offsets are characters, found through Scintilla's per-line character
// index, so no query scans the text from its start.
#include "platform/editingarea/memoaccessible.h"

#include "platform/editingarea/memo.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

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

// One selection, as in Qt's own text fields: any other index changes nothing.
void MemoAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex != 0)
        return;
    const long caret = Send(QsciScintillaBase::SCI_GETCURRENTPOS);
    Send(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(caret), caret);
}

void MemoAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    Send(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(Position(startOffset)), Position(endOffset));
}

int MemoAccessible::cursorPosition() const { return Character(Send(QsciScintillaBase::SCI_GETCURRENTPOS)); }

void MemoAccessible::setCursorPosition(int position)
{
    Send(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(Position(position)));
}

QString MemoAccessible::text(int startOffset, int endOffset) const
{
    return QString::fromUtf8(Bytes(Position(startOffset), Position(endOffset)));
}

// The shown bytes between two positions (UTF-8 in either code page).
QByteArray MemoAccessible::Bytes(long start, long end) const
{
    if (end <= start)
        return {};
    QByteArray bytes(end - start, Qt::Uninitialized); // and the terminating zero Scintilla writes
    memo()->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, start, end, bytes.data());
    return bytes;
}

QString MemoAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                     int *endOffset) const
{
    const long position = Position(offset);
    long start = 0, end = Send(QsciScintillaBase::SCI_GETLENGTH);
    switch (boundaryType) {
    case QAccessible::CharBoundary:
        start = position;
        end = Send(QsciScintillaBase::SCI_POSITIONAFTER, static_cast<unsigned long>(position));
        break;
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary: std::tie(start, end) = AsQtFinds(position, boundaryType); break;
    case QAccessible::NoBoundary: break;
    default: { // paragraphs and lines: a plain text's line is both
        const Line around = LineAt(position);
        start = around.start;
        end = around.next;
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

MemoAccessible::Line MemoAccessible::LineAt(long position) const
{
    const long line = Send(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    Line around{Send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)),
                Send(QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line)),
                Send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1))};
    if (around.next < around.end) // the last line
        around.next = Send(QsciScintillaBase::SCI_GETLENGTH);
    return around;
}

// The word or sentence around a position as Qt's own text fields find it (its boundary helper over
// a document of the text), within the position's line; a line's last sentence takes the line's end
// with it, as the line does. The helper runs over a window of the line around the position, so an
// answer costs what its own length does, however long the line: a boundary found closer than
// kMargin to a cut edge of the window (one inside the line) may be the cut's, and is looked for again
// in a window twice as wide.
std::pair<long, long> MemoAccessible::AsQtFinds(long position, QAccessible::TextBoundaryType boundary) const
{
    constexpr long kReach = 1024, kMargin = 256;
    const Line line = LineAt(position);
    position = std::min(position, line.end);
    for (long reach = kReach;; reach *= 2) {
        const long from = std::max(
            line.start, Send(QsciScintillaBase::SCI_POSITIONRELATIVE, static_cast<unsigned long>(position), -reach));
        long to = Send(QsciScintillaBase::SCI_POSITIONRELATIVE, static_cast<unsigned long>(position), reach);
        to = to <= position ? line.end : std::min(line.end, to); // 0 when the text ends sooner
        const QByteArray bytes = Bytes(from, to);
        const QString window = QString::fromUtf8(bytes);
        QTextDocument document(window);
        QTextCursor cursor(&document);
        cursor.setPosition(int(QString::fromUtf8(QByteArrayView(bytes).first(position - from)).size()));
        const auto [first, last] = QAccessible::qAccessibleTextBoundaryHelper(cursor, boundary);
        const bool cutBefore = from > line.start && first < kMargin;
        const bool cutAfter = to < line.end && window.size() - last < kMargin;
        if (cutBefore || cutAfter)
            continue;
        const long start = from + long(QStringView(window).first(first).toUtf8().size());
        const long end = from + long(QStringView(window).first(last).toUtf8().size());
        return {start, boundary == QAccessible::SentenceBoundary && end == line.end ? line.next : end};
    }
}

// The text has one look throughout, so the run of equal attributes around an offset is its line's
// text, or its line end, as in Qt's own fields; the attributes are the editing area's font, named as
// they name them.
QString MemoAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    const int count = characterCount();
    if (offset == -2) // the caret, as IAccessible2 asks
        offset = cursorPosition();
    if (offset == -1 || offset == count) // the end: the last character's
        offset = count - 1;
    if (offset < 0 || offset > count) {
        *startOffset = *endOffset = -1;
        return {};
    }
    const long position = Position(offset);
    const Line line = LineAt(position);
    const bool inText = position < line.end;
    *startOffset = Character(inText ? line.start : line.end);
    *endOffset = Character(inText ? line.end : line.next);

    QByteArray family(Send(QsciScintillaBase::SCI_STYLEGETFONT, QsciScintillaBase::STYLE_DEFAULT), '\0');
    memo()->SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, QsciScintillaBase::STYLE_DEFAULT, family.data());
    QString name = QString::fromUtf8(family);
    for (const QChar special : {u'\\', u':', u',', u'=', u';', u'"'})
        name.replace(special, QString(u'\\') + special);
    const bool bold = Send(QsciScintillaBase::SCI_STYLEGETBOLD, QsciScintillaBase::STYLE_DEFAULT);
    const bool italic = Send(QsciScintillaBase::SCI_STYLEGETITALIC, QsciScintillaBase::STYLE_DEFAULT);
    return QStringLiteral("font-family:\"%1\";font-size:%2pt;font-weight:%3;font-style:%4;"
                          "text-position:baseline;text-align:left;")
        .arg(name)
        .arg(Send(QsciScintillaBase::SCI_STYLEGETSIZE, QsciScintillaBase::STYLE_DEFAULT))
        .arg(bold ? QLatin1StringView("bold") : QLatin1StringView("normal"),
             italic ? QLatin1StringView("italic") : QLatin1StringView("normal"));
}

} // namespace platform

// What a screen reader sees of the editing area: its text, caret and selection.
#pragma once

#include <QAccessibleWidget>
#include <utility>

namespace platform {

// Presents the editing area to assistive tools through Qt's text interface, whose offsets count
// characters, while Scintilla's positions count the bytes of a UTF-8 document. The private helpers
// work in positions, and Character and Position convert between the two.
class TMemo;

class MemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit MemoAccessible(TMemo *memo);

    // Installed once, by the first editing area made.
    static void Install();

    // Qt reaches the text methods below only through the pointer this returns for
    // QAccessible::TextInterface, since the base class knows nothing of the second base.
    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    TMemo *memo() const;
    long Send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;
    // The two counts part after the first character beyond ASCII: in "aéb" the b is character 2
    // but position 3, as é takes two bytes.
    int Character(long position) const;
    long Position(int character) const;
    QByteArray Bytes(long start, long end) const;
    struct Line {
        // With CR LF breaks, a first line "abc" has start 0, end 3 and next 5.
        long start, end, next; // positions: its first character, its line end, the next line's start
    };
    Line LineAt(long position) const;
    std::pair<long, long> AsQtFinds(long position, QAccessible::TextBoundaryType boundary) const;
};

} // namespace platform

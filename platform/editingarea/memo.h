// The editing area: a plain multi-line edit control over QScintilla, holding the text as bytes.
// Defined by concern: memo.cpp (the widget and its events), memodocument.cpp, memokeys.cpp,
// memoinsertion.cpp, memoscreenreader.cpp, memoclipboard.cpp, memocontextmenu.cpp and memoundo.cpp.
#pragma once

#include "platform/files/codepage.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <Qsci/qsciscintillabase.h>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ILoader;

namespace platform {

// Follows the lines of a text filled in pieces and fails as OverCapacity at the first one longer than
// the editing area lays out; off for a text no longer than that, where no line can be.
class LineLengths {
public:
    explicit LineLengths(bool check) : on(check) {}
    // Bytes as shown, their line ends CR LF.
    void Add(QByteArrayView bytes);
    // length bytes whose line starts (after each line end, from their first byte) are known.
    void Add(qsizetype length, const std::vector<int> &lineStarts);

private:
    void Check() const;
    bool on;
    qsizetype open = 0; // bytes of the line not ended yet
};

// The smallest insertion that keeps the text's rules: line breaks as CR LF and, in a Windows-1252
// document, only characters that code page can hold; false when the text keeps them already. The
// plain path, for typing and an input method.
bool FixInsertion(QByteArrayView text, CodePage page, QByteArray &out);
// The same bytes as FixInsertion's, for UTF-8 text, made in one pass over it into one buffer, on
// every core for a large text (a paste, a drop).
QByteArray FixedInsertion(QByteArrayView utf8, CodePage page);
// FixedInsertion's bytes made at a place the caller gives, in two steps: the text's pieces are
// measured first (Length(), the bytes the insertion takes), then Write puts the bytes there, NULs
// made spaces (as Scintilla makes a pasted text's) unless told not to, and gives the line starts in
// them (the offset after each CR LF).
class Insertion {
public:
    Insertion(QByteArray utf8, CodePage page);
    qsizetype Length() const { return at.back(); }
    std::vector<int> Write(char *out, bool nulsAsSpaces = true) const;

private:
    QByteArray text;
    bool restricted;
    std::vector<qsizetype> seams; // where each piece starts in text, and text's end
    std::vector<qsizetype> at; // where each piece's bytes start in the insertion, and its length
};
// The copy's rule for other programs: each CR LF becomes LF, the same way, and a NUL a space, as
// Scintilla's copy of a selection made it.
QByteArray WithLfBreaks(QByteArrayView text);
// IsValidUtf8, on every core for a large text.
bool IsValidUtf8OnEveryCore(QByteArrayView bytes);
// The bytes one thread takes at a time in those three; a test makes it small so that seams are many.
void SetInsertionChunkSize(qsizetype bytes);
// How many texts those two have split among threads, and how many pastes took the clipboard's bytes
// without a round trip through UTF-16: seams for a test that the fast paths ran.
quint64 SplitInsertions();
quint64 BytePastes();
// How many pastes were written straight into the document (TMemo::filledFromMimeData).
quint64 FilledPastes();
// How many pastes read another program's X selection themselves (platform/clipboard/xselection.h).
quint64 XSelectionPastes();
// How many copies took the selection's bytes from the document itself, with no copy of them before.
quint64 DirectCopies();
// How many of those shared the text another clipboard already held for the same range (toMimeData).
quint64 SharedCopies();

class TMemo : public QsciScintillaBase {
    Q_OBJECT

public:
    explicit TMemo(QWidget *parent = nullptr);

    // The text in file bytes: the shown characters encoded back through the display code page.
    QByteArray Text() const;
    // Replaces the whole text; raises OnChange only when the bytes differ.
    void SetText(QByteArrayView bytes);

    // Hands the new text, in file bytes, chunk by chunk to a sink; a sink that returns false wants
    // no more. The source is run more than once: to learn the text, then to fill the document.
    using ChunkSink = std::function<bool(QByteArrayView)>;
    using ByteSource = std::function<void(const ChunkSink &)>;
    // Replaces the text by what the source yields, through a fresh document that takes the old one's
    // place only when the source completed; false when the bytes equalled the text (nothing changed).
    bool ReplaceText(const ByteSource &source);
    // The text in file bytes, chunk by chunk in order, without a copy of the whole; a sink that
    // returns false gets no more. A Windows-1252 text is encoded on every core.
    void ForEachTextChunk(const ChunkSink &sink) const;

    // A fresh document of a known length filled in place, for a load on many threads: any thread
    // writes into Room(), then the pieces are handed over in order, each with its line starts.
    class BulkText {
    public:
        ~BulkText();
        BulkText(const BulkText &) = delete;
        BulkText &operator=(const BulkText &) = delete;
        char *Room() const { return room; }
        // Takes the room's next length bytes as text; lineStarts: the position after each of their
        // line ends (CR LF only), from their first byte. Fails as OverCapacity when memory runs out.
        void Add(qsizetype length, const std::vector<int> &lineStarts);

    private:
        friend class TMemo;
        BulkText(ILoader *documentLoader, char *documentRoom, bool checkLines)
            : loader(documentLoader), room(documentRoom), lines(checkLines)
        {
        }
        ILoader *loader;
        char *room;
        LineLengths lines;
    };
    // Null when the component cannot be filled so; the caller then uses ReplaceText. No line of the
    // text is longer than longestLine (the length, where nothing better is known); only where that
    // is over the line capacity are its lines measured as they are handed over.
    std::unique_ptr<BulkText> BeginBulkText(qsizetype length, qsizetype lines, qsizetype longestLine) const;
    // Shows the filled text in the given code page, as ReplaceText shows a new text.
    void InstallBulkText(std::unique_ptr<BulkText> text, CodePage page);
    // The text in one piece, to compare with from many threads; valid until the text changes.
    const char *TextInOnePiece() const;
    // What ReplaceText does for bytes that equal the text; plainAscii: the bytes are UTF-8 of the
    // text's length (so they show the same in both code pages).
    void KeepEqualText(bool plainAscii);

    // The font of the whole text, in points (12 points are 16 pixels at 96 dots per inch).
    void SetFont(const QString &family, int points, bool bold);

    CodePage DisplayCodePage() const { return codePage; }
    qsizetype DisplayLength() const;

    // The most bytes the editing area addresses (32-bit positions); a test may lower it.
    static qsizetype Capacity();
    static void SetCapacity(qsizetype bytes);
    // Fails with "Text überschreitet Memo-Kapazität" when that many bytes do not fit.
    static void CheckCapacity(qsizetype bytes);
    // Fails with that error: for a text that would not fit, or memory that ran out filling one.
    [[noreturn]] static void OverCapacity();
    // The longest line the editing area lays out on this machine: a line is laid out whole, at up to
    // 24 bytes a character, and the layout's sizes are ints. A loaded text with a longer line fails
    // as OverCapacity. A test may lower it.
    static qsizetype LineCapacity();
    static void SetLineCapacity(qsizetype bytes);

    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    // One of Scintilla's edit commands (SCI_CUT, SCI_CLEAR, ...) as an edit of its own.
    void RunEditCommand(unsigned int command);
    // Whether the clipboard holds text to paste, as Qt's edit fields ask.
    static bool ClipboardHoldsText();

    // One level of undo, as a plain edit control keeps: the typing since the caret last moved, or the
    // last other change. Undoing it twice redoes it; replacing the whole text ends it.
    bool CanUndo() const;
    bool CanRedo() const;
    void Undo();
    void Redo();

    // The component's change event, raised once after every change, before the event or command
    // that made it returns.
    std::function<void()> OnChange;

    // Character offsets for a screen reader, found without a count from the start of the text.
    qsizetype CharacterFromPosition(qsizetype position) const;
    qsizetype PositionFromCharacter(qsizetype character) const;

protected:
    bool event(QEvent *e) override;
    bool viewportEvent(QEvent *e) override;
    bool focusNextPrevChild(bool next) override;
    QMimeData *toMimeData(const QByteArray &text, bool rectangular) const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    QByteArray fromMimeData(const QMimeData *source, bool &rectangular) const override;
    FilledText filledFromMimeData(const QMimeData *source) const override;
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    void ConfigureView();
    void ConfigureKeys();
    void InstallDocument(void *document, CodePage page);
    void ShowNewText(void *document, CodePage page);
    void *EmptyDocument() const;
    void EnsureCharacterIndex() const;
    void Modification(int type, qsizetype position, qsizetype length);
    enum class EditKind { Typing, Other };
    void BeginEdit(EditKind kind);
    void RecordChange(bool inserted, qsizetype position, qsizetype length);
    void SwapLastChange();
    bool ScreenReaderListens() const;
    void TellScreenReader();
    void TellCaret(int updated);
    QString Insertable(const QString &text) const;
    QByteArray PastedText(const QMimeData &source, bool &rectangular) const;
    void NoteInsertion(const char *text, qsizetype position, qsizetype length);
    static bool HoldsText(const QMimeData &mime); // clipboard or drop data offers text, by any of its names
    bool Fits(qsizetype inserted) const;
    void ReportRefusal();
    void InputMethodEdit(QInputMethodEvent *e);
    bool IsForeignCombination(const QKeyEvent *e) const;
    int KeyCommand(const QKeyEvent *e) const; // the Scintilla command bound to the key, or 0
    static bool IsVerticalMove(int command);
    void RaisePendingChange();
    bool RangeEquals(qsizetype position, QByteArrayView bytes) const;
    const char *RangePointer(qsizetype position, qsizetype length) const;
    std::array<QByteArrayView, 2> Pieces(qsizetype from, qsizetype to) const;
    qsizetype LineCharacter(long line) const;
    qsizetype CountCharacters(qsizetype from, qsizetype to) const;
    qsizetype MoveByCharacters(qsizetype from, qsizetype characters) const;
    void RememberOffset(qsizetype position, qsizetype character) const;
    void ForgetOffsetsAfter(qsizetype position);

    CodePage codePage = CodePage::Utf8;
    bool changePending = false;
    // What canInsertFromMimeData made of a paste's data, for the fromMimeData that follows it.
    struct PendingPaste {
        const QMimeData *source = nullptr;
        std::optional<Insertion> insertion;
        bool rectangular = false;
    };
    mutable PendingPaste pendingPaste;
    mutable const char *filledRoom = nullptr; // where the last paste written into the document went
    struct OfferedCopy {
        QPointer<QMimeData> mime; // gone once no clipboard holds it
        quint64 version = 0;
        qsizetype position = -1, length = 0;
    };
    mutable OfferedCopy offeredCopy; // the last text made for other programs from the document's bytes
    quint64 textVersion = 0; // moves on with every change of the text and every new document
    mutable bool refused = false; // an insertion past the capacity, reported once its event is over
    bool dragging = false; // a drag is over the text; its drop is checked
    mutable bool characterIndex = false; // made on the first offset asked for, then kept for every document
    struct TextChange {
        bool inserted;
        qsizetype position, length; // bytes of the display text
        qsizetype character; // its character offset, found before it happens
        QString text; // a removal's text
    };
    std::vector<TextChange> textChanges; // for a screen reader, told once the change is complete
    struct KnownOffset {
        qsizetype position = -1; // none
        qsizetype character = 0;
        quint64 used = 0;
    };
    mutable std::array<KnownOffset, 4> knownOffsets; // far inside long lines, kept across changes after them
    mutable quint64 offsetsAsked = 0;
    KnownOffset NearestKnownOffset(KnownOffset from, qsizetype KnownOffset::*by, qsizetype target) const;
    QHash<int, int> boundKeys; // Scintilla key code to its command: the only combinations kept from shortcuts
    struct LastChange {
        qsizetype position;
        QByteArray removed; // display bytes it took out
        qsizetype inserted; // how many display bytes it put there instead
        bool typing; // typing goes on into it while the caret stays at its end
        bool undone;
        quint64 serial; // the edit that last added to it
    };
    std::optional<LastChange> lastChange;
    quint64 editSerial = 0;
    EditKind editKind = EditKind::Other;
    bool undoing = false;
    bool composing = false; // an input method shows pre-edit text
    bool columnFromCaret = true; // no Up or Down yet in this text
};

} // namespace platform

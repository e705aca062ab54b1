// The editing area's text: documents filled off-screen from chunks of file bytes, read back in file
// bytes, and the capacity that bounds them.
#include "platform/editingarea/memo.h"

#include "platform/errors.h"
#include "platform/files/parallelencode.h"

#include <ILoader.h>
#include <QFile>
#include <algorithm>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kChunk = 1 << 20;
qsizetype capacity = INT_MAX;

// What the layout of one line costs at most, a byte a character each for its text and styles, 4 for
// its position, and 8 for where its segment starts, which a line of control characters (each drawn
// as a segment of its own) needs for every character, twice over while that list grows. Measured:
// a line of 10^9 NUL bytes took 13.7 GB, one of 2 * 10^8 letters 1.2 GB.
constexpr qint64 kLayoutBytesPerCharacter = 24;

// The memory this program may have: the machine's, or less where its control group sets a limit.
qint64 MemoryForProgram()
{
    qint64 memory = qint64(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE);
    QFile groups(QStringLiteral("/proc/self/cgroup"));
    if (!groups.open(QIODevice::ReadOnly))
        return memory;
    for (const QByteArray &line : groups.readAll().split('\n')) {
        if (!line.startsWith("0::"))
            continue;
        QFile limit(QStringLiteral("/sys/fs/cgroup%1/memory.max").arg(QString::fromUtf8(line.mid(3))));
        bool number = false;
        const qint64 max = limit.open(QIODevice::ReadOnly) ? limit.readAll().trimmed().toLongLong(&number) : 0;
        if (number && max > 0)
            memory = std::min(memory, max);
    }
    return memory;
}

// Sizes in the layout are ints, and it takes two positions more than the line has characters.
constexpr qsizetype kLongestLayout = INT_MAX - 2;
qsizetype lineCapacity = std::min<qint64>(kLongestLayout, MemoryForProgram() / kLayoutBytesPerCharacter);

// Room left after a loaded text for what is typed next. Scintilla grows its buffer by copying the
// whole text when an insertion does not fit: on 100 MB the first key would take over 100 ms and
// another 100 MB for the copy. The room is memory in use (Scintilla clears it), so it is a few MB,
// which typing never fills; a small text gets as much again as it has, where growing costs nothing.
constexpr qsizetype kSpareRoom = 4 << 20;

// A loader that gives its document back unless it was handed over. Scintilla also grows its buffer
// when an insertion would fill the room left exactly, so a loader asks for one byte more.
class Loader {
public:
    Loader(const TMemo &memo, qsizetype sizeHint)
        : loader(reinterpret_cast<ILoader *>(
            memo.SendScintilla(QsciScintillaBase::SCI_CREATELOADER,
                               static_cast<unsigned long>(sizeHint + std::min(sizeHint, kSpareRoom) + 1),
                               long(QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE))))
    {
        if (!loader)
            TMemo::OverCapacity();
    }
    ~Loader()
    {
        if (loader)
            loader->Release();
    }
    Loader(const Loader &) = delete;
    Loader &operator=(const Loader &) = delete;

    void Add(QByteArrayView bytes)
    {
        if (!bytes.isEmpty() && loader->AddData(bytes.data(), bytes.size()) != 0)
            TMemo::OverCapacity(); // out of memory
    }
    void *TakeDocument() { return std::exchange(loader, nullptr)->ConvertToDocument(); }
    char *Room(qsizetype length, qsizetype lines) { return loader->AddRoom(length, lines); }
    ILoader *Release() { return std::exchange(loader, nullptr); }

private:
    ILoader *loader;
};

} // namespace

// Settings that belong to the document, not the view, so every fresh document needs them again.
void TMemo::InstallDocument(void *document, CodePage page)
{
    SendScintilla(SCI_SETDOCPOINTER, 0, document);
    SendScintilla(SCI_RELEASEDOCUMENT, 0, document);
    ++textVersion;
    codePage = page;
    lastChange.reset(); // a new text: nothing of the old one can be undone
    ForgetOffsetsAfter(-1);
    SendScintilla(SCI_SETCODEPAGE, SC_CP_UTF8);
    SendScintilla(SCI_SETEOLMODE, SC_EOL_CRLF);
    SendScintilla(SCI_SETXOFFSET, 0UL); // the view keeps its scroll across documents; a new text starts at its left
    columnFromCaret = true;
    if (characterIndex)
        SendScintilla(SCI_ALLOCATELINECHARACTERINDEX, SC_LINECHARACTERINDEX_UTF32);
}

QByteArray TMemo::Text() const
{
    QByteArray bytes;
    bytes.reserve(DisplayLength());
    ForEachTextChunk([&](QByteArrayView chunk) {
        bytes.append(chunk);
        return true;
    });
    return bytes;
}

void TMemo::SetText(QByteArrayView bytes)
{
    ReplaceText([bytes](const ChunkSink &sink) {
        for (qsizetype at = 0; at < bytes.size(); at += kChunk) {
            if (!sink(bytes.sliced(at, std::min<qsizetype>(kChunk, bytes.size() - at))))
                return;
        }
    });
}

bool TMemo::ReplaceText(const ByteSource &source)
{
    // First pass, building nothing: the code page, the exact length and whether the text stays the
    // same. So the new document is allocated once, at its size and the room after it (Scintilla
    // grows it by copying otherwise), and an equal text costs no document at all.
    const qsizetype currentLength = DisplayLength();
    Utf8Validator validator;
    bool utf8 = true, equal = true;
    qsizetype utf8Length = 0, windows1252Length = 0, compared = 0;
    qsizetype unsized = 0; // bytes before the first chunk that is not UTF-8, not sized as Windows-1252
    QByteArray current;
    source([&](QByteArrayView chunk) {
        if (utf8 && !validator.Feed(chunk)) {
            utf8 = false;
            unsized = utf8Length;
        }
        utf8Length += chunk.size();
        if (!utf8) // the other length only once it is needed
            windows1252Length += Windows1252DisplaySize(chunk);
        CheckCapacity(utf8Length); // never fewer bytes in the other code page
        if (equal) {
            // The bytes equal the text exactly when they show as it does in its own code page.
            QByteArrayView asCurrent = chunk;
            if (codePage == CodePage::Windows1252) {
                current.resize(0);
                DecodeWindows1252(chunk, current);
                asCurrent = current;
            }
            equal = RangeEquals(compared, asCurrent);
            compared += asCurrent.size();
        }
        return true;
    });
    if (utf8 && !validator.Finish()) {
        utf8 = false; // a sequence cut off by the end: only its last chunk is not UTF-8
        unsized = utf8Length;
    }
    if (equal && compared == currentLength) {
        KeepEqualText(utf8 && utf8Length == currentLength);
        return false;
    }
    if (!utf8 && unsized > 0) { // rare: a long UTF-8 start, then a byte that is not
        windows1252Length = 0;
        source([&](QByteArrayView chunk) {
            windows1252Length += Windows1252DisplaySize(chunk);
            return true;
        });
    }

    // Second pass: fill a fresh document. The check stays, should the bytes have changed in between.
    for (const CodePage page : {CodePage::Utf8, CodePage::Windows1252}) {
        if (page == CodePage::Utf8 && !utf8)
            continue;
        const qsizetype length = page == CodePage::Utf8 ? utf8Length : windows1252Length;
        CheckCapacity(length);
        Loader loader(*this, length);
        LineLengths lines(length > lineCapacity);
        Utf8Validator check;
        qsizetype filled = 0;
        QByteArray shown;
        source([&](QByteArrayView chunk) {
            if (page == CodePage::Utf8 && !check.Feed(chunk))
                return false;
            QByteArrayView display = chunk;
            if (page == CodePage::Windows1252) {
                shown.resize(0);
                DecodeWindows1252(chunk, shown);
                display = shown;
            }
            filled += display.size();
            CheckCapacity(filled);
            lines.Add(display);
            loader.Add(display);
            return true;
        });
        if (page == CodePage::Utf8 && !check.Finish())
            continue;
        ShowNewText(loader.TakeDocument(), page);
        return true;
    }
    return false; // not reached: every byte string is Windows-1252
}

void TMemo::KeepEqualText(bool plainAscii)
{
    lastChange.reset(); // replaced all the same, by the same bytes: what came before is not undone
    // Untouched; but plain ASCII shows the same in both code pages, so it takes the one its bytes
    // call for (a new document's " " is UTF-8 even after a Windows-1252 one).
    if (plainAscii && codePage == CodePage::Windows1252)
        codePage = CodePage::Utf8;
}

void TMemo::ShowNewText(void *document, CodePage page)
{
    InstallDocument(document, page);
    // A screen reader reads a fresh document where the caret is; telling it the whole text would be
    // one message as large as the file.
    textChanges.clear();
    changePending = true;
    RaisePendingChange();
}

TMemo::BulkText::~BulkText()
{
    if (loader)
        loader->Release();
}

void TMemo::BulkText::Add(qsizetype length, const std::vector<int> &lineStarts)
{
    lines.Add(length, lineStarts);
    if (loader->AddFilled(length, lineStarts.data(), qsizetype(lineStarts.size())) != 0)
        OverCapacity(); // out of memory
}

std::unique_ptr<TMemo::BulkText> TMemo::BeginBulkText(qsizetype length, qsizetype lines, qsizetype longestLine) const
{
    Loader loader(*this, length);
    char *room = loader.Room(length, lines);
    if (!room)
        return nullptr;
    return std::unique_ptr<BulkText>(
        new BulkText(loader.Release(), room, std::min(length, longestLine) > lineCapacity));
}

void TMemo::InstallBulkText(std::unique_ptr<BulkText> text, CodePage page)
{
    ShowNewText(std::exchange(text->loader, nullptr)->ConvertToDocument(), page);
}

const char *TMemo::TextInOnePiece() const
{
    return reinterpret_cast<const char *>(SendScintilla(SCI_GETCHARACTERPOINTER));
}

void TMemo::ForEachTextChunk(const ChunkSink &sink) const
{
    const qsizetype length = DisplayLength();
    if (codePage == CodePage::Windows1252) {
        // On every core, from the two parts of the buffer as they lie: a chunk across the gap
        // would move it, which copies all the text in between.
        EncodeWindows1252InOrder(Pieces(0, length), sink);
        return;
    }
    for (qsizetype at = 0; at < length; at += kChunk) {
        const qsizetype size = std::min<qsizetype>(kChunk, length - at);
        if (!sink(QByteArrayView(RangePointer(at, size), size)))
            return;
    }
}

// A document without style bytes, as every later one.
void *TMemo::EmptyDocument() const
{
    Loader empty(*this, 0);
    return empty.TakeDocument();
}

qsizetype TMemo::DisplayLength() const { return SendScintilla(SCI_GETLENGTH); }

qsizetype TMemo::Capacity() { return capacity; }

void TMemo::SetCapacity(qsizetype bytes) { capacity = bytes; }

void TMemo::CheckCapacity(qsizetype bytes)
{
    if (bytes > capacity)
        OverCapacity();
}

void TMemo::OverCapacity() { throw Error(QStringLiteral("Text überschreitet Memo-Kapazität")); }

qsizetype TMemo::LineCapacity() { return lineCapacity; }

void TMemo::SetLineCapacity(qsizetype bytes) { lineCapacity = bytes; }

void LineLengths::Check() const
{
    if (open > lineCapacity)
        TMemo::OverCapacity();
}

void LineLengths::Add(QByteArrayView bytes)
{
    if (!on)
        return;
    for (qsizetype at = 0;;) {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0) {
            open += bytes.size() - at;
            break;
        }
        open += end + 1 - at; // the line end is laid out with its line
        Check();
        open = 0;
        at = end + 1;
    }
    Check();
}

void LineLengths::Add(qsizetype length, const std::vector<int> &lineStarts)
{
    if (!on)
        return;
    qsizetype start = 0;
    for (const int next : lineStarts) {
        open += next - start;
        Check();
        open = 0;
        start = next;
    }
    open += length - start;
    Check();
}

const char *TMemo::RangePointer(qsizetype position, qsizetype length) const
{
    return reinterpret_cast<const char *>(
        SendScintilla(SCI_GETRANGEPOINTER, static_cast<unsigned long>(position), long(length)));
}

bool TMemo::RangeEquals(qsizetype position, QByteArrayView bytes) const
{
    if (position + bytes.size() > DisplayLength())
        return false;
    return bytes.isEmpty() || std::memcmp(RangePointer(position, bytes.size()), bytes.data(), bytes.size()) == 0;
}

} // namespace platform

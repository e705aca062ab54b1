// The rules every insertion keeps, applied where text comes in: typing, an input method, the
// clipboard and a drop. Line breaks are CR LF, the code page holds every character, and the text
// stays within the capacity.
#include "platform/editingarea/memo.h"

#include "platform/widgets/application.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

namespace platform {

// The smallest insertion that keeps the text's rules, byte by byte: the plain path, and what the
// one-pass path below must make exactly.
bool FixInsertion(QByteArrayView text, CodePage page, QByteArray &out)
{
    bool changed = false;
    out.clear();
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) {
            out.append("\r\n", 2);
            changed = true;
        } else if (c == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out.append("\r\n", 2);
            changed = true;
        } else {
            out.append(c);
        }
    }
    if (page == CodePage::Windows1252) {
        QByteArray restricted;
        if (RestrictToWindows1252(out, restricted)) {
            out = restricted;
            changed = true;
        }
    }
    return changed;
}

namespace {

qsizetype chunkSize = 1 << 20;
std::atomic<quint64> splitInsertions{0};

bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The characters beyond ASCII that Windows-1252 holds, as code points: those below 256 in a table,
// the rest (the punctuation and letters at 0x80 to 0x9F) in a sorted list.
struct Windows1252Characters {
    std::array<bool, 256> low{};
    std::vector<char32_t> high;
    Windows1252Characters()
    {
        for (const Utf8OfByte &c : Windows1252AsUtf8()) {
            const auto *p = reinterpret_cast<const unsigned char *>(c.bytes);
            const char32_t code = c.size == 1 ? p[0]
                                  : c.size == 2
                                      ? char32_t(p[0] & 0x1F) << 6 | (p[1] & 0x3F)
                                      : char32_t(p[0] & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            if (code < 256)
                low[code] = true;
            else
                high.push_back(code);
        }
        std::sort(high.begin(), high.end());
    }
    bool Holds(char32_t code) const
    {
        return code < 256 ? low[code] : std::binary_search(high.begin(), high.end(), code);
    }
};

const Windows1252Characters &InWindows1252()
{
    static const Windows1252Characters characters;
    return characters;
}

// The first byte in [p, end) that is a CR or an LF, or (high set) 0x80 or above; end when none is.
const char *FindSpecial(const char *p, const char *end, bool high)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
    const std::uint64_t highMask = high ? kHigh : 0;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        const std::uint64_t cr = word ^ (kOnes * '\r'), lf = word ^ (kOnes * '\n');
        // The lowest flagged byte is exact (little-endian): a false flag lies only above a true one.
        const std::uint64_t hits = ((((cr - kOnes) & ~cr) | ((lf - kOnes) & ~lf)) & kHigh) | (word & highMask);
        if (hits != 0)
            return p + (std::countr_zero(hits) >> 3);
    }
    while (p < end && *p != '\r' && *p != '\n' && !(high && (static_cast<unsigned char>(*p) & 0x80)))
        ++p;
    return p;
}

// FixInsertion's rule for text[from, to), the bytes on either side read across the seams: every CR
// gives CR LF, an LF right after a CR nothing more, any other LF CR LF; restricted, a character
// Windows-1252 lacks gives '?' (a byte that starts no UTF-8 sequence, too, as the encoder has it).
// Writes to out when it is given, and where starts is given the offset after each line end made
// (from base); the bytes made.
qsizetype FixRange(QByteArrayView text, qsizetype from, qsizetype to, bool restricted, char *out,
                   std::vector<int> *starts = nullptr, qsizetype base = 0)
{
    const char *s = text.data();
    const char *p = s + from;
    const char *end = s + to;
    qsizetype made = 0;
    const auto put = [&](const char *bytes, qsizetype length) {
        if (out)
            std::memcpy(out + made, bytes, length);
        made += length;
    };
    while (p < end) {
        const char *special = FindSpecial(p, end, restricted);
        put(p, special - p);
        p = special;
        if (p == end)
            break;
        if (*p == '\r' || *p == '\n') {
            if (!(*p == '\n' && p > s && p[-1] == '\r')) {
                put("\r\n", 2);
                if (starts)
                    starts->push_back(int(base + made));
            }
            ++p;
            continue;
        }
        const auto *u = reinterpret_cast<const unsigned char *>(p);
        const int length = u[0] >= 0xF0 ? 4 : u[0] >= 0xE0 ? 3 : u[0] >= 0xC2 ? 2 : 0;
        if (length == 0 || s + text.size() - p < length) {
            put("?", 1);
            ++p;
            continue;
        }
        const char32_t code = length == 2   ? char32_t(u[0] & 0x1F) << 6 | (u[1] & 0x3F)
                              : length == 3 ? char32_t(u[0] & 0x0F) << 12 | char32_t(u[1] & 0x3F) << 6 | (u[2] & 0x3F)
                                            : 0x10000; // beyond the code page
        if (InWindows1252().Holds(code))
            put(p, length);
        else
            put("?", 1);
        p += length;
    }
    return made;
}

// Where the pieces of a text start for the threads: every chunkSize bytes, moved on to the next
// character's first byte, so that no UTF-8 sequence is split.
std::vector<qsizetype> Seams(QByteArrayView text)
{
    std::vector<qsizetype> seams{0};
    for (qsizetype at = chunkSize; at < text.size(); at += chunkSize) {
        qsizetype seam = at;
        for (int back = 0; back < 3 && seam < text.size() && IsContinuation(text[seam]); ++back)
            ++seam;
        if (seam > seams.back() && seam < text.size())
            seams.push_back(seam);
    }
    seams.push_back(text.size());
    return seams;
}

// Runs job(i) for every i below count, on the caller's thread and the pool's free ones; a helper
// that is not free at once is not waited for.
void OnEveryCore(int count, const std::function<void(int)> &job)
{
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;
    const auto work = [&] {
        for (int i; (i = next.fetch_add(1)) < count;)
            job(i);
    };
    QThreadPool *pool = QThreadPool::globalInstance();
    for (int helper = 1; helper < std::min(count, pool->maxThreadCount()); ++helper) {
        {
            std::lock_guard lock(mutex);
            ++running;
        }
        const bool started = pool->tryStart([&] {
            work();
            std::lock_guard lock(mutex);
            if (--running == 0)
                finished.notify_one();
        });
        if (!started) {
            std::lock_guard lock(mutex);
            --running;
            break;
        }
    }
    work();
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return running == 0; });
}

// The first of two passes over a text's pieces: where each piece's bytes start in what is made of
// them, and (last) the whole length.
std::vector<qsizetype> PieceOffsets(const std::vector<qsizetype> &seams, const std::function<qsizetype(int)> &size)
{
    const int pieces = int(seams.size()) - 1;
    std::vector<qsizetype> at(seams.size(), 0);
    if (pieces > 1) {
        splitInsertions.fetch_add(1);
        OnEveryCore(pieces, [&](int i) { at[i + 1] = size(i); });
    } else if (pieces == 1) {
        at[1] = size(0);
    }
    for (int i = 0; i < pieces; ++i)
        at[i + 1] += at[i];
    return at;
}

// The second: each piece written at its place.
void WritePieces(int pieces, const std::function<void(int)> &write)
{
    if (pieces > 1)
        OnEveryCore(pieces, write);
    else if (pieces == 1)
        write(0);
}

// Makes a text in two passes over its pieces: the first learns each piece's size, the second
// writes each at its place in one buffer, so that nothing is copied twice.
QByteArray InPieces(QByteArrayView text, const std::function<qsizetype(qsizetype, qsizetype, char *)> &piece)
{
    const std::vector<qsizetype> seams = Seams(text);
    const std::vector<qsizetype> at = PieceOffsets(seams,
                                                   [&](int i) { return piece(seams[i], seams[i + 1], nullptr); });
    QByteArray out(at.back(), Qt::Uninitialized);
    WritePieces(int(seams.size()) - 1, [&](int i) { piece(seams[i], seams[i + 1], out.data() + at[i]); });
    return out;
}

} // namespace

// A piece starts at a character's first byte (at most three continuation bytes on), so that the
// whole is valid when each piece is.
bool IsValidUtf8OnEveryCore(QByteArrayView bytes)
{
    const std::vector<qsizetype> seams = Seams(bytes);
    if (seams.size() <= 2)
        return IsValidUtf8(bytes);
    std::atomic<bool> valid{true};
    OnEveryCore(int(seams.size()) - 1, [&](int i) {
        if (valid.load(std::memory_order_relaxed) && !IsValidUtf8(bytes.sliced(seams[i], seams[i + 1] - seams[i])))
            valid = false;
    });
    return valid;
}

QByteArray FixedInsertion(QByteArrayView utf8, CodePage page)
{
    const bool restricted = page == CodePage::Windows1252;
    return InPieces(utf8,
                    [&](qsizetype from, qsizetype to, char *out) { return FixRange(utf8, from, to, restricted, out); });
}

Insertion::Insertion(QByteArray utf8, CodePage page)
    : text(std::move(utf8)), restricted(page == CodePage::Windows1252), seams(Seams(text)),
      at(PieceOffsets(seams, [&](int i) { return FixRange(text, seams[i], seams[i + 1], restricted, nullptr); }))
{
}

// Each piece's line starts are put together at the end.
std::vector<int> Insertion::Write(char *out, bool nulsAsSpaces) const
{
    const int pieces = int(seams.size()) - 1;
    std::vector<std::vector<int>> starts(size_t(std::max(pieces, 0)));
    WritePieces(pieces, [&](int i) {
        char *const begin = out + at[i], *const end = out + at[i + 1];
        FixRange(text, seams[i], seams[i + 1], restricted, begin, &starts[i], at[i]);
        for (char *p = begin; nulsAsSpaces && (p = static_cast<char *>(std::memchr(p, '\0', end - p))) != nullptr;)
            *p = ' ';
    });
    std::vector<int> all;
    qsizetype count = 0;
    for (const std::vector<int> &piece : starts)
        count += qsizetype(piece.size());
    all.reserve(count);
    for (const std::vector<int> &piece : starts)
        all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

QByteArray WithLfBreaks(QByteArrayView text)
{
    const char *s = text.data();
    return InPieces(text, [&](qsizetype from, qsizetype to, char *out) {
        qsizetype made = 0;
        for (const char *p = s + from, *end = s + to; p < end;) {
            const auto *cr = static_cast<const char *>(std::memchr(p, '\r', end - p));
            const char *stop = cr ? cr : end;
            if (out)
                std::memcpy(out + made, p, stop - p);
            made += stop - p;
            if (!cr)
                break;
            if (cr + 1 == s + text.size() || cr[1] != '\n') { // a lone CR stays
                if (out)
                    out[made] = '\r';
                ++made;
            }
            p = cr + 1;
        }
        for (char *p = out; out && (p = static_cast<char *>(std::memchr(p, '\0', out + made - p))) != nullptr;)
            *p = ' ';
        return made;
    });
}

void SetInsertionChunkSize(qsizetype bytes) { chunkSize = std::max<qsizetype>(bytes, 4); }

quint64 SplitInsertions() { return splitInsertions.load(); }

// Text comes in only by typing, by an input method and from the clipboard or a drop; each is made
// to keep the text's rules before Scintilla inserts it (QScintilla hands no text to an insert check).
QString TMemo::Insertable(const QString &text) const
{
    QByteArray fixed;
    return FixInsertion(text.toUtf8(), codePage, fixed) ? QString::fromUtf8(fixed) : text;
}

void TMemo::keyPressEvent(QKeyEvent *e)
{
    // A Ctrl or Alt combination without an edit command types nothing, as in a plain edit control.
    if (IsForeignCombination(e)) {
        e->ignore();
        return;
    }
    const QString text = Insertable(e->text());
    // Return runs the new-line command, which inserts CR LF; a control character is a command's key.
    const bool typed = !text.isEmpty() && text.front() >= u' ' && text.front() != u'\x7f';
    const bool newLine = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Typing, Return and the two deleting keys make one change to undo until the caret moves; any
    // other command key (a move, Shift+Del, Shift+Ins) begins an edit of its own. Copying moves
    // nothing, and a modifier pressed alone is no command.
    const int command = KeyCommand(e);
    if (IsVerticalMove(command) && std::exchange(columnFromCaret, false))
        SendScintilla(SCI_CHOOSECARETX);
    if (typed || newLine || command == SCI_DELETEBACK || command == SCI_CLEAR)
        BeginEdit(EditKind::Typing);
    else if (command != 0 && command != SCI_COPY)
        BeginEdit(EditKind::Other);
    if (!Fits(newLine ? 2 : typed ? text.toUtf8().size() : 0)) {
        refused = true;
        e->accept();
        return;
    }
    if (text == e->text()) {
        QsciScintillaBase::keyPressEvent(e);
        return;
    }
    QKeyEvent fixed(e->type(), e->key(), e->modifiers(), e->nativeScanCode(), e->nativeVirtualKey(),
                    e->nativeModifiers(), text, e->isAutoRepeat(), ushort(e->count()));
    QsciScintillaBase::keyPressEvent(&fixed);
    e->setAccepted(fixed.isAccepted());
}

// Scintilla shows an input method's pre-edit text as tentative changes, which it takes back through
// its undo history before the next step; our documents keep no history, so every step of a
// composition stayed in the text. The history is kept for these events only and emptied once no
// composition is open: it never holds more than the pre-edit text and what was committed.
void TMemo::inputMethodEvent(QInputMethodEvent *e)
{
    if (!composing)
        BeginEdit(EditKind::Typing); // a composition's steps and its commit are one edit
    SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
    InputMethodEdit(e);
    SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
    composing = !e->preeditString().isEmpty();
    if (!composing)
        SendScintilla(SCI_EMPTYUNDOBUFFER);
}

void TMemo::InputMethodEdit(QInputMethodEvent *e)
{
    const QString text = Insertable(e->commitString());
    if (!Fits(text.toUtf8().size())) {
        refused = true;
        e->accept();
        return;
    }
    if (text == e->commitString()) {
        QsciScintillaBase::inputMethodEvent(e);
        return;
    }
    QInputMethodEvent fixed(e->preeditString(), e->attributes());
    fixed.setCommitString(text, e->replacementStart(), e->replacementLength());
    QsciScintillaBase::inputMethodEvent(&fixed);
}

// Every paste, drop and middle-button paste asks here first; one that does not fit inserts nothing.
// The text is made once here and kept for the fromMimeData that the paste or drop calls next.
bool TMemo::canInsertFromMimeData(const QMimeData *source) const
{
    pendingPaste = {};
    if (!HoldsText(*source))
        return false;
    if (dragging)
        return true;
    bool rectangular = false;
    Insertion insertion(PastedText(*source, rectangular), codePage);
    if (Fits(insertion.Length())) {
        pendingPaste = {source, std::move(insertion), rectangular};
        return true;
    }
    refused = true;
    return false;
}

// Whether inserted bytes, typed over every selection (a rectangular one has one per line), keep the
// text within the capacity: a longer text could not be opened again once saved.
bool TMemo::Fits(qsizetype inserted) const
{
    if (inserted == 0)
        return true;
    const qsizetype selections = SendScintilla(SCI_GETSELECTIONS);
    qsizetype selected = 0;
    for (qsizetype i = 0; i < selections; ++i)
        selected += SendScintilla(SCI_GETSELECTIONNEND, static_cast<unsigned long>(i))
                    - SendScintilla(SCI_GETSELECTIONNSTART, static_cast<unsigned long>(i));
    return DisplayLength() - selected + selections * inserted <= Capacity();
}

void TMemo::ReportRefusal()
{
    if (std::exchange(refused, false))
        Dispatch([] { OverCapacity(); });
}

QByteArray TMemo::fromMimeData(const QMimeData *source, bool &rectangular) const
{
    PendingPaste pending = std::exchange(pendingPaste, {});
    if (pending.source == source && pending.insertion) {
        rectangular = pending.rectangular;
        QByteArray bytes(pending.insertion->Length(), Qt::Uninitialized);
        pending.insertion->Write(bytes.data(), false);
        return bytes;
    }
    return FixedInsertion(PastedText(*source, rectangular), codePage);
}

} // namespace platform

// The parallel load: every pass is one job a chunk on the pool's threads and the caller's, each
// chunk read with the byte before it (for the line-break rule) and the three after it (for a UTF-8
// sequence that runs over its end); prefix sums over the chunks' sizes place each in the text.
#include "document/parallelload.h"

#include "document/linebreaks.h"
#include "platform/editingarea/memo.h"
#include "platform/files/checksum.h"
#include "platform/files/files.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace document {
namespace {

using platform::CodePage;

qsizetype chunkSize = 512 << 10;
constexpr qsizetype kLookAhead = 3; // the most continuation bytes a sequence has after its lead
std::function<void()> betweenPasses;

struct Chunk {
    qint64 begin = 0, end = 0; // in the file
    int skipped = 0; // continuation bytes at its start, checked with the chunk before
    int consumed = 0; // bytes after its end that its last sequence took
    bool valid = false; // UTF-8 from its first byte that is no continuation
    std::uint64_t checksum = 0; // of every byte the first pass read for it
    BreakCount breaks;
    qsizetype windows1252 = -1; // its display size in Windows-1252, once needed
};

// One chunk as read: the byte before it (0 at the file's start), its bytes and up to three after.
struct Piece {
    char before = 0;
    QByteArrayView body, after;
    std::uint64_t checksum = 0; // of everything read, the bytes before and after included
};

// What a thread keeps across the chunks it takes.
struct Buffers {
    QByteArray read, produced;
    std::vector<int> lineStarts;
};

enum class Got { Whole, Failed, Changed };

Got Read(const platform::InputFile &file, qint64 size, const Chunk &chunk, QByteArray &buffer, Piece &piece)
{
    const qint64 from = chunk.begin > 0 ? chunk.begin - 1 : 0;
    const qint64 asked = chunk.end + kLookAhead - from;
    buffer.resize(asked);
    // Summed as the pieces arrive: a pass of its own over the chunk would cost 7 % of an open.
    platform::Checksum checksum;
    const qint64 got = file.ReadAt(from, buffer.data(), asked,
                                   [&checksum](QByteArrayView bytes) { checksum.Feed(bytes); });
    if (got < 0)
        return Got::Failed;
    // Fewer bytes than the size said, or more at the end: the file is being changed.
    if (got != std::min(size, chunk.end + kLookAhead) - from)
        return Got::Changed;
    const qsizetype bodyAt = chunk.begin - from;
    piece.before = bodyAt > 0 ? buffer[0] : '\0';
    piece.body = QByteArrayView(buffer.constData() + bodyAt, chunk.end - chunk.begin);
    piece.after = QByteArrayView(buffer.constData() + bodyAt + piece.body.size(), got - bodyAt - piece.body.size());
    piece.checksum = checksum.Value();
    return Got::Whole;
}

bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Whether the UTF-8 written across a seam at text[seam] is valid, the text written up to end. Each
// chunk checked the bytes it read, but the sequence over a seam is read by both chunks, and what
// the one after wrote may not be what the one before saw (an overlong E0 80 80 from a valid E0 A0
// 80 rewritten between the reads).
bool SeamValid(const char *text, qsizetype seam, qsizetype end)
{
    qsizetype from = seam;
    for (qsizetype back = 1; back <= kLookAhead && back <= seam; ++back) {
        if (!IsContinuation(text[seam - back])) {
            from = seam - back; // the lead of the sequence that may run over the seam
            break;
        }
    }
    platform::Utf8Validator validator;
    for (qsizetype at = from; at < end && at <= seam + kLookAhead; ++at) {
        if (!validator.Feed(QByteArrayView(text + at, 1)))
            return false;
        if (at >= seam && validator.Pending() == 0)
            return true;
    }
    return validator.Pending() == 0;
}

void Validate(const Piece &piece, Chunk &chunk)
{
    int skipped = 0;
    while (skipped <= kLookAhead && skipped < piece.body.size() && IsContinuation(piece.body[skipped]))
        ++skipped;
    chunk.skipped = skipped;
    chunk.consumed = 0;
    chunk.valid = false;
    if (skipped > kLookAhead) // more continuation bytes than any lead before them takes
        return;
    platform::Utf8Validator validator;
    if (!validator.Feed(piece.body.sliced(skipped)))
        return;
    chunk.consumed = int(std::min<qsizetype>(validator.Pending(), piece.after.size()));
    validator.Feed(piece.after.first(chunk.consumed));
    chunk.valid = validator.Finish();
}

// The whole is UTF-8 when every chunk is and each takes over at its start exactly the bytes the
// one before it took past its end.
bool JoinedValid(const std::vector<Chunk> &chunks)
{
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (!chunks[i].valid || chunks[i].skipped != (i == 0 ? 0 : chunks[i - 1].consumed))
            return false;
    }
    return true;
}

qsizetype DisplaySize(const Chunk &chunk, CodePage page)
{
    return page == CodePage::Utf8 ? qsizetype(chunk.end - chunk.begin) : chunk.windows1252;
}

// The chunk as the editing area shows it in the page, written to [out, out + room): its size, or
// -1 when it does not fit.
qsizetype Produce(const Piece &piece, CodePage page, char *out, qsizetype room, Buffers &buffers)
{
    buffers.lineStarts.clear();
    if (page == CodePage::Utf8)
        return NormaliseInto(piece.body, piece.before, out, room, 0, buffers.lineStarts);
    return DecodeWindows1252Into(piece.body, piece.before, out, room, 0, buffers.lineStarts);
}

// The most a line of the text can hold: it starts in a chunk with a line end (or the first), runs
// through chunks without one and ends in the next chunk with one (or the last). A text of ordinary
// lines is thus known to fit the editing area's line capacity without a look at each line.
qsizetype LongestLineBound(const std::vector<Chunk> &chunks, const std::vector<qsizetype> &offsets)
{
    qsizetype longest = 0, open = 0; // open: from the start of the last chunk with a line end on
    for (size_t i = 0; i < chunks.size(); ++i) {
        const qsizetype size = offsets[i + 1] - offsets[i];
        if (chunks[i].breaks.lines > 0) {
            longest = std::max(longest, open + size);
            open = size;
        } else {
            open += size;
        }
    }
    // A CR LF may be counted in the chunk of its CR while its LF opens the next one.
    return std::max(longest, open) + 1;
}

// What the caller shares with the tasks it gives the pool.
struct Helping {
    std::mutex lock;
    std::condition_variable idle;
    bool closed = false; // the caller has done all chunks no helper took
    int running = 0;
};

// Runs job on every chunk, on the pool's threads and this one; a job's exception stops the rest
// and is rethrown here.
void ForEachChunk(qsizetype chunks, const std::function<void(qsizetype, Buffers &)> &job)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    // The pool keeps its threads for good: by default they end after half a minute unused, and the
    // next open would start them again.
    static std::once_flag kept;
    std::call_once(kept, [pool] { pool->setExpiryTimeout(-1); });
    const int threads = int(std::min<qsizetype>(pool->maxThreadCount(), chunks));
    const int helpers = threads - 1;
    // The chunks taken at the same time lie kSpread apart, so that the threads fault in pages of
    // the new document under different page-table locks: next to each other, a third of their time
    // went into waiting for one. The chunks of a group are all done soon after one another, so those
    // waiting to be handed over in order stay few.
    constexpr qsizetype kSpread = 8;
    const qsizetype group = std::max(threads, 1) * kSpread;
    const qsizetype claims = (chunks + group - 1) / group * group;
    std::atomic<qsizetype> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto work = [&] {
        Buffers buffers;
        for (qsizetype claim; (claim = next.fetch_add(1)) < claims;) {
            const qsizetype inGroup = claim % group;
            const qsizetype chunk = claim - inGroup + inGroup % threads * kSpread + inGroup / threads;
            if (chunk >= chunks)
                continue;
            try {
                job(chunk, buffers);
            } catch (...) {
                const std::lock_guard lock(failureLock);
                if (!failure)
                    failure = std::current_exception();
                next = claims;
            }
        }
    };
    // The helpers are a help, never needed: this thread takes every chunk no helper has, then waits
    // only for the helpers that started. A task the pool starts late (its threads busy elsewhere,
    // or one it could not start) finds the work closed and returns; it holds the shared state.
    const auto helping = std::make_shared<Helping>();
    for (int i = 0; i < helpers; ++i) {
        try {
            pool->start([helping, &work] {
                {
                    const std::lock_guard lock(helping->lock);
                    if (helping->closed)
                        return;
                    ++helping->running;
                }
                try {
                    work();
                } catch (...) { // no memory for its buffers: the caller takes its chunks
                }
                {
                    const std::lock_guard lock(helping->lock);
                    --helping->running;
                }
                helping->idle.notify_all();
            });
        } catch (const std::bad_alloc &) {
            break; // no room for another task: the rest is done here
        }
    }
    work();
    {
        std::unique_lock lock(helping->lock);
        helping->closed = true;
        helping->idle.wait(lock, [&] { return helping->running == 0; });
    }
    if (failure)
        std::rethrow_exception(failure);
}

// The passes' shared state: the chunks, and whether a read failed or found the file changed.
class Load {
public:
    Load(const platform::InputFile &input, qint64 fileSize) : file(input), size(fileSize)
    {
        const qsizetype count = (size + chunkSize - 1) / chunkSize;
        chunks.resize(count);
        for (qsizetype i = 0; i < count; ++i) {
            chunks[i].begin = i * chunkSize;
            chunks[i].end = std::min<qint64>(size, (i + 1) * chunkSize);
        }
    }

    // Reads the chunk; false (the reason noted) when the job is to stop.
    bool ReadChunk(qsizetype i, Buffers &buffers, Piece &piece)
    {
        if (failed || changed)
            return false;
        switch (Read(file, size, chunks[i], buffers.read, piece)) {
        case Got::Whole: return true;
        case Got::Failed: failed = true; break;
        case Got::Changed: changed = true; break;
        }
        return false;
    }

    // True when every read went through; a failed read fails as the file's own reads do.
    bool Whole() const
    {
        if (failed)
            file.Fail();
        return !changed;
    }

    void Survey()
    {
        ForEachChunk(qsizetype(chunks.size()), [this](qsizetype i, Buffers &buffers) {
            Piece piece;
            if (!ReadChunk(i, buffers, piece))
                return;
            Chunk &chunk = chunks[i];
            chunk.checksum = piece.checksum;
            Validate(piece, chunk);
            chunk.breaks = CountBreaks(piece.body, piece.before);
            if (!chunk.valid) // the other size only where it may be needed
                chunk.windows1252 = platform::Windows1252DisplaySize(piece.body);
        });
    }

    // Rare: the Windows-1252 sizes of chunks that were UTF-8 on their own.
    void SizeAsWindows1252()
    {
        ForEachChunk(qsizetype(chunks.size()), [this](qsizetype i, Buffers &buffers) {
            Piece piece;
            if (chunks[i].windows1252 < 0 && ReadChunk(i, buffers, piece))
                chunks[i].windows1252 = platform::Windows1252DisplaySize(piece.body);
        });
    }

    // Each chunk's place in the text shown in the page, and the whole text's length as the last.
    std::vector<qsizetype> Offsets(CodePage page) const
    {
        std::vector<qsizetype> offsets(chunks.size() + 1, 0);
        for (size_t i = 0; i < chunks.size(); ++i)
            offsets[i + 1] = offsets[i] + DisplaySize(chunks[i], page) + chunks[i].breaks.added;
        return offsets;
    }

    // Whether the file shows in the page exactly as text does (placed by offsets).
    bool Equals(const char *text, CodePage page, const std::vector<qsizetype> &offsets)
    {
        std::atomic<bool> differs{false};
        ForEachChunk(qsizetype(chunks.size()), [&](qsizetype i, Buffers &buffers) {
            Piece piece;
            if (differs || !ReadChunk(i, buffers, piece))
                return;
            const qsizetype length = offsets[i + 1] - offsets[i];
            buffers.produced.resize(length);
            if (Produce(piece, page, buffers.produced.data(), length, buffers) != length
                || std::memcmp(buffers.produced.constData(), text + offsets[i], length) != 0)
                differs = true;
        });
        return !differs && Whole();
    }

    // Writes every chunk into the room, checked against the first pass, and hands the chunks over
    // in their order as they are done.
    void Fill(platform::TMemo::BulkText &text, CodePage page, const std::vector<qsizetype> &offsets)
    {
        std::mutex handOver;
        std::vector<std::vector<int>> lineStarts(chunks.size());
        std::vector<char> done(chunks.size(), 0);
        size_t handed = 0;
        ForEachChunk(qsizetype(chunks.size()), [&](qsizetype i, Buffers &buffers) {
            Piece piece;
            if (!ReadChunk(i, buffers, piece))
                return;
            // The same bytes as the first pass read, and checked again in either code page: a file
            // that turned UTF-8 in between is not to be shown as Windows-1252.
            const Chunk &first = chunks[i];
            if (piece.checksum != first.checksum) {
                changed = true;
                return;
            }
            Chunk again = first;
            Validate(piece, again);
            if (again.valid != first.valid || again.skipped != first.skipped || again.consumed != first.consumed) {
                changed = true;
                return;
            }
            const qsizetype length = offsets[i + 1] - offsets[i];
            if (Produce(piece, page, text.Room() + offsets[i], length, buffers) != length
                || qsizetype(buffers.lineStarts.size()) != first.breaks.lines) {
                changed = true;
                return;
            }
            const std::lock_guard lock(handOver);
            lineStarts[i] = std::move(buffers.lineStarts);
            done[i] = 1;
            for (; handed < chunks.size() && done[handed] && !changed; ++handed) {
                if (page == CodePage::Utf8 && handed > 0
                    && !SeamValid(text.Room(), offsets[handed], offsets[handed + 1])) {
                    changed = true;
                    break;
                }
                text.Add(offsets[handed + 1] - offsets[handed], lineStarts[handed]);
                std::vector<int>().swap(lineStarts[handed]);
            }
        });
    }

    std::vector<Chunk> chunks;

private:
    const platform::InputFile &file;
    const qint64 size;
    std::atomic<bool> failed{false}, changed{false};
};

} // namespace

void SetParallelChunkSize(qsizetype bytes) { chunkSize = std::max<qsizetype>(bytes, 4); }

qsizetype ParallelChunkSize() { return chunkSize; }

void SetBetweenPasses(std::function<void()> hook) { betweenPasses = std::move(hook); }

bool LoadInParallel(platform::TMemo &memo, const platform::InputFile &file)
{
    // procfs, sysfs and some FUSE file systems report a size of 0 for files that hold text; only a
    // read tells such a file from an empty one. One with bytes is read the streamed way, to its end.
    const platform::FileStamp start = file.Stamp();
    if (start.size == 0) {
        char first = 0;
        const qint64 got = file.ReadAt(0, &first, 1);
        if (got < 0)
            file.Fail();
        if (got > 0)
            return false;
    }
    Load load(file, start.size);
    load.Survey();
    if (!load.Whole())
        return false;
    const bool utf8 = JoinedValid(load.chunks);
    const std::vector<qsizetype> asUtf8 = load.Offsets(CodePage::Utf8);
    platform::TMemo::CheckCapacity(asUtf8.back()); // never fewer bytes in the other code page
    const CodePage current = memo.DisplayCodePage();
    if (!utf8 || current == CodePage::Windows1252) {
        load.SizeAsWindows1252();
        if (!load.Whole())
            return false;
    }

    // The bytes equal the text exactly when they show as it does in its own code page.
    const qsizetype currentLength = memo.DisplayLength();
    const std::vector<qsizetype> asCurrent = current == CodePage::Utf8 ? asUtf8 : load.Offsets(current);
    if ((current == CodePage::Windows1252 || utf8) && asCurrent.back() == currentLength
        && (currentLength == 0 || load.Equals(memo.TextInOnePiece(), current, asCurrent))) {
        if (file.Stamp() != start)
            return false;
        memo.KeepEqualText(utf8 && asUtf8.back() == currentLength);
        return true;
    }
    if (!load.Whole())
        return false;

    const CodePage page = utf8 ? CodePage::Utf8 : CodePage::Windows1252;
    const std::vector<qsizetype> offsets = page == CodePage::Utf8 ? asUtf8 : load.Offsets(page);
    platform::TMemo::CheckCapacity(offsets.back());
    qsizetype lines = 0;
    for (const Chunk &chunk : load.chunks)
        lines += chunk.breaks.lines;
    std::unique_ptr<platform::TMemo::BulkText> text = memo.BeginBulkText(offsets.back(), lines,
                                                                         LongestLineBound(load.chunks, offsets));
    if (!text)
        return false;
    if (betweenPasses)
        betweenPasses();
    load.Fill(*text, page, offsets);
    // A file written to while it was read has a new time or size, also where its bytes read the same.
    if (!load.Whole() || file.Stamp() != start)
        return false;
    memo.InstallBulkText(std::move(text), page);
    return true;
}

} // namespace document

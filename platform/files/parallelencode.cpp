// The encoding of a save on every core: the text cut into chunks at places where the encoding may
// begin afresh, each chunk encoded on its own into one of a few slots, the slots handed over in
// order by the calling thread, which encodes too while the next chunk it is to hand over is not done.
#include "platform/files/parallelencode.h"

#include "platform/files/codepage.h"

#include <QByteArray>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Small enough that the slots of 15 threads hold 15 MiB; chunks of 1 MiB, twice that, wrote
// 100 MB about 2 ms faster, those of 256 KiB about 1 ms slower (each chunk is a write, and now and
// then a wake-up).
qsizetype chunkSize = 512 << 10;
std::function<void(qsizetype)> encodingObserver;

// How far after a chunk's nominal start its real start is looked for: UTF-8 finds one within three
// bytes, and bytes that are no UTF-8 (never made by the editing area) at worst join two chunks.
constexpr qsizetype kSeamSearch = 16;

// Slots a thread: enough that every thread finds a chunk to encode while the sink works through
// those done.
constexpr int kSlotsPerThread = 2;

// The text as the pieces hold it, one after the other.
class Text {
public:
    explicit Text(std::array<QByteArrayView, 2> textPieces)
        : pieces(textPieces), length(textPieces[0].size() + textPieces[1].size()),
          count((length + chunkSize - 1) / chunkSize)
    {
    }

    qsizetype Chunks() const { return count; }

    // The chunk's bytes: in place, or copied to scratch where they lie on both sides of the gap.
    QByteArrayView Chunk(qsizetype index, QByteArray &scratch) const
    {
        const qsizetype from = ChunkStart(index), to = ChunkStart(index + 1);
        const qsizetype first = pieces[0].size();
        if (to <= first)
            return pieces[0].sliced(from, to - from);
        if (from >= first)
            return pieces[1].sliced(from - first, to - from);
        scratch.resize(to - from);
        std::memcpy(scratch.data(), pieces[0].data() + from, size_t(first - from));
        std::memcpy(scratch.data() + (first - from), pieces[1].data(), size_t(to - first));
        return scratch;
    }

private:
    // Where a chunk starts: the first place from its nominal start on, close to it, where the
    // encoding begins a character. Where there is none close (bytes that are no UTF-8), the chunk
    // is empty and the one before runs on to the next chunk's start. Both chunks on either side of
    // a seam find the same place.
    qsizetype ChunkStart(qsizetype index) const
    {
        for (; index < count; ++index) {
            const qsizetype nominal = index * chunkSize;
            for (qsizetype at = nominal; at < std::min(length, nominal + kSeamSearch); ++at) {
                if (ResumesAt(at))
                    return at;
            }
        }
        return length;
    }

    bool ResumesAt(qsizetype at) const
    {
        char before[3];
        const qsizetype size = std::min<qsizetype>(at, 3);
        for (qsizetype i = 0; i < size; ++i) {
            const qsizetype position = at - size + i;
            before[i] = position < pieces[0].size() ? pieces[0][position] : pieces[1][position - pieces[0].size()];
        }
        return Windows1252EncodingResumesAfter(QByteArrayView(before, size));
    }

    std::array<QByteArrayView, 2> pieces;
    qsizetype length, count;
};

void EncodeChunk(const Text &text, qsizetype index, QByteArray &out, QByteArray &scratch)
{
    if (encodingObserver)
        encodingObserver(index);
    const QByteArrayView utf8 = text.Chunk(index, scratch);
    out.resize(0);
    // Only the text's last character can be cut off: every other chunk ends where one starts.
    if (EncodeWindows1252(utf8, out) < utf8.size())
        out.append('?');
}

struct Slot {
    QByteArray bytes;
    std::atomic<bool> done{false};
};

// What the calling thread shares with the tasks it gives the pool; a task the pool starts late
// (its threads busy elsewhere) finds the work stopped and returns. Chunks are taken without a
// lock, and the calling thread writes while the helpers encode ahead: on its way from one chunk to
// the next it takes no lock and wakes no thread, unless it has to wait or a batch of slots has come
// free for helpers that wait for one (each wake-up costs it tens of microseconds on a virtual
// machine, the write of a chunk not many more).
struct Shared {
    Shared(const Text &whole, int slotCount) : text(whole), ring(size_t(slotCount)) {}

    const Text text;
    std::vector<Slot> ring; // chunk i in ring[i % size]
    std::atomic<qsizetype> next{0}; // the first chunk no thread has taken
    std::atomic<qsizetype> handedOver{0}; // chunks the sink has had
    std::atomic<bool> stopped{false}; // by a failure, or by the caller's return
    std::atomic<int> encoding{0}; // threads that may be in the text
    std::atomic<int> sleeping{0}; // helpers waiting for a free slot
    std::atomic<bool> callerWaiting{false};
    std::mutex lock; // for the waits, and the failure
    std::condition_variable forCaller, forHelpers;
    std::exception_ptr failure;

    qsizetype Slots() const { return qsizetype(ring.size()); }
    Slot &SlotOf(qsizetype chunk) { return ring[size_t(chunk % Slots())]; }
    // Whether a thread may take the next chunk: one is left, and its slot is free.
    bool CanTake() const { return !stopped && next < text.Chunks() && next < handedOver + Slots(); }

    // Takes the next chunk, if any may be taken, and counts this thread in the text until Leave.
    // Counted before its look at stopped: Close either sees it or it sees Close.
    bool Take(qsizetype &chunk)
    {
        ++encoding;
        for (qsizetype at = next; !stopped && at < text.Chunks() && at < handedOver + Slots();) {
            if (next.compare_exchange_weak(at, at + 1)) {
                chunk = at;
                return true;
            }
        }
        Leave();
        return false;
    }

    void Leave()
    {
        if (--encoding == 0 && stopped) {
            const std::lock_guard held(lock);
            forCaller.notify_one();
        }
    }

    // Encodes a chunk Take gave; a failure stops the work and goes to the caller.
    void Encode(qsizetype chunk, QByteArray &scratch)
    {
        Slot &slot = SlotOf(chunk);
        try {
            EncodeChunk(text, chunk, slot.bytes, scratch);
            slot.done = true;
        } catch (...) {
            const std::lock_guard held(lock);
            if (!failure)
                failure = std::current_exception();
            stopped = true;
            forHelpers.notify_all();
            forCaller.notify_one();
        }
        Leave();
        // Set before the caller's last look at the slot, or the caller waits and is woken here.
        if (slot.done && callerWaiting) {
            const std::lock_guard held(lock);
            forCaller.notify_one();
        }
    }

    void Help()
    {
        QByteArray scratch;
        for (qsizetype chunk; !stopped && next < text.Chunks();) {
            if (Take(chunk)) {
                Encode(chunk, scratch);
                continue;
            }
            std::unique_lock held(lock);
            // Counted before the last look, so that the caller, handing a chunk over meanwhile,
            // either sees this helper wait or this helper sees the slot it freed.
            ++sleeping;
            if (!stopped && next < text.Chunks() && next >= handedOver + Slots())
                forHelpers.wait(held);
            --sleeping;
        }
    }

    // Hands the chunks to the sink in order, encoding chunks itself while the next is not done.
    void HandOver(const std::function<bool(QByteArrayView)> &sink)
    {
        QByteArray scratch;
        // Helpers are woken for a batch of free slots at a time; the other half of the slots is
        // written meanwhile.
        const qsizetype batch = std::max<qsizetype>(1, Slots() / 2);
        for (qsizetype chunk = 0; chunk < text.Chunks(); ++chunk) {
            Slot &slot = SlotOf(chunk);
            for (qsizetype mine; !slot.done;) {
                if (Take(mine)) {
                    Encode(mine, scratch);
                    continue;
                }
                std::unique_lock held(lock);
                if (failure)
                    std::rethrow_exception(failure);
                callerWaiting = true;
                if (!slot.done && !CanTake())
                    forCaller.wait(held);
                callerWaiting = false;
            }
            const bool more = slot.bytes.isEmpty() || sink(slot.bytes);
            slot.done = false;
            handedOver = chunk + 1;
            if (!more)
                return; // Close stops the helpers
            if ((chunk + 1) % batch == 0 && sleeping > 0) {
                const std::lock_guard held(lock);
                forHelpers.notify_all();
            }
        }
    }

    // No thread is in the text once this returns, and none comes to it: helpers that wait for a
    // slot end when they wake, on their own time.
    void Close()
    {
        std::unique_lock held(lock);
        stopped = true;
        forHelpers.notify_all();
        forCaller.wait(held, [this] { return encoding == 0; });
        // A task the pool starts only later keeps the state until then, but not the encoded bytes.
        for (Slot &slot : ring)
            slot.bytes = QByteArray();
    }
};

// Closes the work on every way out of the caller, an exception's too.
class Closing {
public:
    explicit Closing(Shared &work) : shared(work) {}
    ~Closing() { shared.Close(); }
    Closing(const Closing &) = delete;
    Closing &operator=(const Closing &) = delete;

private:
    Shared &shared;
};

} // namespace

void EncodeWindows1252InOrder(std::array<QByteArrayView, 2> pieces, const std::function<bool(QByteArrayView)> &sink)
{
    const Text text(pieces);
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = int(std::min<qsizetype>(pool->maxThreadCount(), text.Chunks()));
    if (threads <= 1) { // a small text, or one core: no thread to wait for
        QByteArray out, scratch;
        for (qsizetype chunk = 0; chunk < text.Chunks(); ++chunk) {
            EncodeChunk(text, chunk, out, scratch);
            if (!out.isEmpty() && !sink(out))
                return;
        }
        return;
    }
    // The pool keeps its threads for good, as for the open: by default they end after half a minute
    // unused, and the next save would start them again.
    static std::once_flag kept;
    std::call_once(kept, [pool] { pool->setExpiryTimeout(-1); });
    const auto shared = std::make_shared<Shared>(text, threads * kSlotsPerThread);
    const Closing closing(*shared);
    for (int i = 1; i < threads; ++i) {
        try {
            pool->start([shared] { shared->Help(); });
        } catch (const std::bad_alloc &) {
            break; // no room for another task: the rest is done here
        }
    }
    shared->HandOver(sink);
}

void SetEncodeChunkSize(qsizetype bytes) { chunkSize = std::max<qsizetype>(bytes, 1); }

qsizetype EncodeChunkSize() { return chunkSize; }

void ObserveEncoding(std::function<void(qsizetype chunk)> observer) { encodingObserver = std::move(observer); }

} // namespace platform

// The Windows-1252 encoding of a save on every core: the same bytes as on one thread, whatever the
// seams, handed over in order on the calling thread, and stopped by a sink or a failure.
#include "platform/files/codepage.h"
#include "platform/files/parallelencode.h"
#include "referencerules.h"
#include "testsupport.h"

#include <QRandomGenerator>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <mutex>
#include <new>
#include <stdexcept>

using namespace platform;

namespace {

// Helpers exist whatever the machine has (a test machine of one core has none otherwise); they
// take turns on the cores there are.
constexpr int kPoolThreads = 4;

// The chunk size for the time of a test.
class ChunkSize {
public:
    explicit ChunkSize(qsizetype bytes) : previous(EncodeChunkSize()) { SetEncodeChunkSize(bytes); }
    ~ChunkSize() { SetEncodeChunkSize(previous); }
    ChunkSize(const ChunkSize &) = delete;
    ChunkSize &operator=(const ChunkSize &) = delete;

private:
    qsizetype previous;
};

// The save's encoding as it was on one thread: chunk by chunk, a character cut off by a chunk's end
// taken whole with the next one, a character cut off by the text's end one '?'.
QByteArray OneThread(QByteArrayView utf8, qsizetype chunk)
{
    QByteArray all, encoded;
    for (qsizetype at = 0; at < utf8.size();) {
        const qsizetype size = std::min(chunk, utf8.size() - at);
        encoded.resize(0);
        qsizetype used = EncodeWindows1252(utf8.sliced(at, size), encoded);
        if (used == 0) {
            encoded.append('?');
            used = size;
        }
        all += encoded;
        at += used;
    }
    return all;
}

// The code page's table applied to each character: '?' for one it lacks.
QByteArray ByReference(const QByteArray &utf8)
{
    QByteArray out;
    for (const char32_t c : QString::fromUtf8(utf8).toUcs4()) {
        const int byte = c < 0x10000 ? reference::Windows1252Byte(char16_t(c)) : -1;
        out.append(byte < 0 ? '?' : char(byte));
    }
    return out;
}

// The text split at gap, as the editing area's buffer holds it.
std::array<QByteArrayView, 2> Split(const QByteArray &text, qsizetype gap)
{
    return {QByteArrayView(text).first(gap), QByteArrayView(text).sliced(gap)};
}

// What a sink was handed, and on which threads.
struct Received {
    QByteArray bytes;
    QByteArrayList chunks;
    bool offThread = false;
};

Received Encode(std::array<QByteArrayView, 2> pieces)
{
    Received got;
    QThread *caller = QThread::currentThread();
    EncodeWindows1252InOrder(pieces, [&](QByteArrayView chunk) {
        got.bytes += chunk;
        got.chunks += chunk.toByteArray();
        got.offThread = got.offThread || QThread::currentThread() != caller;
        return true;
    });
    return got;
}

// The same characters, each after 0 to 3 ASCII bytes, so that with every small chunk size each of
// its bytes comes to lie at a seam.
QByteArray AtEveryOffset(const QString &characters)
{
    QByteArray text;
    for (int ascii = 0; ascii < 4; ++ascii) {
        for (const QChar c : characters) {
            text += QByteArray(ascii, 'a');
            text += QString(c).toUtf8();
        }
    }
    return text;
}

QByteArray AtEveryOffset(const QByteArray &utf8)
{
    QByteArray text;
    for (int ascii = 0; ascii < 4; ++ascii)
        text += QByteArray(ascii, 'a') + utf8 + utf8;
    return text;
}

// Distinct text for each chunk of the given size (its number as a letter), so that a chunk handed
// over out of its place shows.
QByteArray NumberedChunk(qsizetype i, qsizetype size) { return QByteArray(size, char('A' + i % 26)); }

QByteArray Numbered(int chunks, qsizetype size)
{
    QByteArray text;
    for (int i = 0; i < chunks; ++i)
        text += NumberedChunk(i, size);
    return text;
}

} // namespace

class tst_parallelencode : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void sameBytesAsOneThread_data();
    void sameBytesAsOneThread();
    void gapAtEveryPlace();
    void bytesThatAreNoUtf8();
    void manyChunks_data();
    void manyChunks();
    void chunksInOrder();
    void smallTextOnCallingThread();
    void sinkWantsNoMore_data();
    void sinkWantsNoMore();
    void failureReachesCaller_data();
    void failureReachesCaller();
    void poolBusy();

private:
    int poolThreads = 0;
};

void tst_parallelencode::initTestCase()
{
    poolThreads = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(kPoolThreads);
}

void tst_parallelencode::cleanupTestCase() { QThreadPool::globalInstance()->setMaxThreadCount(poolThreads); }

void tst_parallelencode::cleanup() { ObserveEncoding(nullptr); }

void tst_parallelencode::sameBytesAsOneThread_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("cutAtEnd"); // its last character is cut off

    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("ascii") << QByteArray("Hallo Welt") << false;
    QTest::newRow("one character") << QStringLiteral("ä").toUtf8() << false;
    QTest::newRow("two-byte characters") << AtEveryOffset(QStringLiteral("äÖß©ÿ")) << false;
    QTest::newRow("three-byte characters held") << AtEveryOffset(QStringLiteral("€„“–…‰™Ÿ")) << false;
    QTest::newRow("characters the code page lacks") << AtEveryOffset(QStringLiteral("ĀЖ中\uFFFF")) << false;
    QTest::newRow("C1 controls") << AtEveryOffset(QString(QChar(0x80)) + QChar(0x81) + QChar(0x9D)) << false;
    QTest::newRow("four-byte characters") << AtEveryOffset(QStringLiteral("😀\U0010FFFF").toUtf8()) << false;
    QTest::newRow("CR LF") << AtEveryOffset(QByteArray("x\r\n\r\n")) << false;
    QTest::newRow("CR LF after umlauts") << AtEveryOffset(QStringLiteral("ü\r\nä\r\n").toUtf8()) << false;
    QTest::newRow("NUL") << AtEveryOffset(QByteArray("\0\xC3\xA4\0", 4)) << false;
    QTest::newRow("German text") << QStringLiteral("Grüße aus Köln – „schön“, 12 € …\r\n").toUtf8().repeated(5)
                                 << false;
    QTest::newRow("two-byte character cut at the end") << QByteArray("ab\xC3") << true;
    QTest::newRow("three-byte character cut at the end") << QByteArray("abc\xE2\x82") << true;
    QTest::newRow("four-byte character cut at the end") << QByteArray("\xC3\xA4\xF0\x9F\x98") << true;
    QTest::newRow("only a cut character") << QByteArray("\xE2\x82") << true;
}

// At every small chunk size, and with the text split in two at its start, middle and end, the bytes
// are those of the encoding on one thread and those the code page's table gives.
void tst_parallelencode::sameBytesAsOneThread()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, cutAtEnd);

    QByteArray expected = OneThread(text, 1 << 20);
    if (cutAtEnd) {
        qsizetype lead = text.size() - 1;
        while ((quint8(text[lead]) & 0xC0) == 0x80)
            --lead;
        COMPARE_BYTES(expected, ByReference(text.first(lead)) + '?');
    } else {
        COMPARE_BYTES(expected, ByReference(text));
    }
    for (const qsizetype chunk : {1, 2, 3, 4, 5, 7, 8, 13, 16, 17, 1 << 20}) {
        const ChunkSize size(chunk);
        if (chunk >= 4) // the one-thread loop needs room for a whole character in a chunk
            COMPARE_BYTES(OneThread(text, chunk), expected);
        for (const qsizetype gap : {qsizetype(0), text.size() / 2, text.size()}) {
            const QString difference = testsupport::ByteDifference(Encode(Split(text, gap)).bytes, expected);
            QVERIFY2(difference.isEmpty(),
                     qPrintable(QStringLiteral("chunks of %1, gap at %2: %3").arg(chunk).arg(gap).arg(difference)));
        }
    }
}

// The buffer's gap may lie anywhere, in a character too (a chunk across it is encoded from a copy).
void tst_parallelencode::gapAtEveryPlace()
{
    const QByteArray text = AtEveryOffset(QStringLiteral("ä€😀Ā\r\n"));
    const QByteArray expected = ByReference(text);
    for (const qsizetype chunk : {3, 8}) {
        const ChunkSize size(chunk);
        for (qsizetype gap = 0; gap <= text.size(); ++gap) {
            const QString difference = testsupport::ByteDifference(Encode(Split(text, gap)).bytes, expected);
            QVERIFY2(difference.isEmpty(),
                     qPrintable(QStringLiteral("chunks of %1, gap at %2: %3").arg(chunk).arg(gap).arg(difference)));
        }
    }
}

// The editing area holds UTF-8 only; bytes that are none still come out as the one-thread encoding
// makes them, which takes as many bytes after a lead as it announces, whatever they are.
void tst_parallelencode::bytesThatAreNoUtf8()
{
    QRandomGenerator random(1252);
    QByteArrayList texts;
    for (const qsizetype length : {7, 64, 1000}) {
        QByteArray bytes(length, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        texts += bytes;
    }
    texts += QByteArray(40, '\xF0'); // nowhere to cut: the chunks join
    texts += QByteArray("\xE2"
                        "ab\xF0"
                        "abc\xC3\x80\xBF\xBF"
                        "d")
                 .repeated(5); // leads that take ASCII
    for (const QByteArray &text : std::as_const(texts)) {
        const QByteArray expected = OneThread(text, 1 << 20);
        for (qsizetype chunk = 1; chunk <= 17; ++chunk) {
            const ChunkSize size(chunk);
            if (chunk >= 4)
                COMPARE_BYTES(OneThread(text, chunk), expected);
            const QString difference = testsupport::ByteDifference(Encode(Split(text, text.size() / 3)).bytes,
                                                                   expected);
            QVERIFY2(
                difference.isEmpty(),
                qPrintable(QStringLiteral("%1 bytes in chunks of %2: %3").arg(text.size()).arg(chunk).arg(difference)));
        }
    }
}

void tst_parallelencode::manyChunks_data()
{
    QTest::addColumn<qsizetype>("chunk");
    QTest::newRow("chunks of a save") << EncodeChunkSize();
    QTest::newRow("chunks of 4 KiB") << qsizetype(4 << 10);
    QTest::newRow("chunks of 1000 bytes") << qsizetype(1000);
}

// Several MiB, several times as many chunks as there are slots: each slot taken again and again.
void tst_parallelencode::manyChunks()
{
    QFETCH(qsizetype, chunk);
    const ChunkSize size(chunk);
    const QByteArray line = QStringLiteral("Grüße – „schön“ 😀 ĀЖ € 中文\r\n").toUtf8();
    const QByteArray text = line.repeated((8 << 20) / line.size() + 1);
    const QByteArray expected = ByReference(text);
    const Received got = Encode(Split(text, text.size() / 2 + 1));
    COMPARE_BYTES(got.bytes, expected);
    QVERIFY(!got.offThread);
    QVERIFY(got.chunks.size() > 1);
}

// The chunk first in line is encoded only once the three after it were begun: the sink still gets
// them in their order, each on the calling thread.
void tst_parallelencode::chunksInOrder()
{
    const ChunkSize size(64);
    const QByteArray text = Numbered(12, 64);
    std::atomic<int> othersStarted{0};
    QSemaphore othersDone;
    ObserveEncoding([&](qsizetype chunk) {
        if (chunk == 0) {
            // Bounded, so that helpers that never start slow the test instead of hanging it.
            othersDone.tryAcquire(3, 30000);
        } else if (chunk <= 3) {
            ++othersStarted;
            othersDone.release();
        }
    });
    const Received got = Encode(Split(text, 0));
    QCOMPARE(got.chunks.size(), 12);
    for (int i = 0; i < 12; ++i)
        COMPARE_BYTES(got.chunks[i], NumberedChunk(i, 64));
    QVERIFY(!got.offThread);
    QCOMPARE(othersStarted.load(), 3);
}

// A text of one chunk is encoded on the calling thread alone.
void tst_parallelencode::smallTextOnCallingThread()
{
    const QByteArray text = QStringLiteral("Grüße\r\n").toUtf8().repeated(500);
    QThread *caller = QThread::currentThread();
    std::atomic<bool> elsewhere{false};
    ObserveEncoding([&](qsizetype) { elsewhere = elsewhere || QThread::currentThread() != caller; });
    COMPARE_BYTES(Encode(Split(text, 100)).bytes, ByReference(text));
    QVERIFY(!elsewhere);
}

void tst_parallelencode::sinkWantsNoMore_data()
{
    QTest::addColumn<int>("last"); // the chunk after which the sink wants no more
    QTest::newRow("after the first") << 0;
    QTest::newRow("after one in the middle") << 20;
    QTest::newRow("after the one before the last") << 38;
}

// A writer that failed returns false: nothing more is handed to it, and no thread encodes on once
// the call returned.
void tst_parallelencode::sinkWantsNoMore()
{
    QFETCH(int, last);
    const ChunkSize size(16);
    const QByteArray text = Numbered(40, 16);
    std::atomic<bool> returned{false}, encodedAfter{false};
    ObserveEncoding([&](qsizetype) {
        if (returned)
            encodedAfter = true;
    });
    QByteArrayList chunks;
    EncodeWindows1252InOrder(Split(text, 0), [&](QByteArrayView chunk) {
        chunks += chunk.toByteArray();
        return chunks.size() <= last;
    });
    returned = true;
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(chunks.size(), last + 1);
    for (int i = 0; i <= last; ++i)
        COMPARE_BYTES(chunks[i], NumberedChunk(i, 16));
    QVERIFY(!encodedAfter);
}

void tst_parallelencode::failureReachesCaller_data()
{
    QTest::addColumn<QList<int>>("failing"); // chunks whose encoding throws
    QTest::addColumn<bool>("inSink"); // else in the encoding

    QTest::newRow("first chunk") << QList<int>{0} << false;
    QTest::newRow("a chunk in the middle") << QList<int>{17} << false;
    QTest::newRow("last chunk") << QList<int>{39} << false;
    QList<int> fromMiddle, all;
    for (int i = 0; i < 40; ++i) {
        all += i;
        if (i >= 10)
            fromMiddle += i;
    }
    QTest::newRow("every chunk from the middle on") << fromMiddle << false;
    QTest::newRow("every chunk") << all << false;
    QTest::newRow("sink, first chunk") << QList<int>{0} << true;
    QTest::newRow("sink, a chunk in the middle") << QList<int>{17} << true;
}

// No memory for a chunk's bytes, on whichever thread encodes it, or a sink that throws: the
// exception reaches the caller, the sink gets no chunk from the first failing one on, and no
// thread encodes on once the call returned. The next encoding is whole again.
void tst_parallelencode::failureReachesCaller()
{
    QFETCH(QList<int>, failing);
    QFETCH(bool, inSink);
    const ChunkSize size(16);
    const QByteArray text = Numbered(40, 16);
    std::atomic<bool> returned{false}, encodedAfter{false};
    ObserveEncoding([&](qsizetype chunk) {
        if (returned)
            encodedAfter = true;
        if (!inSink && failing.contains(int(chunk)))
            throw std::bad_alloc();
    });
    QByteArrayList chunks; // handed over, the one the sink threw at included
    bool thrown = false;
    try {
        EncodeWindows1252InOrder(Split(text, 0), [&](QByteArrayView chunk) {
            chunks += chunk.toByteArray();
            if (inSink && failing.contains(int(chunks.size() - 1)))
                throw std::runtime_error("write");
            return true;
        });
    } catch (const std::bad_alloc &) {
        thrown = !inSink;
    } catch (const std::runtime_error &) {
        thrown = inSink;
    }
    returned = true;
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(thrown);
    if (inSink)
        QCOMPARE(chunks.size(), failing.first() + 1);
    else
        QVERIFY2(chunks.size() <= failing.first(),
                 qPrintable(QStringLiteral("%1 chunks handed over").arg(chunks.size())));
    for (int i = 0; i < chunks.size(); ++i)
        COMPARE_BYTES(chunks[i], NumberedChunk(i, 16));
    QVERIFY(!encodedAfter);

    ObserveEncoding(nullptr);
    COMPARE_BYTES(Encode(Split(text, 0)).bytes, text);
}

// Every thread of the pool busy with work of its own that ends only after the save's encoding:
// the calling thread encodes all of it instead of waiting for helpers that cannot start.
void tst_parallelencode::poolBusy()
{
    const ChunkSize size(16);
    const QByteArray text = AtEveryOffset(QStringLiteral("ä€😀Ā\r\n")).repeated(8);
    QThreadPool *pool = QThreadPool::globalInstance();
    QSemaphore started, release;
    std::atomic<int> waiting{0};
    for (int i = 0; i < kPoolThreads; ++i) {
        pool->start([&] {
            ++waiting;
            started.release();
            release.tryAcquire(1, 30000); // bounded: an encoding that waits for the pool fails
            --waiting;
        });
    }
    started.acquire(kPoolThreads);
    const QByteArray got = Encode(Split(text, 7)).bytes;
    const int stillWaiting = waiting;
    release.release(kPoolThreads);
    pool->waitForDone();
    QCOMPARE(stillWaiting, kPoolThreads);
    COMPARE_BYTES(got, ByReference(text));
}

QTEST_GUILESS_MAIN(tst_parallelencode)
#include "tst_parallelencode.moc"

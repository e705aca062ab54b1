// The load on every core, its chunks made a few bytes small so that seams fall everywhere, against the
// reference rules: code page, bytes shown, line starts; and a file that changes or fails under it.
#include "platform/files/checksum.h"
#include "document/parallelload.h"
#include "document/textfile.h"
#include "documenttest.h"
#include "platform/editingarea/memo.h"
#include "platform/errors.h"
#include "platform/files/files.h"
#include "referencerules.h"

#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <atomic>
#include <random>

using namespace documenttest;
using platform::CodePage;
using platform::FileStep;
using platform::TMemo;

Q_DECLARE_METATYPE(platform::CodePage)

namespace {

// Where each line starts, as the component answers, beside where the shown bytes say it does.
QString LineStartsDiffer(TMemo &memo, const QByteArray &display)
{
    std::vector<qsizetype> expected{0};
    for (qsizetype at = display.indexOf("\r\n"); at >= 0; at = display.indexOf("\r\n", at + 2))
        expected.push_back(at + 2);
    const qsizetype lines = memo.SendScintilla(TMemo::SCI_GETLINECOUNT);
    if (lines != qsizetype(expected.size()))
        return QStringLiteral("%1 lines, expected %2").arg(lines).arg(expected.size());
    for (qsizetype line = 0; line < lines; ++line) {
        const qsizetype start = memo.SendScintilla(TMemo::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        if (start != expected[size_t(line)])
            return QStringLiteral("line %1 starts at %2, expected %3").arg(line).arg(start).arg(expected[size_t(line)]);
    }
    return {};
}

QByteArray ShownBytes(const TMemo &memo) { return QByteArray(memo.TextInOnePiece(), memo.DisplayLength()); }

// A chunk size for the test's scope, and the usual one back after it.
struct ChunkSize {
    explicit ChunkSize(qsizetype bytes) : usual(document::ParallelChunkSize())
    {
        document::SetParallelChunkSize(bytes);
    }
    ~ChunkSize() { document::SetParallelChunkSize(usual); }
    qsizetype usual;
};

// An editing area that counts its change events, holding a text before the load.
struct CountingMemo {
    CountingMemo()
    {
        memo.SetText("vorher\r\n");
        memo.OnChange = [this] { ++changes; };
    }
    TMemo memo;
    int changes = 0;
};

} // namespace

class tst_parallelload : public QObject {
    Q_OBJECT
private slots:
    void seams_data();
    void seams();
    void randomFilesAtEverySeam();
    void fileChangedBetweenPasses_data();
    void fileChangedBetweenPasses();
    void checksumSeesChangesNotPieces();
    void fileChangedWhileRead_data();
    void fileChangedWhileRead();
    void failedReadLeavesTextUntouched_data();
    void failedReadLeavesTextUntouched();
    void overCapacityLeavesTextUntouched_data();
    void overCapacityLeavesTextUntouched();
    void openWhileThePoolIsBusy();
};

void tst_parallelload::seams_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("chunk");

    // Chunks of four bytes unless the row says otherwise: byte 4 is the first of the second chunk.
    QTest::newRow("CR at a chunk's end, LF at the next one's start") << QByteArray("abc\r\ndef") << 4;
    QTest::newRow("lone CR at a chunk's end") << QByteArray("abc\rdefg") << 4;
    QTest::newRow("lone LF first in a chunk") << QByteArray("abcd\nefg") << 4;
    QTest::newRow("LF first in a chunk after a CR, then a lone LF") << QByteArray("abc\r\n\nfg") << 4;
    QTest::newRow("every chunk a break") << QByteArray("\r\r\n\n\n\r\r\r\n\r\n\n") << 4;
    QTest::newRow("CR last in the file") << QByteArray("abcdef\r") << 4;
    QTest::newRow("utf-8 two bytes over a seam") << QByteArray("abc\xC3\xA4xyz") << 4;
    QTest::newRow("utf-8 three bytes over a seam") << QByteArray("abc\xE2\x82\xAC") << 4;
    QTest::newRow("utf-8 four bytes, three after the seam") << QByteArray("abc\xF0\x9F\x98\x80z") << 4;
    QTest::newRow("utf-8 four bytes, one after the seam") << QByteArray("a\xF0\x9F\x98\x80z") << 4;
    QTest::newRow("utf-8 sequence into a short last chunk") << QByteArray("abcdefg\xF0\x9F\x98\x80") << 4;
    QTest::newRow("utf-8 sequence cut off at a seam") << QByteArray("abc\xE2\x82xyz") << 4;
    QTest::newRow("utf-8 sequence cut off by the end") << QByteArray("abcdefg\xE2\x82") << 4;
    QTest::newRow("continuation first in a chunk, nothing before") << QByteArray("abcd\x80xyz") << 4;
    QTest::newRow("continuation after a whole sequence over the seam") << QByteArray("abc\xC3\xA4\xA4yz") << 4;
    QTest::newRow("five continuations over a seam") << QByteArray("abc\xF0\x9F\x98\x80\x80") << 4;
    QTest::newRow("overlong over a seam") << QByteArray("abc\xE0\x80\x80") << 4;
    QTest::newRow("surrogate over a seam") << QByteArray("abc\xED\xA0\x80") << 4;
    QTest::newRow("invalid byte only in the last chunk") << QByteArray(40, 'a') + "\xC3\xA4\r\n\xFF" << 4;
    QTest::newRow("invalid byte only in the first chunk") << QByteArray("\xE4") + QByteArray(40, 'a') << 4;
    QTest::newRow("windows-1252 umlaut at every seam") << QByteArray("abc\xE4"
                                                                     "def\xFC\r\n\xDF")
                                                       << 4;
    QTest::newRow("windows-1252 breaks and euros over seams") << QByteArray("\x80\x80\x80\r\n\x80\r\x80\n") << 5;
    QTest::newRow("empty") << QByteArray() << 4;
    QTest::newRow("one byte") << QByteArray("\n") << 4;
    QTest::newRow("one chunk, usual size") << QByteArray("Gr\xC3\xBC\xC3\x9F"
                                                         "e\r\nwelt\n")
                                           << 512;
}

// Each row through LoadInParallel itself, which must take it (not the streamed load) and give what
// the reference rules give.
void tst_parallelload::seams()
{
    QFETCH(QByteArray, file);
    QFETCH(int, chunk);

    QTemporaryDir dir;
    const QString name = dir.filePath("in.txt");
    QVERIFY(WriteBytes(name, file));
    const ChunkSize size(chunk);
    CountingMemo m;
    platform::InputFile input(name);
    QVERIFY(document::LoadInParallel(m.memo, input));

    const Showing expected = Expected(file);
    QCOMPARE(m.memo.DisplayCodePage(), expected.page);
    COMPARE_BYTES(ShownBytes(m.memo), expected.display);
    COMPARE_BYTES(m.memo.Text(), reference::NormaliseLineBreaks(file));
    const QString lines = LineStartsDiffer(m.memo, expected.display);
    QVERIFY2(lines.isEmpty(), qPrintable(lines));
    QCOMPARE(m.changes, 1);
}

// Bytes from an alphabet of line ends, leads, continuations and bytes that are never UTF-8, cut
// into chunks of sizes from 4 to 40 bytes (past sixteen the block paths run too): each file as the
// reference rules read it.
void tst_parallelload::randomFilesAtEverySeam()
{
    const QByteArray alphabet("ab\r\n\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\xFF\xE4");
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1), length(0, 120), chunk(4, 40);
    QTemporaryDir dir;
    const QString name = dir.filePath("in.txt");
    int utf8Files = 0;
    for (int round = 0; round < 400; ++round) {
        QByteArray file;
        const int bytes = length(random);
        // Half the files valid UTF-8 mostly, so that a seam decides.
        const bool wordsOnly = round % 2 == 0;
        while (file.size() < bytes) {
            if (wordsOnly) {
                static const QByteArray pieces[] = {"a", "\r", "\n", "\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
                file += pieces[size_t(pick(random)) % std::size(pieces)];
            } else {
                file += alphabet[pick(random)];
            }
        }
        QVERIFY(WriteBytes(name, file));
        const ChunkSize size(chunk(random));
        TMemo memo;
        platform::InputFile input(name);
        QVERIFY(document::LoadInParallel(memo, input));
        const Showing expected = Expected(file);
        utf8Files += expected.page == CodePage::Utf8;
        QVERIFY2(memo.DisplayCodePage() == expected.page, file.toHex(' ').constData());
        QVERIFY2(ShownBytes(memo) == expected.display, file.toHex(' ').constData());
        const QString lines = LineStartsDiffer(memo, expected.display);
        QVERIFY2(lines.isEmpty(), qPrintable(lines + QStringLiteral(" in ") + QString::fromLatin1(file.toHex(' '))));
    }
    QVERIFY(utf8Files > 100); // both code pages were met often
    QVERIFY(utf8Files < 300);
}

void tst_parallelload::fileChangedBetweenPasses_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("then");

    const QByteArray lines = QByteArray("abc\r\n").repeated(8);
    QTest::newRow("a line end gone, same size") << lines << QByteArray(lines).replace(8, 2, "xy");
    QTest::newRow("a CR LF split into two, one byte more") << lines << QByteArray(lines).replace(8, 2, "\r\r\n");
    QTest::newRow("no longer utf-8, same size") << lines + "\xC3\xA4" << lines + "\xE4\xE4";
    QTest::newRow("utf-8 now, same size") << lines + "\xE4\xE4" << lines + "\xC3\xA4";
    QTest::newRow("an umlaut moves over a seam") << lines + "ab\xC3\xA4"
                                                 << lines
                                                        + "a\xC3\xA4"
                                                          "b";
    QTest::newRow("shorter") << lines << lines.chopped(3);
    QTest::newRow("longer") << lines << lines + "more";
    QTest::newRow("longer by one line end") << lines << lines + "\n";
}

// The first pass reads one file and the second another: the text is the new file's, whole and
// with its own line starts, never a mix.
void tst_parallelload::fileChangedBetweenPasses()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, then);

    QTemporaryDir dir;
    const QString name = dir.filePath("in.txt");
    QVERIFY(WriteBytes(name, first));
    const ChunkSize size(4);
    document::SetBetweenPasses([&] { QVERIFY(WriteBytes(name, then)); });
    CountingMemo m;
    document::LoadFromFile(m.memo, name);
    document::SetBetweenPasses(nullptr);

    const Showing expected = Expected(then);
    QCOMPARE(m.memo.DisplayCodePage(), expected.page);
    COMPARE_BYTES(ShownBytes(m.memo), expected.display);
    const QString lines = LineStartsDiffer(m.memo, expected.display);
    QVERIFY2(lines.isEmpty(), qPrintable(lines));
    QCOMPARE(m.changes, 1);
}

// The sum that tells two reads apart: the same whatever pieces the bytes came in (a short read is
// no change), another for one changed byte anywhere or two words that swapped places.
void tst_parallelload::checksumSeesChangesNotPieces()
{
    std::mt19937 random(7);
    QByteArray bytes(1000, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random());
    const std::uint64_t whole = platform::ChecksumOf(bytes);
    for (int split = 0; split < 20; ++split) {
        platform::Checksum pieces;
        for (qsizetype at = 0; at < bytes.size();) {
            const qsizetype piece = std::min<qsizetype>(1 + random() % 70, bytes.size() - at);
            pieces.Feed(QByteArrayView(bytes).sliced(at, piece));
            at += piece;
        }
        QCOMPARE(pieces.Value(), whole);
    }
    for (qsizetype at = 0; at < bytes.size(); at += 37) {
        QByteArray changed = bytes;
        changed[at] = char(changed[at] ^ (1 << (at % 8)));
        QVERIFY2(platform::ChecksumOf(changed) != whole, qPrintable(QStringLiteral("byte %1").arg(at)));
    }
    QByteArray swapped = bytes;
    std::swap_ranges(swapped.begin() + 64, swapped.begin() + 72, swapped.begin() + 96); // one lane's words
    QVERIFY(platform::ChecksumOf(swapped) != whole);
    QVERIFY(platform::ChecksumOf(bytes.chopped(1)) != platform::ChecksumOf(bytes));
}

void tst_parallelload::fileChangedWhileRead_data()
{
    QTest::addColumn<qsizetype>("chunk"); // the parallel load's chunk size
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QList<int>>("afterReads"); // the file is rewritten after these reads
    QTest::addColumn<QByteArrayList>("contents"); // with these bytes; the last stays
    QTest::addColumn<bool>("opens");

    // Chunks of 4 bytes, 3 of them, one thread: reads 1 to 3 are the first pass, 4 to 6 the second.
    // U+0800 (E0 A0 80) runs over the seam after the first chunk.
    const QByteArray valid("abc\xE0\xA0\x80"
                           "defgh");
    const QByteArray overlong("abc\xE0\x80\x80"
                              "defgh");
    QTest::newRow("second pass: a seam's continuation bytes, an overlong form now")
        << qsizetype(4) << valid << QList<int>{4} << QByteArrayList{overlong} << true;
    QTest::newRow("second pass: every chunk, same size") << qsizetype(4) << valid << QList<int>{4}
                                                         << QByteArrayList{QByteArray("ABC\xE0\xA0\x80"
                                                                                      "DEFGH")}
                                                         << true;
    // Each chunk reads the same bytes in both passes, but the first chunk saw the valid sequence and
    // the second the overlong one's continuation bytes.
    QTest::newRow("rewritten back and forth, every chunk as in its first read")
        << qsizetype(4) << valid << QList<int>{1, 3, 4} << QByteArrayList{overlong, valid, overlong} << true;

    // A file of one chunk: read 1 is the first pass, read 2 the second, which finds the change.
    // The streamed load reads 4 MiB at a time, so this file takes it three reads a pass (the last
    // finds the end): its first pass reads 3 to 5, the second 6 to 8.
    const auto filled = [](char letter) { return QByteArray((4 << 20) + 10, letter); };
    QTest::newRow("streamed: rewritten at the same size during its second pass, then at rest")
        << qsizetype(64 << 20) << filled('a') << QList<int>{1, 6} << QByteArrayList{filled('b'), filled('c')} << true;
    const QByteArray lines = QByteArray("Zeile\r\n").repeated(4);
    QList<int> always;
    QByteArrayList states;
    for (int read = 1; read <= 40; ++read) {
        always << read;
        states << lines.repeated(1 + read % 2);
    }
    QTest::newRow("streamed: never at rest") << qsizetype(64 << 20) << lines << always << states << false;
}

// The file is rewritten while it is read, as another program would: neither a mix of two states
// nor bytes shown as UTF-8 that are none may come of it. The text is the file's as it stays; a
// file that never stays gets the open box, and the text stays as it was.
void tst_parallelload::fileChangedWhileRead()
{
    QFETCH(qsizetype, chunk);
    QFETCH(QByteArray, first);
    QFETCH(QList<int>, afterReads);
    QFETCH(QByteArrayList, contents);
    QFETCH(bool, opens);

    QTemporaryDir dir;
    const QString name = dir.filePath("in.txt");
    QVERIFY(WriteBytes(name, first));
    const ChunkSize size(chunk);
    // One thread reads the chunks in their order, so each rewrite falls between the same two reads.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    int reads = 0;
    qsizetype rewrites = 0;
    platform::ObserveReads([&] {
        const qsizetype at = afterReads.indexOf(++reads);
        if (at >= 0 && WriteBytes(name, contents[at]))
            ++rewrites;
    });
    CountingMemo m;
    QString failure;
    try {
        document::LoadFromFile(m.memo, name);
    } catch (const platform::Error &error) {
        failure = error.Message();
    }
    platform::ObserveReads(nullptr);
    pool->setMaxThreadCount(threads);

    if (!opens) {
        QCOMPARE(failure, QStringLiteral("Datei %1 kann nicht geöffnet werden").arg(name));
        COMPARE_BYTES(ShownBytes(m.memo), QByteArray("vorher\r\n"));
        QCOMPARE(m.changes, 0);
        return;
    }
    QCOMPARE(failure, QString());
    QCOMPARE(rewrites, afterReads.size());
    const Showing expected = Expected(contents.constLast());
    QCOMPARE(m.memo.DisplayCodePage(), expected.page);
    COMPARE_BYTES(ShownBytes(m.memo), expected.display);
    QCOMPARE(m.changes, 1);
}

void tst_parallelload::failedReadLeavesTextUntouched_data()
{
    QTest::addColumn<int>("readsBefore"); // reads that go well before one fails

    // Ten chunks of four bytes: the first pass reads each once and the end once more.
    QTest::newRow("the first read") << 0;
    QTest::newRow("in the first pass") << 5;
    QTest::newRow("the second pass's first read") << 11;
    QTest::newRow("in the second pass") << 15;
    QTest::newRow("the second pass's last read") << 21;
}

void tst_parallelload::failedReadLeavesTextUntouched()
{
    QFETCH(int, readsBefore);

    QTemporaryDir dir;
    const QString name = dir.filePath("in.txt");
    QVERIFY(WriteBytes(name, QByteArray("abc\n\xE4\xE4\r\nx").repeated(4).left(40)));
    const ChunkSize size(4);
    CountingMemo m;
    platform::FailFileStep(FileStep::Read, true, readsBefore);
    QString error;
    try {
        document::LoadFromFile(m.memo, name);
    } catch (const platform::Error &e) {
        error = e.Message();
    }
    platform::FailFileStep(FileStep::Read, false);
    QCOMPARE(error, QStringLiteral("Datei %1 kann nicht geöffnet werden").arg(name));
    COMPARE_BYTES(m.memo.Text(), QByteArray("vorher\r\n"));
    QCOMPARE(m.memo.DisplayCodePage(), CodePage::Utf8);
    QCOMPARE(m.changes, 0);
}

void tst_parallelload::overCapacityLeavesTextUntouched_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("fits");

    // A capacity of 16 bytes, the file never over it: only what it becomes is.
    QTest::newRow("line ends make it too long") << QByteArray("a\nb\nc\nd\ne\nf\ng\nh\n") << false;
    QTest::newRow("windows-1252 grows too long") << QByteArray("\xE4\xE4\xE4\xE4\xE4\xE4\xE4\xE4\xE4") << false;
    QTest::newRow("exactly full") << QByteArray("\xE4\xE4\xE4\xE4\xE4\xE4\xE4\xE4") << true;
}

void tst_parallelload::overCapacityLeavesTextUntouched()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, fits);

    QTemporaryDir dir;
    const QString name = dir.filePath("in.txt");
    QVERIFY(WriteBytes(name, file));
    const ChunkSize size(4);
    CountingMemo m;
    const qsizetype capacity = TMemo::Capacity();
    TMemo::SetCapacity(16);
    QString error;
    try {
        document::LoadFromFile(m.memo, name);
    } catch (const platform::Error &e) {
        error = e.Message();
    }
    TMemo::SetCapacity(capacity);
    if (fits) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        COMPARE_BYTES(ShownBytes(m.memo), Expected(file).display);
        return;
    }
    QCOMPARE(error, QStringLiteral("Text überschreitet Memo-Kapazität"));
    COMPARE_BYTES(m.memo.Text(), QByteArray("vorher\r\n"));
    QCOMPARE(m.changes, 0);
}

// Every thread of the pool busy with work of its own that ends only after the open: the open does
// all its chunks itself instead of waiting for helpers that cannot start before it ends.
void tst_parallelload::openWhileThePoolIsBusy()
{
    QTemporaryDir dir;
    const QString name = dir.filePath("in.txt");
    const QByteArray file = QByteArray("abc\n\xE4\xE4\r\nx").repeated(64);
    QVERIFY(WriteBytes(name, file));
    const ChunkSize size(16);

    QThreadPool *pool = QThreadPool::globalInstance();
    QSemaphore started, release;
    std::atomic<int> waiting{0};
    const int threads = pool->maxThreadCount();
    for (int i = 0; i < threads; ++i) {
        pool->start([&] {
            ++waiting;
            started.release();
            // Bounded, so that an open that waits for the pool fails the test instead of hanging it.
            release.tryAcquire(1, 30000);
            --waiting;
        });
    }
    started.acquire(threads);
    CountingMemo m;
    document::LoadFromFile(m.memo, name);
    const int stillWaiting = waiting;
    release.release(threads);
    pool->waitForDone();
    QCOMPARE(stillWaiting, threads);
    COMPARE_BYTES(ShownBytes(m.memo), Expected(file).display);
    QCOMPARE(m.changes, 1);
}

KLEINTEXT_TEST_MAIN(tst_parallelload)
#include "tst_parallelload.moc"

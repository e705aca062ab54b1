// Reading a file into the real editing area and writing it back: bytes, line breaks, code page.
#include "document/textfile.h"
#include "documenttest.h"
#include "platform/editingarea/memo.h"
#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/files/parallelencode.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThreadPool>

#include <atomic>

using namespace documenttest;
using platform::CodePage;
using platform::TMemo;

// Lets QTest::addColumn and QFETCH carry a CodePage, since test columns are stored by metatype.
// The macro specialises a template, so it stays outside any namespace.
Q_DECLARE_METATYPE(platform::CodePage)

namespace {

constexpr qsizetype kMiB = 1 << 20;
// Files are read in chunks of this size, and the editing area hands its text out in chunks of kMiB
// (a Windows-1252 text in chunks of half that, so kMiB is a seam of both).
constexpr qsizetype kReadChunk = 4 * kMiB;

// An editing area that counts its change events.
struct CountingMemo {
    CountingMemo()
    {
        // The handler holds a pointer to this object, so a CountingMemo must stay where it was
        // built; a copied or moved one would still count into the old object.
        memo.OnChange = [this] { ++changes; };
    }
    TMemo memo;
    int changes = 0;
};

} // namespace

class tst_textfile : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void shownCharacters_data();
    void shownCharacters();
    void equalFileLeavesTextUntouched_data();
    void equalFileLeavesTextUntouched();
    void equalAsciiTextTakesItsCodePage();
    void emptyTextGivesEmptyFile();
    void busyCursorWhileLoading();
    void typedCharacterFitsCodePage_data();
    void typedCharacterFitsCodePage();
    void windows1252SavedAroundTheGap_data();
    void windows1252SavedAroundTheGap();
    void failedWriteEndsTheEncoding();
};

void tst_textfile::roundTrip_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("text"); // what the editing area holds, and so what a save writes
    QTest::addColumn<CodePage>("page");

    QByteArray everyByte;
    // LF is skipped here because CR brings it along as CR LF. All 256 values thus occur once, and
    // with no lone break to convert, file and text can be the same bytes.
    for (int byte = 0; byte < 256; ++byte) {
        if (byte == '\n')
            continue;
        everyByte.append(byte == '\r' ? QByteArray("\r\n") : QByteArray(1, char(byte)));
    }
    QTest::newRow("every byte value") << everyByte << everyByte << CodePage::Windows1252;

    QString latin;
    // CR and LF are left out because each alone would be turned into CR LF; the pair comes back in
    // the tail added below.
    for (char16_t ch = 0; ch < 0x100; ++ch) {
        if (ch != u'\r' && ch != u'\n')
            latin += QChar(ch);
    }
    const QByteArray utf8 = (latin + QStringLiteral("\r\n€ ‰ ﬁ 中文 😀 \U0010FFFF")).toUtf8();
    QTest::newRow("every latin-1 character and beyond, utf-8") << utf8 << utf8 << CodePage::Utf8;

    // One character for every lead byte, so every byte value UTF-8 allows occurs.
    QByteArray leads;
    // Lead bytes start at 0xC2 because 0xC0 and 0xC1 could only begin overlong sequences, and end
    // at 0xF4, the lead of U+10FFFF.
    for (int lead = 0xC2; lead <= 0xF4; ++lead) {
        const int length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // After 0xE0 the second byte must be at least 0xA0, after 0xF0 at least 0x90, or the
        // sequence is overlong. Otherwise the low four bits are used, which also keeps the upper
        // limits: 0xED gets 0x8D, below the surrogates at 0xA0, and 0xF4 gets 0x84, under its
        // limit of 0x8F.
        const char second = char(lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80 + (lead & 0x0F));
        leads.append(char(lead)).append(second).append(QByteArray(length - 2, char(0xBF)));
    }
    QTest::newRow("every lead byte, utf-8") << leads << leads << CodePage::Utf8;

    // The length is passed because a QByteArray built from a bare literal ends at the first NUL,
    // which would leave just "a".
    QTest::newRow("NUL bytes, utf-8") << QByteArray("a\0b\0\r\n\0", 7) << QByteArray("a\0b\0\r\n\0", 7) << CodePage::Utf8;
    QTest::newRow("NUL bytes, windows-1252") << QByteArray("\0\xE4\0", 3) << QByteArray("\0\xE4\0", 3) << CodePage::Windows1252;
    QTest::newRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBFHallo\r\n") << QByteArray("\xEF\xBB\xBFHallo\r\n")
                                          << CodePage::Utf8;
    QTest::newRow("empty") << QByteArray() << QByteArray() << CodePage::Utf8;
    QTest::newRow("LF becomes CR LF") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n") << CodePage::Utf8;
    QTest::newRow("CR becomes CR LF") << QByteArray("a\rb") << QByteArray("a\r\nb") << CodePage::Utf8;
    // Only CR followed by LF is one break. Here LF comes first, so each of the two counts by
    // itself.
    QTest::newRow("LF CR becomes two breaks") << QByteArray("a\n\rb") << QByteArray("a\r\n\r\nb") << CodePage::Utf8;
    QTest::newRow("no break added at the end") << QByteArray("a\r\nb") << QByteArray("a\r\nb") << CodePage::Utf8;
    QTest::newRow("final break kept once") << QByteArray("a\r\n") << QByteArray("a\r\n") << CodePage::Utf8;
    // The literal is split after \xDF because "e" is a hex digit and would be read as part of the
    // escape.
    QTest::newRow("windows-1252 with LF") << QByteArray("Gr\xFC\xDF" "e\n") << QByteArray("Gr\xFC\xDF" "e\r\n")
                                          << CodePage::Windows1252;
    // 0xC0 0xAF would be "/" spelled in two bytes. UTF-8 forbids that, so both bytes count as
    // Windows-1252 characters.
    QTest::newRow("overlong sequence is windows-1252") << QByteArray("\xC0\xAF") << QByteArray("\xC0\xAF")
                                                       << CodePage::Windows1252;
    // 0xE2 0x82 are the first two of the euro sign's three bytes. The file ends before the third,
    // so the whole of it falls back to Windows-1252.
    QTest::newRow("truncated sequence is windows-1252") << QByteArray("ab\xE2\x82") << QByteArray("ab\xE2\x82")
                                                        << CodePage::Windows1252;

    // Cuts between the file's read chunks and between the editing area's output chunks.
    const QByteArray before(kReadChunk - 1, 'a');
    // The filler is 4194303 bytes long, so CR is the last byte of the first chunk and LF the first
    // of the second. They must still give one break, not two.
    QTest::newRow("CR LF across read chunks") << before + "\r\nb" << before + "\r\nb" << CodePage::Utf8;
    // The same cut with no LF after it: whether the CR stands alone is known only once the next
    // chunk is there.
    QTest::newRow("lone CR at end of read chunk") << before + "\rb" << before + "\r\nb" << CodePage::Utf8;
    QTest::newRow("utf-8 character across read chunks") << before + "\xC3\xA4" << before + "\xC3\xA4" << CodePage::Utf8;
    // The first chunk and the start of the second pass as UTF-8 until 0xFF. The code page is
    // decided for the whole file, so the earlier 0xC3 0xA4 become two Windows-1252 characters as
    // well.
    QTest::newRow("invalid byte after first read chunk") << before + "\xC3\xA4\xFF" << before + "\xC3\xA4\xFF"
                                                         << CodePage::Windows1252;
    const QByteArray shortOfMiB(kMiB - 1, 'b');
    // The umlaut is byte 1048576, the last of the first MiB. Counted as UTF-8 it takes two bytes,
    // and the same cut would fall between them.
    QTest::newRow("umlaut across output chunks") << shortOfMiB + "\xE4" "x" << shortOfMiB + "\xE4" "x"
                                                 << CodePage::Windows1252;
    // Two bytes short of a MiB, then two euro signs: one byte each in Windows-1252, filling the
    // MiB exactly, but three each in UTF-8, where the cut would fall inside the first.
    QTest::newRow("euro across output chunks") << shortOfMiB.chopped(1) + "\x80\x80" << shortOfMiB.chopped(1) + "\x80\x80"
                                               << CodePage::Windows1252;
}

// Expects a load to replace the text in a single change and a save to write what the editing area
// holds. For a file with lone LF or CR, the saved bytes therefore differ from those read.
void tst_textfile::roundTrip()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, text);
    QFETCH(CodePage, page);

    QTemporaryDir dir;
    const QString in = dir.filePath("in.txt"), out = dir.filePath("out.txt");
    QVERIFY(WriteBytes(in, file));

    CountingMemo m;
    // The earlier text differs from that of every row, the empty one included, so each load has
    // something to replace. The counter is cleared afterwards to leave out this call's own change.
    m.memo.SetText("vorher");
    m.changes = 0;
    document::LoadFromFile(m.memo, in);
    COMPARE_BYTES(m.memo.Text(), text);
    QCOMPARE(m.memo.DisplayCodePage(), page);
    QCOMPARE(m.changes, 1);

    document::SaveToFile(m.memo, out);
    COMPARE_BYTES(ReadBytes(out), text);
    COMPARE_BYTES(ReadBytes(in), file); // reading leaves the file alone
}

void tst_textfile::shownCharacters_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("shown");

    QTest::newRow("utf-8 umlauts") << QByteArray("M\xC3\xBCller \xE2\x82\xAC") << QStringLiteral("Müller €");
    QTest::newRow("windows-1252 umlauts") << QByteArray("M\xFCller \x80") << QStringLiteral("Müller €");
    // Windows-1252 assigns no character to 0x81, so it is shown as the control character of the
    // same number. The literal is split because "b" is a hex digit.
    QTest::newRow("unassigned byte as C1 control") << QByteArray("a\x81" "b") << QStringLiteral("a\u0081b");
    QTest::newRow("byte-order mark shown, utf-8") << QByteArray("\xEF\xBB\xBFx") << QStringLiteral("\uFEFFx");
    // 0xFF makes the file invalid as UTF-8, so the mark's three bytes are shown as three ordinary
    // characters.
    QTest::newRow("byte-order mark in windows-1252") << QByteArray("\xEF\xBB\xBF\xFF") << QStringLiteral("ï»¿ÿ");
}

// What the user sees, read through the clipboard, which carries the characters shown.
void tst_textfile::shownCharacters()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, shown);

    QTemporaryDir dir;
    QVERIFY(WriteBytes(dir.filePath("in.txt"), file));
    TMemo memo;
    document::LoadFromFile(memo, dir.filePath("in.txt"));
    // Selects everything first, because the copy takes the selection.
    QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
    memo.CopyToClipboard();
    QCOMPARE(QGuiApplication::clipboard()->text(), shown);
}

void tst_textfile::equalFileLeavesTextUntouched_data()
{
    QTest::addColumn<QByteArray>("before"); // the file loaded first
    QTest::addColumn<QByteArray>("file");   // the file loaded next
    QTest::addColumn<bool>("changes");

    QTest::newRow("same ascii") << QByteArray("abc\r\ndef") << QByteArray("abc\r\ndef") << false;
    // The second file differs in its raw bytes but becomes "a\r\nb\r\n" too, so equality is judged
    // after line breaks are converted.
    QTest::newRow("same after line breaks") << QByteArray("a\r\nb\r\n") << QByteArray("a\nb\r") << false;
    QTest::newRow("same utf-8") << QByteArray("\xC3\xA4") << QByteArray("\xC3\xA4") << false;
    QTest::newRow("same windows-1252") << QByteArray("\xE4\xFF") << QByteArray("\xE4\xFF") << false;
    QTest::newRow("same with NUL") << QByteArray("a\0b", 3) << QByteArray("a\0b", 3) << false;
    QTest::newRow("both empty") << QByteArray() << QByteArray() << false;
    // Lines of a usual length: one line of megabytes takes the view seconds to lay out.
    const QByteArray big = QByteArray(78, 'x').append("\r\n").repeated(5 * kMiB / 80) + "\xE4";
    // 65536 lines of 80 bytes make exactly 5 MiB, more than one read chunk. The lone 0xE4 at the
    // very end makes it Windows-1252, which shows only in the second chunk.
    QTest::newRow("same, several chunks") << big << big << false;

    QTest::newRow("shorter") << QByteArray("abc") << QByteArray("ab") << true;
    QTest::newRow("longer") << QByteArray("ab") << QByteArray("abc") << true;
    QTest::newRow("empty after text") << QByteArray("ab") << QByteArray() << true;
    QTest::newRow("last byte differs") << QByteArray("abc") << QByteArray("abd") << true;
    // Both files show "ä", but the stored bytes differ, and so would a save. Equality therefore
    // goes by bytes, not by characters shown.
    QTest::newRow("same characters, utf-8 then windows-1252") << QByteArray("\xC3\xA4") << QByteArray("\xE4") << true;
    QTest::newRow("same characters, windows-1252 then utf-8") << QByteArray("\xE4") << QByteArray("\xC3\xA4") << true;
    QTest::newRow("differs after several chunks") << big << big.chopped(1) + "\xE5" << true;
}

void tst_textfile::equalFileLeavesTextUntouched()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, file);
    QFETCH(bool, changes);

    QTemporaryDir dir;
    QVERIFY(WriteBytes(dir.filePath("before.txt"), before));
    QVERIFY(WriteBytes(dir.filePath("file.txt"), file));
    CountingMemo m;
    m.memo.show();
    QVERIFY(QTest::qWaitForWindowActive(&m.memo));
    document::LoadFromFile(m.memo, dir.filePath("before.txt"));
    // Taken from the editing area rather than from before.txt, so line breaks are already
    // converted and the later comparison is like with like.
    const QByteArray text = m.memo.Text();
    QTest::keyClick(&m.memo, Qt::Key_End, Qt::ControlModifier);
    m.changes = 0;

    document::LoadFromFile(m.memo, dir.filePath("file.txt"));
    QCOMPARE(m.changes, changes ? 1 : 0);
    if (changes) {
        // The rows that expect a change contain no lone CR or LF, so the file's raw bytes can
        // stand for the text. A new row with such breaks would need its converted form here.
        COMPARE_BYTES(m.memo.Text(), ReadBytes(dir.filePath("file.txt")));
        return;
    }
    COMPARE_BYTES(m.memo.Text(), text);
    // Untouched means the same document: the caret is still where it was, at the end.
    QTest::keyClicks(&m.memo, "Z");
    COMPARE_BYTES(m.memo.Text(), text + "Z");
}

// A Windows-1252 document edited down to plain ASCII, then given equal bytes: nothing is replaced,
// but what is typed next follows UTF-8, as for any valid UTF-8 text.
void tst_textfile::equalAsciiTextTakesItsCodePage()
{
    QTemporaryDir dir;
    QVERIFY(WriteBytes(dir.filePath("w.txt"), "\xE4 "));
    CountingMemo m;
    m.memo.show();
    QVERIFY(QTest::qWaitForWindowActive(&m.memo));
    document::LoadFromFile(m.memo, dir.filePath("w.txt"));
    QCOMPARE(m.memo.DisplayCodePage(), CodePage::Windows1252);
    // Moves to the start and deletes the "ä", leaving one space. The document is now plain ASCII
    // but still counts as Windows-1252.
    QTest::keyClick(&m.memo, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(&m.memo, Qt::Key_Delete);
    COMPARE_BYTES(m.memo.Text(), QByteArray(" "));
    m.changes = 0;

    // The bytes equal the current text, so no change event comes, yet the code page must switch to
    // UTF-8.
    m.memo.SetText(" ");
    QCOMPARE(m.changes, 0);
    QCOMPARE(m.memo.DisplayCodePage(), CodePage::Utf8);
    // Windows-1252 has no "ł", so under the old code page a "?" would appear. The caret still
    // stands before the space, hence the expected "ł ".
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("ł"));
    QApplication::sendEvent(&m.memo, &typed);
    COMPARE_BYTES(m.memo.Text(), QStringLiteral("ł ").toUtf8());
}

// The pointer is busy while a file loads (seen from the change event, raised mid-load), and normal
// again afterwards, also when the load failed.
void tst_textfile::busyCursorWhileLoading()
{
    QTemporaryDir dir;
    QVERIFY(WriteBytes(dir.filePath("a.txt"), "Text"));
    TMemo memo;
    QList<Qt::CursorShape> during;
    memo.OnChange = [&] {
        // With no override cursor set the pointer is recorded as an arrow, so an event raised
        // outside the busy phase fails the comparison below.
        const QCursor *cursor = QGuiApplication::overrideCursor();
        during << (cursor ? cursor->shape() : Qt::ArrowCursor);
    };
    document::LoadFromFile(memo, dir.filePath("a.txt"));
    QCOMPARE(during, QList<Qt::CursorShape>({Qt::WaitCursor}));
    QVERIFY(!QGuiApplication::overrideCursor());

    // The missing file makes the load throw, so the cursor has to be restored on that path too.
    // Override cursors form a stack for the whole application, and one left behind would keep the
    // pointer busy.
    QVERIFY_THROWS_EXCEPTION(platform::Error, document::LoadFromFile(memo, dir.filePath("fehlt.txt")));
    QVERIFY(!QGuiApplication::overrideCursor());
}

// Saving an untouched editing area over a file with content must leave the file there with zero
// bytes, neither skipping the write nor removing the file.
void tst_textfile::emptyTextGivesEmptyFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("leer.txt");
    QVERIFY(WriteBytes(path, "alter Inhalt\r\n"));
    TMemo memo;
    document::SaveToFile(memo, path);
    QVERIFY(QFile::exists(path));
    COMPARE_BYTES(ReadBytes(path), QByteArray());
}

void tst_textfile::typedCharacterFitsCodePage_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("saved");

    // Typing "ö€ĀЖ" after the "ä" adds 0xF6 and 0x80, then one "?" each for the last two. "Ā" must
    // not turn into the similar "A".
    QTest::newRow("windows-1252 holds umlaut and euro, not the rest")
        << QByteArray("\xE4") << QByteArray("\xE4\xF6\x80??");
    QTest::newRow("utf-8 holds everything") << QByteArray("\xC3\xA4")
                                            << QByteArray("\xC3\xA4\xC3\xB6\xE2\x82\xAC\xC4\x80\xD0\x96");
}

// What the user sees is what is saved: a character the document's code page cannot hold is shown
// as the "?" that will be written.
void tst_textfile::typedCharacterFitsCodePage()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, saved);

    QTemporaryDir dir;
    QVERIFY(WriteBytes(dir.filePath("in.txt"), file));
    TMemo memo;
    memo.show();
    QVERIFY(QTest::qWaitForWindowActive(&memo));
    document::LoadFromFile(memo, dir.filePath("in.txt"));
    QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
    // Stepping by QChar works because all four characters fit in one UTF-16 unit; one such as "😀"
    // would be sent as two halves.
    for (const QChar ch : QStringLiteral("ö€ĀЖ"))
        QTest::sendKeyEvent(QTest::Click, &memo, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    document::SaveToFile(memo, dir.filePath("out.txt"));
    COMPARE_BYTES(ReadBytes(dir.filePath("out.txt")), saved);

    QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
    memo.CopyToClipboard();
    // The clipboard text is compared as UTF-8. For a UTF-8 document the saved bytes serve
    // directly, while for Windows-1252 the expected characters are spelled out, question marks
    // included.
    QCOMPARE(QGuiApplication::clipboard()->text().toUtf8(),
             memo.DisplayCodePage() == CodePage::Utf8 ? saved : QStringLiteral("äö€??").toUtf8());
}

void tst_textfile::windows1252SavedAroundTheGap_data()
{
    QTest::addColumn<qsizetype>("line"); // where the characters are inserted
    QTest::newRow("at the start") << qsizetype(0);
    QTest::newRow("in the first chunk") << qsizetype(1000);
    QTest::newRow("across a seam") << qsizetype(kMiB / 15); // ä at 1 MiB - 1
    QTest::newRow("in the middle") << qsizetype(150000);
    QTest::newRow("at the end") << qsizetype(300000);
}

// An edit leaves the buffer's gap where it was made: a save of several chunks reads the text on both
// sides of it, each chunk encoded on its own, and leaves the gap where it is (moving it would copy
// all the text in between).
void tst_textfile::windows1252SavedAroundTheGap()
{
    QFETCH(qsizetype, line);
    const QByteArray fileLine("Gr\xFC\xDF"
                              "e \x80 x\r\n"); // 11 bytes, 15 as shown
    const QByteArray file = fileLine.repeated(300000);
    QTemporaryDir dir;
    QVERIFY(WriteBytes(dir.filePath("in.txt"), file));
    TMemo memo;
    document::LoadFromFile(memo, dir.filePath("in.txt"));
    QCOMPARE(memo.DisplayCodePage(), CodePage::Windows1252);
    memo.SendScintilla(TMemo::SCI_INSERTTEXT, static_cast<unsigned long>(line * 15), "ä€Ā");
    const long gap = memo.SendScintilla(TMemo::SCI_GETGAPPOSITION);
    QCOMPARE(gap, long(line * 15 + 7));

    const QByteArray expected = file.first(line * 11) + "\xE4\x80?" + file.sliced(line * 11);
    document::SaveToFile(memo, dir.filePath("out.txt"));
    COMPARE_BYTES(ReadBytes(dir.filePath("out.txt")), expected);
    COMPARE_BYTES(memo.Text(), expected);
    QCOMPARE(memo.SendScintilla(TMemo::SCI_GETGAPPOSITION), gap);
}

// The third write of a save of 500 chunks fails: the save fails, the file stays as it was, and the
// text is encoded no further than the chunks written and the few the threads had encoded ahead.
void tst_textfile::failedWriteEndsTheEncoding()
{
    QTemporaryDir dir;
    const QString in = dir.filePath("in.txt"), out = dir.filePath("out.txt");
    QVERIFY(WriteBytes(in, QByteArray("Gr\xFC\xDF"
                                      "e\r\n")
                               .repeated(500 * 4096 / 9))); // 9 bytes as shown
    QVERIFY(WriteBytes(out, "alter Inhalt\r\n"));
    TMemo memo;
    document::LoadFromFile(memo, in);
    QCOMPARE(memo.DisplayCodePage(), CodePage::Windows1252);

    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(4); // a few chunks ahead, whatever the machine
    const qsizetype chunkSize = platform::EncodeChunkSize();
    platform::SetEncodeChunkSize(4 * 1024);
    std::atomic<int> encoded{0};
    platform::ObserveEncoding([&](qsizetype) { ++encoded; });
    platform::FailFileStep(platform::FileStep::Write, true, 2);
    QString failure;
    try {
        document::SaveToFile(memo, out);
    } catch (const platform::Error &error) {
        failure = error.Message();
    }
    platform::FailFileStep(platform::FileStep::Write, false);
    platform::ObserveEncoding(nullptr);
    platform::SetEncodeChunkSize(chunkSize);
    pool->setMaxThreadCount(threads);

    QCOMPARE(failure, QStringLiteral("Stream-Schreibfehler"));
    COMPARE_BYTES(ReadBytes(out), QByteArray("alter Inhalt\r\n"));
    QVERIFY2(encoded >= 3 && encoded < 50, qPrintable(QStringLiteral("%1 chunks encoded").arg(encoded)));
}

KLEINTEXT_TEST_MAIN(tst_textfile)
#include "tst_textfile.moc"

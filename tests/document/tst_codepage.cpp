// The display code pages: the streaming UTF-8 check and the exact Windows-1252 conversions.
#include "platform/files/codepage.h"
#include "referencerules.h"
#include "testsupport.h"

#include <QRandomGenerator>

using namespace platform;

namespace {

// Checks the conversions between raw bytes, UTF-8 and Windows-1252 against expected values, taken
// from a reference table where every byte value is covered and from literals elsewhere. Qt Test
// calls each slot ending in _data first, and the slot of the same name then runs once for each row
// it added. The helpers wrap one whole conversion each, so most tests compare plain byte arrays.
// Two tests work in pieces instead: the validator is fed every possible cut, and the encoder gets
// chunks of every size, with the caller moving on by the count of bytes used.
QString CharacterOfByte(int byte) { return QString(QChar(reference::Windows1252Character(byte))); }

QByteArray Decoded(QByteArrayView bytes)
{
    QByteArray out;
    DecodeWindows1252(bytes, out);
    return out;
}

// The encoder returns how many UTF-8 bytes it took. If that is less than the input, a marker text
// is returned instead of the partial output, so a comparison with the expected bytes fails
// visibly.
QByteArray Encoded(QByteArrayView utf8)
{
    QByteArray out;
    const qsizetype used = EncodeWindows1252(utf8, out);
    return used == utf8.size() ? out : QByteArray("<stopped early>");
}

} // namespace

class tst_codepage : public QObject {
    Q_OBJECT
private slots:
    void utf8Validator_data();
    void utf8Validator();
    void windows1252DecodesEveryByte();
    void windows1252RoundTripsEveryByte();
    void windows1252DisplaySize_data();
    void windows1252DisplaySize();
    void windows1252Encode_data();
    void windows1252Encode();
    void windows1252EncodeStopsBeforeCutCharacter();
    void restrictToWindows1252_data();
    void restrictToWindows1252();
};

void tst_codepage::utf8Validator_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");

    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("ascii") << QByteArray("Hallo Welt") << true;
    // The length 3 is needed: without it the array would end at the NUL and hold only "a".
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << true;
    QTest::newRow("two bytes U+00E4") << QByteArray("\xC3\xA4") << true;
    QTest::newRow("three bytes U+20AC") << QByteArray("\xE2\x82\xAC") << true;
    QTest::newRow("four bytes U+1F600") << QByteArray("\xF0\x9F\x98\x80") << true;
    // The literal is split because a, b and c are hex digits and would be read as part of the
    // escape \xBF.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" "abc") << true;
    // The next rows sit on the borders of the legal ranges. C2 80 carries the bits 2 and 0, so 2 *
    // 64 + 0 = 0x80, the first character that needs two bytes.
    QTest::newRow("U+0080 smallest two-byte") << QByteArray("\xC2\x80") << true;
    QTest::newRow("U+0800 smallest three-byte") << QByteArray("\xE0\xA0\x80") << true;
    QTest::newRow("U+10000 smallest four-byte") << QByteArray("\xF0\x90\x80\x80") << true;
    QTest::newRow("U+D7FF below surrogates") << QByteArray("\xED\x9F\xBF") << true;
    QTest::newRow("U+E000 above surrogates") << QByteArray("\xEE\x80\x80") << true;
    QTest::newRow("U+FFFF") << QByteArray("\xEF\xBF\xBF") << true;
    QTest::newRow("U+10FFFF largest") << QByteArray("\xF4\x8F\xBF\xBF") << true;
    QTest::newRow("after long ascii run") << QByteArray("0123456789abcdef\xC3\xA4" "0123456789") << true;

    // Overlong forms spell a character in more bytes than it needs and must be refused. E0 9F BF
    // would give U+07FF, which fits two bytes, and F0 8F BF BF would give U+FFFF, which fits
    // three.
    QTest::newRow("overlong NUL C0 80") << QByteArray("\xC0\x80") << false;
    QTest::newRow("overlong C1 BF") << QByteArray("\xC1\xBF") << false;
    QTest::newRow("overlong three-byte E0 80 80") << QByteArray("\xE0\x80\x80") << false;
    QTest::newRow("overlong three-byte E0 9F BF") << QByteArray("\xE0\x9F\xBF") << false;
    QTest::newRow("overlong four-byte F0 80 80 80") << QByteArray("\xF0\x80\x80\x80") << false;
    QTest::newRow("overlong four-byte F0 8F BF BF") << QByteArray("\xF0\x8F\xBF\xBF") << false;
    QTest::newRow("surrogate U+D800") << QByteArray("\xED\xA0\x80") << false;
    QTest::newRow("surrogate U+DFFF") << QByteArray("\xED\xBF\xBF") << false;
    // One step past F4 8F BF BF: 4 * 0x40000 + 0x10 * 0x1000 = 0x110000.
    QTest::newRow("U+110000 above the largest") << QByteArray("\xF4\x90\x80\x80") << false;
    QTest::newRow("lead F5") << QByteArray("\xF5\x80\x80\x80") << false;
    QTest::newRow("lead FF") << QByteArray("a\xFF") << false;
    QTest::newRow("lone continuation") << QByteArray("a\x80" "b") << false;
    QTest::newRow("windows-1252 umlaut") << QByteArray("M\xFC" "ller") << false;
    QTest::newRow("continuation missing before ascii") << QByteArray("\xC3" "A") << false;
    QTest::newRow("three-byte with ascii second") << QByteArray("\xE2\x82" "A") << false;
    // Each byte of these rows is legal where it stands and only the rest of the character is
    // lacking, so a streaming check can refuse them only in Finish.
    QTest::newRow("truncated two-byte at end") << QByteArray("ab\xC3") << false;
    QTest::newRow("truncated three-byte at end") << QByteArray("ab\xE2\x82") << false;
    QTest::newRow("truncated four-byte at end") << QByteArray("ab\xF0\x9F\x98") << false;
    QTest::newRow("invalid after long ascii run") << QByteArray("0123456789abcdef\xC0\xAF") << false;
    QTest::newRow("truncated after ascii word") << QByteArray("01234567\xE2") << false;
}

void tst_codepage::utf8Validator()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);

    QCOMPARE(IsValidUtf8(bytes), valid);

    // A file is checked chunk by chunk: a sequence cut between two chunks judges as the whole does.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        // A new validator for each cut, since state is carried from one Feed to the next. The
        // first and last cut feed an empty chunk, which must change nothing.
        Utf8Validator validator;
        validator.Feed(QByteArrayView(bytes).first(cut));
        validator.Feed(QByteArrayView(bytes).sliced(cut));
        QVERIFY2(validator.Finish() == valid, qPrintable(QStringLiteral("cut at %1").arg(cut)));
    }
    // The hardest split: the state of a four-byte character has to survive three chunk borders.
    Utf8Validator bytewise;
    for (const char c : bytes)
        bytewise.Feed(QByteArrayView(&c, 1));
    QCOMPARE(bytewise.Finish(), valid);
}

void tst_codepage::windows1252DecodesEveryByte()
{
    for (int byte = 0; byte < 256; ++byte) {
        const char c = char(byte);
        QVERIFY2(Decoded(QByteArrayView(&c, 1)) == CharacterOfByte(byte).toUtf8(),
                 qPrintable(QStringLiteral("byte 0x%1").arg(byte, 2, 16, QLatin1Char('0'))));
    }
}

void tst_codepage::windows1252RoundTripsEveryByte()
{
    QByteArray all;
    for (int byte = 0; byte < 256; ++byte)
        all.append(char(byte));
    all += all; // once more, so the ascii run passes the word-wise copy as well

    QString expected;
    // Where char is signed, byte 0x80 would arrive as -128; the cast brings it back to 128 before
    // the table lookup.
    for (const char c : all)
        expected += CharacterOfByte(quint8(c));
    const QByteArray shown = Decoded(all);
    QCOMPARE(QString::fromUtf8(shown), expected);
    QVERIFY(IsValidUtf8(shown));
    // Encoding must give back all 512 bytes, including those Windows-1252 leaves unassigned, so
    // showing a file and saving it loses nothing.
    COMPARE_BYTES(Encoded(shown), all);
}

void tst_codepage::windows1252DisplaySize_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Each byte at each place of a block of sixteen and in the bytes after the last whole block,
    // among ASCII.
    for (int byte = 0x80; byte < 256; ++byte) {
        // Nineteen places are one block of sixteen and three bytes after it.
        for (int at = 0; at < 19; ++at) {
            QByteArray bytes(19, 'a');
            bytes[at] = char(byte);
            QTest::addRow("0x%02x at %d", byte, at) << bytes;
        }
    }
    QByteArray all;
    for (int byte = 0; byte < 256; ++byte)
        all.append(char(byte));
    QTest::newRow("every byte") << all;
    // Takes 0x7c to 0xa3: the 32 bytes in question with four neighbours on either side.
    QTest::newRow("0x80..0x9f together") << all.sliced(0x7c, 0x28);
    // A fixed seed, so a failing row comes back with the same bytes in the next run.
    QRandomGenerator random(1252);
    // The lengths cover nothing at all, both sides of eight bytes, and sizes with and without a
    // rest: 64 is four blocks of sixteen, 4099 is 256 blocks and three bytes.
    for (const int length : {0, 7, 8, 9, 64, 1000, 4099}) {
        QByteArray bytes(length, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        QTest::addRow("%d random bytes", length) << bytes;
    }
}

// The size the loader is made for must be exactly what decoding makes of the bytes.
void tst_codepage::windows1252DisplaySize()
{
    QFETCH(QByteArray, bytes);
    // For example, eighteen times "a" and one 0x80 make 18 + 3 = 21 bytes, because the euro sign
    // takes three bytes in UTF-8.
    QCOMPARE(Windows1252DisplaySize(bytes), Decoded(bytes).size());
}

void tst_codepage::windows1252Encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("ascii") << QStringLiteral("Hallo") << QByteArray("Hallo");
    QTest::newRow("umlauts") << QStringLiteral("Grüße Ä") << QByteArray("Gr\xFC\xDF" "e \xC4");
    QTest::newRow("euro and quotes") << QStringLiteral("€ „x“ – …") << QByteArray("\x80 \x84x\x93 \x96 \x85");
    QTest::newRow("C1 controls of unassigned bytes")
        << QString(QChar(0x81)) + QChar(0x8D) + QChar(0x8F) + QChar(0x90) + QChar(0x9D) << QByteArray("\x81\x8D\x8F\x90\x9D");
    // Byte 0x80 stands for the euro sign, so U+0080 has no byte of its own and becomes a question
    // mark, unlike the five controls in the row above.
    QTest::newRow("C1 control of an assigned byte") << QString(QChar(0x80)) << QByteArray("?");
    QTest::newRow("latin extended") << QStringLiteral("aĀb") << QByteArray("a?b");
    QTest::newRow("cjk") << QStringLiteral("中文") << QByteArray("??");
    // The emoji is two UTF-16 units in the QString but one character in UTF-8, and it must give
    // one mark, not two.
    QTest::newRow("outside the basic plane is one mark") << QStringLiteral("x😀y") << QByteArray("x?y");
    QTest::newRow("NUL") << QString(QChar(0)) << QByteArray(1, '\0');
}

void tst_codepage::windows1252Encode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    COMPARE_BYTES(Encoded(text.toUtf8()), expected);
}

void tst_codepage::windows1252EncodeStopsBeforeCutCharacter()
{
    // The text leaves the editing area in chunks; a character cut by a chunk's end is taken whole
    // with the next chunk.
    const QByteArray utf8 = QStringLiteral("aä€b😀c").toUtf8();
    const QByteArray expected("a\xE4\x80" "b?c");
    // Output is appended to the same array over all chunks. With chunks of 2, "a" and the first
    // byte of ä use 1 byte, ä then goes whole, and the first two bytes of € use 0.
    for (qsizetype chunk = 1; chunk <= utf8.size(); ++chunk) {
        QByteArray out;
        qsizetype at = 0;
        while (at < utf8.size()) {
            QByteArrayView piece = QByteArrayView(utf8).sliced(at, std::min(chunk, utf8.size() - at));
            qsizetype used = EncodeWindows1252(piece, out);
            // Four bytes hold any UTF-8 character, so this second call always has a whole one to
            // take.
            if (used == 0) // the cut character does not fit this chunk size: hand it over whole
                used = EncodeWindows1252(QByteArrayView(utf8).sliced(at, std::min<qsizetype>(4, utf8.size() - at)), out);
            // Without progress the loop would never end.
            QVERIFY(used > 0);
            at += used;
        }
        const QString difference = testsupport::ByteDifference(out, expected);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("chunks of %1: %2").arg(chunk).arg(difference)));
    }
}

void tst_codepage::restrictToWindows1252_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("changed");

    QTest::newRow("ascii") << QStringLiteral("abc") << QStringLiteral("abc") << false;
    QTest::newRow("held characters") << QStringLiteral("Öl € ‰ Ÿ") << QStringLiteral("Öl € ‰ Ÿ") << false;
    QTest::newRow("one not held") << QStringLiteral("aĀb") << QStringLiteral("a?b") << true;
    QTest::newRow("emoji") << QStringLiteral("😀") << QStringLiteral("?") << true;
    QTest::newRow("line break") << QStringLiteral("a\r\nb") << QStringLiteral("a\r\nb") << false;
}

void tst_codepage::restrictToWindows1252()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(bool, changed);
    QByteArray out;
    // The result tells whether a character was replaced. The output is compared in every row, so
    // it must be filled even when nothing changed.
    QCOMPARE(RestrictToWindows1252(typed.toUtf8(), out), changed);
    QCOMPARE(QString::fromUtf8(out), kept);
}

QTEST_GUILESS_MAIN(tst_codepage)
#include "tst_codepage.moc"

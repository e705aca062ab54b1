// The reading rule's line breaks, whole and fed to the streaming normaliser in every split.
#include "document/linebreaks.h"
#include "referencerules.h"
#include "testsupport.h"

#include <QRandomGenerator>

using document::LineBreakNormaliser;
using document::NormaliseLineBreaks;

// Checks the line-break rule that turns a lone CR, a lone LF and a CR LF pair each into one CR LF.
// One test compares whole-buffer results with literal rows, then feeds the same rows through the
// stateful normaliser at every two-way cut and byte by byte. The other checks the stateless piece
// functions, which get only the byte before their piece, and takes its expected bytes from the
// reference rules. Both report the cut at which a result first differs.
class tst_linebreaks : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs each test once per row of the function with the same name plus _data.
    void normalise_data();
    void normalise();
    void pieces_data();
    void pieces();
};

void tst_linebreaks::normalise_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("no break") << QByteArray("abc") << QByteArray("abc");
    QTest::newRow("CR LF stays") << QByteArray("a\r\nb") << QByteArray("a\r\nb");
    QTest::newRow("lone CR") << QByteArray("a\rb") << QByteArray("a\r\nb");
    QTest::newRow("lone LF") << QByteArray("a\nb") << QByteArray("a\r\nb");
    // Only CR followed by LF is a pair, so here both bytes stand alone and the four input bytes
    // become six.
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QByteArray("a\r\n\r\nb");
    QTest::newRow("CR CR LF is two breaks") << QByteArray("a\r\r\nb") << QByteArray("a\r\n\r\nb");
    QTest::newRow("CR LF LF is two breaks") << QByteArray("a\r\n\nb") << QByteArray("a\r\n\r\nb");
    QTest::newRow("LF CR LF is two breaks") << QByteArray("a\n\r\nb") << QByteArray("a\r\n\r\nb");
    QTest::newRow("CR CR") << QByteArray("\r\r") << QByteArray("\r\n\r\n");
    QTest::newRow("LF LF") << QByteArray("\n\n") << QByteArray("\r\n\r\n");
    QTest::newRow("only CR") << QByteArray("\r") << QByteArray("\r\n");
    QTest::newRow("only LF") << QByteArray("\n") << QByteArray("\r\n");
    QTest::newRow("ends with CR LF") << QByteArray("a\r\n") << QByteArray("a\r\n");
    QTest::newRow("ends with CR") << QByteArray("a\r") << QByteArray("a\r\n");
    QTest::newRow("ends with LF") << QByteArray("a\n") << QByteArray("a\r\n");
    QTest::newRow("starts with LF") << QByteArray("\nab") << QByteArray("\r\nab");
    // The explicit lengths are needed because QByteArray would otherwise end the literal at its
    // first NUL. The lone LF gains a CR, so five bytes become six.
    QTest::newRow("NUL bytes pass") << QByteArray("a\0\nb\0", 5) << QByteArray("a\0\r\nb\0", 6);
    QTest::newRow("high bytes pass") << QByteArray("\xE4\r\xFF\n\x80") << QByteArray("\xE4\r\n\xFF\r\n\x80");
    QTest::newRow("mixed") << QByteArray("1\r2\n3\r\n4\n\r5\r\r\n6") << QByteArray("1\r\n2\r\n3\r\n4\r\n\r\n5\r\n\r\n6");
    QTest::newRow("runs longer than a word") << QByteArray("abcdefghijklmnop\rqrstuvwxyz0123456789\n")
                                             << QByteArray("abcdefghijklmnop\r\nqrstuvwxyz0123456789\r\n");
}

void tst_linebreaks::normalise()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);

    COMPARE_BYTES(NormaliseLineBreaks(input), expected);

    // A file arrives in chunks: a break cut between two of them (a CR at the end of one, its LF at
    // the start of the next) must come out as one break, wherever the cut falls.
    for (qsizetype cut = 0; cut <= input.size(); ++cut) {
        // A fresh normaliser for each cut, since it carries state from one Feed to the next.
        LineBreakNormaliser normaliser;
        QByteArray out;
        normaliser.Feed(QByteArrayView(input).first(cut), out);
        // With "a\r" before and "\nb" after, the knowledge that a CR came last must survive this
        // empty view.
        normaliser.Feed(QByteArrayView(), out); // an empty read between the two halves changes nothing
        normaliser.Feed(QByteArrayView(input).sliced(cut), out);
        normaliser.Finish(out);
        const QString difference = testsupport::ByteDifference(out, expected);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(difference)));
    }

    // One byte per call cuts every break at once, which a single cut cannot do for runs such as CR
    // CR LF. The view points at the loop variable, so Feed must be done with it on return.
    LineBreakNormaliser bytewise;
    QByteArray out;
    for (const char c : input)
        bytewise.Feed(QByteArrayView(&c, 1), out);
    bytewise.Finish(out);
    COMPARE_BYTES(out, expected);
}

void tst_linebreaks::pieces_data()
{
    QTest::addColumn<QByteArray>("input");

    QTest::newRow("empty") << QByteArray();
    // Fifteen letters put the CR at index 15, last in the first sixteen bytes, and its LF at index
    // 16, first in the next.
    QTest::newRow("CR LF at the end of a block of sixteen") << QByteArray(15, 'a') + "\r\n" + QByteArray(20, 'b');
    QTest::newRow("CR last in a block, LF first in the next") << QByteArray(15, 'a') + "\r\n\n" + QByteArray(16, 'b');
    QTest::newRow("lone CR last in a block") << QByteArray(15, 'a') + "\rb" + QByteArray(16, 'c');
    QTest::newRow("high bytes at every place of a block") << QByteArray("\x80\xE4\x9D\xFF").repeated(9);
    // Each four bytes hold a pair, a lone LF and a lone CR, so the 36 bytes have 27 breaks and
    // grow to 54.
    QTest::newRow("breaks at every place of a block") << QByteArray("\r\n\n\r").repeated(9);
    // Long runs of ASCII between the bytes that matter, so the sixteen-byte paths are taken.
    const QByteArray alphabet("\r\n\x80\x9D\xE4\xFF");
    // The fixed seed gives the same rows on every run, so a failing row can be run again by its
    // name.
    QRandomGenerator random(1310);
    for (int row = 0; row < 60; ++row) {
        QByteArray bytes;
        const int length = int(random.bounded(200));
        // The last run may overshoot the length by up to 38 bytes; a length of 0 gives an empty
        // row.
        while (bytes.size() < length) {
            bytes += random.bounded(3) == 0 ? QByteArray(1, alphabet[random.bounded(int(alphabet.size()))])
                                            : QByteArray(int(random.bounded(40)), 'x');
        }
        QTest::addRow("random %d", row) << bytes;
    }
}

// The rule for a file's pieces on their own, each knowing the byte before it: cut anywhere, the
// pieces count and copy what the whole rule makes, as UTF-8 or decoded from Windows-1252, with a line
// start after every CR LF, and refuse room a byte short.
void tst_linebreaks::pieces()
{
    QFETCH(QByteArray, input);

    const QByteArray whole = reference::NormaliseLineBreaks(input);
    QString characters;
    for (const char byte : whole)
        characters += QChar(reference::Windows1252Character(static_cast<unsigned char>(byte)));
    // Breaks are ASCII and survive decoding, while a high byte grows: E4 becomes the two bytes C3
    // A4.
    const QByteArray decoded = characters.toUtf8();
    for (qsizetype cut = 0; cut <= input.size(); ++cut) {
        const QByteArrayView first = QByteArrayView(input).first(cut), second = QByteArrayView(input).sliced(cut);
        // NUL stands for no byte before, as it is neither CR nor LF.
        const char before = cut > 0 ? input[cut - 1] : '\0';
        const document::BreakCount counts[] = {document::CountBreaks(first, '\0'),
                                               document::CountBreaks(second, before)};
        // Only the sums are fixed, not which piece accounts for a break that the cut divides.
        QCOMPARE(counts[0].lines + counts[1].lines, whole.count("\r\n"));
        QCOMPARE(input.size() + counts[0].added + counts[1].added, whole.size());

        for (const bool windows1252 : {false, true}) {
            const auto copy = windows1252 ? document::DecodeWindows1252Into : document::NormaliseInto;
            const QByteArray &expected = windows1252 ? decoded : whole;
            // Exactly the room needed, so a piece that asks for a byte too many is refused.
            QByteArray out(expected.size(), '\0');
            std::vector<int> lineStarts;
            const qsizetype made = copy(first, '\0', out.data(), out.size(), 0, lineStarts);
            // Must come before the second copy, because a refusal of -1 would put its target ahead
            // of the buffer.
            QVERIFY2(made >= 0, qPrintable(QStringLiteral("cut at %1").arg(cut)));
            const qsizetype rest = copy(second, before, out.data() + made, out.size() - made, 0, lineStarts);
            QCOMPARE(made + rest, expected.size());
            const QString difference = testsupport::ByteDifference(out, expected);
            QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(difference)));

            std::vector<int> expectedStarts;
            // A start belongs to the first piece if it is at most made. For "a\r\nb\r\n" with made
            // 3, the starts 3 and 6 become 3 and 3.
            for (qsizetype at = expected.indexOf("\r\n"); at >= 0; at = expected.indexOf("\r\n", at + 2))
                expectedStarts.push_back(int(at + 2 - (at + 2 > made ? made : 0)));
            QCOMPARE(lineStarts, expectedStarts); // each piece's from its own start
            if (made + rest > 0) {
                std::vector<int> ignored;
                // An empty first piece cannot be given less room, so the second is tried instead.
                // The buffer was compared above and may be overwritten now.
                const bool firstShort = made > 0;
                const qsizetype refused = firstShort ? copy(first, '\0', out.data(), made - 1, 0, ignored)
                                                     : copy(second, before, out.data(), rest - 1, 0, ignored);
                QCOMPARE(refused, qsizetype(-1));
            }
        }
    }
}

QTEST_GUILESS_MAIN(tst_linebreaks)
#include "tst_linebreaks.moc"

// The reading rule's line breaks, whole and fed to the streaming normaliser in every split.
#include "document/linebreaks.h"
#include "testsupport.h"

using document::LineBreakNormaliser;
using document::NormaliseLineBreaks;

class tst_linebreaks : public QObject {
    Q_OBJECT
private slots:
    void normalise_data();
    void normalise();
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
        LineBreakNormaliser normaliser;
        QByteArray out;
        normaliser.Feed(QByteArrayView(input).first(cut), out);
        normaliser.Feed(QByteArrayView(), out); // an empty read between the two halves changes nothing
        normaliser.Feed(QByteArrayView(input).sliced(cut), out);
        normaliser.Finish(out);
        const QString difference = testsupport::ByteDifference(out, expected);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(difference)));
    }

    LineBreakNormaliser bytewise;
    QByteArray out;
    for (const char c : input)
        bytewise.Feed(QByteArrayView(&c, 1), out);
    bytewise.Finish(out);
    COMPARE_BYTES(out, expected);
}

QTEST_GUILESS_MAIN(tst_linebreaks)
#include "tst_linebreaks.moc"

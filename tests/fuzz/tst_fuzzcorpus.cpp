// The fuzz target's round trip over its seed corpus, and over every input the fuzzer once broke it
// with, as an ordinary test of every build; and files larger than the fuzzer makes, so that a line
// break or a character falls across every boundary of the chunks a file is read and saved in.
#include "roundtrip.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>

class tst_fuzzcorpus : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void largeFile_data();
    void largeFile();

private:
    std::unique_ptr<fuzz::RoundTrip> trip;
};

void tst_fuzzcorpus::roundTrip_data()
{
    QTest::addColumn<QString>("path");
    const QDir corpus(QStringLiteral(KLEINTEXT_FUZZ_CORPUS));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    QVERIFY2(names.size() >= 10, qPrintable(corpus.path()));
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << corpus.filePath(name);
}

void tst_fuzzcorpus::roundTrip()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // One editing area for all rows, as in the fuzzer: each row starts from the text the last left.
    if (!trip)
        trip = std::make_unique<fuzz::RoundTrip>();
    const QString failure = trip->Check(file.readAll());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void tst_fuzzcorpus::largeFile_data()
{
    QTest::addColumn<QByteArray>("input");
    // Several megabytes of a short pattern, shifted by every offset within it: whatever the sizes of
    // the chunks (powers of two), each byte of the pattern lands on a chunk's last byte somewhere.
    const struct {
        const char *name;
        QByteArray pattern;
    } patterns[] = {
        {"UTF-8 with CR LF", "\xC3\xA4\r\n\xE2\x82\xAC"},         // ä CR LF €
        {"Windows-1252 with CR LF", "\xE4\r\n\x80"},                 // ä CR LF €
        {"Windows-1252 with lone CR and LF", "\xE4\r\x80\n"},         // ä CR € LF
    };
    for (const auto &p : patterns) {
        const QByteArray body = p.pattern.repeated((4 << 20) / p.pattern.size() + 4096);
        for (qsizetype shift = 0; shift < p.pattern.size(); ++shift)
            QTest::addRow("%s, shifted by %d", p.name, int(shift)) << QByteArray(shift, 'x') + body;
    }
}

void tst_fuzzcorpus::largeFile()
{
    QFETCH(QByteArray, input);
    if (!trip)
        trip = std::make_unique<fuzz::RoundTrip>();
    const QString failure = trip->CheckFile(input);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

KLEINTEXT_TEST_MAIN(tst_fuzzcorpus)
#include "tst_fuzzcorpus.moc"

// The fuzz target's round trip over its seed corpus, and over every input the fuzzer once broke it
// with, as an ordinary test of every build.
#include "roundtrip.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>

class tst_fuzzcorpus : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();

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

KLEINTEXT_TEST_MAIN(tst_fuzzcorpus)
#include "tst_fuzzcorpus.moc"

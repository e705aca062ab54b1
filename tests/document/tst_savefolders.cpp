// Saves into folders that let no name go (chattr +a): an old file is written in place, its copy kept
// in the cache folder rather than beside it; a new one takes its name at once. Nothing is left behind.
#include "documenttest.h"
#include "platform/errors.h"
#include "platform/files/files.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace documenttest;

class tst_savefolders : public QObject {
    Q_OBJECT
private slots:
    void appendOnlyFolder_data();
    void appendOnlyFolder();
};

void tst_savefolders::appendOnlyFolder_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("names"); // of the old file
    QTest::newRow("new name") << false << 0;
    QTest::newRow("old file") << true << 1;
    QTest::newRow("old file with a second name") << true << 2;
}

void tst_savefolders::appendOnlyFolder()
{
    QFETCH(bool, exists);
    QFETCH(int, names);
    QTemporaryDir dir, cache;
    QVERIFY(dir.isValid() && cache.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const QString folder = dir.filePath(QStringLiteral("ablage")), f = folder + QStringLiteral("/f.txt");
    QVERIFY(QDir().mkpath(folder));
    if (exists)
        QVERIFY(WriteBytes(f, "alt\r\n"));
    if (names == 2)
        QCOMPARE(::link(QFile::encodeName(f), QFile::encodeName(folder + QStringLiteral("/g.txt"))), 0);
    const QStringList before = Entries(folder);
    const QString set = System(QStringLiteral("chattr"), {QStringLiteral("+a"), folder});
    QVERIFY2(set.isEmpty(), qPrintable(set));
    const auto unset = qScopeGuard([&] { System(QStringLiteral("chattr"), {QStringLiteral("-a"), folder}); });
    const Status old = StatusOf(f);

    const QByteArray text = QByteArray("neuer Text\r\n").repeated(50000);
    QString said;
    try {
        platform::WriteFile(f, [&](const platform::Writer &write) { write(text); });
    } catch (const platform::Error &error) {
        said = error.Message();
    }
    QCOMPARE(said, QString());
    COMPARE_BYTES(ReadBytes(f), text);
    QCOMPARE(Entries(folder), exists ? before : QStringList{QStringLiteral("f.txt")});
    if (exists)
        QCOMPARE(StatusOf(f).inode, old.inode); // written in place: no name could be let go
    QCOMPARE(Entries(cache.filePath(QStringLiteral("kleintext"))).filter(QStringLiteral("kleintext-alt")),
             QStringList());
}

QTEST_GUILESS_MAIN(tst_savefolders)
#include "tst_savefolders.moc"

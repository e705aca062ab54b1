// Saves among other programs: a second window saving the same file in place at the same moment,
// another program writing the file while it is saved, a text that cannot be made to its end, and
// a name that appears or changes between the save's look at it and its rename.
#include "../document/documenttest.h"
#include "platform/errors.h"
#include "platform/files/files.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <new>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace documenttest;

namespace {

const QByteArray kOld = QByteArray("alte Zeile\r\n").repeated(100000); // 1.2 MB

// A letter repeated, handed over in pieces of 1 MiB; after is called once that many bytes are out.
void Produce(const platform::Writer &write, char letter, qint64 size, qint64 afterBytes = -1,
             const std::function<void()> &after = nullptr)
{
    const QByteArray piece(1 << 20, letter);
    for (qint64 at = 0; at < size; at += piece.size()) {
        if (after && at == afterBytes)
            after();
        write(QByteArrayView(piece).first(std::min<qint64>(piece.size(), size - at)));
    }
}

// The save's error text, or empty when it was done.
QString Save(const QString &name, const std::function<void(const platform::Writer &)> &produce)
{
    try {
        platform::WriteFile(name, produce);
        return {};
    } catch (const platform::Error &error) {
        return error.Message();
    }
}

QStringList Copies(const QString &folder) { return Entries(folder).filter(QStringLiteral(".kleintext-alt")); }

// What a case puts at the name once the save has made its first file, before its rename.
enum class Appears { File, Fifo, Link, SecondName, ReplacedByFile };

} // namespace

Q_DECLARE_METATYPE(Appears)

class tst_rivals : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void twoSavesOfOneFileInPlace();
    void otherProgramWritesDuringSaveInPlace_data();
    void otherProgramWritesDuringSaveInPlace();
    void textEndsEarlyInPlace_data();
    void textEndsEarlyInPlace();
    void nameChangesBeforeRename_data();
    void nameChangesBeforeRename();
    void noFreeInode_data();
    void noFreeInode();

private:
    QString Path(const QString &name) const { return dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> dir;
};

void tst_rivals::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void tst_rivals::cleanup()
{
    platform::ObserveCreatedFiles(nullptr);
    platform::FailFileStep(platform::FileStep::Restore, false);
    dir.reset();
}

// Two processes save the file's two names, each its own text, in place both: the second starts
// while the first is halfway through its writing, and the first goes on after the second has had
// time to end (it must not, while the first holds the file). Each round must end with one whole
// text, the second's, and both saves done; which of the two waits is the lock's business, so the
// time given changes only how a missing lock would show.
void tst_rivals::twoSavesOfOneFileInPlace()
{
    const QString f = Path(QStringLiteral("f.txt")), g = Path(QStringLiteral("g.txt"));
    constexpr qint64 kA = 8 << 20, kB = 6 << 20;
    QVERIFY(WriteBytes(f, kOld));
    QCOMPARE(::link(QFile::encodeName(f), QFile::encodeName(g)), 0);
    for (int round = 0; round < 20; ++round) {
        QProcess first, second;
        first.start(QStringLiteral(KLEINTEXT_SAVETEXT), {f, "A", QString::number(kA), QString::number(4 << 20)});
        second.start(QStringLiteral(KLEINTEXT_SAVETEXT), {g, "B", QString::number(kB)});
        QVERIFY(first.waitForStarted() && second.waitForStarted());
        first.write("go\n");
        QVERIFY(QTest::qWaitFor([&] { return first.canReadLine() || first.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(first.readLine().trimmed(), QByteArray("paused"));
        second.write("go\n");
        second.waitForFinished(round == 0 ? 2000 : 200);
        first.write("on\n");
        for (QProcess *process : {&first, &second}) {
            QVERIFY(process->state() == QProcess::NotRunning || process->waitForFinished(120000));
            QCOMPARE(process->readAllStandardOutput().trimmed(), QByteArray("done"));
        }
        const QByteArray now = ReadBytes(f);
        QVERIFY2(
            now == QByteArray(kB, 'B'),
            qPrintable(
                QStringLiteral("round %1: %2 bytes, %3 of them A").arg(round).arg(now.size()).arg(now.count('A'))));
        QCOMPARE(Copies(dir->path()), QStringList());
    }
}

void tst_rivals::otherProgramWritesDuringSaveInPlace_data()
{
    QTest::addColumn<QString>("command"); // run by a shell on the file, its name in $1
    QTest::newRow("truncates it and writes 3 MB") << "head -c 3000000 /dev/zero | tr '\\0' W > \"$1\"";
    QTest::newRow("writes bytes in place at the same size")
        << "printf WWWW | dd of=\"$1\" bs=1 seek=100 conv=notrunc status=none";
}

// The other program writes after the save has written 2 of its 4 MiB: what the file holds then is
// neither text, so the save fails, and the copy of the old bytes stays; nothing is put back over
// what the other program wrote.
void tst_rivals::otherProgramWritesDuringSaveInPlace()
{
    QFETCH(QString, command);
    const QString f = Path(QStringLiteral("f.txt")), g = Path(QStringLiteral("g.txt"));
    QVERIFY(WriteBytes(f, kOld));
    QCOMPARE(::link(QFile::encodeName(f), QFile::encodeName(g)), 0);
    QString ran;
    const QString said = Save(f, [&](const platform::Writer &write) {
        Produce(write, 'N', 4 << 20, 2 << 20, [&] {
            ran = System(QStringLiteral("sh"), {QStringLiteral("-c"), command, QStringLiteral("sh"), f});
        });
    });
    QVERIFY2(ran.isEmpty(), qPrintable(ran));
    QCOMPARE(said, QStringLiteral("Stream-Schreibfehler"));
    const QStringList copies = Copies(dir->path());
    QCOMPARE(copies.size(), 1);
    COMPARE_BYTES(ReadBytes(Path(copies.first())), kOld);
    QVERIFY(ReadBytes(f) != QByteArray(4 << 20, 'N'));
}

void tst_rivals::textEndsEarlyInPlace_data()
{
    QTest::addColumn<bool>("restoreFails");
    QTest::newRow("old bytes put back") << false;
    QTest::newRow("old bytes cannot be put back") << true;
}

// The text's producer throws after 2 MiB (no memory for its encoding): the old bytes come back from
// the copy before the exception travels on, or, where they cannot, the copy stays.
void tst_rivals::textEndsEarlyInPlace()
{
    QFETCH(bool, restoreFails);
    const QString f = Path(QStringLiteral("f.txt")), g = Path(QStringLiteral("g.txt"));
    QVERIFY(WriteBytes(f, kOld));
    QCOMPARE(::link(QFile::encodeName(f), QFile::encodeName(g)), 0);
    platform::FailFileStep(platform::FileStep::Restore, restoreFails);
    bool thrown = false;
    try {
        platform::WriteFile(f, [](const platform::Writer &write) {
            Produce(write, 'N', 4 << 20, 2 << 20, [] { throw std::bad_alloc(); });
        });
    } catch (const std::bad_alloc &) {
        thrown = true;
    }
    QVERIFY(thrown);
    const QStringList copies = Copies(dir->path());
    if (restoreFails) {
        QCOMPARE(copies.size(), 1);
        COMPARE_BYTES(ReadBytes(Path(copies.first())), kOld);
    } else {
        QCOMPARE(copies, QStringList());
        COMPARE_BYTES(ReadBytes(f), kOld);
    }
}

void tst_rivals::nameChangesBeforeRename_data()
{
    QTest::addColumn<bool>("exists"); // the name held a file at the save's look
    QTest::addColumn<Appears>("appears");
    QTest::addColumn<bool>("done"); // else "kann nicht erstellt werden"
    QTest::newRow("new name, another program's file") << false << Appears::File << false;
    QTest::newRow("new name, a pipe") << false << Appears::Fifo << false;
    QTest::newRow("new name, a link") << false << Appears::Link << false;
    QTest::newRow("old file replaced by a pipe") << true << Appears::Fifo << false;
    QTest::newRow("old file replaced by a link") << true << Appears::Link << false;
    QTest::newRow("old file given a second name") << true << Appears::SecondName << true;
    QTest::newRow("old file replaced by another's new version") << true << Appears::ReplacedByFile << true;
}

// Another program acts once the save has made its new file: a name that was free is taken only if
// it still is, an old file replaced only while it is the one looked at; otherwise the save judges
// the name again as it is now: a pipe or link is never replaced, a second name is written in place.
void tst_rivals::nameChangesBeforeRename()
{
    QFETCH(bool, exists);
    QFETCH(Appears, appears);
    QFETCH(bool, done);
    const QString f = Path(QStringLiteral("f.txt")), other = Path(QStringLiteral("anders.txt"));
    const QByteArray theirs("fremde Bytes\n");
    QVERIFY(WriteBytes(other, theirs));
    if (exists)
        QVERIFY(WriteBytes(f, kOld));
    const QByteArray f8 = QFile::encodeName(f), other8 = QFile::encodeName(other);
    bool acted = false;
    QString problem;
    platform::ObserveCreatedFiles([&](int) {
        if (std::exchange(acted, true))
            return;
        if (exists && appears != Appears::SecondName && ::unlink(f8.constData()) != 0)
            problem = QStringLiteral("unlink");
        switch (appears) {
        case Appears::File:
            if (!WriteBytes(f, theirs))
                problem = QStringLiteral("write");
            break;
        case Appears::Fifo:
            if (::mkfifo(f8.constData(), 0644) != 0)
                problem = QStringLiteral("mkfifo");
            break;
        case Appears::Link:
            if (::symlink(other8.constData(), f8.constData()) != 0)
                problem = QStringLiteral("symlink");
            break;
        case Appears::SecondName:
            if (::link(f8.constData(), QFile::encodeName(Path(QStringLiteral("h.txt"))).constData()) != 0)
                problem = QStringLiteral("link");
            break;
        case Appears::ReplacedByFile:
            if (!WriteBytes(f, theirs))
                problem = QStringLiteral("write");
            break;
        }
    });
    const QString said = Save(f, [](const platform::Writer &write) { Produce(write, 'N', 3 << 20); });
    QVERIFY(acted);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QByteArray ours(3 << 20, 'N');
    if (done) {
        QCOMPARE(said, QString());
        COMPARE_BYTES(ReadBytes(f), ours);
        if (appears == Appears::SecondName) {
            COMPARE_BYTES(ReadBytes(Path(QStringLiteral("h.txt"))), ours);
            QCOMPARE(StatusOf(f).inode, StatusOf(Path(QStringLiteral("h.txt"))).inode);
        }
    } else {
        QCOMPARE(said, QStringLiteral("Datei %1 kann nicht erstellt werden").arg(f));
        const Status status = StatusOf(f);
        if (appears == Appears::Fifo)
            QVERIFY(S_ISFIFO(status.mode));
        else if (appears == Appears::Link)
            QVERIFY(S_ISLNK(status.mode));
        else
            COMPARE_BYTES(ReadBytes(f), theirs);
    }
    COMPARE_BYTES(ReadBytes(other), theirs);
    QCOMPARE(Entries(dir->path()).filter(QStringLiteral(".kleintext")), QStringList());
}

void tst_rivals::noFreeInode_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("new name") << false;
    QTest::newRow("old file replaced") << true;
}

// A tmpfs of few inodes, all of them in use: no new file can be made, which is the create box, not
// the write error of a full disk (ENOSPC either way).
void tst_rivals::noFreeInode()
{
    QFETCH(bool, exists);
    const QString mountPoint = Path(QStringLiteral("platte"));
    QVERIFY(QDir().mkpath(mountPoint));
    const QString mounted = System(QStringLiteral("mount"),
                                   {"-t", "tmpfs", "-o", "size=16m,nr_inodes=16", "tmpfs", mountPoint});
    QVERIFY2(mounted.isEmpty(), qPrintable(mounted));
    const auto unmount = qScopeGuard([&] { System(QStringLiteral("umount"), {mountPoint}); });
    const QString f = mountPoint + QStringLiteral("/f.txt");
    if (exists)
        QVERIFY(WriteBytes(f, kOld));
    for (int i = 0; WriteBytes(mountPoint + QStringLiteral("/fueller%1").arg(i), "x"); ++i)
        QVERIFY(i < 100);
    const QString said = Save(f, [](const platform::Writer &write) { Produce(write, 'N', 1000); });
    QCOMPARE(said, QStringLiteral("Datei %1 kann nicht erstellt werden").arg(f));
    if (exists)
        COMPARE_BYTES(ReadBytes(f), kOld);
    else
        QVERIFY(!QFileInfo::exists(f));
}

QTEST_GUILESS_MAIN(tst_rivals)
#include "tst_rivals.moc"

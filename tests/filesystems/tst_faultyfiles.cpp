// Opening files of a FUSE file system that lies about sizes, fails reads, answers short and changes
// bytes between reads (faultyfs.cpp): each open shows one state of the file whole, or the box.
#include "document/documenttest.h"
#include "platform/editingarea/memo.h"
#include "referencerules.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>

using namespace documenttest;
using document::DocumentName;
using platform::CodePage;

namespace {

const QString kChanged = QStringLiteral("Geändert");
constexpr qint64 kMiB = 1 << 20;

// Empty when the window shows file's bytes as the reading rules say, else how it does not.
QString ShowsOtherwise(const TForm1 &form, const QByteArray &file)
{
    const Showing expected = Expected(file);
    if (form.Memo1->DisplayCodePage() != expected.page)
        return QStringLiteral("shown in the other code page");
    return testsupport::ByteDifference(QByteArray(form.Memo1->TextInOnePiece(), form.Memo1->DisplayLength()),
                                       expected.display);
}

// How many bytes of file make the first normalised bytes of its text.
qsizetype SourceLength(QByteArrayView file, qsizetype normalised)
{
    qsizetype at = 0;
    for (qsizetype made = 0; made < normalised && at < file.size();) {
        if (file[at] == '\r' || file[at] == '\n') {
            at += file[at] == '\r' && at + 1 < file.size() && file[at + 1] == '\n' ? 2 : 1;
            made += 2;
        } else {
            ++at;
            ++made;
        }
    }
    return at;
}

// The daemon's counts for a file: opens, reads, bytes, faults, short (replies), switches (of version).
QHash<QByteArray, qint64> CountsOf(const QString &path)
{
    QHash<QByteArray, qint64> counts;
    for (const QByteArray &line : ReadBytes(path + QStringLiteral(".zaehler")).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 2)
            counts.insert(fields[0], fields[1].toLongLong());
    }
    return counts;
}

// faultyfs mounted in folder as root, in the foreground as the test's child, until it goes (also
// after a failed test). Should the test die, the kernel ends the daemon, which then unmounts.
class FaultyFs {
public:
    explicit FaultyFs(const QString &folder)
        : mountPoint(folder + QStringLiteral("/fs")), log(folder + QStringLiteral("/faultyfs.log"))
    {
    }
    ~FaultyFs() { Unmount(); }
    FaultyFs(const FaultyFs &) = delete;
    FaultyFs &operator=(const FaultyFs &) = delete;

    QString Mount()
    {
        if (!QDir().mkpath(mountPoint))
            return QStringLiteral("cannot make the mount point");
        daemon.setProcessChannelMode(QProcess::MergedChannels);
        daemon.setStandardOutputFile(log);
        daemon.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        daemon.start(QStringLiteral(KLEINTEXT_FAULTYFS), {"-f", "-o", "fsname=faultyfs", mountPoint});
        if (!daemon.waitForStarted(10000))
            return QStringLiteral(KLEINTEXT_FAULTYFS ": cannot start");
        mounted = QTest::qWaitFor([this] { return IsMountPoint(mountPoint) || daemon.state() == QProcess::NotRunning; },
                                  20000)
                  && IsMountPoint(mountPoint);
        if (!mounted) {
            daemon.kill();
            daemon.waitForFinished(5000);
            return QStringLiteral("not mounted: ") + QString::fromLocal8Bit(ReadBytes(log).right(800));
        }
        return {};
    }

    // The file dialog may still look into the folder for a moment; only when the file system stays
    // busy is it unmounted lazily, which also counts as a failure. A daemon that does not end
    // cleanly (a sanitizer's report, say) fails too.
    QString Unmount()
    {
        if (!std::exchange(mounted, false))
            return {};
        QString problem;
        for (int attempt = 0; attempt < 20; ++attempt) {
            problem = System(QStringLiteral("umount"), {mountPoint});
            if (problem.isEmpty())
                break;
            QTest::qWait(100);
        }
        if (!problem.isEmpty())
            System(QStringLiteral("umount"), {QStringLiteral("-l"), mountPoint});
        if (!daemon.waitForFinished(30000)) {
            daemon.kill();
            daemon.waitForFinished(5000);
            problem += QStringLiteral(" (the daemon did not end after the unmount)");
        } else if (daemon.exitStatus() != QProcess::NormalExit || daemon.exitCode() != 0) {
            problem += QStringLiteral(" (the daemon ended with status %1: %2)")
                           .arg(daemon.exitCode())
                           .arg(QString::fromLocal8Bit(ReadBytes(log).right(800)));
        }
        return problem;
    }

    QString Path(const QString &name) const { return mountPoint + u'/' + name; }

private:
    QString mountPoint, log;
    QProcess daemon;
    bool mounted = false;
};

// What an open of a file is to end in.
enum class Outcome {
    Version, // exactly that version of the file (0: any one of its versions) as the reading rules show it
    Prefix, // a prefix of its first version, whole and at least as long as the file was before the open
    Refused, // the open box; text, name and panel as they were
};

} // namespace

Q_DECLARE_METATYPE(Outcome)

class tst_faultyfiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void openShowsOneStateWhole_data();
    void openShowsOneStateWhole();

private:
    std::unique_ptr<QTemporaryDir> mountDir, dir;
    std::unique_ptr<FaultyFs> fs;
    std::unique_ptr<Window> w;
};

void tst_faultyfiles::initTestCase()
{
    if (geteuid() != 0)
        QSKIP("mounting a FUSE file system needs root");
    mountDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tst_faultyfiles-XXXXXX"));
    QVERIFY(mountDir->isValid());
    fs = std::make_unique<FaultyFs>(mountDir->path());
    const QString problem = fs->Mount();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void tst_faultyfiles::cleanupTestCase()
{
    const QString problem = fs ? fs->Unmount() : QString();
    fs.reset();
    mountDir.reset();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void tst_faultyfiles::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    w = std::make_unique<Window>();
    QVERIFY(w->active);
}

// The window first: its file dialog may look into the mounted folder.
void tst_faultyfiles::cleanup()
{
    w.reset();
    dir.reset();
}

void tst_faultyfiles::openShowsOneStateWhole_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("count"); // one of the daemon's counts for the file,
    QTest::addColumn<qint64>("least"); // which the open makes grow by at least this

    // Both passes of the open on every core, each byte of them read through the daemon.
    QTest::newRow("a file that behaves, read twice")
        << "richtig.txt" << Outcome::Version << 1 << QByteArray("bytes") << 2 * (5 * kMiB + 5);
    QTest::newRow("size 0, 3 MB of UTF-8")
        << "groesse-null.txt" << Outcome::Version << 1 << QByteArray("bytes") << 3 * kMiB;
    QTest::newRow("size larger than its Windows-1252 content")
        << "zu-gross.txt" << Outcome::Version << 1 << QByteArray("bytes") << 2 * kMiB + 1234;
    QTest::newRow("size smaller than its content")
        << "zu-klein.txt" << Outcome::Version << 1 << QByteArray("bytes") << 5 * kMiB / 2;
    QTest::newRow("the read of byte 0 fails")
        << "fehler-anfang.txt" << Outcome::Refused << 0 << QByteArray("faults") << qint64(1);
    QTest::newRow("a read in the middle of 40 MB fails")
        << "fehler-mitte.txt" << Outcome::Refused << 0 << QByteArray("faults") << qint64(1);
    QTest::newRow("the read of the last bytes fails")
        << "fehler-ende.txt" << Outcome::Refused << 0 << QByteArray("faults") << qint64(1);
    QTest::newRow("only the second read of a range fails")
        << "fehler-zweites-lesen.txt" << Outcome::Refused << 0 << QByteArray("faults") << qint64(1);
    QTest::newRow("short replies, UTF-8")
        << "kurz.txt" << Outcome::Version << 1 << QByteArray("short") << 3 * kMiB / 4093;
    QTest::newRow("short replies, Windows-1252")
        << "kurz-1252.txt" << Outcome::Version << 1 << QByteArray("short") << kMiB / 4093;
    // Same size and times: only the bytes tell the versions apart.
    QTest::newRow("UTF-8 rewritten as Windows-1252 during the first pass")
        << "wechsel-erstes-lesen.txt" << Outcome::Version << 2 << QByteArray("switches") << qint64(1);
    QTest::newRow("rewritten only during the second pass")
        << "wechsel-zweites-lesen.txt" << Outcome::Version << 2 << QByteArray("switches") << qint64(1);
    QTest::newRow("a seam's continuation bytes rewritten overlong during the first pass")
        << "naht-erstes-lesen.txt" << Outcome::Version << 2 << QByteArray("switches") << qint64(1);
    QTest::newRow("a seam's continuation bytes rewritten overlong after the first pass")
        << "naht-zweites-lesen.txt" << Outcome::Version << 0 << QByteArray("switches") << qint64(1);
    // Three streamed attempts, each reading the whole file twice.
    QTest::newRow("changes all the time")
        << "wechselt-immer.txt" << Outcome::Refused << 0 << QByteArray("bytes") << qint64(3 * 2 * 3000000);
    QTest::newRow("grows while it is read") << "waechst.txt" << Outcome::Prefix << 0 << QByteArray("bytes") << kMiB;
    // As procfs and sysfs do: a file made anew at each read, whose figures move from read to read.
    QTest::newRow("size 0, made anew at each read")
        << "erzeugt-null.txt" << Outcome::Version << 0 << QByteArray("bytes") << qint64(1500);
    QTest::newRow("size 4096, shorter, made anew at each read")
        << "erzeugt-4096.txt" << Outcome::Version << 0 << QByteArray("bytes") << qint64(900);
}

void tst_faultyfiles::openShowsOneStateWhole()
{
    QFETCH(QString, name);
    QFETCH(Outcome, outcome);
    QFETCH(int, version);
    QFETCH(QByteArray, count);
    QFETCH(qint64, least);
    const QString path = fs->Path(name);
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    const qint64 sizeBefore = QFileInfo(path).size();
    QList<QByteArray> versions;
    for (int v = 1; QFileInfo::exists(path + QStringLiteral(".v%1").arg(v)); ++v)
        versions << ReadBytes(path + QStringLiteral(".v%1").arg(v));
    QVERIFY(!versions.isEmpty());
    for (const QByteArray &bytes : versions) // a rewrite that keeps the size, which only the bytes show
        QCOMPARE(bytes.size(), versions.constFirst().size());

    // A changed document, so "Geändert" shows: what a refused open must leave as it was.
    const QString old = dir->filePath(QStringLiteral("vorher.txt"));
    QVERIFY(WriteBytes(old, "vorher\n"));
    COMMAND(*w, "ffnen1", {ChooseFile(old)});
    w->Type("X");
    const QByteArray textBefore = w->Text();
    QCOMPARE(w->Panel(), kChanged);
    const QHash<QByteArray, qint64> countsBefore = CountsOf(path);

    QElapsedTimer took;
    took.start();
    if (outcome == Outcome::Refused) {
        QList<Shown> shown;
        COMMAND(*w, "ffnen1", {ChooseFile(path), Acknowledge()}, &shown);
        QVERIFY(IsErrorBox(shown.at(1)));
        QCOMPARE(shown.at(1).text, QStringLiteral("Datei %1 kann nicht geöffnet werden.").arg(path));
        COMPARE_BYTES(w->Text(), textBefore);
        QCOMPARE(DocumentName, old);
        QCOMPARE(w->Panel(), kChanged);
    } else {
        COMMAND(*w, "ffnen1", {ChooseFile(path)});
        QCOMPARE(DocumentName, path);
        QCOMPARE(w->Panel(), QStringLiteral(" "));
    }
    qInfo("%s: %lld ms", qPrintable(name), took.elapsed());

    if (outcome == Outcome::Version && version > 0) {
        const QString otherwise = ShowsOtherwise(w->form, versions.value(version - 1));
        QVERIFY2(otherwise.isEmpty(), qPrintable(QStringLiteral("version %1: %2").arg(version).arg(otherwise)));
    } else if (outcome == Outcome::Version) {
        QStringList otherwise;
        for (const QByteArray &bytes : versions)
            otherwise << ShowsOtherwise(w->form, bytes);
        QVERIFY2(otherwise.contains(QString()), qPrintable(otherwise.join(QStringLiteral("; "))));
        qInfo("showed version %lld", otherwise.indexOf(QString()) + 1);
    } else if (outcome == Outcome::Prefix) {
        const QByteArray text = w->Text();
        QVERIFY2(reference::NormaliseLineBreaks(versions.constFirst()).startsWith(text),
                 "the text is no prefix of the file's one stream");
        const qsizetype length = SourceLength(versions.constFirst(), text.size());
        QVERIFY2(length >= sizeBefore, qPrintable(QStringLiteral("%1 bytes of %2").arg(length).arg(sizeBefore)));
        const QString otherwise = ShowsOtherwise(w->form, versions.constFirst().first(length));
        QVERIFY2(otherwise.isEmpty(), qPrintable(otherwise));
        qInfo("showed %lld of %lld bytes", qint64(length), qint64(versions.constFirst().size()));
    }

    // The open really went through the daemon, and met what the file does.
    const QHash<QByteArray, qint64> countsAfter = CountsOf(path);
    QVERIFY2(countsAfter.value("opens") > countsBefore.value("opens"), "the file was not opened");
    const qint64 grown = countsAfter.value(count) - countsBefore.value(count);
    QVERIFY2(
        grown >= least,
        qPrintable(
            QStringLiteral("%1 grew by %2, not by %3 or more").arg(QString::fromLatin1(count)).arg(grown).arg(least)));
}

KLEINTEXT_TEST_MAIN(tst_faultyfiles)

#include "tst_faultyfiles.moc"

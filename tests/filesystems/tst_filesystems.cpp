// Saving on real file systems (FUSE drivers, loop images, bindfs, sshfs), each made and mounted per case.
#include "document/documenttest.h"

#include <QClipboard>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace documenttest;
using document::DocumentName;

namespace {

const QString kChanged = QStringLiteral("Geändert");
// Many clusters long on every kind below, so a save that writes only part of it shows.
const QByteArray kOld = QByteArray("alter Inhalt einer Zeile\r\n").repeated(2600);

enum class Kind { Fat, Exfat, Ntfs, NtfsWindowsNames, Btrfs, Xfs, Ext4, Bindfs, Sshfs };

struct Traits {
    Kind kind;
    const char *name;
    bool hardLinks;
    bool seesLinks; // a second name shows in the link count
};

const Traits kKinds[] = {
    {Kind::Fat, "fat (fusefat)", false, false},
    {Kind::Exfat, "exfat (fuse)", false, false},
    {Kind::Ntfs, "ntfs-3g", true, true},
    {Kind::Btrfs, "btrfs", true, true},
    {Kind::Xfs, "xfs", true, true},
    {Kind::Ext4, "ext4", true, true},
    {Kind::Bindfs, "bindfs", true, true},
    {Kind::Sshfs, "sshfs", true, false}, // SFTP reports one link whatever the server's file has
};

QString Tail(const QString &log) { return QString::fromLocal8Bit(ReadBytes(log).right(800)).trimmed(); }

// A port on 127.0.0.1 that nobody listens on just now.
quint16 FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

bool Listens(quint16 port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return connected;
}

// A file system of one kind, made in base and mounted there as root; unmounted and taken apart
// again when it goes, also after a failed test. FUSE daemons run in the foreground as children of
// the test, so an unmount can wait until the daemon has written everything out and ended; only
// then may the image be mounted again.
class Volume {
public:
    Volume(Kind fileSystem, const QString &folder)
        : kind(fileSystem), base(folder), image(base + QStringLiteral("/abbild.img")),
          mountPoint(base + QStringLiteral("/platte")), source(base + QStringLiteral("/quelle"))
    {
    }
    ~Volume()
    {
        Unmount();
        if (sshd) {
            sshd->terminate();
            if (!sshd->waitForFinished(5000))
                sshd->kill();
            sshd->waitForFinished(5000);
        }
        if (!device.isEmpty())
            System(QStringLiteral("losetup"), {QStringLiteral("-d"), device});
        if (sourceMounted && !System(QStringLiteral("umount"), {source}).isEmpty())
            System(QStringLiteral("umount"), {QStringLiteral("-l"), source});
    }
    Volume(const Volume &) = delete;
    Volume &operator=(const Volume &) = delete;

    // Makes the file system, mounts it, and makes the folder the cases work in.
    QString SetUp()
    {
        if (!QDir().mkpath(mountPoint))
            return QStringLiteral("cannot make the mount point");
        if (QString problem = Make(); !problem.isEmpty())
            return problem;
        if (QString problem = Mount(); !problem.isEmpty())
            return problem;
        return QDir().mkpath(Folder()) ? QString() : QStringLiteral("cannot make the folder on the file system");
    }

    // Unmounts and mounts again: what is read next comes from the disk, not from a cache.
    QString Remount()
    {
        if (QString problem = Unmount(); !problem.isEmpty())
            return problem;
        return Mount();
    }

    // Takes all room with a file beside the folder, reserved in big pieces where the file system can
    // and written until not even a small piece fits, then gives back leave bytes; fails unless less
    // than below bytes are left then. For the images of FUSE file systems the image's own size is the
    // limit; bindfs and sshfs show a small tmpfs.
    QString Fill(qint64 leave, qint64 below)
    {
        const QByteArray name = QFile::encodeName(mountPoint + QStringLiteral("/fueller"));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return QStringLiteral("cannot make the filler: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        off_t size = 0;
        for (const off_t piece : {off_t(16) << 20, off_t(1) << 20, off_t(64) << 10}) {
            while (fallocate(fd, 0, size, piece) == 0)
                size += piece;
        }
        if (::lseek(fd, size, SEEK_SET) != size) {
            ::close(fd);
            return QStringLiteral("cannot seek in the filler");
        }
        const QByteArray block(1 << 20, 'v');
        for (const size_t piece : {size_t(1) << 20, size_t(64) << 10, size_t(4) << 10, size_t(512)}) {
            for (ssize_t written; (written = ::write(fd, block.constData(), piece)) > 0;)
                size += written;
        }
        // fusefat says EPERM where others say ENOSPC: the room left is what counts.
        // sshfs writes behind and reports the last write's failure here, so its result tells nothing.
        const bool given = size > leave && (leave == 0 || ftruncate(fd, size - leave) == 0);
        fsync(fd);
        ::close(fd);
        if (!given)
            return QStringLiteral("cannot give back room from the filler of %1 bytes").arg(size);
        struct statvfs room {};
        if (statvfs(QFile::encodeName(mountPoint).constData(), &room) != 0)
            return QStringLiteral("statvfs failed");
        if (const qint64 left = qint64(room.f_bavail) * qint64(room.f_frsize); left >= below)
            return QStringLiteral("%1 bytes left after filling, not below %2").arg(left).arg(below);
        return {};
    }

    // Removes the filler and waits until its room is free again (btrfs frees it at the next commit).
    QString Free()
    {
        if (!QFile::remove(mountPoint + QStringLiteral("/fueller")))
            return QStringLiteral("cannot remove the filler");
        const int folder = ::open(QFile::encodeName(mountPoint).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            syncfs(folder);
            ::close(folder);
        }
        return {};
    }

    QString Folder() const { return mountPoint + QStringLiteral("/ordner"); }
    QString Path(const QString &name) const { return Folder() + u'/' + name; }

private:
    QString MakeImage(qint64 size)
    {
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size)) // sparse: takes room as it is written
            return QStringLiteral("cannot make the image");
        return {};
    }

    QString Make()
    {
        constexpr qint64 MiB = 1 << 20;
        QString problem;
        switch (kind) {
        case Kind::Fat:
            if ((problem = MakeImage(16 * MiB)).isEmpty())
                problem = System(QStringLiteral("mkfs.vfat"), {image});
            return problem;
        case Kind::Exfat:
            if ((problem = MakeImage(16 * MiB)).isEmpty())
                problem = System(QStringLiteral("mkfs.exfat"), {image});
            // The FUSE driver needs a block device.
            if (problem.isEmpty() && !(problem = System("losetup", {"-f", "--show", image}, &device)).isEmpty())
                device.clear();
            return problem;
        case Kind::Ntfs:
        case Kind::NtfsWindowsNames:
            if ((problem = MakeImage(16 * MiB)).isEmpty())
                problem = System(QStringLiteral("mkntfs"), {"-q", "-F", "-f", image});
            return problem;
        case Kind::Btrfs:
            if ((problem = MakeImage(128 * MiB)).isEmpty())
                problem = System(QStringLiteral("mkfs.btrfs"), {"-q", "-f", image});
            return problem;
        case Kind::Xfs: // its smallest size
            if ((problem = MakeImage(300 * MiB)).isEmpty())
                problem = System(QStringLiteral("mkfs.xfs"), {"-q", "-f", image});
            return problem;
        case Kind::Ext4:
            if ((problem = MakeImage(32 * MiB)).isEmpty())
                problem = System(QStringLiteral("mkfs.ext4"), {"-q", "-F", image});
            return problem;
        case Kind::Bindfs:
        case Kind::Sshfs:
            if (!QDir().mkpath(source))
                return QStringLiteral("cannot make the source folder");
            if ((problem = System("mount", {"-t", "tmpfs", "-o", "size=16m", "tmpfs", source})).isEmpty())
                sourceMounted = true;
            if (problem.isEmpty() && kind == Kind::Sshfs)
                problem = StartSshd();
            return problem;
        }
        return QStringLiteral("unknown kind");
    }

    // An sshd of the test's own on 127.0.0.1, with its own host key and a key for root made here.
    QString StartSshd()
    {
        const QString keys = base + QStringLiteral("/ssh");
        if (!QDir().mkpath(keys) || !QDir().mkpath(QStringLiteral("/run/sshd"))) // sshd's privilege separation
            return QStringLiteral("cannot make the folders sshd needs");
        for (const char *key : {"host", "user"}) {
            if (QString problem = System("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", keys + u'/' + key});
                !problem.isEmpty())
                return problem;
        }
        if (!QFile::copy(keys + QStringLiteral("/user.pub"), keys + QStringLiteral("/authorized_keys")))
            return QStringLiteral("cannot write authorized_keys");
        identity = keys + QStringLiteral("/user");
        for (int attempt = 0; attempt < 5; ++attempt) { // another program may take the port first
            port = FreePort();
            const QString config = keys + QStringLiteral("/sshd_config");
            const QByteArray lines = QStringLiteral("ListenAddress 127.0.0.1\nPort %1\nHostKey %2/host\n"
                                                    "AuthorizedKeysFile %2/authorized_keys\n"
                                                    "PermitRootLogin prohibit-password\nPasswordAuthentication no\n"
                                                    "KbdInteractiveAuthentication no\nStrictModes no\nUsePAM no\n"
                                                    "PidFile none\nSubsystem sftp internal-sftp\n")
                                         .arg(port)
                                         .arg(keys)
                                         .toUtf8();
            if (!WriteBytes(config, lines))
                return QStringLiteral("cannot write sshd_config");
            sshd = std::make_unique<QProcess>();
            sshd->setProcessChannelMode(QProcess::MergedChannels);
            sshd->setStandardOutputFile(base + QStringLiteral("/sshd.log"), QIODevice::Append);
            sshd->start(QStringLiteral("/usr/sbin/sshd"), {"-D", "-e", "-f", config});
            if (!sshd->waitForStarted(10000))
                return QStringLiteral("/usr/sbin/sshd: cannot start");
            if (QTest::qWaitFor([this] { return Listens(port) || sshd->state() == QProcess::NotRunning; }, 10000)
                && sshd->state() == QProcess::Running)
                return {};
            sshd->kill();
            sshd->waitForFinished(5000);
        }
        return QStringLiteral("sshd does not listen: ") + Tail(base + QStringLiteral("/sshd.log"));
    }

    QString Mount()
    {
        QString program;
        QStringList arguments;
        switch (kind) {
        case Kind::Btrfs:
        case Kind::Xfs:
        case Kind::Ext4: {
            const QString options = kind == Kind::Ext4 ? QStringLiteral("loop,acl,user_xattr") : QStringLiteral("loop");
            QString problem = System(QStringLiteral("mount"), {"-o", options, image, mountPoint});
            mounted = problem.isEmpty();
            return problem;
        }
        case Kind::Fat: // relative paths fail
            program = QStringLiteral("fusefat");
            arguments = QStringList{"-f", "-o", "rw+", image, mountPoint};
            break;
        case Kind::Exfat: // -d: in the foreground (with a log of every request)
            program = QStringLiteral("mount.exfat-fuse");
            arguments = QStringList{"-d", device, mountPoint};
            break;
        case Kind::Ntfs:
            program = QStringLiteral("ntfs-3g");
            arguments = QStringList{"-o", "no_detach", image, mountPoint};
            break;
        case Kind::NtfsWindowsNames:
            program = QStringLiteral("ntfs-3g");
            arguments = QStringList{"-o", "no_detach,windows_names", image, mountPoint};
            break;
        case Kind::Bindfs:
            program = QStringLiteral("bindfs");
            arguments = QStringList{"-f", source, mountPoint};
            break;
        case Kind::Sshfs:
            program = QStringLiteral("sshfs");
            arguments = QStringList{"-f",
                                    "-o",
                                    QStringLiteral("IdentityFile=%1,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/"
                                                   "null,BatchMode=yes")
                                        .arg(identity),
                                    "-p",
                                    QString::number(port),
                                    QStringLiteral("root@127.0.0.1:") + source,
                                    mountPoint};
            break;
        }
        const QString log = base + u'/' + program + QStringLiteral(".log");
        daemon = std::make_unique<QProcess>();
        daemon->setProcessChannelMode(QProcess::MergedChannels);
        daemon->setStandardOutputFile(log, QIODevice::Append);
        daemon->start(program, arguments);
        if (!daemon->waitForStarted(10000))
            return program + QStringLiteral(": not installed");
        mounted = QTest::qWaitFor(
                      [this] { return IsMountPoint(mountPoint) || daemon->state() == QProcess::NotRunning; }, 20000)
                  && IsMountPoint(mountPoint);
        if (!mounted) {
            daemon->kill();
            daemon->waitForFinished(5000);
            return program + u' ' + arguments.join(u' ') + QStringLiteral(": not mounted: ") + Tail(log);
        }
        return {};
    }

    // The file dialog may still look into the folder for a moment; only when the file system stays
    // busy is it unmounted lazily, which also counts as a failure.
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
        if (daemon) {
            if (!daemon->waitForFinished(30000)) {
                daemon->kill();
                daemon->waitForFinished(5000);
                problem += QStringLiteral(" (the FUSE daemon did not end after the unmount)");
            }
            daemon.reset();
        }
        return problem;
    }

    Kind kind;
    QString base, image, mountPoint, source, device, identity;
    std::unique_ptr<QProcess> daemon, sshd;
    quint16 port = 0;
    bool mounted = false, sourceMounted = false;
};

} // namespace

Q_DECLARE_METATYPE(Kind)

#define SUCCEEDS(step)                                                                                                 \
    do {                                                                                                               \
        const QString problem = (step);                                                                                \
        QVERIFY2(problem.isEmpty(), qPrintable(problem));                                                              \
    } while (false)

// Save goes through, and the file read back past the cache holds the text.
#define SAVES_WHOLE(path, text)                                                                                        \
    do {                                                                                                               \
        COMMAND(*w, "Speichern1");                                                                                     \
        QCOMPARE(w->Panel(), QString());                                                                               \
        SUCCEEDS(volume->Remount());                                                                                   \
        COMPARE_BYTES(ReadBytes(path), text);                                                                          \
    } while (false)

class tst_filesystems : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void saveAsNewFile_data() { AddKinds(false); }
    void saveAsNewFile();
    void saveOpenedFile_data() { AddKinds(false); }
    void saveOpenedFile();
    void hardLinksStay_data() { AddKinds(true); }
    void hardLinksStay();
    void fullDisk_data();
    void fullDisk();
    void fullDiskInPlace_data();
    void fullDiskInPlace();
    void refusedName_data();
    void refusedName();
    void aclAndAttributesStay_data();
    void aclAndAttributesStay();

private:
    static void AddKinds(bool withHardLinks);
    // The volume for this case, made and mounted; a failure of the fixture fails the case.
    void MakeVolume(Kind kind);
    // Opens the file and types at its start; the text the window then has.
    QByteArray OpenChanged(const QString &path);

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Volume> volume;
    std::unique_ptr<Window> w;
};

void tst_filesystems::initTestCase()
{
    if (geteuid() != 0)
        QSKIP("making and mounting file systems needs root");
}

void tst_filesystems::init()
{
    dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tst_filesystems-XXXXXX"));
    QVERIFY(dir->isValid());
    w = std::make_unique<Window>();
    QVERIFY(w->active);
}

// The window first: its file dialog may look into the mounted folder.
void tst_filesystems::cleanup()
{
    w.reset();
    volume.reset();
    dir.reset();
}

void tst_filesystems::AddKinds(bool withHardLinks)
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("seesLinks");
    for (const Traits &traits : kKinds) {
        if (!withHardLinks || traits.hardLinks)
            QTest::newRow(traits.name) << traits.kind << traits.seesLinks;
    }
}

void tst_filesystems::MakeVolume(Kind kind)
{
    volume = std::make_unique<Volume>(kind, dir->filePath(QStringLiteral("fs")));
    SUCCEEDS(volume->SetUp());
}

QByteArray tst_filesystems::OpenChanged(const QString &path)
{
    const QString problem = w->Command("ffnen1", {ChooseFile(path)});
    if (!problem.isEmpty())
        QTest::qFail(qPrintable(problem), __FILE__, __LINE__);
    w->Type("neu ");
    return w->Text();
}

void tst_filesystems::saveAsNewFile()
{
    QFETCH(Kind, kind);
    MakeVolume(kind);
    if (QTest::currentTestFailed())
        return;
    const QString source = dir->filePath(QStringLiteral("quelle.txt")), target = volume->Path("brief.txt");
    QVERIFY(WriteBytes(source, kOld));
    const QByteArray text = OpenChanged(source);
    if (QTest::currentTestFailed())
        return;

    COMMAND(*w, "Speichernunter1", {ChooseFile(target)});
    QCOMPARE(DocumentName, target);
    QCOMPARE(w->Panel(), QString());
    SUCCEEDS(volume->Remount());
    COMPARE_BYTES(ReadBytes(target), text);
    QCOMPARE(Entries(volume->Folder()), QStringList{"brief.txt"}); // no temporary file, no copy
}

void tst_filesystems::saveOpenedFile()
{
    QFETCH(Kind, kind);
    MakeVolume(kind);
    if (QTest::currentTestFailed())
        return;
    const QString path = volume->Path("brief.txt");
    QVERIFY(WriteBytes(path, kOld));
    SUCCEEDS(volume->Remount());
    const QByteArray text = OpenChanged(path);
    if (QTest::currentTestFailed())
        return;

    SAVES_WHOLE(path, text);
    QCOMPARE(Entries(volume->Folder()), QStringList{"brief.txt"});
}

// A file with a second name is written in place, so both names show the new text. Where the link
// count does not show the second name (sshfs), the save cannot know it: the second name then holds
// either text, but whole.
void tst_filesystems::hardLinksStay()
{
    QFETCH(Kind, kind);
    QFETCH(bool, seesLinks);
    MakeVolume(kind);
    if (QTest::currentTestFailed())
        return;
    const QString path = volume->Path("brief.txt"), second = volume->Path("zweitname.txt");
    QVERIFY(WriteBytes(path, kOld));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData()), 0);
    SUCCEEDS(volume->Remount()); // the link count as the disk has it, not as a cache last saw it
    const Status before = StatusOf(path);
    if (seesLinks)
        QCOMPARE(before.links, nlink_t(2));
    const QByteArray text = OpenChanged(path);
    if (QTest::currentTestFailed())
        return;

    SAVES_WHOLE(path, text);
    QCOMPARE(Entries(volume->Folder()), QStringList({"brief.txt", "zweitname.txt"}));
    if (!seesLinks) {
        const QByteArray other = ReadBytes(second);
        QVERIFY2(other == kOld || other == text, "the second name holds neither text whole");
        return;
    }
    COMPARE_BYTES(ReadBytes(second), text);
    const Status after = StatusOf(path);
    QCOMPARE(after.inode, before.inode);
    QCOMPARE(after.links, before.links);
}

void tst_filesystems::fullDisk_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("roomForPart"); // else none: not even a new file may find room
    for (const Traits &traits : kKinds) {
        QTest::addRow("%s, no room", traits.name) << traits.kind << false;
        QTest::addRow("%s, room for half the text", traits.name) << traits.kind << true;
    }
}

// A save that finds too little room fails before it touches the file, leaves nothing behind and changes
// nothing on screen; once there is room, the same save succeeds.
void tst_filesystems::fullDisk()
{
    QFETCH(Kind, kind);
    QFETCH(bool, roomForPart);
    MakeVolume(kind);
    if (QTest::currentTestFailed())
        return;
    const QString path = volume->Path("brief.txt");
    QVERIFY(WriteBytes(path, kOld));
    SUCCEEDS(volume->Remount());
    const QByteArray text = OpenChanged(path);
    if (QTest::currentTestFailed())
        return;
    SUCCEEDS(volume->Fill(roomForPart ? text.size() / 2 : 0, text.size()));

    QList<Shown> shown;
    COMMAND(*w, "Speichern1", {Acknowledge()}, &shown);
    QVERIFY(IsErrorBox(shown.constFirst()));
    QCOMPARE(shown.constFirst().text, QStringLiteral("Stream-Schreibfehler."));
    COMPARE_BYTES(w->Text(), text);
    QCOMPARE(DocumentName, path);
    QCOMPARE(w->Panel(), kChanged);
    SUCCEEDS(volume->Remount());
    COMPARE_BYTES(ReadBytes(path), kOld);
    QCOMPARE(Entries(volume->Folder()), QStringList{"brief.txt"});

    SUCCEEDS(volume->Free());
    SAVES_WHOLE(path, text);
    QCOMPARE(Entries(volume->Folder()), QStringList{"brief.txt"});
}

void tst_filesystems::fullDiskInPlace_data()
{
    QTest::addColumn<Kind>("kind");
    for (const Traits &traits : kKinds) {
        if (traits.seesLinks)
            QTest::addRow("%s", traits.name) << traits.kind;
    }
}

// A file with a second name is written in place: there is room for the copy of its old bytes, but not
// for the much longer new text, so the write fails after it went over the old bytes. They come back
// from the copy (read back to be sure); where the file system cannot take them back either (one that
// writes every change to new blocks), the copy stays, holding them whole.
void tst_filesystems::fullDiskInPlace()
{
    QFETCH(Kind, kind);
    MakeVolume(kind);
    if (QTest::currentTestFailed())
        return;
    const QString path = volume->Path("brief.txt"), second = volume->Path("zweitname.txt");
    QVERIFY(WriteBytes(path, kOld));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData()), 0);
    SUCCEEDS(volume->Remount());
    OpenChanged(path);
    if (QTest::currentTestFailed())
        return;
    QApplication::clipboard()->setText(QString::fromUtf8(kOld).repeated(8));
    COMMAND(*w, "Einfgen1");
    const QByteArray text = w->Text();
    SUCCEEDS(volume->Fill(kOld.size() + (64 << 10), text.size() - kOld.size()));

    QList<Shown> shown;
    COMMAND(*w, "Speichern1", {Acknowledge()}, &shown);
    QVERIFY(IsErrorBox(shown.constFirst()));
    QCOMPARE(shown.constFirst().text, QStringLiteral("Stream-Schreibfehler."));
    COMPARE_BYTES(w->Text(), text);
    QCOMPARE(w->Panel(), kChanged);
    SUCCEEDS(volume->Remount());
    QStringList copies = Entries(volume->Folder());
    copies.removeOne("brief.txt");
    copies.removeOne("zweitname.txt");
    if (copies.isEmpty()) {
        COMPARE_BYTES(ReadBytes(path), kOld);
    } else {
        QCOMPARE(copies.size(), 1);
        QVERIFY2(copies.constFirst().startsWith("brief.txt.") && copies.constFirst().endsWith(".kleintext-alt"),
                 qPrintable(copies.constFirst()));
        COMPARE_BYTES(ReadBytes(volume->Path(copies.constFirst())), kOld);
        qInfo("the old bytes could not be put back; they are in %s", qPrintable(copies.constFirst()));
        QVERIFY(QFile::remove(volume->Path(copies.constFirst())));
    }
    COMPARE_BYTES(ReadBytes(second), ReadBytes(path));

    SUCCEEDS(volume->Free());
    SAVES_WHOLE(path, text);
    COMPARE_BYTES(ReadBytes(second), text);
    QCOMPARE(Entries(volume->Folder()), QStringList({"brief.txt", "zweitname.txt"}));
}

void tst_filesystems::refusedName_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("name");

    const QString colon = QStringLiteral("Termin 10:30.txt");
    QTest::newRow("fat (fusefat), colon") << Kind::Fat << colon;
    QTest::newRow("fat (fusefat), umlauts") << Kind::Fat << QStringLiteral("Grüße.txt");
    QTest::newRow("exfat (fuse), colon") << Kind::Exfat << colon;
    QTest::newRow("ntfs-3g with windows_names, colon") << Kind::NtfsWindowsNames << colon;
}

// Save As to a name the file system refuses tells that the file cannot be made, not that writing
// failed, and leaves the document as it was.
void tst_filesystems::refusedName()
{
    QFETCH(Kind, kind);
    QFETCH(QString, name);
    MakeVolume(kind);
    if (QTest::currentTestFailed())
        return;
    const QString target = volume->Path(name);
    const int probe = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (probe >= 0)
        ::close(probe);
    QVERIFY2(probe < 0, "the file system takes the name");
    const QString source = dir->filePath(QStringLiteral("quelle.txt"));
    QVERIFY(WriteBytes(source, kOld));
    const QByteArray text = OpenChanged(source);
    if (QTest::currentTestFailed())
        return;

    QList<Shown> shown;
    COMMAND(*w, "Speichernunter1", {ChooseFile(target), Acknowledge()}, &shown);
    QVERIFY(IsErrorBox(shown.at(1)));
    QCOMPARE(shown.at(1).text, QStringLiteral("Datei %1 kann nicht erstellt werden.").arg(target));
    COMPARE_BYTES(w->Text(), text);
    QCOMPARE(DocumentName, source);
    QCOMPARE(w->Panel(), kChanged);
    SUCCEEDS(volume->Remount());
    QCOMPARE(Entries(volume->Folder()), QStringList());
}

void tst_filesystems::aclAndAttributesStay_data()
{
    QTest::addColumn<bool>("acl");
    QTest::addColumn<bool>("attribute");
    QTest::newRow("ACL entry") << true << false;
    QTest::newRow("extended attribute") << false << true;
    QTest::newRow("both") << true << true;
}

// A file another user may write by an ACL entry, with a mask narrower than that entry, or with an
// extended attribute: the saved file has the same entries, mask, attribute and mode.
void tst_filesystems::aclAndAttributesStay()
{
    QFETCH(bool, acl);
    QFETCH(bool, attribute);
    MakeVolume(Kind::Ext4);
    if (QTest::currentTestFailed())
        return;
    const QString path = volume->Path("brief.txt");
    QVERIFY(WriteBytes(path, kOld));
    if (acl)
        SUCCEEDS(System("setfacl", {"-m", "u:nobody:rw", path}));
    if (attribute)
        SUCCEEDS(System("setfattr", {"-n", "user.note", "-v", "x", path}));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0); // narrows an ACL's mask to r--
    QString entries;
    SUCCEEDS(System("getfacl", {"--omit-header", "-p", path}, &entries));
    if (acl)
        QVERIFY2(entries.contains(QStringLiteral("user:nobody:rw-")) && entries.contains(QStringLiteral("mask::r--")),
                 qPrintable(entries));
    const QByteArray text = OpenChanged(path);
    if (QTest::currentTestFailed())
        return;

    SAVES_WHOLE(path, text);
    QString entriesAfter;
    SUCCEEDS(System("getfacl", {"--omit-header", "-p", path}, &entriesAfter));
    QCOMPARE(entriesAfter, entries);
    if (attribute) {
        QString note;
        SUCCEEDS(System("getfattr", {"--absolute-names", "--only-values", "-n", "user.note", path}, &note));
        QCOMPARE(note, QStringLiteral("x"));
    }
    QCOMPARE(uint(StatusOf(path).mode & 07777), 0640u);
    QCOMPARE(Entries(volume->Folder()), QStringList{"brief.txt"});
}

KLEINTEXT_TEST_MAIN(tst_filesystems)

#include "tst_filesystems.moc"

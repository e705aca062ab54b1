// File commands that fail for real: each error box's text, and what survives on screen and on disk.
#include "documenttest.h"
#include "platform/editingarea/memo.h"
#include "referencerules.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace documenttest;
using document::DocumentName;
using platform::TMemo;

namespace {

const QString kChanged = QStringLiteral("Geändert");
const char *const kShortWriteFolder = "KLEINTEXT_SHORT_WRITE_FOLDER";
constexpr rlim_t kFileSizeLimit = 64 * 1024;
// Bigger than the limit, so the temporary file of a save cannot be written whole.
const QByteArray kOldContent = QByteArray(79, 'o').append('\n').repeated(4 * 1024);

// A document opened from old.txt and changed since: what a failed command must leave as it was.
struct Before {
    QByteArray text;
    QString name;
    QString panel;
    QStringList entries;
    QByteArray old; // old.txt's bytes
};

// An ext4 file system on a loop device whose backing file lies on a small tmpfs. Once that tmpfs is
// full, writes still land in the page cache and only their sync finds no room, as on thin storage.
class FullDisk {
public:
    explicit FullDisk(const QString &base)
        : store(base + QStringLiteral("/unterlage")), mountPoint(base + QStringLiteral("/platte"))
    {
    }
    ~FullDisk()
    {
        Unmount();
        if (!device.isEmpty())
            System(QStringLiteral("losetup"), {QStringLiteral("-d"), device});
        if (storeMounted)
            System(QStringLiteral("umount"), {store});
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    QString SetUp()
    {
        if (!QDir().mkpath(store) || !QDir().mkpath(mountPoint))
            return QStringLiteral("cannot make the folders");
        if (QString problem = System("mount", {"-t", "tmpfs", "-o", "size=16m", "tmpfs", store}); !problem.isEmpty())
            return problem;
        storeMounted = true;
        const QString image = store + QStringLiteral("/ext4.img");
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(64 << 20)) // sparse: takes room as it is written
            return QStringLiteral("cannot make the image");
        file.close();
        // The journal and the inode tables written out now, so that only file data finds no room.
        if (QString problem = System("mkfs.ext4", {"-q", "-F", "-E", "nodiscard,lazy_itable_init=0,lazy_journal_init=0", image});
            !problem.isEmpty())
            return problem;
        if (QString problem = System("losetup", {"--find", "--show", image}, &device); !problem.isEmpty()) {
            device.clear();
            return problem;
        }
        return Mount();
    }
    QString Mount()
    {
        QString problem = System(QStringLiteral("mount"), {device, mountPoint});
        mounted = problem.isEmpty();
        return problem;
    }
    QString Unmount()
    {
        if (!std::exchange(mounted, false))
            return {};
        return System(QStringLiteral("umount"), {mountPoint});
    }
    // Everything written so far onto the image, then the tmpfs under it filled to its last byte.
    QString Fill()
    {
        const int folder = ::open(QFile::encodeName(mountPoint).constData(), O_RDONLY | O_DIRECTORY);
        const bool synced = folder >= 0 && syncfs(folder) == 0;
        if (folder >= 0)
            ::close(folder);
        if (!synced)
            return QStringLiteral("syncfs failed");
        QFile fill(store + QStringLiteral("/voll"));
        if (!fill.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot make the filling");
        const QByteArray block(1 << 20, 'v');
        while (fill.write(block) == block.size() && fill.flush()) {
        }
        fill.close();
        struct statvfs room {};
        if (statvfs(QFile::encodeName(store).constData(), &room) != 0 || room.f_bavail != 0)
            return QStringLiteral("the tmpfs is not full");
        return {};
    }
    void Free() { QFile::remove(store + QStringLiteral("/voll")); }
    QString Path(const QString &name) const { return mountPoint + u'/' + name; }
    QString Folder() const { return mountPoint; }

private:
    QString store, mountPoint, device;
    bool storeMounted = false, mounted = false;
};

} // namespace

// Runs on its own in a child process whose files may not grow past kFileSizeLimit, so a save stops
// short as on a full disk.
class tst_shortwritechild : public QObject {
    Q_OBJECT
private slots:
    void saveStopsShort();
};

void tst_shortwritechild::saveStopsShort()
{
    const QString old = QDir(qEnvironmentVariable(kShortWriteFolder)).filePath("old.txt");
    Window w;
    QVERIFY(w.active);
    COMMAND(w, "ffnen1", {ChooseFile(old)});
    w.Type("X");
    const QByteArray text = w.Text();

    QList<Shown> shown;
    COMMAND(w, "Speichern1", {Acknowledge()}, &shown);
    QVERIFY(IsErrorBox(shown.constFirst()));
    QCOMPARE(shown.constFirst().text, QStringLiteral("Stream-Schreibfehler."));
    COMPARE_BYTES(w.Text(), text);
    QCOMPARE(DocumentName, old);
    QCOMPARE(w.Panel(), kChanged);
}

class tst_filefailures : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void openFails_data();
    void openFails();
    void kernelFilesOpenAsRead_data();
    void kernelFilesOpenAsRead();
    void saveFails_data();
    void saveFails();
    void syncFailsOnFullDisk_data();
    void syncFailsOnFullDisk();
    void shortWriteKeepsOldFile();
    void saveKeepsPermissions_data();
    void saveKeepsPermissions();
    void saveThroughSymbolicLink_data();
    void saveThroughSymbolicLink();
    void saveToNameThatIsNoUtf8();

private:
    QString Path(const QString &name) const { return dir->filePath(name); }
    // Opens old.txt and changes it, so "Geändert" shows.
    Before OpenChanged();
    // Text, name, panel and folder as before; old.txt whole unless the test made it something else.
    void CompareWithBefore(const Before &before, bool oldIsFile = true);

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Window> w;
};

void tst_filefailures::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QVERIFY(WriteBytes(Path("old.txt"), kOldContent));
    w = std::make_unique<Window>();
    QVERIFY(w->active);
}

void tst_filefailures::cleanup()
{
    TMemo::SetCapacity(INT_MAX);
    w.reset();
    dir.reset();
}

Before tst_filefailures::OpenChanged()
{
    const QString problem = w->Command("ffnen1", {ChooseFile(Path("old.txt"))});
    if (!problem.isEmpty())
        QTest::qFail(qPrintable(problem), __FILE__, __LINE__);
    w->Type("X");
    return {w->Text(), DocumentName, w->Panel(), Entries(dir->path()), ReadBytes(Path("old.txt"))};
}

void tst_filefailures::CompareWithBefore(const Before &before, bool oldIsFile)
{
    COMPARE_BYTES(w->Text(), before.text);
    QCOMPARE(DocumentName, before.name);
    QCOMPARE(w->Panel(), before.panel);
    QCOMPARE(Entries(dir->path()), before.entries);
    if (oldIsFile)
        COMPARE_BYTES(ReadBytes(Path("old.txt")), before.old);
}

// How a test makes the file given to the dialog fail; some change the disk after the dialog, as
// another program could between choosing and reading.
enum class Make {
    Nothing,
    FolderAfterChoice,
    RegularFileAsFolder,
    SparseOverCapacity,
    Bytes,
    NamedPipe,
    Socket,
    Device, // a character device that works as /dev/null does
    LinkToPipe,
};
Q_DECLARE_METATYPE(Make)

namespace {

// Makes a file that is not a regular file; empty when done, else what went wrong.
QString MakeSpecial(const QString &path, Make make)
{
    const QByteArray name = QFile::encodeName(path);
    switch (make) {
    case Make::NamedPipe:
        return mkfifo(name.constData(), 0666) == 0 ? QString() : QStringLiteral("mkfifo failed");
    case Make::LinkToPipe:
        if (mkfifo((name + ".rohr").constData(), 0666) != 0)
            return QStringLiteral("mkfifo failed");
        return QFile::link(QFileInfo(path).fileName() + ".rohr", path) ? QString() : QStringLiteral("symlink failed");
    case Make::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(name.size()) >= sizeof address.sun_path)
            return QStringLiteral("socket path too long");
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd); // the socket's file stays
        return bound ? QString() : QStringLiteral("bind failed");
    }
    case Make::Device:
        return mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? QString() : QStringLiteral("mknod failed");
    default:
        return QStringLiteral("not a special file");
    }
}

} // namespace

void tst_filefailures::openFails_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Make>("make");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("capacity");
    QTest::addColumn<QString>("message"); // %1 the file's full path

    const QString cannotOpen = QStringLiteral("Datei %1 kann nicht geöffnet werden.");
    const QString tooLarge = QStringLiteral("Text überschreitet Memo-Kapazität.");
    const qsizetype real = TMemo::Capacity();
    QTest::newRow("missing file") << "fehlt.txt" << Make::Nothing << QByteArray() << real << cannotOpen;
    QTest::newRow("folder") << "ordner.txt" << Make::FolderAfterChoice << QByteArray() << real << cannotOpen;
    QTest::newRow("below a regular file") << "datei.txt/neu.txt" << Make::RegularFileAsFolder << QByteArray() << real
                                          << cannotOpen;
    QTest::newRow("named pipe, which would wait for a writer") << "rohr.txt" << Make::NamedPipe << QByteArray() << real
                                                               << cannotOpen;
    QTest::newRow("sparse file over the real capacity") << "riesig.txt" << Make::SparseOverCapacity << QByteArray()
                                                        << real << tooLarge;
    QTest::newRow("file size over capacity") << "gross.txt" << Make::Bytes << QByteArray(101, 'a') << qsizetype(100)
                                             << tooLarge;
    QTest::newRow("over capacity once LF became CR LF")
        << "zeilen.txt" << Make::Bytes << QByteArray("a\n").repeated(45) << qsizetype(100) << tooLarge;
    QTest::newRow("over capacity as windows-1252 characters")
        << "umlaute.txt" << Make::Bytes << QByteArray(60, '\xE4') << qsizetype(100) << tooLarge;
    QTest::newRow("just within capacity") << "passt.txt" << Make::Bytes << QByteArray("a\n").repeated(33).append('b')
                                          << qsizetype(100) << QString();
}

void tst_filefailures::openFails()
{
    QFETCH(QString, name);
    QFETCH(Make, make);
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, capacity);
    QFETCH(QString, message);

    const QString path = Path(name);
    switch (make) {
    case Make::Nothing:
        break;
    case Make::FolderAfterChoice: // a file to choose, a folder once chosen
        QVERIFY(WriteBytes(path, "Text"));
        break;
    case Make::RegularFileAsFolder:
        QVERIFY(WriteBytes(Path("datei.txt"), "Text"));
        break;
    case Make::SparseOverCapacity: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(qint64(INT_MAX) + 1)); // a hole: costs no disk
        break;
    }
    case Make::Bytes:
        QVERIFY(WriteBytes(path, bytes));
        break;
    case Make::NamedPipe:
    case Make::Socket:
    case Make::Device:
    case Make::LinkToPipe:
        QCOMPARE(MakeSpecial(path, make), QString());
        break;
    }
    const Before before = OpenChanged();
    if (QTest::currentTestFailed())
        return;
    TMemo::SetCapacity(capacity);

    DialogScript::Act choose = ChooseFile(path);
    if (make == Make::FolderAfterChoice) {
        choose = [choose, path](QWidget *dialog) {
            choose(dialog);
            QFile::remove(path);
            QDir().mkdir(path);
        };
    }
    QList<Shown> shown;
    if (message.isEmpty()) { // the row that shows the lowered limit is not refused below it
        COMMAND(*w, "ffnen1", {choose});
        COMPARE_BYTES(w->Text(), QByteArray("a\r\n").repeated(33).append('b'));
        return;
    }
    COMMAND(*w, "ffnen1", {choose, Acknowledge()}, &shown);
    QVERIFY(IsErrorBox(shown.at(1)));
    QCOMPARE(shown.at(1).text, QString(message).replace(QStringLiteral("%1"), path));
    CompareWithBefore(before);
}

// Kernel files whose size says nothing of their length, opened through a link as a user might:
// procfs gives 0 for files that hold text, sysfs 4096 for a line. Each shows exactly what reading
// it gives, or the box with nothing changed where every read fails. What changes from read to read
// (a figure that moves) is taken out of each line on both sides before they are compared.
void tst_filefailures::kernelFilesOpenAsRead_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QRegularExpression>("varying"); // removed from each line of both texts
    QTest::addColumn<bool>("readable");
    const QRegularExpression none;
    QTest::newRow("procfs, size 0, stable") << "/proc/filesystems" << none << true;
    QTest::newRow("procfs, size 0, NUL bytes") << "/proc/self/cmdline" << none << true;
    QTest::newRow("procfs, size 0, 20 KB and more") << "/proc/cpuinfo" << QRegularExpression("^cpu MHz.*") << true;
    // The memory figures, states and switch counts move; the field names and the process's name stay.
    QTest::newRow("procfs, size 0, figures that move")
        << "/proc/self/status" << QRegularExpression("^(?!Name:)[^:]*:\\K.*") << true;
    QTest::newRow("sysfs, size 4096, shorter") << "/sys/devices/system/cpu/online" << none << true;
    QTest::newRow("procfs, size 0, every read fails") << "/proc/self/mem" << none << false;
}

void tst_filefailures::kernelFilesOpenAsRead()
{
    QFETCH(QString, target);
    QFETCH(QRegularExpression, varying);
    QFETCH(bool, readable);
    QVERIFY2(QFileInfo(target).isFile(), qPrintable(target + QStringLiteral(": not on this machine")));
    QCOMPARE(QFileInfo(target).size() == 0, target.startsWith(QStringLiteral("/proc/")));
    const QString link = Path(QStringLiteral("kern.txt"));
    QVERIFY(QFile::link(target, link));
    const Before before = OpenChanged();
    if (QTest::currentTestFailed())
        return;
    const auto withoutVarying = [&varying](const QByteArray &text) {
        if (varying.pattern().isEmpty())
            return text;
        QByteArrayList kept;
        for (const QByteArray &line : text.split('\n'))
            kept << QString::fromUtf8(line).remove(varying).toUtf8();
        return kept.join('\n');
    };

    if (!readable) {
        QList<Shown> shown;
        COMMAND(*w, "ffnen1", {ChooseFile(link), Acknowledge()}, &shown);
        QVERIFY(IsErrorBox(shown.at(1)));
        QCOMPARE(shown.at(1).text, QStringLiteral("Datei %1 kann nicht geöffnet werden.").arg(link));
        CompareWithBefore(before);
        return;
    }
    COMMAND(*w, "ffnen1", {ChooseFile(link)});
    const QByteArray read = ReadBytes(target);
    QVERIFY(read.size() > 0);
    COMPARE_BYTES(withoutVarying(w->Text()), withoutVarying(reference::NormaliseLineBreaks(read)));
    QCOMPARE(DocumentName, link);
    QCOMPARE(w->Panel(), QStringLiteral(" "));
}

void tst_filefailures::saveFails_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Make>("make");

    QTest::newRow("Save to a file that became a folder") << "Speichern1" << "old.txt" << Make::FolderAfterChoice;
    QTest::newRow("Save As below a regular file") << "Speichernunter1" << "old.txt/neu.txt" << Make::Nothing;
    QTest::newRow("Save As into a missing folder") << "Speichernunter1" << "fehlt/neu.txt" << Make::Nothing;
    // Not text files, so Open refuses them, and replacing one would break what it is for (as root even
    // /dev/null). Save As asks no overwrite question first: no file of that name exists.
    const struct {
        const char *name;
        Make make;
    } specials[] = {{"named pipe", Make::NamedPipe},
                    {"socket", Make::Socket},
                    {"device", Make::Device},
                    {"link to a named pipe", Make::LinkToPipe}};
    for (const auto &special : specials) {
        QTest::addRow("Save to a file that became a %s", special.name) << "Speichern1" << "old.txt" << special.make;
        QTest::addRow("Save As onto a %s", special.name) << "Speichernunter1" << "ding.txt" << special.make;
    }
}

void tst_filefailures::saveFails()
{
    QFETCH(QString, entry);
    QFETCH(QString, name);
    QFETCH(Make, make);

    if (make == Make::Device && geteuid() != 0)
        QSKIP("only root may make a device node");
    Before before = OpenChanged();
    if (QTest::currentTestFailed())
        return;
    const QString path = Path(name);
    const bool replacesOld = name == QStringLiteral("old.txt") && make != Make::Nothing;
    if (replacesOld)
        QVERIFY(QFile::remove(path));
    if (make == Make::FolderAfterChoice)
        QVERIFY(QDir().mkdir(path));
    else if (make != Make::Nothing) {
        const QString problem = MakeSpecial(path, make);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    before.entries = Entries(dir->path());
    struct stat made {};
    const bool exists = ::lstat(QFile::encodeName(path).constData(), &made) == 0;

    QList<DialogScript::Act> acts{Acknowledge()};
    if (entry == QStringLiteral("Speichernunter1"))
        acts.prepend(ChooseFile(path));
    QList<Shown> shown;
    COMMAND(*w, entry, acts, &shown);
    QCOMPARE(shown.size(), acts.size()); // no overwrite question before the box
    QVERIFY(IsErrorBox(shown.constLast()));
    QCOMPARE(shown.constLast().text, QStringLiteral("Datei %1 kann nicht erstellt werden.").arg(path));
    CompareWithBefore(before, !replacesOld);
    if (exists) { // the very same thing is still there
        struct stat after {};
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &after), 0);
        QCOMPARE(after.st_ino, made.st_ino);
        QCOMPARE(after.st_mode, made.st_mode);
    }
    if (make == Make::FolderAfterChoice)
        QVERIFY(QDir(path).isEmpty());
}

void tst_filefailures::syncFailsOnFullDisk_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("secondName"); // the file has a second name, so it is written in place

    QTest::newRow("Save of an opened file") << "Speichern1" << false;
    QTest::newRow("Save As to a new name") << "Speichernunter1" << false;
    QTest::newRow("Save of a file with a second name") << "Speichern1" << true;
}

// The writes of a save succeed into the page cache and only the sync finds the disk full: the save
// fails before anything replaces or overwrites the file, and once there is room again it succeeds.
// What is on the disk is read after mounting it again, past the page cache.
void tst_filefailures::syncFailsOnFullDisk()
{
    QFETCH(QString, entry);
    QFETCH(bool, secondName);
    if (geteuid() != 0)
        QSKIP("mounting a file system needs root");

    FullDisk disk(dir->path());
    const QString setUp = disk.SetUp();
    QVERIFY2(setUp.isEmpty(), qPrintable(setUp));
    const QString old = disk.Path("old.txt"), second = disk.Path("zweitname.txt");
    QVERIFY(WriteBytes(old, kOldContent));
    if (secondName)
        QCOMPARE(::link(QFile::encodeName(old).constData(), QFile::encodeName(second).constData()), 0);
    COMMAND(*w, "ffnen1", {ChooseFile(old)});
    w->Type("X");
    const QByteArray text = w->Text();
    const QString target = entry == QStringLiteral("Speichern1") ? old : disk.Path("neu.txt");
    QList<DialogScript::Act> acts;
    if (entry == QStringLiteral("Speichernunter1"))
        acts << ChooseFile(target);
    const QString filled = disk.Fill();
    QVERIFY2(filled.isEmpty(), qPrintable(filled));
    const QStringList entries = Entries(disk.Folder());
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(old).constData(), &before), 0);

    QList<Shown> shown;
    COMMAND(*w, entry, QList<DialogScript::Act>(acts) << Acknowledge(), &shown);
    QVERIFY(IsErrorBox(shown.constLast()));
    QCOMPARE(shown.constLast().text, QStringLiteral("Stream-Schreibfehler."));
    COMPARE_BYTES(w->Text(), text);
    QCOMPARE(DocumentName, old);
    QCOMPARE(w->Panel(), kChanged);
    QCOMPARE(Entries(disk.Folder()), entries);
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(old).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino); // nothing took its name

    disk.Free();
    QCOMPARE(disk.Unmount(), QString());
    QCOMPARE(disk.Mount(), QString());
    COMPARE_BYTES(ReadBytes(old), kOldContent);
    QCOMPARE(Entries(disk.Folder()), entries);

    COMMAND(*w, entry, acts);
    QCOMPARE(w->Panel(), QString());
    QCOMPARE(disk.Unmount(), QString());
    QCOMPARE(disk.Mount(), QString());
    COMPARE_BYTES(ReadBytes(target), text);
    if (secondName)
        COMPARE_BYTES(ReadBytes(second), text);
}

void tst_filefailures::shortWriteKeepsOldFile()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kShortWriteFolder), dir->path());
    child.setProcessEnvironment(environment);
    // Only the child's files are limited, root's too. The signal a write past the limit raises
    // would end the child; the program itself ignores it (this one ignores it too, and an ignored
    // signal is inherited), so the write fails with EFBIG as a full disk makes it fail with ENOSPC.
    child.setChildProcessModifier([] {
        const rlimit limit{kFileSizeLimit, kFileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_DFL);
    });
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY2(child.waitForFinished(60000), "the child did not finish");
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("Totals: 3 passed, 0 failed"), output.constData());

    COMPARE_BYTES(ReadBytes(Path("old.txt")), kOldContent);
    QCOMPARE(Entries(dir->path()), QStringList{"old.txt"});
}

void tst_filefailures::saveKeepsPermissions_data()
{
    QTest::addColumn<uint>("mode");
    QTest::newRow("0600") << 0600u;
    QTest::newRow("0640") << 0640u;
    QTest::newRow("0755") << 0755u;
    QTest::newRow("0604") << 0604u;
    QTest::newRow("0444 read-only, which only root may write") << 0444u;
}

void tst_filefailures::saveKeepsPermissions()
{
    QFETCH(uint, mode);
    if (!(mode & 0200) && geteuid() != 0)
        QSKIP("a read-only file is saved only by root; tst_savekeeps has the user's refusal");
    QVERIFY(::chmod(QFile::encodeName(Path("old.txt")).constData(), mode) == 0);
    const Before before = OpenChanged();
    COMMAND(*w, "Speichern1");
    COMPARE_BYTES(ReadBytes(Path("old.txt")), before.text);
    struct stat status {};
    QVERIFY(::stat(QFile::encodeName(Path("old.txt")).constData(), &status) == 0);
    QCOMPARE(uint(status.st_mode & 07777), mode);
}

enum class Links {
    Beside, // link.txt -> old.txt
    ThroughFolder, // alias -> real/sub, real/sub/link.txt -> ../target.txt: the ".." is taken from real/sub
};
Q_DECLARE_METATYPE(Links)

void tst_filefailures::saveThroughSymbolicLink_data()
{
    QTest::addColumn<Links>("links");
    QTest::addColumn<bool>("saveAs");
    QTest::newRow("Save") << Links::Beside << false;
    QTest::newRow("Save As, overwriting") << Links::Beside << true;
    QTest::newRow("Save through a linked folder to a link with ..") << Links::ThroughFolder << false;
    QTest::newRow("Save As through a linked folder to a link with ..") << Links::ThroughFolder << true;
}

// A save writes the file that an Open of the same name reads, resolved as the kernel resolves it,
// and leaves the links as they were.
void tst_filefailures::saveThroughSymbolicLink()
{
    QFETCH(Links, links);
    QFETCH(bool, saveAs);
    QString link = Path("link.txt"), target = Path("old.txt");
    QStringList entries{"link.txt", "old.txt"};
    if (links == Links::ThroughFolder) {
        QVERIFY(QDir(dir->path()).mkpath("real/sub"));
        QVERIFY(QFile::link(QStringLiteral("real/sub"), Path("alias")));
        QVERIFY(QFile::rename(Path("old.txt"), Path("real/target.txt")));
        QVERIFY(QFile::link(QStringLiteral("../target.txt"), Path("real/sub/link.txt")));
        link = Path("alias/link.txt");
        target = Path("real/target.txt");
        entries = QStringList{"alias", "real"};
    } else {
        QVERIFY(QFile::link(QStringLiteral("old.txt"), link)); // relative, as links usually are
    }
    COMMAND(*w, "ffnen1", {ChooseFile(link)});
    w->Type("X");
    if (saveAs)
        COMMAND(*w, "Speichernunter1", {ChooseFile(link), Click("&Ja")});
    else
        COMMAND(*w, "Speichern1");

    COMPARE_BYTES(ReadBytes(target), w->Text());
    COMPARE_BYTES(ReadBytes(link), w->Text());
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(Entries(dir->path()), entries);
    if (links == Links::ThroughFolder) {
        QCOMPARE(Entries(Path("real")), QStringList({"sub", "target.txt"}));
        QCOMPARE(Entries(Path("real/sub")), QStringList{"link.txt"});
    }
    QCOMPARE(DocumentName, link);
}

// Qt shows a name whose bytes are no UTF-8 with a replacement character; a save to that name would
// make a file of another name beside the one chosen, so it is refused.
void tst_filefailures::saveToNameThatIsNoUtf8()
{
    const QByteArray bytes = QFile::encodeName(dir->path()) + "/caf\xE9.txt";
    const int made = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(made >= 0);
    QCOMPARE(::write(made, "alt\n", 4), ssize_t(4));
    ::close(made);
    const QString shown = QFile::decodeName(bytes);
    QVERIFY(shown.contains(QChar(QChar::ReplacementCharacter)));
    Before before = OpenChanged();
    before.entries = Entries(dir->path());

    QList<Shown> dialogs;
    COMMAND(*w, "Speichernunter1", {ChooseFile(shown), Acknowledge()}, &dialogs);
    QVERIFY(IsErrorBox(dialogs.constLast()));
    QCOMPARE(dialogs.constLast().text, QStringLiteral("Datei %1 kann nicht erstellt werden.").arg(shown));
    CompareWithBefore(before);
    const int fd = ::open(bytes.constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    char back[16] = {};
    QCOMPARE(::read(fd, back, sizeof back), ssize_t(4));
    ::close(fd);
    QCOMPARE(QByteArray(back), QByteArray("alt\n"));
}

// The same program is the child of shortWriteKeepsOldFile, told so by the environment.
int main(int argc, char *argv[])
{
    platform::TApplication application(argc, argv);
    application.Initialize();
    QTEST_SET_MAIN_SOURCE_PATH
    if (qEnvironmentVariableIsSet(kShortWriteFolder)) {
        tst_shortwritechild child;
        return QTest::qExec(&child, argc, argv);
    }
    tst_filefailures test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filefailures.moc"

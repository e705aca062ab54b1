// What a save keeps of the file it writes: owner, group and mode, other names (hard links), and
// names up to the longest a folder allows; and what it keeps from other users: its copies, their
// cache folder, their files of a temporary's name. Through the real window, and as a user of its
// own that the test creates, in a child process, where that user may not take over a file. And the
// links a save follows: only those the kernel follows (protected_symlinks, nosymfollow mounts).
#include "documenttest.h"
#include "platform/errors.h"
#include "platform/files/files.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

using namespace documenttest;
using document::DocumentName;
using platform::FileStep;

namespace {

const char *const kChildTarget = "KLEINTEXT_SAVE_TARGET"; // the child saves kChildText there and exits
const QByteArray kChildText = "vom Benutzer gespeichert\r\n";
const char *const kChildSize = "KLEINTEXT_SAVE_SIZE"; // the child saves that many bytes of kNewLine
const char *const kChildNamed = "KLEINTEXT_SAVE_NAMED"; // as on a file system without unnamed files
const char *const kChildBreak = "KLEINTEXT_SAVE_BREAK"; // the write fails after a chunk, the restore too
const char *const kChildWriteFails = "KLEINTEXT_SAVE_WRITE_FAILS"; // the write fails after a chunk
// Before its first write, the child does this to the copy beside the target ("mode", "owner" or "link",
// or "none"), then the user "uid:gid" writes kPlanted into it (for "link", the child itself through
// the second name, as whoever has that name could), and the write fails.
const char *const kChildPlant = "KLEINTEXT_SAVE_PLANT";
const char *const kChildPlanter = "KLEINTEXT_SAVE_PLANTER";
const QByteArray kPlanted = "von einem anderen geschrieben\n";
const QByteArray kNewLine = "neuer Text, der gespeichert wird\r\n";
const QByteArray kOld = QByteArray("alter Inhalt\r\n").repeated(100);
// The child that saves as the test user in the real window: the name, and how it is to go.
const char *const kWindowTarget = "KLEINTEXT_WINDOW_TARGET";
const char *const kWindowTwin = "KLEINTEXT_WINDOW_TWIN";
const char *const kWindowExists = "KLEINTEXT_WINDOW_EXISTS";
const char *const kWindowSaved = "KLEINTEXT_WINDOW_SAVED";
const QByteArray kTyped = "neu ";

// What an extended attribute holds; empty when it is not there.
QByteArray Attribute(const QString &path, const char *name)
{
    QByteArray value(4096, Qt::Uninitialized);
    const ssize_t size = ::lgetxattr(QFile::encodeName(path).constData(), name, value.data(), size_t(value.size()));
    return size < 0 ? QByteArray() : value.left(size);
}

bool SetOwner(const QString &path, uid_t owner, gid_t group, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    return ::chown(name.constData(), owner, group) == 0 && ::chmod(name.constData(), mode) == 0;
}

bool Link(const QString &from, const QString &to)
{
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// What another user could do to the copy of a file saved in place while the save writes: the copy in
// the target's folder is widened as how says, then the planter writes kPlanted into it. Tells on the
// error output whether that write went in.
void Plant(const QString &target, const QByteArray &how, const QByteArray &planter)
{
    const QFileInfo file(target);
    const QStringList copies = QDir(file.absolutePath())
                                   .entryList({file.fileName() + QStringLiteral(".*.kleintext-alt")},
                                              QDir::Files | QDir::Hidden | QDir::System);
    if (copies.size() != 1) {
        std::fprintf(stderr, "%lld copies beside the file\n", qlonglong(copies.size()));
        return;
    }
    const QByteArray copy = QFile::encodeName(file.absolutePath() + u'/' + copies.constFirst());
    const QByteArray second = QFile::encodeName(file.absolutePath() + QStringLiteral("/zweiter-der-kopie"));
    const QByteArrayList ids = planter.split(':');
    const uid_t uid = ids.value(0).toUInt();
    const gid_t gid = ids.value(1).toUInt();
    bool widened = how == "none";
    if (how == "mode")
        widened = ::chmod(copy.constData(), 0666) == 0;
    else if (how == "owner")
        widened = ::chown(copy.constData(), uid, gid) == 0;
    else if (how == "link")
        widened = ::link(copy.constData(), second.constData()) == 0;
    if (!widened) {
        std::fprintf(stderr, "the copy could not be widened\n");
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (how != "link" && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
            _exit(3);
        const int fd = ::open(how == "link" ? second.constData() : copy.constData(), O_WRONLY | O_TRUNC);
        _exit(fd >= 0 && ::write(fd, kPlanted.constData(), size_t(kPlanted.size())) == kPlanted.size() ? 0 : 1);
    }
    int status = 0;
    const bool planted = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::fprintf(stderr, "%s\n", planted ? "planted" : "not planted");
}

// A system user of the test's own, with a group of the same name, removed again at the end.
class TestUser {
public:
    QString Create()
    {
        name = QStringLiteral("kt%1x%2").arg(getpid()).arg(QRandomGenerator::global()->bounded(100000));
        QString said;
        for (int attempt = 0; attempt < 20; ++attempt) { // another program may hold the user database
            QProcess add;
            add.setProcessChannelMode(QProcess::MergedChannels);
            add.start(QStringLiteral("useradd"),
                      {"--system", "--user-group", "--no-create-home", "--shell", "/usr/sbin/nologin", name});
            if (!add.waitForFinished(30000))
                return QStringLiteral("useradd did not finish");
            said = QString::fromLocal8Bit(add.readAll());
            if (add.exitStatus() == QProcess::NormalExit && add.exitCode() == 0)
                break;
            if (add.error() == QProcess::FailedToStart)
                return QStringLiteral("useradd is not installed");
            if (add.exitCode() != 10) // 10: the user database is locked
                return QStringLiteral("useradd: ") + said;
            QTest::qWait(250);
        }
        const passwd *user = getpwnam(name.toLatin1().constData());
        if (!user)
            return QStringLiteral("the new user is unknown: ") + said;
        uid = user->pw_uid;
        gid = user->pw_gid;
        created = true;
        return {};
    }
    ~TestUser()
    {
        if (created)
            QProcess::execute(QStringLiteral("userdel"), {name});
    }

    QString name;
    uid_t uid = 0;
    gid_t gid = 0;

private:
    bool created = false;
};

// Sets fs.protected_symlinks for one case and puts back what it was, also when the case fails.
class ProtectedSymlinks {
public:
    explicit ProtectedSymlinks(int value)
    {
        old = Read();
        set = !old.isEmpty() && Write(QByteArray::number(value)) && Read() == QByteArray::number(value);
    }
    ~ProtectedSymlinks()
    {
        if (!old.isEmpty())
            Write(old);
    }
    ProtectedSymlinks(const ProtectedSymlinks &) = delete;
    ProtectedSymlinks &operator=(const ProtectedSymlinks &) = delete;
    bool Set() const { return set; }

private:
    static QString File() { return QStringLiteral("/proc/sys/fs/protected_symlinks"); }
    static QByteArray Read()
    {
        QFile file(File());
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }
    static bool Write(const QByteArray &value)
    {
        QFile file(File());
        return file.open(QIODevice::WriteOnly) && file.write(value + '\n') == value.size() + 1 && file.flush();
    }

    QByteArray old;
    bool set = false;
};

// A tmpfs of the case's own, unmounted when the case ends however it ends.
class Tmpfs {
public:
    Tmpfs(const QString &at, unsigned long flags) : path(QFile::encodeName(at))
    {
        mounted = QDir().mkpath(at) && ::mount("tmpfs", path.constData(), "tmpfs", flags, "size=4m,mode=0755") == 0;
        error = mounted ? 0 : errno;
    }
    ~Tmpfs()
    {
        if (mounted)
            ::umount2(path.constData(), MNT_DETACH); // the file dialog may still watch the folder
    }
    Tmpfs(const Tmpfs &) = delete;
    Tmpfs &operator=(const Tmpfs &) = delete;
    bool Mounted() const { return mounted; }
    int Error() const { return error; }

private:
    QByteArray path;
    bool mounted = false;
    int error = 0;
};

// Save As onto path in the real window, by whoever runs this: the overwrite question only where
// there is a file to write over, the create box where the save is refused, and where it saved,
// path read back (as the kernel follows it) holds what the window holds. First the kernel's own
// verdict on twin, a name made as path was (the same folder, kind of link and owner): an open that
// would create what it names goes through exactly where the save is to.
void SaveAsOnto(Window &w, const QString &path, const QString &twin, bool exists, bool saved)
{
    if (!twin.isEmpty()) {
        const int fd = ::open(QFile::encodeName(twin).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        const QString said = fd >= 0 ? QStringLiteral("opened") : QString::fromLocal8Bit(std::strerror(error));
        QVERIFY2((fd >= 0) == saved, qPrintable(QStringLiteral("the kernel's open of %1: %2").arg(twin, said)));
    }
    QCOMPARE(platform::FileExists(path), exists && saved);
    QVERIFY(w.active);
    w.Type(kTyped.constData());
    QList<DialogScript::Act> acts{ChooseFile(path)};
    if (exists && saved)
        acts << Click("&Ja");
    if (!saved)
        acts << Acknowledge();
    QList<Shown> shown;
    COMMAND(w, "Speichernunter1", acts, &shown);
    if (!saved) {
        QVERIFY(IsErrorBox(shown.constLast()));
        QCOMPARE(shown.constLast().text, QStringLiteral("Datei %1 kann nicht erstellt werden.").arg(path));
        QCOMPARE(w.Panel(), QStringLiteral("Geändert"));
        return;
    }
    if (exists)
        QCOMPARE(shown.at(1).text, QStringLiteral("Die Datei %1 existiert bereits. Überschreiben?").arg(path));
    QCOMPARE(DocumentName, path);
    COMPARE_BYTES(ReadBytes(path), w.Text());
}

} // namespace

// Runs SaveAsOnto in a child process of the test user, told what to do by the environment.
class tst_windowchild : public QObject {
    Q_OBJECT
private slots:
    void saveAsOnto()
    {
        if (qEnvironmentVariableIsSet(kChildNamed))
            platform::FailFileStep(FileStep::UnnamedTemporary, true);
        Window w;
        SaveAsOnto(w, qEnvironmentVariable(kWindowTarget), qEnvironmentVariable(kWindowTwin),
                   qEnvironmentVariableIntValue(kWindowExists) != 0, qEnvironmentVariableIntValue(kWindowSaved) != 0);
    }
};

class tst_savekeeps : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rootKeepsOwnerAndGroup_data();
    void rootKeepsOwnerAndGroup();
    void userSavesFileOfOthers_data();
    void userSavesFileOfOthers();
    void hardLinksStay_data();
    void hardLinksStay();
    void longNames_data();
    void longNames();
    void userSavesInFolderOfOthers_data();
    void userSavesInFolderOfOthers();
    void newFilesAreMadePrivate_data();
    void newFilesAreMadePrivate();
    void attributesStay_data();
    void attributesStay();
    void setIdBitsAndCapabilityStay_data();
    void setIdBitsAndCapabilityStay();
    void newFileTakesFolderDefaultAcl();
    void inPlaceCopyIsPrivate_data();
    void inPlaceCopyIsPrivate();
    void restoreOnlyFromPrivateCopy_data();
    void restoreOnlyFromPrivateCopy();
    void bindMountedFileIsWrittenInPlace_data();
    void bindMountedFileIsWrittenInPlace();
    void linksInStickyFolders_data();
    void linksInStickyFolders();
    void linkPlantedMeanwhile_data();
    void linkPlantedMeanwhile();
    void linksOnNoSymFollowMount_data();
    void linksOnNoSymFollowMount();
    void dropFolder_data();
    void dropFolder();
    void staleTemporariesGo_data();
    void staleTemporariesGo();
    void killedSaveLeavesOldOrNew_data();
    void killedSaveLeavesOldOrNew();

private:
    QString Path(const QString &name) const { return dir->filePath(name); }
    // Opens the file, types at its start, and saves it (Save As, answered "&Ja", for saveAs).
    QByteArray OpenChangeSave(const QString &path, bool saveAs = false);
    // The child's outcome: empty when it saved, else the error box's text or what went wrong.
    QString SaveAsUser(const QString &path, const QProcessEnvironment &more = {});
    // The same for a child that saves as root; said is all it said.
    QString SaveInChild(const QString &path, const QProcessEnvironment &more, bool asUser, QString *said = nullptr);
    // SaveAsOnto in the real window of a child process of the test user; empty when it passed, else
    // what the child said.
    QString SaveAsOntoAsUser(const QString &path, const QString &twin, bool exists, bool saved, bool named = false);
    // A second user beside the test user, made at its first use.
    const TestUser *OtherUser();

    std::unique_ptr<TestUser> user, other;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Window> w;
};

void tst_savekeeps::initTestCase()
{
    if (geteuid() != 0)
        return; // the cases that need another user skip
    user = std::make_unique<TestUser>();
    const QString problem = user->Create();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void tst_savekeeps::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // Open to everyone, as a shared folder: the test user may make files here (and so could replace
    // another user's file by renaming over it, which a save must not do).
    QVERIFY(::chmod(QFile::encodeName(dir->path()).constData(), 0777) == 0);
    w = std::make_unique<Window>();
    QVERIFY(w->active);
}

void tst_savekeeps::cleanup()
{
    platform::FailFileStep(FileStep::UnnamedTemporary, false);
    w.reset();
    dir.reset();
}

QByteArray tst_savekeeps::OpenChangeSave(const QString &path, bool saveAs)
{
    const QString opened = w->Command("ffnen1", {ChooseFile(path)});
    if (!opened.isEmpty())
        return opened.toUtf8();
    w->Type("neu ");
    const QString saved = saveAs ? w->Command("Speichernunter1", {ChooseFile(path), Click("&Ja")})
                                 : w->Command("Speichern1");
    if (!saved.isEmpty())
        return saved.toUtf8();
    return w->Text();
}

QString tst_savekeeps::SaveAsUser(const QString &path, const QProcessEnvironment &more)
{
    return SaveInChild(path, more, true);
}

QString tst_savekeeps::SaveInChild(const QString &path, const QProcessEnvironment &more, bool asUser, QString *output)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildTarget), path);
    for (const QString &key : more.keys()) {
        if (more.value(key).isEmpty())
            environment.remove(key);
        else
            environment.insert(key, more.value(key));
    }
    child.setProcessEnvironment(environment);
    const uid_t uid = user->uid;
    const gid_t gid = user->gid;
    if (asUser) {
        child.setChildProcessModifier([uid, gid] {
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                _exit(3);
        });
    }
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(30000))
        return QStringLiteral("the child did not finish");
    const QString said = QString::fromUtf8(child.readAll()).trimmed();
    if (output)
        *output = said;
    if (child.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("the child crashed: ") + said;
    if (child.exitCode() == 0)
        return {};
    return said.isEmpty() ? QStringLiteral("exit code %1").arg(child.exitCode()) : said.section(u'\n', -1);
}

QString tst_savekeeps::SaveAsOntoAsUser(const QString &path, const QString &twin, bool exists, bool saved, bool named)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kWindowTarget), path);
    environment.insert(QString::fromLatin1(kWindowTwin), twin);
    environment.insert(QString::fromLatin1(kWindowExists), exists ? QStringLiteral("1") : QStringLiteral("0"));
    environment.insert(QString::fromLatin1(kWindowSaved), saved ? QStringLiteral("1") : QStringLiteral("0"));
    if (named)
        environment.insert(QString::fromLatin1(kChildNamed), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    const uid_t uid = user->uid;
    const gid_t gid = user->gid;
    child.setChildProcessModifier([uid, gid] {
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
            _exit(3);
    });
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(60000))
        return QStringLiteral("the child did not finish");
    const QString said = QString::fromUtf8(child.readAll());
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
        && said.contains(QStringLiteral("PASS   : tst_windowchild::saveAsOnto()")))
        return {};
    QStringList told; // without the warnings of a window on the offscreen platform
    for (const QString &line : said.split(u'\n'))
        if (!line.startsWith(QStringLiteral("QWARN")) && !line.startsWith(QStringLiteral("QStandardPaths")))
            told << line;
    return told.join(u'\n');
}

const TestUser *tst_savekeeps::OtherUser()
{
    if (!other) {
        auto made = std::make_unique<TestUser>();
        const QString problem = made->Create();
        if (!problem.isEmpty()) {
            QTest::qFail(qPrintable(problem), __FILE__, __LINE__);
            return nullptr;
        }
        other = std::move(made);
    }
    return other.get();
}

enum class Owner { Root, User };
Q_DECLARE_METATYPE(Owner)

void tst_savekeeps::rootKeepsOwnerAndGroup_data()
{
    QTest::addColumn<Owner>("owner");
    QTest::addColumn<Owner>("group");
    QTest::addColumn<uint>("mode");

    QTest::newRow("the user's file, private") << Owner::User << Owner::User << 0600u;
    QTest::newRow("the user's file, group root") << Owner::User << Owner::Root << 0640u;
    QTest::newRow("root's file, the user's group") << Owner::Root << Owner::User << 0660u;
    QTest::newRow("the user's program with its set-user bit") << Owner::User << Owner::User << 04755u;
    QTest::newRow("the user's read-only file, group set-id") << Owner::User << Owner::User << 02444u;
}

// Root may give a file any owner and group, so the new file takes the old one's place with both.
void tst_savekeeps::rootKeepsOwnerAndGroup()
{
    QFETCH(Owner, owner);
    QFETCH(Owner, group);
    QFETCH(uint, mode);
    if (!user)
        QSKIP("only root may give files to other users");
    const QString path = Path("fremd.txt");
    QVERIFY(WriteBytes(path, kOld));
    QVERIFY(SetOwner(path, owner == Owner::User ? user->uid : 0, group == Owner::User ? user->gid : 0, mode));
    const Status before = StatusOf(path);

    const QByteArray text = OpenChangeSave(path);
    COMPARE_BYTES(ReadBytes(path), text);
    const Status after = StatusOf(path);
    QCOMPARE(after.owner, before.owner);
    QCOMPARE(after.group, before.group);
    QCOMPARE(after.mode, before.mode);
    QVERIFY(after.inode != before.inode); // replaced whole, not written over
    QCOMPARE(Entries(dir->path()), QStringList{"fremd.txt"});
}

void tst_savekeeps::userSavesFileOfOthers_data()
{
    QTest::addColumn<Owner>("owner");
    QTest::addColumn<Owner>("group");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("inPlace"); // else replaced
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("label"); // root gave the file a security label, which the user cannot set

    // The user may write these files but not give a new file their owner or group: written in place.
    QTest::newRow("root's file anyone may write") << Owner::Root << Owner::Root << 0666u << true << false << false;
    QTest::newRow("the user's file of a group the user is not in")
        << Owner::User << Owner::Root << 0664u << true << false << false;
    // The user's own file: a new one gets all of it, but a label only root may give.
    QTest::newRow("the user's own file") << Owner::User << Owner::User << 0640u << false << false << false;
    QTest::newRow("the user's own file with a security label")
        << Owner::User << Owner::User << 0640u << true << false << true;
    // Files the user may only read: neither replaced (the folder would allow that) nor written.
    QTest::newRow("root's file the user may only read")
        << Owner::Root << Owner::Root << 0644u << false << true << false;
    QTest::newRow("the user's own read-only file") << Owner::User << Owner::User << 0444u << false << true << false;
}

void tst_savekeeps::userSavesFileOfOthers()
{
    QFETCH(Owner, owner);
    QFETCH(Owner, group);
    QFETCH(uint, mode);
    QFETCH(bool, inPlace);
    QFETCH(bool, refused);
    QFETCH(bool, label);
    if (!user)
        QSKIP("only root may give files to other users");
    const QString path = Path("geteilt.txt");
    QVERIFY(WriteBytes(path, kOld));
    QVERIFY(SetOwner(path, owner == Owner::User ? user->uid : 0, group == Owner::User ? user->gid : 0, mode));
    if (label)
        QCOMPARE(::setxattr(QFile::encodeName(path).constData(), "security.kleintext", "x", 1, 0), 0);
    const Status before = StatusOf(path);

    const QString outcome = SaveAsUser(path);
    const Status after = StatusOf(path);
    QCOMPARE(after.owner, before.owner);
    QCOMPARE(after.group, before.group);
    QCOMPARE(after.mode, before.mode);
    QCOMPARE(Entries(dir->path()), QStringList{"geteilt.txt"}); // no temporary file, no copy
    if (refused) {
        QCOMPARE(outcome, QStringLiteral("Datei %1 kann nicht erstellt werden").arg(path));
        COMPARE_BYTES(ReadBytes(path), kOld);
        QCOMPARE(after.inode, before.inode);
        return;
    }
    QVERIFY2(outcome.isEmpty(), qPrintable(outcome));
    COMPARE_BYTES(ReadBytes(path), kChildText);
    QCOMPARE(after.inode == before.inode, inPlace);
    if (label)
        QCOMPARE(Attribute(path, "security.kleintext"), QByteArray("x"));
}

enum class Links { SameFolder, OtherFolder, ThreeNames };
Q_DECLARE_METATYPE(Links)

void tst_savekeeps::hardLinksStay_data()
{
    QTest::addColumn<Links>("links");
    QTest::addColumn<bool>("saveAs");

    QTest::newRow("second name in the same folder") << Links::SameFolder << false;
    QTest::newRow("second name in another folder") << Links::OtherFolder << false;
    QTest::newRow("three names") << Links::ThreeNames << false;
    QTest::newRow("Save As over a file with a second name") << Links::SameFolder << true;
}

// A file with other names is written in place, so every name shows the new text; the copy of its
// old bytes is gone afterwards.
void tst_savekeeps::hardLinksStay()
{
    QFETCH(Links, links);
    QFETCH(bool, saveAs);
    const QString path = Path("brief.txt");
    QVERIFY(WriteBytes(path, kOld));
    QVERIFY(QDir(dir->path()).mkdir("anderswo"));
    QStringList names;
    if (links == Links::OtherFolder)
        names << Path("anderswo/brief.txt");
    else
        names << Path("zweiter.txt");
    if (links == Links::ThreeNames)
        names << Path("anderswo/dritter.txt");
    for (const QString &name : names)
        QVERIFY(Link(path, name));
    if (user) // as root: a file of another user, which the new bytes must not hand to root
        QVERIFY(SetOwner(path, user->uid, user->gid, 0640));
    const Status before = StatusOf(path);
    const QStringList entries = Entries(dir->path()), elsewhere = Entries(Path("anderswo"));

    const QByteArray text = OpenChangeSave(path, saveAs);
    COMPARE_BYTES(ReadBytes(path), text);
    for (const QString &name : names)
        COMPARE_BYTES(ReadBytes(name), text);
    const Status after = StatusOf(path);
    QCOMPARE(after.inode, before.inode);
    QCOMPARE(after.links, before.links);
    QCOMPARE(after.owner, before.owner);
    QCOMPARE(after.group, before.group);
    QCOMPARE(after.mode, before.mode);
    QCOMPARE(Entries(dir->path()), entries);
    QCOMPARE(Entries(Path("anderswo")), elsewhere);
}

enum class Way { Unnamed, Named, InPlace };
Q_DECLARE_METATYPE(Way)

void tst_savekeeps::longNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Way>("way");

    const struct {
        const char *name;
        Way way;
    } ways[] = {
        {"unnamed temporary file", Way::Unnamed}, {"named temporary file", Way::Named}, {"in place", Way::InPlace}};
    for (const auto &way : ways) {
        // From 235 bytes on, the name of a copy of the old bytes (".", six letters, ".kleintext-alt"
        // appended) would be longer than a name may be, and is cut.
        for (const int bytes : {234, 235, 254, 255})
            QTest::addRow("%d bytes, %s", bytes, way.name)
                << QString(bytes - 4, u'n') + QStringLiteral(".txt") << way.way;
        QTest::addRow("255 bytes of umlauts, %s", way.name)
            << QString(125, QChar(0xFC)) + QStringLiteral("x.txt") << way.way;
    }
}

// Save As to a new name and Save back to it, with names up to the longest a folder takes.
void tst_savekeeps::longNames()
{
    QFETCH(QString, name);
    QFETCH(Way, way);
    const QString path = Path(name);
    QVERIFY(QFile::encodeName(name).size() <= 255);
    platform::FailFileStep(FileStep::UnnamedTemporary, way == Way::Named);
    QVERIFY(WriteBytes(Path("quelle.txt"), kOld));

    COMMAND(*w, "ffnen1", {ChooseFile(Path("quelle.txt"))});
    COMMAND(*w, "Speichernunter1", {ChooseFile(path)});
    COMPARE_BYTES(ReadBytes(path), kOld);
    QCOMPARE(DocumentName, path);
    QStringList entries{"quelle.txt", name};
    if (way == Way::InPlace) {
        QVERIFY(Link(path, Path("kurz")));
        entries << "kurz";
    }
    entries.sort();
    QCOMPARE(Entries(dir->path()), entries);

    w->Type("lang ");
    COMMAND(*w, "Speichern1");
    COMPARE_BYTES(ReadBytes(path), w->Text());
    if (way == Way::InPlace)
        COMPARE_BYTES(ReadBytes(Path("kurz")), w->Text());
    QCOMPARE(Entries(dir->path()), entries);
    QCOMPARE(w->Panel(), QString());
}

enum class Cache {
    Made,
    Unusable,
    KeepsOldBytes,
    Private, // the user's own, 0700, there before
    OpenToAll, // the user's own, 0777
    OthersFolder, // root's, 0777
    LinkToOthersFolder, // root's link to root's folder of mode 1777
};
Q_DECLARE_METATYPE(Cache)

void tst_savekeeps::userSavesInFolderOfOthers_data()
{
    QTest::addColumn<Owner>("owner");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<Cache>("cache");

    QTest::newRow("the user's own file") << Owner::User << 0644u << Cache::Made;
    QTest::newRow("root's file anyone may write") << Owner::Root << 0666u << Cache::Made;
    QTest::newRow("no cache folder can be made") << Owner::User << 0644u << Cache::Unusable;
    QTest::newRow("the old bytes cannot be put back") << Owner::User << 0644u << Cache::KeepsOldBytes;
    QTest::newRow("the user's private cache folder") << Owner::User << 0644u << Cache::Private;
    QTest::newRow("the user's cache folder open to all, made private") << Owner::User << 0644u << Cache::OpenToAll;
    // Where others could remove or replace the copy, no copy is made, and so no save.
    QTest::newRow("a cache folder of another user") << Owner::User << 0644u << Cache::OthersFolder;
    QTest::newRow("a link of another user's to his open folder") << Owner::User << 0644u << Cache::LinkToOthersFolder;
}

// A file the user may write, in a folder the user may not: written in place, the old bytes meanwhile
// in the user's cache folder; where no copy can be made anywhere, the save is refused rather than
// made without one.
void tst_savekeeps::userSavesInFolderOfOthers()
{
    QFETCH(Owner, owner);
    QFETCH(uint, mode);
    QFETCH(Cache, cache);
    if (!user)
        QSKIP("only root may give files to other users");
    QVERIFY(QDir(dir->path()).mkdir("fremd"));
    const QString folder = Path("fremd"), path = Path("fremd/geteilt.txt");
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0); // root's, not to be written by the user
    QVERIFY(WriteBytes(path, kOld));
    QVERIFY(SetOwner(path, owner == Owner::User ? user->uid : 0, owner == Owner::User ? user->gid : 0, mode));
    const Status before = StatusOf(path);
    QProcessEnvironment environment;
    const QString cacheHome = Path("zwischenspeicher");
    if (cache != Cache::Unusable) {
        environment.insert("XDG_CACHE_HOME", cacheHome); // made by the save, in the shared folder
    } else {
        environment.insert("XDG_CACHE_HOME", folder + QStringLiteral("/cache")); // the user may not make it
        environment.insert("HOME", folder);
    }
    if (cache == Cache::KeepsOldBytes) {
        environment.insert(QString::fromLatin1(kChildBreak), QStringLiteral("1"));
        environment.insert(QString::fromLatin1(kChildSize), QString::number(3 << 20));
    }
    const QString copies = cacheHome + QStringLiteral("/kleintext"), open = Path("offen");
    if (cache == Cache::Private || cache == Cache::OpenToAll || cache == Cache::OthersFolder
        || cache == Cache::LinkToOthersFolder) { // in a cache home of the user's own
        QVERIFY(QDir().mkdir(cacheHome));
        QVERIFY(SetOwner(cacheHome, user->uid, user->gid, 0755));
    }
    if (cache == Cache::Private || cache == Cache::OpenToAll || cache == Cache::OthersFolder) {
        QVERIFY(QDir().mkdir(copies));
        const bool own = cache != Cache::OthersFolder;
        QVERIFY(SetOwner(copies, own ? user->uid : 0, own ? user->gid : 0, cache == Cache::Private ? 0700 : 0777));
    }
    if (cache == Cache::LinkToOthersFolder) {
        QVERIFY(QDir().mkdir(open));
        QVERIFY(SetOwner(open, 0, 0, 01777));
        QVERIFY(QFile::link(open, copies));
        QCOMPARE(::lchown(QFile::encodeName(copies).constData(), 0, 0), 0);
    }

    const QString outcome = SaveAsUser(path, environment);
    const Status after = StatusOf(path);
    QCOMPARE(after.inode, before.inode);
    QCOMPARE(after.owner, before.owner);
    QCOMPARE(after.mode, before.mode);
    QCOMPARE(Entries(folder), QStringList{"geteilt.txt"});
    if (cache == Cache::Unusable || cache == Cache::OthersFolder || cache == Cache::LinkToOthersFolder) {
        QCOMPARE(outcome, QStringLiteral("Datei %1 kann nicht erstellt werden").arg(path));
        COMPARE_BYTES(ReadBytes(path), kOld);
        if (cache == Cache::OthersFolder) { // nothing written there, nor taken from it
            QCOMPARE(Entries(copies), QStringList());
            QCOMPARE(StatusOf(copies).mode & 07777, mode_t(0777));
        }
        if (cache == Cache::LinkToOthersFolder) {
            QVERIFY(QFileInfo(copies).isSymLink());
            QCOMPARE(Entries(open), QStringList());
        }
        return;
    }
    if (cache == Cache::KeepsOldBytes) { // the one place the old bytes are now, named after the file
        QCOMPARE(outcome, QStringLiteral("Stream-Schreibfehler"));
        const QStringList kept = Entries(copies);
        QCOMPARE(kept.size(), 1);
        const QString start = QString(path).replace(u'%', QStringLiteral("%25")).replace(u'/', QStringLiteral("%2F"));
        QVERIFY2(kept.constFirst().startsWith(start + u'.') && kept.constFirst().endsWith(".kleintext-alt"),
                 qPrintable(kept.constFirst()));
        COMPARE_BYTES(ReadBytes(copies + u'/' + kept.constFirst()), kOld);
        QCOMPARE(StatusOf(copies + u'/' + kept.constFirst()).owner, user->uid);
        QCOMPARE(StatusOf(copies + u'/' + kept.constFirst()).mode & 07777, mode_t(0600));
        return;
    }
    QVERIFY2(outcome.isEmpty(), qPrintable(outcome));
    COMPARE_BYTES(ReadBytes(path), kChildText);
    // The copy went there and is gone again; the folder is the user's alone.
    QCOMPARE(Entries(copies), QStringList());
    QCOMPARE(StatusOf(copies).owner, user->uid);
    QCOMPARE(StatusOf(copies).mode & 0777, mode_t(0700));
}

enum class Made { NewName, Replaced, InPlace };
Q_DECLARE_METATYPE(Made)
Q_DECLARE_METATYPE(FileStep)

void tst_savekeeps::newFilesAreMadePrivate_data()
{
    QTest::addColumn<Made>("made");
    QTest::addColumn<FileStep>("without"); // a step the file system is made not to offer
    QTest::addColumn<int>("files"); // files made by the save

    const FileStep none = FileStep::OpenRead; // a step a save does not take
    QTest::newRow("new name, unnamed temporary") << Made::NewName << none << 1;
    QTest::newRow("new name, named temporary") << Made::NewName << FileStep::UnnamedTemporary << 1;
    QTest::newRow("new name, its unnamed temporary cannot be linked") << Made::NewName << FileStep::LinkUnnamed << 2;
    QTest::newRow("replaced, unnamed temporary") << Made::Replaced << none << 1;
    QTest::newRow("replaced, named temporary") << Made::Replaced << FileStep::UnnamedTemporary << 1;
    QTest::newRow("replaced, its unnamed temporary cannot be linked") << Made::Replaced << FileStep::LinkUnnamed << 2;
    QTest::newRow("in place, unnamed copy") << Made::InPlace << none << 1;
    QTest::newRow("in place, named copy") << Made::InPlace << FileStep::UnnamedTemporary << 1;
}

// Every file a save makes, temporary or copy, is the saving user's alone from the moment it is made
// until it is whole: nobody else can open the new text of a private file, whatever the umask.
// Afterwards the file has the mode it had, or a new one that of a new file.
void tst_savekeeps::newFilesAreMadePrivate()
{
    QFETCH(Made, made);
    QFETCH(FileStep, without);
    QFETCH(int, files);
    const QString path = Path("privat.txt");
    const mode_t umask = ::umask(0);
    ::umask(0); // the widest a new file could be given
    QVERIFY(WriteBytes(Path("quelle.txt"), kOld));
    if (made != Made::NewName) {
        QVERIFY(WriteBytes(path, kOld));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0604) == 0);
    }
    if (made == Made::InPlace)
        QVERIFY(Link(path, Path("zweiter.txt")));
    COMMAND(*w, "ffnen1", {ChooseFile(Path("quelle.txt"))});
    w->Type("neu ");
    const QStringList entries = Entries(dir->path());

    QList<QPair<mode_t, off_t>> seen;
    platform::ObserveCreatedFiles([&seen](int fd) {
        struct stat status {};
        ::fstat(fd, &status);
        seen.append({status.st_mode & 07777, status.st_size});
    });
    platform::FailFileStep(without, true);
    const QString problem = w->Command(
        "Speichernunter1", made == Made::NewName ? QList<DialogScript::Act>{ChooseFile(path)}
                                                 : QList<DialogScript::Act>{ChooseFile(path), Click("&Ja")});
    platform::FailFileStep(without, false);
    platform::ObserveCreatedFiles(nullptr);
    ::umask(umask);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    QCOMPARE(seen.size(), files);
    for (const auto &[mode, size] : seen) {
        QCOMPARE(mode, mode_t(0600));
        QCOMPARE(size, off_t(0));
    }
    COMPARE_BYTES(ReadBytes(path), w->Text());
    QCOMPARE(StatusOf(path).mode & 07777, made == Made::NewName ? mode_t(0666) : mode_t(0604));
    QStringList after = entries;
    if (made == Made::NewName) {
        after << "privat.txt";
        after.sort();
    }
    QCOMPARE(Entries(dir->path()), after);
}

void tst_savekeeps::attributesStay_data()
{
    QTest::addColumn<bool>("acl");
    QTest::addColumn<QByteArrayList>("attributes"); // set to "x"
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("asRoot"); // only root may set them

    QTest::newRow("ACL entry for another user") << true << QByteArrayList() << 0640u << false;
    QTest::newRow("user attribute") << false << QByteArrayList{"user.note"} << 0600u << false;
    QTest::newRow("both, set-group bit") << true << QByteArrayList{"user.note"} << 02660u << false;
    QTest::newRow("security label and trusted attribute")
        << false << QByteArrayList{"security.kleintext", "trusted.note"} << 0644u << true;
}

// A replacing file takes the old one's ACL and extended attributes; the group bits, an ACL's mask,
// do not widen.
void tst_savekeeps::attributesStay()
{
    QFETCH(bool, acl);
    QFETCH(QByteArrayList, attributes);
    QFETCH(uint, mode);
    QFETCH(bool, asRoot);
    if (asRoot && geteuid() != 0)
        QSKIP("only root may set security and trusted attributes");
    const QString path = Path("geregelt.txt");
    QVERIFY(WriteBytes(path, kOld));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
    if (acl)
        QCOMPARE(System("setfacl", {"-m", "u:nobody:rw,m::r", path}), QString());
    for (const QByteArray &name : attributes)
        QCOMPARE(::setxattr(QFile::encodeName(path).constData(), name.constData(), "x", 1, 0), 0);
    const QByteArray aclBefore = Attribute(path, "system.posix_acl_access");
    QCOMPARE(aclBefore.isEmpty(), !acl);
    const Status before = StatusOf(path);

    const QByteArray text = OpenChangeSave(path);
    COMPARE_BYTES(ReadBytes(path), text);
    const Status after = StatusOf(path);
    QVERIFY(after.inode != before.inode); // replaced, not written over
    QCOMPARE(after.mode, before.mode);
    QCOMPARE(Attribute(path, "system.posix_acl_access"), aclBefore);
    for (const QByteArray &name : attributes)
        QCOMPARE(Attribute(path, name.constData()), QByteArray("x"));
    QCOMPARE(Entries(dir->path()), QStringList{"geregelt.txt"});
}

void tst_savekeeps::setIdBitsAndCapabilityStay_data()
{
    QTest::addColumn<Owner>("saver"); // root through the window, or the test user in a child
    QTest::addColumn<Owner>("owner"); // the file's; its group is the saver's
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("capability"); // root gave the file one (setcap cap_net_raw+ep)
    QTest::addColumn<bool>("inPlace"); // the file has a second name; else it is replaced
    QTest::addColumn<bool>("writeFails"); // after the first chunk, so the old bytes come back from the copy
    QTest::addColumn<bool>("givenBack"); // else the saver cannot, and the save fails

    const struct {
        const char *name;
        bool inPlace;
    } ways[] = {{"replaced", false}, {"in place", true}};
    for (const auto &way : ways) {
        // Root's writes keep the set-id bits but not a capability.
        QTest::addRow("root's 4755 file, %s", way.name)
            << Owner::Root << Owner::Root << 04755u << false << way.inPlace << false << true;
        QTest::addRow("root's 2755 file, %s", way.name)
            << Owner::Root << Owner::Root << 02755u << false << way.inPlace << false << true;
        QTest::addRow("root's file with a capability, %s", way.name)
            << Owner::Root << Owner::Root << 0755u << true << way.inPlace << false << true;
        // The user's writes clear both bits; as the file's owner the user may set them again.
        QTest::addRow("the user's 4755 file, %s", way.name)
            << Owner::User << Owner::User << 04755u << false << way.inPlace << false << true;
        QTest::addRow("the user's 2755 file, %s", way.name)
            << Owner::User << Owner::User << 02755u << false << way.inPlace << false << true;
        // Only root may give a file a capability, which the user's first write takes.
        QTest::addRow("the user's file with a capability, %s", way.name)
            << Owner::User << Owner::User << 0755u << true << way.inPlace << false << false;
    }
    // Only its owner may set the bit again that the user's write took from root's shared program.
    QTest::newRow("root's 4775 file of the user's group, the user's save")
        << Owner::User << Owner::Root << 04775u << false << false << false << false;
    QTest::newRow("root's 4755 file with a capability, in place, the write fails")
        << Owner::Root << Owner::Root << 04755u << true << true << true << true;
    QTest::newRow("the user's 4755 file, in place, the write fails")
        << Owner::User << Owner::User << 04755u << false << true << true << true;
    QTest::newRow("the user's 2755 file, in place, the write fails")
        << Owner::User << Owner::User << 02755u << false << true << true << true;
}

// The first write clears a file's capability (root's too) and, unless root writes, its set-user-ID
// and set-group-ID bits: a save gives them back after its last write, to the replacing file as to
// the file written in place and to the old bytes put back there. Where it cannot, it fails.
void tst_savekeeps::setIdBitsAndCapabilityStay()
{
    QFETCH(Owner, saver);
    QFETCH(Owner, owner);
    QFETCH(uint, mode);
    QFETCH(bool, capability);
    QFETCH(bool, inPlace);
    QFETCH(bool, writeFails);
    QFETCH(bool, givenBack);
    if (!user)
        QSKIP("only root may give files to other users and capabilities to files");
    const QString path = Path("programm.sh"), second = Path("zweiter.sh");
    const QByteArray old = "#!/bin/sh\n" + kOld.repeated(1000); // more than a chunk of the window's save
    QVERIFY(WriteBytes(path, old));
    const uid_t ownerId = owner == Owner::User ? user->uid : 0;
    QVERIFY(SetOwner(path, ownerId, saver == Owner::User ? user->gid : 0, mode)); // a change of owner clears them
    if (capability)
        QCOMPARE(System("setcap", {"cap_net_raw+ep", path}), QString());
    if (inPlace)
        QVERIFY(Link(path, second));
    const Status before = StatusOf(path);
    const QByteArray capabilityBefore = Attribute(path, "security.capability");
    QCOMPARE(before.mode & 07777, mode_t(mode));
    QCOMPARE(capabilityBefore.isEmpty(), !capability);
    const QStringList entries = Entries(dir->path());

    QString outcome;
    if (saver == Owner::User) {
        QProcessEnvironment environment;
        if (writeFails) {
            environment.insert(QString::fromLatin1(kChildWriteFails), QStringLiteral("1"));
            environment.insert(QString::fromLatin1(kChildSize), QString::number(3 << 20));
        }
        outcome = SaveAsUser(path, environment);
    } else {
        COMMAND(*w, "ffnen1", {ChooseFile(path)});
        w->Type("neu ");
        platform::FailFileStep(FileStep::Write, writeFails, 1);
        QList<Shown> shown;
        const QString problem = w->Command("Speichern1", {Acknowledge()}, &shown);
        platform::FailFileStep(FileStep::Write, false);
        outcome = shown.isEmpty() ? QString() : shown.constLast().text;
        QVERIFY2(shown.isEmpty() || problem.isEmpty(), qPrintable(problem));
    }

    const Status after = StatusOf(path);
    QCOMPARE(Entries(dir->path()), entries); // no temporary file, no copy
    QCOMPARE(after.owner, before.owner);
    QCOMPARE(after.group, before.group);
    if (writeFails || !givenBack) { // the old bytes, put back where they were written over
        QCOMPARE(outcome, saver == Owner::User ? QStringLiteral("Stream-Schreibfehler")
                                               : QStringLiteral("Stream-Schreibfehler."));
        COMPARE_BYTES(ReadBytes(path), old);
        QCOMPARE(after.inode, before.inode);
    } else {
        QVERIFY2(outcome.isEmpty(), qPrintable(outcome));
        COMPARE_BYTES(ReadBytes(path), saver == Owner::User ? kChildText : w->Text());
        QCOMPARE(after.inode != before.inode, !inPlace);
    }
    if (inPlace)
        COMPARE_BYTES(ReadBytes(second), ReadBytes(path));
    if (givenBack) {
        QCOMPARE(QString::number(after.mode & 07777, 8), QString::number(before.mode & 07777, 8));
        QCOMPARE(Attribute(path, "security.capability"), capabilityBefore);
    }
}

// A new file in a folder with a default ACL gets what the kernel gives a new file there, though the
// save makes it private first.
void tst_savekeeps::newFileTakesFolderDefaultAcl()
{
    QVERIFY(QDir(dir->path()).mkdir("team"));
    const QString folder = Path("team");
    QCOMPARE(System("setfacl", {"-d", "-m", "u::rwx,g::r-x,o::r--,u:nobody:rw,m::rwx", folder}), QString());
    const QString reference = folder + QStringLiteral("/vergleich.txt");
    QVERIFY(WriteBytes(reference, "made as any program makes a file")); // opened 0666
    const QString path = folder + QStringLiteral("/neu.txt");

    w->Type("neu ");
    COMMAND(*w, "Speichernunter1", {ChooseFile(path)});
    COMPARE_BYTES(ReadBytes(path), w->Text());
    QVERIFY(!Attribute(reference, "system.posix_acl_access").isEmpty());
    QCOMPARE(Attribute(path, "system.posix_acl_access"), Attribute(reference, "system.posix_acl_access"));
    QCOMPARE(StatusOf(path).mode, StatusOf(reference).mode);
}

void tst_savekeeps::inPlaceCopyIsPrivate_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<QString>("acl"); // given to the file with setfacl -m
    QTest::addColumn<Owner>("owner");
    QTest::addColumn<bool>("folderAcl"); // the folder has a default ACL that gives another user access
    QTest::addColumn<bool>("named"); // no unnamed temporaries, as on FUSE or NFS
    QTest::addColumn<bool>("kept"); // the write fails and the old bytes cannot be put back

    // 0600 and an entry for another user: the group bits show the ACL's mask (0660), group::---.
    QTest::newRow("private file with an ACL entry for another user")
        << 0600u << "u:nobody:rw" << Owner::Root << false << false << false;
    QTest::newRow("the same, named copy") << 0600u << "u:nobody:rw" << Owner::Root << false << true << false;
    QTest::newRow("the same, the old bytes kept in the copy")
        << 0600u << "u:nobody:rw" << Owner::Root << false << false << true;
    QTest::newRow("the user's file its group may read, saved by root")
        << 0640u << "" << Owner::User << false << false << false;
    QTest::newRow("folder with a default ACL") << 0644u << "" << Owner::Root << true << false << false;
    QTest::newRow("folder with a default ACL, named copy, kept") << 0644u << "" << Owner::Root << true << true << true;
}

// The copy of a file written in place is the saving user's alone, 0600 without an ACL, from the
// moment it is made until it is removed, whoever may read the file: nobody else reads the old bytes
// there, nor changes what a restore would put back.
void tst_savekeeps::inPlaceCopyIsPrivate()
{
    QFETCH(uint, mode);
    QFETCH(QString, acl);
    QFETCH(Owner, owner);
    QFETCH(bool, folderAcl);
    QFETCH(bool, named);
    QFETCH(bool, kept);
    if (owner == Owner::User && !user)
        QSKIP("only root may give files to other users");
    QVERIFY(QDir(dir->path()).mkdir("team"));
    const QString folder = Path("team"), path = folder + QStringLiteral("/brief.txt");
    if (folderAcl)
        QCOMPARE(System("setfacl", {"-d", "-m", "u::rwx,g::r-x,o::r--,u:nobody:rw,m::rwx", folder}), QString());
    QVERIFY(WriteBytes(path, kOld));
    QVERIFY(Link(path, folder + QStringLiteral("/zweiter.txt")));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
    if (!acl.isEmpty())
        QCOMPARE(System("setfacl", {"-m", acl, path}), QString());
    if (owner == Owner::User)
        QVERIFY(SetOwner(path, user->uid, user->gid, mode));
    const QStringList entries = Entries(folder);
    COMMAND(*w, "ffnen1", {ChooseFile(path)});
    w->Type("neu ");
    const QByteArray text = w->Text();

    std::vector<int> made; // the copy, held open past its removal
    platform::ObserveCreatedFiles([&made](int fd) { made.push_back(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); });
    platform::FailFileStep(FileStep::UnnamedTemporary, named);
    if (kept) {
        platform::FailFileStep(FileStep::Write, true);
        platform::FailFileStep(FileStep::Restore, true);
    }
    QList<Shown> shown;
    const QString problem = w->Command(
        "Speichern1", kept ? QList<DialogScript::Act>{Acknowledge()} : QList<DialogScript::Act>{}, &shown);
    platform::FailFileStep(FileStep::Write, false);
    platform::FailFileStep(FileStep::Restore, false);
    platform::ObserveCreatedFiles(nullptr);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    QCOMPARE(made.size(), size_t(1));
    struct stat copy {};
    QCOMPARE(::fstat(made.front(), &copy), 0);
    char value[256];
    const ssize_t aclSize = ::fgetxattr(made.front(), "system.posix_acl_access", value, sizeof value);
    const int aclError = errno;
    ::close(made.front());
    QCOMPARE(copy.st_mode & 07777, mode_t(0600));
    QCOMPARE(copy.st_uid, geteuid());
    QVERIFY2(aclSize < 0 && aclError == ENODATA, "the copy has an access ACL");
    QCOMPARE(copy.st_nlink, nlink_t(kept ? 1 : 0));
    if (!kept) {
        COMPARE_BYTES(ReadBytes(path), text);
        QCOMPARE(Entries(folder), entries);
        return;
    }
    QVERIFY(IsErrorBox(shown.constFirst()));
    QCOMPARE(shown.constFirst().text, QStringLiteral("Stream-Schreibfehler."));
    QStringList copies = Entries(folder);
    for (const QString &entry : entries)
        copies.removeOne(entry);
    QCOMPARE(copies.size(), 1);
    COMPARE_BYTES(ReadBytes(folder + u'/' + copies.constFirst()), kOld);
    QString said;
    QCOMPARE(System("getfacl", {"--omit-header", "-p", folder + u'/' + copies.constFirst()}, &said), QString());
    QCOMPARE(said.split(u'\n'), QStringList({"user::rw-", "group::---", "other::---"}));
}

enum class Widen { None, Mode, Owner, Link };
Q_DECLARE_METATYPE(Widen)

void tst_savekeeps::restoreOnlyFromPrivateCopy_data()
{
    QTest::addColumn<Widen>("widen");

    // As the copy was given the file's mode and group: the user of that group may not read the file
    // (group::--- under its ACL), but may write a copy of mode 0660 without one.
    QTest::newRow("the file's group, which may not read it") << Widen::None;
    // However it came to be: a copy that others could have written is not put back.
    QTest::newRow("the copy made writable for everyone") << Widen::Mode;
    QTest::newRow("the copy given to another user") << Widen::Owner;
    QTest::newRow("the copy given a second name") << Widen::Link;
}

// A save in place whose write fails puts the old bytes back only from a copy that nobody else could
// have written since it was made; else the copy stays for a look, and the file is not overwritten
// with what someone else put there. Saved by root, as the file's owner; the other user is real.
void tst_savekeeps::restoreOnlyFromPrivateCopy()
{
    QFETCH(Widen, widen);
    if (!user)
        QSKIP("only root may give files to other users");
    const QString path = Path("privat.txt");
    QVERIFY(WriteBytes(path, kOld));
    QVERIFY(Link(path, Path("zweiter.txt")));
    QVERIFY(SetOwner(path, 0, user->gid, 0600));
    QCOMPARE(System("setfacl", {"-m", "u:nobody:rw", path}), QString());
    QCOMPARE(StatusOf(path).mode & 07777, mode_t(0660));
    const char *const how[] = {"none", "mode", "owner", "link"};
    QProcessEnvironment environment;
    environment.insert(QString::fromLatin1(kChildPlant), QString::fromLatin1(how[int(widen)]));
    environment.insert(QString::fromLatin1(kChildPlanter), QStringLiteral("%1:%2").arg(user->uid).arg(user->gid));

    QString said;
    const QString outcome = SaveInChild(path, environment, false, &said);
    QCOMPARE(outcome, QStringLiteral("Stream-Schreibfehler"));
    COMPARE_BYTES(ReadBytes(path), kOld); // the failed write came before any byte, and nothing else went in
    COMPARE_BYTES(ReadBytes(Path("zweiter.txt")), kOld);
    const QStringList copies = Entries(dir->path()).filter(QStringLiteral(".kleintext-alt"));
    if (widen == Widen::None) {
        QVERIFY2(said.split(u'\n').contains(QStringLiteral("not planted")), qPrintable(said));
        QCOMPARE(Entries(dir->path()), QStringList({"privat.txt", "zweiter.txt"}));
        return;
    }
    QVERIFY2(said.split(u'\n').contains(QStringLiteral("planted")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("was not put back")), qPrintable(said));
    QCOMPARE(copies.size(), 1);
    COMPARE_BYTES(ReadBytes(Path(copies.constFirst())), kPlanted);
    QVERIFY2(said.contains(QStringLiteral("the copy ") + Path(copies.constFirst())), qPrintable(said));
}

void tst_savekeeps::bindMountedFileIsWrittenInPlace_data()
{
    QTest::addColumn<int>("files"); // made by the save
    QTest::newRow("known as a mount point") << 1; // the copy of the old bytes
    QTest::newRow("found out when the rename fails") << 2; // and the temporary before it
}

// A file that is a mount point of its own (as /etc/hosts in a container) cannot be renamed over:
// it is written in place.
void tst_savekeeps::bindMountedFileIsWrittenInPlace()
{
    QFETCH(int, files);
    if (geteuid() != 0)
        QSKIP("mounting needs root");
    const QString source = Path("quelle.txt"), path = Path("hosts.txt");
    QVERIFY(WriteBytes(source, kOld));
    QVERIFY(WriteBytes(path, "darunter\n"));
    QCOMPARE(
        ::mount(QFile::encodeName(source).constData(), QFile::encodeName(path).constData(), nullptr, MS_BIND, nullptr),
        0);
    const Status before = StatusOf(path);
    int made = 0;
    platform::ObserveCreatedFiles([&made](int) { ++made; });
    platform::FailFileStep(FileStep::MountPointLookup, files == 2);
    const QByteArray text = OpenChangeSave(path);
    platform::FailFileStep(FileStep::MountPointLookup, false);
    platform::ObserveCreatedFiles(nullptr);
    const Status after = StatusOf(path);
    const QStringList entries = Entries(dir->path());
    QCOMPARE(::umount2(QFile::encodeName(path).constData(), MNT_DETACH), 0);
    QCOMPARE(made, files);

    COMPARE_BYTES(ReadBytes(source), text);
    QCOMPARE(after.inode, before.inode);
    QCOMPARE(entries, QStringList({"hosts.txt", "quelle.txt"}));
    COMPARE_BYTES(ReadBytes(path), QByteArray("darunter\n"));
}

enum class Planter { Saver, Another, FolderOwner };
Q_DECLARE_METATYPE(Planter)

void tst_savekeeps::linksInStickyFolders_data()
{
    QTest::addColumn<bool>("asRoot"); // else the test user saves
    QTest::addColumn<uint>("folderMode"); // of the shared folder, root's
    QTest::addColumn<Planter>("planter"); // who owns the link
    QTest::addColumn<bool>("exists"); // the file the link names; else the link dangles
    QTest::addColumn<int>("protection"); // fs.protected_symlinks
    QTest::addColumn<bool>("followed");

    // Another user's link in /tmp to the saver's file: the kernel follows it for nobody else, root
    // included, so a save that followed it would write the saver's file by a name that opens nothing.
    QTest::newRow("root, a user's link") << true << 01777u << Planter::Another << true << 1 << false;
    QTest::newRow("root, a user's dangling link") << true << 01777u << Planter::Another << false << 1 << false;
    QTest::newRow("root, a user's link, protection off") << true << 01777u << Planter::Another << true << 0 << true;
    QTest::newRow("user, another user's link") << false << 01777u << Planter::Another << true << 1 << false;
    QTest::newRow("user, another user's dangling link") << false << 01777u << Planter::Another << false << 1 << false;
    // Links the kernel follows there: the saver's own, the folder owner's, any in a folder that is
    // not sticky, any with the protection off. A dangling one gets its target made, as an open makes it.
    QTest::newRow("user, own link") << false << 01777u << Planter::Saver << true << 1 << true;
    QTest::newRow("user, own dangling link") << false << 01777u << Planter::Saver << false << 1 << true;
    QTest::newRow("user, the folder owner's dangling link")
        << false << 01777u << Planter::FolderOwner << false << 1 << true;
    QTest::newRow("user, another user's dangling link, not sticky")
        << false << 0777u << Planter::Another << false << 1 << true;
    QTest::newRow("user, another user's dangling link, protection off")
        << false << 01777u << Planter::Another << false << 0 << true;
}

// A save follows a link only where the kernel follows it, as an open of the same name does: in a
// folder such as /tmp, with fs.protected_symlinks set (Debian's default), not the link another
// user planted there. Refused, the save shows the create box after no overwrite question, and
// nothing is written anywhere.
void tst_savekeeps::linksInStickyFolders()
{
    QFETCH(bool, asRoot);
    QFETCH(uint, folderMode);
    QFETCH(Planter, planter);
    QFETCH(bool, exists);
    QFETCH(int, protection);
    QFETCH(bool, followed);
    if (!user)
        QSKIP("only root may plant links of other users and set the protection");
    const TestUser *another = asRoot ? user.get() : OtherUser();
    QVERIFY(another);
    const uid_t saver = asRoot ? 0 : user->uid;
    const gid_t saverGroup = asRoot ? 0 : user->gid;
    const uid_t owner = planter == Planter::Saver ? saver : planter == Planter::Another ? another->uid : 0;
    const gid_t ownerGroup = planter == Planter::Saver ? saverGroup : planter == Planter::Another ? another->gid : 0;
    const ProtectedSymlinks protect(protection);
    QVERIFY2(protect.Set(), "cannot set fs.protected_symlinks");

    const QString home = Path("home"), shared = Path("tmp");
    const QString target = home + QStringLiteral("/.bashrc"), link = shared + QStringLiteral("/notes.txt");
    const QString twinTarget = home + QStringLiteral("/.profile"), twin = shared + QStringLiteral("/zwilling.txt");
    QVERIFY(QDir().mkdir(home) && QDir().mkdir(shared));
    QVERIFY(SetOwner(home, saver, saverGroup, 0755));
    QVERIFY(SetOwner(shared, 0, 0, folderMode));
    if (exists) {
        for (const QString &file : {target, twinTarget})
            QVERIFY(WriteBytes(file, kOld) && SetOwner(file, saver, saverGroup, 0644));
    }
    for (const auto &[from, to] : {std::pair(link, target), std::pair(twin, twinTarget)}) {
        QVERIFY(QFile::link(to, from));
        QCOMPARE(::lchown(QFile::encodeName(from).constData(), owner, ownerGroup), 0);
    }
    const Status before = StatusOf(target);
    const QStringList inHome = Entries(home);

    if (asRoot) {
        SaveAsOnto(*w, link, twin, exists, followed);
    } else {
        const QString problem = SaveAsOntoAsUser(link, twin, exists, followed);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(Entries(shared), QStringList({"notes.txt", "zwilling.txt"})); // the links, nothing beside them
    QCOMPARE(StatusOf(link).owner, owner);
    QVERIFY(S_ISLNK(StatusOf(link).mode));
    if (!followed) {
        QCOMPARE(Entries(home), inHome);
        if (exists) {
            COMPARE_BYTES(ReadBytes(target), kOld);
            QCOMPARE(StatusOf(target).inode, before.inode);
        }
        return;
    }
    QCOMPARE(Entries(home), QStringList({".bashrc", ".profile"}));
    QVERIFY2(ReadBytes(target).startsWith(kTyped), ReadBytes(target).left(40).constData());
    QCOMPARE(StatusOf(target).owner, saver);
}

void tst_savekeeps::linkPlantedMeanwhile_data()
{
    QTest::addColumn<Planter>("planter");
    QTest::addColumn<bool>("noSymFollow"); // the shared folder is a nosymfollow mount
    QTest::addColumn<int>("refused"); // the kernel's answer to an open through the link; 0: followed
    QTest::newRow("another user's link") << Planter::Another << false << EACCES;
    QTest::newRow("the saver's own link") << Planter::Saver << false << 0;
    QTest::newRow("the saver's own link on a nosymfollow mount") << Planter::Saver << true << ELOOP;
}

// A link planted in /tmp just after the kernel found nothing of the name is judged as the kernel
// would judge it, not followed because the kernel no longer looks.
void tst_savekeeps::linkPlantedMeanwhile()
{
    QFETCH(Planter, planter);
    QFETCH(bool, noSymFollow);
    QFETCH(int, refused);
    if (!user)
        QSKIP("only root may plant links of other users, set the protection and mount");
    const ProtectedSymlinks protect(1);
    QVERIFY2(protect.Set(), "cannot set fs.protected_symlinks");
    const QString home = Path("home"), shared = Path("tmp");
    const QString target = home + QStringLiteral("/.bashrc"), link = shared + QStringLiteral("/notes.txt");
    std::optional<Tmpfs> mount;
    if (noSymFollow) {
        mount.emplace(shared, MS_NOSYMFOLLOW);
        QVERIFY2(mount->Mounted(), std::strerror(mount->Error()));
    }
    QVERIFY(QDir().mkdir(home) && QDir().mkpath(shared));
    QVERIFY(SetOwner(home, 0, 0, 0755) && SetOwner(shared, 0, 0, 01777));
    const uid_t owner = planter == Planter::Another ? user->uid : 0;
    bool planted = false;
    platform::ObserveMissingNames([&] {
        if (!planted)
            planted = QFile::link(target, link) && ::lchown(QFile::encodeName(link).constData(), owner, owner) == 0;
    });
    const auto stopObserving = qScopeGuard([] { platform::ObserveMissingNames(nullptr); });

    QString outcome;
    try {
        platform::WriteFile(link, [](const platform::Writer &write) { write(kChildText); });
    } catch (const platform::Error &error) {
        outcome = error.Message();
    }
    QVERIFY(planted);
    QVERIFY(S_ISLNK(StatusOf(link).mode));
    if (!refused) {
        QVERIFY2(outcome.isEmpty(), qPrintable(outcome));
        COMPARE_BYTES(ReadBytes(target), kChildText);
        return;
    }
    QCOMPARE(outcome, QStringLiteral("Datei %1 kann nicht erstellt werden").arg(link));
    QCOMPARE(Entries(home), QStringList());
    // The kernel refuses the same: its own open through the link makes nothing either.
    QCOMPARE(::open(QFile::encodeName(link).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644), -1);
    QCOMPARE(errno, refused);
    QCOMPARE(Entries(home), QStringList());
}

enum class Place { None, Mount, Outside };
Q_DECLARE_METATYPE(Place)

void tst_savekeeps::linksOnNoSymFollowMount_data()
{
    QTest::addColumn<Place>("linkOn"); // None: the name is the file itself
    QTest::addColumn<Place>("fileOn");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("followed");

    QTest::newRow("link on the mount to a file outside") << Place::Mount << Place::Outside << true << false;
    QTest::newRow("link on the mount to a file on it") << Place::Mount << Place::Mount << true << false;
    QTest::newRow("dangling link on the mount") << Place::Mount << Place::Outside << false << false;
    // The rule is the link's mount's, not its target's; and files there are saved as anywhere.
    QTest::newRow("link outside to a file on the mount") << Place::Outside << Place::Mount << true << true;
    QTest::newRow("dangling link outside into the mount") << Place::Outside << Place::Mount << false << true;
    QTest::newRow("a file on the mount") << Place::None << Place::Mount << true << true;
    QTest::newRow("a new name on the mount") << Place::None << Place::Mount << false << true;
}

// On a file system mounted nosymfollow the kernel follows no link; a save follows none either.
void tst_savekeeps::linksOnNoSymFollowMount()
{
    QFETCH(Place, linkOn);
    QFETCH(Place, fileOn);
    QFETCH(bool, exists);
    QFETCH(bool, followed);
    if (geteuid() != 0)
        QSKIP("mounting needs root");
    const Tmpfs mount(Path("ohne"), MS_NOSYMFOLLOW);
    QVERIFY2(mount.Mounted(), std::strerror(mount.Error()));
    QVERIFY(QDir().mkdir(Path("aussen")));
    const auto in = [this](Place place, const QString &name) {
        return Path(place == Place::Mount ? QStringLiteral("ohne/") : QStringLiteral("aussen/")) + name;
    };
    const QString file = in(fileOn, QStringLiteral("brief.txt")), twinFile = in(fileOn, QStringLiteral("zwilling.txt"));
    if (exists)
        QVERIFY(WriteBytes(file, kOld) && WriteBytes(twinFile, kOld));
    QString name = file, twin = twinFile;
    if (linkOn != Place::None) {
        name = in(linkOn, QStringLiteral("verweis.txt"));
        twin = in(linkOn, QStringLiteral("verweis-zwilling.txt"));
        QVERIFY(QFile::link(file, name) && QFile::link(twinFile, twin));
    }
    const Status before = StatusOf(file);
    const QStringList there = Entries(QFileInfo(file).path());

    SaveAsOnto(*w, name, linkOn == Place::None ? QString() : twin, exists, followed);
    if (QTest::currentTestFailed())
        return;
    if (!followed) {
        QCOMPARE(Entries(QFileInfo(file).path()), there);
        if (exists) {
            COMPARE_BYTES(ReadBytes(file), kOld);
            QCOMPARE(StatusOf(file).inode, before.inode);
        }
        return;
    }
    COMPARE_BYTES(ReadBytes(file), w->Text());
    if (linkOn != Place::None)
        QVERIFY(S_ISLNK(StatusOf(name).mode));
}

void tst_savekeeps::dropFolder_data()
{
    QTest::addColumn<bool>("exists"); // the user's own file is there already
    QTest::addColumn<bool>("named"); // no unnamed temporaries, as on FUSE or NFS
    QTest::addColumn<bool>("acl"); // the folder has a default ACL

    QTest::newRow("a new name") << false << false << false;
    QTest::newRow("a new name, named temporary") << false << true << false;
    QTest::newRow("a new name, the folder's default ACL") << false << false << true;
    QTest::newRow("the user's own file") << true << false << false;
    QTest::newRow("the user's own file, named temporary") << true << true << false;
}

// A drop folder (write and search, no read: 1733) takes files from anyone, as the kernel lets them
// make and rename files there; only the folder's listing is closed to them. A new file gets what a
// new file there gets, the folder's default ACL too, which the user may read.
void tst_savekeeps::dropFolder()
{
    QFETCH(bool, exists);
    QFETCH(bool, named);
    QFETCH(bool, acl);
    if (!user)
        QSKIP("the folder's rule binds users, not root");
    const QString folder = Path("abgabe"), path = Path("abgabe/arbeit.txt");
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(SetOwner(folder, 0, 0, 01733));
    if (acl)
        QCOMPARE(System("setfacl", {"-d", "-m", "u::rw-,g::r--,o::---,u:nobody:rw-,m::rw-", folder}), QString());
    if (exists)
        QVERIFY(WriteBytes(path, kOld) && SetOwner(path, user->uid, user->gid, 0640));
    const Status before = StatusOf(path);

    const QString problem = SaveAsOntoAsUser(path, QString(), exists, true, named);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(Entries(folder), QStringList{"arbeit.txt"}); // no temporary left
    const Status after = StatusOf(path);
    QVERIFY2(ReadBytes(path).startsWith(kTyped), ReadBytes(path).left(40).constData());
    QCOMPARE(after.owner, user->uid);
    if (exists) {
        QVERIFY(after.inode != before.inode); // replaced, as in any folder the user may write
        QCOMPARE(after.mode, before.mode);
    }
    if (acl) { // as any program's new file there gets it (opened 0666)
        const QString reference = Path("abgabe/vergleich.txt");
        QVERIFY(WriteBytes(reference, "made as any program makes a file"));
        QVERIFY(!Attribute(reference, "system.posix_acl_access").isEmpty());
        QCOMPARE(Attribute(path, "system.posix_acl_access"), Attribute(reference, "system.posix_acl_access"));
        QCOMPARE(after.mode, StatusOf(reference).mode);
    }
}

enum class Leftover {
    DeadProcess,
    ThisProcess,
    RunningProcess,
    OtherBoot,
    OlderName,
    Folder,
    OtherUsersFile, // another user's file in a folder of a group both are in
    LinkToOtherUsersFile,
    SecondName, // the saving user's file, which has another name elsewhere
};
Q_DECLARE_METATYPE(Leftover)

void tst_savekeeps::staleTemporariesGo_data()
{
    QTest::addColumn<Leftover>("leftover");
    QTest::addColumn<bool>("removed");

    QTest::newRow("of a process that has ended") << Leftover::DeadProcess << true;
    QTest::newRow("of this process, between its saves") << Leftover::ThisProcess << true;
    QTest::newRow("of a process that still runs") << Leftover::RunningProcess << false;
    QTest::newRow("of another boot or machine") << Leftover::OtherBoot << false;
    QTest::newRow("without its writer in the name") << Leftover::OlderName << false;
    QTest::newRow("a folder of such a name") << Leftover::Folder << false;
    // Names of the pattern, of a process that has ended, that are no leftover of the saving user.
    QTest::newRow("another user's file in a group folder") << Leftover::OtherUsersFile << false;
    QTest::newRow("a link to another user's file") << Leftover::LinkToOtherUsersFile << false;
    QTest::newRow("a file with a second name elsewhere") << Leftover::SecondName << false;
}

// A temporary a killed save left is removed by a later save in its folder once it is sure that no
// save still writes it: named by a process of this boot that no longer runs.
void tst_savekeeps::staleTemporariesGo()
{
    QFETCH(Leftover, leftover);
    QFETCH(bool, removed);
    QFile bootFile(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    QVERIFY(bootFile.open(QIODevice::ReadOnly));
    const QByteArray boot = bootFile.readAll().left(8);
    char link[64] = {};
    QVERIFY(::readlink("/proc/self/ns/pid", link, sizeof link - 1) > 0);
    const QByteArray inode = QByteArray(link).mid(5).chopped(1); // pid:[N]
    const QByteArray writer = boot + '-' + QByteArray::number(inode.toULongLong(), 36);

    const bool ofOthers = leftover == Leftover::OtherUsersFile || leftover == Leftover::LinkToOtherUsersFile;
    if (ofOthers && !user)
        QSKIP("only root may give files to other users");
    pid_t pid = getpid();
    QProcess running;
    if (leftover == Leftover::DeadProcess || ofOthers || leftover == Leftover::SecondName) {
        pid = fork();
        if (pid == 0)
            _exit(0);
        QCOMPARE(waitpid(pid, nullptr, 0), pid);
    } else if (leftover == Leftover::RunningProcess) {
        running.start(QStringLiteral("sleep"), {"30"});
        QVERIFY(running.waitForStarted());
        pid = pid_t(running.processId());
    }
    QByteArray name = ".kleintext-" + writer + '-' + QByteArray::number(pid) + "-abc123";
    if (leftover == Leftover::OtherBoot)
        name = ".kleintext-" + QByteArray(boot).replace(0, 1, boot.startsWith('0') ? "1" : "0") + name.mid(19);
    if (leftover == Leftover::OlderName)
        name = ".kleintext-abc123";
    // The group folder of the saving user and the other one, as a team shares it (set-group bit).
    const QString folder = leftover == Leftover::OtherUsersFile ? Path("gruppe") : dir->path();
    if (leftover == Leftover::OtherUsersFile) {
        QVERIFY(QDir(dir->path()).mkdir("gruppe"));
        QVERIFY(SetOwner(folder, 0, user->gid, 02775));
    }
    QVERIFY(QDir(dir->path()).mkdir("anderswo"));
    const QString elsewhere = Path("anderswo/fremd.txt");
    const QString path = folder + u'/' + QFile::decodeName(name);
    if (leftover == Leftover::Folder) {
        QVERIFY(QDir().mkdir(path));
    } else if (leftover == Leftover::LinkToOtherUsersFile) {
        QVERIFY(WriteBytes(elsewhere, "sein Text"));
        QVERIFY(SetOwner(elsewhere, user->uid, user->gid, 0644));
        QVERIFY(QFile::link(elsewhere, path));
    } else {
        QVERIFY(WriteBytes(path, "halb geschrieben"));
    }
    if (leftover == Leftover::OtherUsersFile)
        QVERIFY(SetOwner(path, user->uid, user->gid, 0664));
    if (leftover == Leftover::SecondName)
        QVERIFY(Link(path, elsewhere));

    w->Type("neu ");
    COMMAND(*w, "Speichernunter1", {ChooseFile(folder + QStringLiteral("/neu.txt"))});
    running.kill();
    running.waitForFinished();
    QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !removed);
    QStringList expected{"neu.txt"};
    if (!removed)
        expected << QFile::decodeName(name);
    if (folder == dir->path())
        expected << "anderswo";
    expected.sort();
    QCOMPARE(Entries(folder), expected);
    if (leftover == Leftover::LinkToOtherUsersFile || leftover == Leftover::SecondName)
        QCOMPARE(ReadBytes(elsewhere), QByteArray(leftover == Leftover::SecondName ? "halb geschrieben" : "sein Text"));
    if (leftover == Leftover::OtherUsersFile)
        QCOMPARE(StatusOf(path).owner, user->uid);
}

void tst_savekeeps::killedSaveLeavesOldOrNew_data()
{
    QTest::addColumn<bool>("inPlace"); // the file has a second name; else it is replaced
    QTest::addColumn<bool>("named"); // no unnamed temporaries, as on FUSE or NFS

    QTest::newRow("in place, unnamed copy") << true << false;
    QTest::newRow("in place, named copy") << true << true;
    QTest::newRow("replaced, named temporary") << false << true;
}

// A save killed at any moment leaves the file old or new, or else a copy beside it that holds the old
// file whole; what else it left goes with the next save in that folder.
void tst_savekeeps::killedSaveLeavesOldOrNew()
{
    QFETCH(bool, inPlace);
    QFETCH(bool, named);
    constexpr qsizetype kSize = 48 << 20;
    const QString path = Path("gross.txt");
    const QByteArray old = QByteArray("alter Text, der bleiben soll\r\n").repeated(kSize / 30);
    QByteArray fresh = kNewLine.repeated(kSize / kNewLine.size() + 1);
    fresh.truncate(kSize);
    const auto child = [&](QProcess &process) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildTarget), path);
        environment.insert(QString::fromLatin1(kChildSize), QString::number(kSize));
        if (named)
            environment.insert(QString::fromLatin1(kChildNamed), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(), {});
        return process.waitForStarted();
    };
    const auto reset = [&] {
        for (const QString &entry : Entries(dir->path()))
            QFile::remove(Path(entry));
        return WriteBytes(path, old) && (!inPlace || Link(path, Path("zweiter.txt")));
    };

    QVERIFY(reset());
    QElapsedTimer clock;
    clock.start();
    QProcess whole;
    QVERIFY(child(whole));
    QVERIFY(whole.waitForFinished(60000) && whole.exitCode() == 0);
    const qint64 took = clock.elapsed();
    COMPARE_BYTES(ReadBytes(path), fresh);

    int damaged = 0, temporaries = 0;
    constexpr int kKills = 10;
    for (int kill = 0; kill < kKills; ++kill) {
        QVERIFY(reset());
        QProcess save;
        QVERIFY(child(save));
        QTest::qWait(int(took * (kill + 1) / (kKills + 1)));
        save.kill();
        save.waitForFinished();
        const QByteArray now = ReadBytes(path);
        QStringList copies = Entries(dir->path()).filter(QStringLiteral(".kleintext-alt"));
        for (const QString &copy : copies)
            QVERIFY2(ReadBytes(Path(copy)) == old, qPrintable(copy + QStringLiteral(" is not the old file")));
        if (now != old && now != fresh) {
            ++damaged;
            QVERIFY2(copies.size() == 1, "a damaged file without its copy");
        }
        if (inPlace)
            COMPARE_BYTES(ReadBytes(Path("zweiter.txt")), now);
        temporaries += int(Entries(dir->path()).filter(QRegularExpression(QStringLiteral("^\\.kleintext-"))).size());
    }
    qInfo("%d of %d kills left the file between old and new, its copy beside it; %d temporaries left", damaged, kKills,
          temporaries);

    // The next save in the folder takes what the killed ones left (their processes have ended).
    w->Type("neu ");
    COMMAND(*w, "Speichernunter1", {ChooseFile(Path("neu.txt"))});
    const QStringList left = Entries(dir->path()).filter(QRegularExpression(QStringLiteral("^\\.kleintext-")));
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
}

// The same program is the child that saves as the test user, told so by the environment; it needs
// no window, only the file layer. Or, told a window target, the child that saves in the real window.
int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kChildTarget)) {
        try {
            // Told a size, the child saves that much text in chunks, as the editing area hands it over.
            const qsizetype size = qEnvironmentVariableIntValue(kChildSize);
            if (qEnvironmentVariableIsSet(kChildNamed))
                platform::FailFileStep(FileStep::UnnamedTemporary, true);
            if (qEnvironmentVariableIsSet(kChildBreak) || qEnvironmentVariableIsSet(kChildWriteFails))
                platform::FailFileStep(FileStep::Write, true, 1);
            if (qEnvironmentVariableIsSet(kChildBreak))
                platform::FailFileStep(FileStep::Restore, true);
            const QByteArray plant = qgetenv(kChildPlant);
            if (!plant.isEmpty())
                platform::FailFileStep(FileStep::Write, true);
            platform::WriteFile(qEnvironmentVariable(kChildTarget), [size, &plant](const platform::Writer &write) {
                if (!plant.isEmpty())
                    Plant(qEnvironmentVariable(kChildTarget), plant, qgetenv(kChildPlanter));
                if (size == 0)
                    write(kChildText);
                const QByteArray chunk = kNewLine.repeated((1 << 20) / kNewLine.size());
                for (qsizetype at = 0; at < size; at += chunk.size())
                    write(QByteArrayView(chunk).first(std::min(chunk.size(), size - at)));
            });
            return 0;
        } catch (const platform::Error &error) {
            std::fprintf(stderr, "%s\n", qPrintable(error.Message()));
            return 1;
        }
    }
    platform::TApplication application(argc, argv);
    application.Initialize();
    QTEST_SET_MAIN_SOURCE_PATH
    if (qEnvironmentVariableIsSet(kWindowTarget)) {
        tst_windowchild child;
        return QTest::qExec(&child, argc, argv);
    }
    tst_savekeeps test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_savekeeps.moc"

// What a save keeps of the file it writes: owner, group and mode, other names (hard links), and
// names up to the longest a folder allows; through the real window, and as a user of its own that
// the test creates, in a child process, where that user may not take over a file.
#include "documenttest.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <grp.h>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace documenttest;
using document::DocumentName;
using platform::FileStep;

namespace {

const char *const kChildTarget = "KLEINTEXT_SAVE_TARGET"; // the child saves kChildText there and exits
const QByteArray kChildText = "vom Benutzer gespeichert\r\n";
const QByteArray kOld = QByteArray("alter Inhalt\r\n").repeated(100);

struct Status {
    bool exists = false;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0; // type and permission bits
    ino_t inode = 0;
    nlink_t links = 0;
};

Status StatusOf(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {true, status.st_uid, status.st_gid, status.st_mode, status.st_ino, status.st_nlink};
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
            add.start(QStringLiteral("useradd"), {"--system", "--user-group", "--no-create-home", "--shell",
                                                  "/usr/sbin/nologin", name});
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

} // namespace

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

private:
    QString Path(const QString &name) const { return dir->filePath(name); }
    // Opens the file, types at its start, and saves it (Save As, answered "&Ja", for saveAs).
    QByteArray OpenChangeSave(const QString &path, bool saveAs = false);
    // The child's outcome: empty when it saved, else the error box's text or what went wrong.
    QString SaveAsUser(const QString &path);

    std::unique_ptr<TestUser> user;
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

QString tst_savekeeps::SaveAsUser(const QString &path)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildTarget), path);
    child.setProcessEnvironment(environment);
    const uid_t uid = user->uid;
    const gid_t gid = user->gid;
    child.setChildProcessModifier([uid, gid] {
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
            _exit(3);
    });
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(30000))
        return QStringLiteral("the child did not finish");
    const QString said = QString::fromUtf8(child.readAll()).trimmed();
    if (child.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("the child crashed: ") + said;
    if (child.exitCode() == 0)
        return {};
    return said.isEmpty() ? QStringLiteral("exit code %1").arg(child.exitCode()) : said.section(u'\n', -1);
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

    // The user may write these files but not give a new file their owner or group: written in place.
    QTest::newRow("root's file anyone may write") << Owner::Root << Owner::Root << 0666u << true << false;
    QTest::newRow("the user's file of a group the user is not in") << Owner::User << Owner::Root << 0664u << true << false;
    // The user's own file: a new one gets all of it.
    QTest::newRow("the user's own file") << Owner::User << Owner::User << 0640u << false << false;
    // Root's file the user may only read: neither replaced (the folder would allow that) nor written.
    QTest::newRow("root's file the user may only read") << Owner::Root << Owner::Root << 0644u << false << true;
}

void tst_savekeeps::userSavesFileOfOthers()
{
    QFETCH(Owner, owner);
    QFETCH(Owner, group);
    QFETCH(uint, mode);
    QFETCH(bool, inPlace);
    QFETCH(bool, refused);
    if (!user)
        QSKIP("only root may give files to other users");
    const QString path = Path("geteilt.txt");
    QVERIFY(WriteBytes(path, kOld));
    QVERIFY(SetOwner(path, owner == Owner::User ? user->uid : 0, group == Owner::User ? user->gid : 0, mode));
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
    } ways[] = {{"unnamed temporary file", Way::Unnamed}, {"named temporary file", Way::Named}, {"in place", Way::InPlace}};
    for (const auto &way : ways) {
        // From 249 bytes on, the name with ".XXXXXX" appended would be longer than a name may be.
        for (const int bytes : {248, 249, 254, 255})
            QTest::addRow("%d bytes, %s", bytes, way.name) << QString(bytes - 4, u'n') + QStringLiteral(".txt") << way.way;
        QTest::addRow("255 bytes of umlauts, %s", way.name) << QString(125, QChar(0xFC)) + QStringLiteral("x.txt") << way.way;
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

// The same program is the child that saves as the test user, told so by the environment; it needs
// no window, only the file layer.
int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kChildTarget)) {
        try {
            platform::WriteFile(qEnvironmentVariable(kChildTarget),
                                [](const platform::Writer &write) { write(kChildText); });
            return 0;
        } catch (const platform::Error &error) {
            std::fprintf(stderr, "%s\n", qPrintable(error.Message()));
            return 1;
        }
    }
    platform::TApplication application(argc, argv);
    application.Initialize();
    QTEST_SET_MAIN_SOURCE_PATH
    tst_savekeeps test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_savekeeps.moc"

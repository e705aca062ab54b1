// Every step of a read and of a save made to fail in turn, through the file layer's seam, under the
// real window, menu and dialogs: the error box's text, what survives on screen and on disk, and that
// the same command succeeds once the fault is gone. A save runs each way it can: through an unnamed
// temporary file, a named one (as on a file system without unnamed ones), and in place (a file with
// a second name).
#include "../document/documenttest.h"
#include "platform/files/files.h"

#include <QClipboard>
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using namespace documenttest;
using document::DocumentName;
using platform::FileStep;

namespace {

const QString kChanged = QStringLiteral("Geändert");
// Windows-1252 bytes with lone LF, more than one chunk of a save, so a write can fail partway.
const QByteArray kOld = QByteArray("Gr\xFC\xDF"
                                   "e aus der alten Datei\n")
                            .repeated(45000);
// UTF-8 with CR LF.
const QByteArray kOther = QByteArray("Andere Datei, 5 \xE2\x82\xAC\r\n").repeated(3);
constexpr rlim_t kFileSizeLimit = 16 * 1024;

// What the document is when the failing command starts.
enum class Setup {
    OpenedAndChanged, // old.txt opened, then typed into: "Geändert"
    Opened,           // old.txt just opened: " "
    Saved,            // old.txt opened, typed into and saved: empty panel
    NewAndChanged,    // New, then a long text pasted: "Unbenannt", "Geändert"
};

enum class Command {
    Open,           // Öffnen other.txt
    Save,           // Speichern: to old.txt, or through the save dialog to new.txt for a new document
    SaveAsExisting, // Speichern unter other.txt, answered "&Ja"
    SaveAsNew,      // Speichern unter new.txt
};

// The seam's steps, and a real short write: the process may not write files past kFileSizeLimit.
// ReadAgain: the first read of the file goes well, the second (opening reads it twice) fails.
enum class Fault { OpenRead, Read, ReadAgain, Create, Write, Sync, Commit, SyncFolder, Copy, ShortWrite };

// How a save writes its file.
enum class Way {
    Unnamed, // a new file without a name until it replaces the target
    Named,   // a new file under a short name of its own
    InPlace, // over the target, which has a second name here
};

constexpr FileStep kSteps[] = {
    FileStep::OpenRead, FileStep::Read,     FileStep::Create,           FileStep::Write,
    FileStep::Sync,     FileStep::Commit,   FileStep::SyncFolder,       FileStep::Copy,
    FileStep::Restore,  FileStep::ReadBack, FileStep::UnnamedTemporary, FileStep::LinkUnnamed};

FileStep StepOf(Fault fault)
{
    switch (fault) {
    case Fault::OpenRead: return FileStep::OpenRead;
    case Fault::Read:
    case Fault::ReadAgain: return FileStep::Read;
    case Fault::Create: return FileStep::Create;
    case Fault::Write: return FileStep::Write;
    case Fault::Sync: return FileStep::Sync;
    case Fault::SyncFolder: return FileStep::SyncFolder;
    case Fault::Copy: return FileStep::Copy;
    case Fault::Commit:
    case Fault::ShortWrite: break;
    }
    return FileStep::Commit;
}

// Holds every file this process writes to a size while it lives; a write past it stops short with
// EFBIG (the signal ignored), as one on a full disk does with ENOSPC. Root is held to it too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t size)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{size, saved.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved{};
    void (*previous)(int) = nullptr;
};

} // namespace

Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Way)
Q_DECLARE_METATYPE(FileStep)

class tst_faults : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void commandFailsAtStep_data();
    void commandFailsAtStep();
    void inPlaceOldBytesStayInCopy_data();
    void inPlaceOldBytesStayInCopy();

private:
    QString Path(const QString &name) const { return dir->filePath(name); }
    void Prepare(Setup setup);
    // The menu entry and the dialog answers of a command; the error box is acknowledged last when
    // the command is meant to fail.
    QString Run(Command command, Setup setup, bool fails, QList<Shown> *shown = nullptr);
    QString Target(Command command, Setup setup) const;

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Window> w;
};

void tst_faults::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QVERIFY(WriteBytes(Path("old.txt"), kOld));
    QVERIFY(WriteBytes(Path("other.txt"), kOther));
    w = std::make_unique<Window>();
    QVERIFY(w->active);
}

void tst_faults::cleanup()
{
    for (const FileStep step : kSteps)
        platform::FailFileStep(step, false);
    w.reset();
    dir.reset();
}

void tst_faults::Prepare(Setup setup)
{
    if (setup == Setup::NewAndChanged) {
        COMMAND(*w, "Neu1");
        // Past the size limit, and more than one chunk of a save.
        QApplication::clipboard()->setText(QString::fromUtf8(kOther).repeated(50000));
        QTest::keyClick(w->form.Memo1, Qt::Key_V, Qt::ControlModifier);
        return;
    }
    COMMAND(*w, "ffnen1", {ChooseFile(Path("old.txt"))});
    if (setup == Setup::Opened)
        return;
    w->Type("X");
    if (setup == Setup::Saved)
        COMMAND(*w, "Speichern1");
}

QString tst_faults::Target(Command command, Setup setup) const
{
    switch (command) {
    case Command::Open:
    case Command::SaveAsExisting: return Path("other.txt");
    case Command::SaveAsNew: return Path("new.txt");
    case Command::Save: break;
    }
    return setup == Setup::NewAndChanged ? Path("new.txt") : Path("old.txt");
}

QString tst_faults::Run(Command command, Setup setup, bool fails, QList<Shown> *shown)
{
    const QString target = Target(command, setup);
    QList<DialogScript::Act> acts;
    QString entry;
    switch (command) {
    case Command::Open:
        entry = QStringLiteral("ffnen1");
        acts << ChooseFile(target);
        break;
    case Command::Save:
        entry = QStringLiteral("Speichern1");
        if (setup == Setup::NewAndChanged) // a document without a file goes through Save As
            acts << ChooseFile(target);
        break;
    case Command::SaveAsExisting:
        entry = QStringLiteral("Speichernunter1");
        acts << ChooseFile(target) << Click(QStringLiteral("&Ja"));
        break;
    case Command::SaveAsNew:
        entry = QStringLiteral("Speichernunter1");
        acts << ChooseFile(target);
        break;
    }
    if (fails)
        acts << Acknowledge();
    return w->Command(entry, acts, shown);
}

void tst_faults::commandFailsAtStep_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<Command>("command");
    QTest::addColumn<Way>("way");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("message"); // %1 the file's full path
    QTest::addColumn<bool>("replaced");   // the target has the new text although the save failed

    const QString cannotOpen = QStringLiteral("Datei %1 kann nicht geöffnet werden.");
    const QString cannotCreate = QStringLiteral("Datei %1 kann nicht erstellt werden.");
    const QString stopsShort = QStringLiteral("Stream-Schreibfehler.");

    const struct {
        const char *name;
        Setup setup;
    } readSetups[] = {{"a changed document", Setup::OpenedAndChanged},
                      {"a document just opened", Setup::Opened},
                      {"a document just saved", Setup::Saved},
                      {"a new changed document", Setup::NewAndChanged}};
    for (const auto &s : readSetups) {
        QTest::addRow("Open over %s: opening fails", s.name)
            << s.setup << Command::Open << Way::Unnamed << Fault::OpenRead << cannotOpen << false;
        QTest::addRow("Open over %s: reading fails", s.name)
            << s.setup << Command::Open << Way::Unnamed << Fault::Read << cannotOpen << false;
        QTest::addRow("Open over %s: reading fails the second time", s.name)
            << s.setup << Command::Open << Way::Unnamed << Fault::ReadAgain << cannotOpen << false;
    }

    const struct {
        const char *name;
        Setup setup;
        Command command;
        bool existing; // the target is there before the save
    } saves[] = {{"Save of an opened file", Setup::OpenedAndChanged, Command::Save, true},
                 {"Save of a new document", Setup::NewAndChanged, Command::Save, false},
                 {"Save As over another file", Setup::OpenedAndChanged, Command::SaveAsExisting, true},
                 {"Save As to a new name", Setup::OpenedAndChanged, Command::SaveAsNew, false},
                 {"Save As of an unchanged file", Setup::Saved, Command::SaveAsNew, false}};
    const struct {
        const char *name;
        Way way;
    } ways[] = {{"unnamed temporary file", Way::Unnamed}, {"named temporary file", Way::Named}, {"in place", Way::InPlace}};
    const struct {
        const char *name;
        Fault fault;
        QString message;
        bool replacing; // only where the file is replaced
        bool inPlace;   // only where it is written in place
    } saveFaults[] = {{"creating the new file or the copy fails", Fault::Create, cannotCreate, true, true},
                      {"copying the old bytes fails", Fault::Copy, stopsShort, false, true},
                      {"writing fails after a chunk", Fault::Write, stopsShort, true, true},
                      {"a write stops short", Fault::ShortWrite, stopsShort, true, true},
                      {"syncing fails", Fault::Sync, stopsShort, true, true},
                      {"renaming over the target fails", Fault::Commit, stopsShort, true, false},
                      {"syncing the folder fails", Fault::SyncFolder, stopsShort, true, true}};
    for (const auto &s : saves) {
        for (const auto &v : ways) {
            if (v.way == Way::InPlace && !s.existing) // a new name has no other names
                continue;
            for (const auto &f : saveFaults) {
                if (!(v.way == Way::InPlace ? f.inPlace : f.replacing))
                    continue;
                // The folder's sync comes after the rename when a file is replaced, before any byte of
                // the file changes in place.
                const bool replaced = f.fault == Fault::SyncFolder && v.way != Way::InPlace;
                QTest::addRow("%s, %s: %s", s.name, v.name, f.name)
                    << s.setup << s.command << v.way << f.fault << f.message << replaced;
            }
        }
    }
}

void tst_faults::commandFailsAtStep()
{
    QFETCH(Setup, setup);
    QFETCH(Command, command);
    QFETCH(Way, way);
    QFETCH(Fault, fault);
    QFETCH(QString, message);
    QFETCH(bool, replaced);

    const QString target = Target(command, setup);
    const QString secondName = target + QStringLiteral(".zweitname");
    if (way == Way::InPlace)
        QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(secondName).constData()), 0);
    platform::FailFileStep(FileStep::UnnamedTemporary, way == Way::Named);
    Prepare(setup);
    if (QTest::currentTestFailed())
        return;
    const QByteArray text = w->Text();
    const QString name = DocumentName;
    const QString panel = w->Panel();
    QStringList entries = Entries(dir->path());
    const QByteArray old = ReadBytes(Path("old.txt"));
    const bool targetExisted = QFileInfo::exists(target);

    QList<Shown> shown;
    {
        std::unique_ptr<FileSizeLimit> limit;
        // In place, the copy of the old bytes fits and the new text stops short over them.
        if (fault == Fault::ShortWrite)
            limit = std::make_unique<FileSizeLimit>(way == Way::InPlace ? rlim_t(QFileInfo(target).size())
                                                                        : kFileSizeLimit);
        else if (fault == Fault::Write) // after the first chunk: some of the new text is written
            platform::FailFileStep(FileStep::Write, true, 1);
        else // other.txt is one chunk: a read that gets it, and one that finds its end
            platform::FailFileStep(StepOf(fault), true, fault == Fault::ReadAgain ? 2 : 0);
        const QString problem = Run(command, setup, true, &shown);
        platform::FailFileStep(StepOf(fault), false);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    QVERIFY(IsErrorBox(shown.constLast()));
    QCOMPARE(shown.constLast().text, QString(message).replace(QStringLiteral("%1"), target));
    COMPARE_BYTES(w->Text(), text);
    QCOMPARE(DocumentName, name);
    QCOMPARE(w->Panel(), panel);
    // Neither the old files nor anything else in the folder changed: no temporary file or copy is
    // left. Only a failed sync of the folder comes after the new file took the target's place.
    if (replaced) {
        COMPARE_BYTES(ReadBytes(target), text);
        if (!entries.contains(QFileInfo(target).fileName())) {
            entries << QFileInfo(target).fileName();
            entries.sort();
        }
    }
    QCOMPARE(Entries(dir->path()), entries);
    if (!replaced || target != Path("old.txt"))
        COMPARE_BYTES(ReadBytes(Path("old.txt")), old);
    if (!replaced || target != Path("other.txt"))
        COMPARE_BYTES(ReadBytes(Path("other.txt")), kOther);
    if (way == Way::InPlace)
        COMPARE_BYTES(ReadBytes(secondName), ReadBytes(target));

    // Nothing of the failure lingers: the same command now does what it is for (to a name that is
    // new again, so no question comes).
    if (replaced && !targetExisted)
        QVERIFY(QFile::remove(target));
    const QString problem = Run(command, setup, false);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(DocumentName, target);
    if (command == Command::Open) {
        COMPARE_BYTES(w->Text(), kOther);
        QCOMPARE(w->Panel(), QStringLiteral(" "));
    } else {
        COMPARE_BYTES(ReadBytes(target), text);
        COMPARE_BYTES(w->Text(), text);
        QCOMPARE(w->Panel(), QString());
        if (way == Way::InPlace) // still one file under two names
            COMPARE_BYTES(ReadBytes(secondName), text);
    }
}

void tst_faults::inPlaceOldBytesStayInCopy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("copyStart"); // the copy's name beside it, before six letters of its own
    QTest::addColumn<FileStep>("step"); // what fails after the write failed partway

    const QString umlauts = QString(125, QChar(0xE4)) + QStringLiteral("x.txt");
    const QString ascii = QString(251, u'a') + QStringLiteral(".txt");
    const struct {
        const char *name;
        FileStep step;
    } steps[] = {{"putting the old bytes back fails", FileStep::Restore},
                 {"the old bytes read back otherwise", FileStep::ReadBack}};
    for (const auto &step : steps) {
        QTest::addRow("short name, %s", step.name)
            << QStringLiteral("brief.txt") << QStringLiteral("brief.txt.") << step.step;
        // 255 bytes, the longest name: the copy's name is cut to fit, never inside a character.
        QTest::addRow("255 bytes of umlauts, %s", step.name)
            << umlauts << QString(117, QChar(0xE4)) + u'.' << step.step;
        QTest::addRow("255 bytes of ASCII, %s", step.name) << ascii << QString(234, u'a') + u'.' << step.step;
    }
}

// A save in place whose writing fails partway and whose old bytes cannot be put back as they were:
// they are then in a copy beside the file, which stays; a later save neither overwrites it nor is
// kept from running by it.
void tst_faults::inPlaceOldBytesStayInCopy()
{
    QFETCH(QString, name);
    QFETCH(QString, copyStart);
    QFETCH(FileStep, step);
    QVERIFY(QFile::encodeName(name).size() <= 255);
    const QString path = Path(name);
    const QByteArray old = kOld;
    QVERIFY(WriteBytes(path, old));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(Path("zweitname")).constData()), 0);
    COMMAND(*w, "ffnen1", {ChooseFile(path)});
    w->Type("X");
    const QStringList entries = Entries(dir->path());
    const auto failingSave = [&] {
        platform::FailFileStep(FileStep::Write, true, 1); // the first chunk goes over the old bytes
        platform::FailFileStep(step, true);
        QList<Shown> shown;
        const QString problem = w->Command("Speichern1", {Acknowledge()}, &shown);
        platform::FailFileStep(FileStep::Write, false);
        platform::FailFileStep(step, false);
        return problem.isEmpty() ? shown.constLast().text : problem;
    };

    QCOMPARE(failingSave(), QStringLiteral("Stream-Schreibfehler."));
    QCOMPARE(w->Panel(), kChanged);
    QStringList copies = Entries(dir->path());
    for (const QString &entry : entries)
        copies.removeOne(entry);
    QCOMPARE(copies.size(), 1);
    const QString copy = copies.constFirst();
    QVERIFY2(copy.startsWith(copyStart) && copy.endsWith(QStringLiteral(".kleintext-alt"))
                 && copy.size() == copyStart.size() + 6 + 14,
             qPrintable(copy));
    QVERIFY(QFile::encodeName(copy).size() <= 255);
    COMPARE_BYTES(ReadBytes(Path(copy)), old);
    if (step == FileStep::Restore)
        QVERIFY(ReadBytes(path) != old); // the case the copy is for: the file itself is damaged

    // Failing again, the save takes a copy name of its own, however much of the name was cut.
    QCOMPARE(failingSave(), QStringLiteral("Stream-Schreibfehler."));
    QStringList now = Entries(dir->path());
    QCOMPARE(now.size(), entries.size() + 2);
    COMPARE_BYTES(ReadBytes(Path(copy)), old);

    // The copies are no hindrance, and stay as they are.
    COMMAND(*w, "Speichern1");
    COMPARE_BYTES(ReadBytes(path), w->Text());
    COMPARE_BYTES(ReadBytes(Path("zweitname")), w->Text());
    QCOMPARE(Entries(dir->path()), now);
    COMPARE_BYTES(ReadBytes(Path(copy)), old);
    QCOMPARE(w->Panel(), QString());
}

KLEINTEXT_TEST_MAIN(tst_faults)
#include "tst_faults.moc"

// Every step of a read and of a save made to fail in turn, through the file layer's seam, under the
// real window, menu and dialogs: the error box's text, what survives on screen and on disk, and that
// the same command succeeds once the fault is gone.
#include "../document/documenttest.h"
#include "platform/files.h"

#include <QClipboard>
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <sys/resource.h>

using namespace documenttest;
using document::DocumentName;
using platform::FileStep;

namespace {

const QString kChanged = QStringLiteral("Geändert");
// Windows-1252 bytes with lone LF: bigger than the file-size limit of the short write below.
const QByteArray kOld = QByteArray("Gr\xFC\xDF" "e aus der alten Datei\n").repeated(4096);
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
enum class Fault { OpenRead, Read, ReadAgain, Create, Write, Flush, Commit, ShortWrite };

FileStep StepOf(Fault fault)
{
    switch (fault) {
    case Fault::OpenRead: return FileStep::OpenRead;
    case Fault::Read:
    case Fault::ReadAgain: return FileStep::Read;
    case Fault::Create: return FileStep::Create;
    case Fault::Write: return FileStep::Write;
    case Fault::Flush: return FileStep::Flush;
    case Fault::Commit:
    case Fault::ShortWrite: break;
    }
    return FileStep::Commit;
}

// Holds every file this process writes to kFileSizeLimit while it lives; a write past it stops short
// with EFBIG (the signal ignored), as one on a full disk does with ENOSPC. Root is held to it too.
class FileSizeLimit {
public:
    FileSizeLimit()
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{kFileSizeLimit, saved.rlim_max};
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

bool IsErrorBox(const Shown &box)
{
    return box.kind == QStringLiteral("QMessageBox") && box.caption == QStringLiteral("tst_faults")
           && box.icon == QMessageBox::Critical && box.buttons.size() == 1;
}

} // namespace

Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(Fault)

class tst_faults : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void commandFailsAtStep_data();
    void commandFailsAtStep();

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
    for (const FileStep step : {FileStep::OpenRead, FileStep::Read, FileStep::Create, FileStep::Write,
                                FileStep::Flush, FileStep::Commit})
        platform::FailFileStep(step, false);
    w.reset();
    dir.reset();
}

void tst_faults::Prepare(Setup setup)
{
    if (setup == Setup::NewAndChanged) {
        COMMAND(*w, "Neu1");
        QApplication::clipboard()->setText(QString::fromUtf8(kOther).repeated(1000)); // past the size limit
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
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("message"); // %1 the file's full path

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
        QTest::addRow("Open over %s: opening fails", s.name) << s.setup << Command::Open << Fault::OpenRead << cannotOpen;
        QTest::addRow("Open over %s: reading fails", s.name) << s.setup << Command::Open << Fault::Read << cannotOpen;
        QTest::addRow("Open over %s: reading fails the second time", s.name)
            << s.setup << Command::Open << Fault::ReadAgain << cannotOpen;
    }

    const struct {
        const char *name;
        Setup setup;
        Command command;
    } saves[] = {{"Save of an opened file", Setup::OpenedAndChanged, Command::Save},
                 {"Save of a new document", Setup::NewAndChanged, Command::Save},
                 {"Save As over another file", Setup::OpenedAndChanged, Command::SaveAsExisting},
                 {"Save As to a new name", Setup::OpenedAndChanged, Command::SaveAsNew},
                 {"Save As of an unchanged file", Setup::Saved, Command::SaveAsNew}};
    const struct {
        const char *name;
        Fault fault;
        QString message;
    } saveFaults[] = {{"creating the temporary file fails", Fault::Create, cannotCreate},
                      {"writing fails", Fault::Write, stopsShort},
                      {"a write stops short", Fault::ShortWrite, stopsShort},
                      {"flushing fails", Fault::Flush, stopsShort},
                      {"renaming over the target fails", Fault::Commit, stopsShort}};
    for (const auto &s : saves) {
        for (const auto &f : saveFaults)
            QTest::addRow("%s: %s", s.name, f.name) << s.setup << s.command << f.fault << f.message;
    }
}

void tst_faults::commandFailsAtStep()
{
    QFETCH(Setup, setup);
    QFETCH(Command, command);
    QFETCH(Fault, fault);
    QFETCH(QString, message);

    Prepare(setup);
    if (QTest::currentTestFailed())
        return;
    const QByteArray text = w->Text();
    const QString name = DocumentName;
    const QString panel = w->Panel();
    const QStringList entries = Entries(dir->path());
    const QByteArray old = ReadBytes(Path("old.txt"));
    const QString target = Target(command, setup);

    QList<Shown> shown;
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (fault == Fault::ShortWrite)
            limit = std::make_unique<FileSizeLimit>();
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
    // Neither the old files nor anything else in the folder changed: no temporary file is left.
    QCOMPARE(Entries(dir->path()), entries);
    COMPARE_BYTES(ReadBytes(Path("old.txt")), old);
    COMPARE_BYTES(ReadBytes(Path("other.txt")), kOther);

    // Nothing of the failure lingers: the same command now does what it is for.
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
    }
}

KLEINTEXT_TEST_MAIN(tst_faults)
#include "tst_faults.moc"

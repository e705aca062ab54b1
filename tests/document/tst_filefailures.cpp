// File commands that fail for real: each error box's text, and what survives on screen and on disk.
#include "documenttest.h"
#include "platform/memo.h"

#include <QProcess>
#include <QTemporaryDir>
#include <climits>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace documenttest;
using document::DocumentName;
using platform::TMemo;

namespace {

const QString kChanged = QStringLiteral("Geändert");
const char *const kShortWriteFolder = "KLEINTEXT_SHORT_WRITE_FOLDER";
constexpr rlim_t kFileSizeLimit = 64 * 1024;
// Bigger than the limit, so the temporary file of a save cannot be written whole.
const QByteArray kOldContent = QByteArray(79, 'o').append('\n').repeated(4 * 1024);

// The program's error box: the application's title, an error icon, one button.
bool IsErrorBox(const Shown &box)
{
    return box.kind == QStringLiteral("QMessageBox") && box.caption == QStringLiteral("tst_filefailures")
           && box.icon == QMessageBox::Critical && box.buttons.size() == 1;
}

// A document opened from old.txt and changed since: what a failed command must leave as it was.
struct Before {
    QByteArray text;
    QString name;
    QString panel;
    QStringList entries;
    QByteArray old; // old.txt's bytes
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
    void saveFails_data();
    void saveFails();
    void shortWriteKeepsOldFile();
    void saveKeepsPermissions_data();
    void saveKeepsPermissions();
    void saveThroughSymbolicLink_data();
    void saveThroughSymbolicLink();

private:
    QString Path(const QString &name) const { return dir->filePath(name); }
    // Opens old.txt and changes it, so "Geändert" shows.
    Before OpenChanged();
    // Text, name, panel and folder as before; old.txt whole unless the test made it a folder.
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
    else
        QVERIFY(QFileInfo(Path("old.txt")).isDir() && QDir(Path("old.txt")).isEmpty());
}

// How a test makes the file given to the dialog fail; some change the disk after the dialog, as
// another program could between choosing and reading.
enum class Make { Nothing, FolderAfterChoice, RegularFileAsFolder, SparseOverCapacity, Bytes, NamedPipe };
Q_DECLARE_METATYPE(Make)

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
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0644), 0);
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

void tst_filefailures::saveFails_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Make>("make");

    QTest::newRow("Save to a file that became a folder") << "Speichern1" << "old.txt" << Make::FolderAfterChoice;
    QTest::newRow("Save As below a regular file") << "Speichernunter1" << "old.txt/neu.txt" << Make::Nothing;
    QTest::newRow("Save As into a missing folder") << "Speichernunter1" << "fehlt/neu.txt" << Make::Nothing;
}

void tst_filefailures::saveFails()
{
    QFETCH(QString, entry);
    QFETCH(QString, name);
    QFETCH(Make, make);

    const Before before = OpenChanged();
    if (QTest::currentTestFailed())
        return;
    const QString path = Path(name);
    if (make == Make::FolderAfterChoice) {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
    }

    QList<DialogScript::Act> acts{Acknowledge()};
    if (entry == QStringLiteral("Speichernunter1"))
        acts.prepend(ChooseFile(path));
    QList<Shown> shown;
    COMMAND(*w, entry, acts, &shown);
    QVERIFY(IsErrorBox(shown.constLast()));
    QCOMPARE(shown.constLast().text, QStringLiteral("Datei %1 kann nicht erstellt werden.").arg(path));
    CompareWithBefore(before, make != Make::FolderAfterChoice);
}

void tst_filefailures::shortWriteKeepsOldFile()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kShortWriteFolder), dir->path());
    child.setProcessEnvironment(environment);
    // Only the child's files are limited; ignoring the signal makes the write fail with EFBIG as a
    // full disk makes it fail with ENOSPC. Root is held to the limit as well.
    child.setChildProcessModifier([] {
        const rlimit limit{kFileSizeLimit, kFileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN);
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
    QTest::newRow("0444 read-only") << 0444u;
}

void tst_filefailures::saveKeepsPermissions()
{
    QFETCH(uint, mode);
    QVERIFY(::chmod(QFile::encodeName(Path("old.txt")).constData(), mode) == 0);
    const Before before = OpenChanged();
    COMMAND(*w, "Speichern1");
    COMPARE_BYTES(ReadBytes(Path("old.txt")), before.text);
    struct stat status {};
    QVERIFY(::stat(QFile::encodeName(Path("old.txt")).constData(), &status) == 0);
    QCOMPARE(uint(status.st_mode & 07777), mode);
}

void tst_filefailures::saveThroughSymbolicLink_data()
{
    QTest::addColumn<bool>("saveAs");
    QTest::newRow("Save") << false;
    QTest::newRow("Save As, overwriting") << true;
}

void tst_filefailures::saveThroughSymbolicLink()
{
    QFETCH(bool, saveAs);
    const QString link = Path("link.txt");
    QVERIFY(QFile::link(QStringLiteral("old.txt"), link)); // relative, as links usually are
    COMMAND(*w, "ffnen1", {ChooseFile(link)});
    w->Type("X");
    if (saveAs)
        COMMAND(*w, "Speichernunter1", {ChooseFile(link), Click("&Ja")});
    else
        COMMAND(*w, "Speichern1");

    COMPARE_BYTES(ReadBytes(Path("old.txt")), w->Text());
    const QFileInfo info(link);
    QVERIFY(info.isSymLink());
    QCOMPARE(info.symLinkTarget(), Path("old.txt"));
    QCOMPARE(Entries(dir->path()), QStringList({"link.txt", "old.txt"}));
    QCOMPARE(DocumentName, link);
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

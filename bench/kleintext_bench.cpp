// The large-file benchmark: generates its own files, times open, save, a key press and start-up, and
// prints one table of medians beside the time a plain read of each file takes; then the first keys
// after a fresh open, and a long line with a screen reader listening and without one.
#include "document/documentname.h"
#include "document/textfile.h"
#include "mainwindow/form1.h"
#include "platform/application.h"
#include "platform/codepage.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <poll.h>
#include <random>
#include <signal.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kMB = 1000 * 1000;

enum class Ends { CrLf, Lf, None };

struct Sample {
    const char *label;
    qint64 size;
    platform::CodePage page;
    Ends ends;
    int runs;
};

const Sample kSamples[] = {
    {"Windows-1252 CR LF   1 MB", 1 * kMB, platform::CodePage::Windows1252, Ends::CrLf, 21},
    {"UTF-8        CR LF   1 MB", 1 * kMB, platform::CodePage::Utf8, Ends::CrLf, 21},
    {"Windows-1252 CR LF  10 MB", 10 * kMB, platform::CodePage::Windows1252, Ends::CrLf, 9},
    {"UTF-8        CR LF  10 MB", 10 * kMB, platform::CodePage::Utf8, Ends::CrLf, 9},
    {"Windows-1252 CR LF 100 MB", 100 * kMB, platform::CodePage::Windows1252, Ends::CrLf, 5},
    {"UTF-8        CR LF 100 MB", 100 * kMB, platform::CodePage::Utf8, Ends::CrLf, 5},
    {"Windows-1252 LF    100 MB", 100 * kMB, platform::CodePage::Windows1252, Ends::Lf, 5},
    {"UTF-8        LF    100 MB", 100 * kMB, platform::CodePage::Utf8, Ends::Lf, 5},
    {"UTF-8 one line      10 MB", 10 * kMB, platform::CodePage::Utf8, Ends::None, 5},
};

// Single lines, the hard case for the editing component: prose as in a one-line log and minified JSON.
enum class Content { Words, Json };

struct LongLine {
    const char *label;
    qint64 size;
    Content content;
    int runs;
};

const LongLine kLongLines[] = {
    {"words one line       1 MB", 1 * kMB, Content::Words, 9},
    {"JSON one line        1 MB", 1 * kMB, Content::Json, 9},
    {"words one line      10 MB", 10 * kMB, Content::Words, 5},
    {"JSON one line       10 MB", 10 * kMB, Content::Json, 5},
};

constexpr int kKeyPresses = 15;
constexpr int kLongLineKeys = 7; // at each place, then as many Backspaces
constexpr int kFirstKeys = 20; // after a fresh open, at the end of the text
constexpr int kStartups = 11;
constexpr int kScreenReaderRuns = 3;
// The long line, where an offset was counted from the line's start, and many lines beside it.
const char *const kScreenReaderSamples[] = {"UTF-8 one line      10 MB", "UTF-8        CR LF 100 MB"};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Ms(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

// German prose with umlauts, sharp s and the typographic characters Windows-1252 has above 0x7F.
const char *const kWords[] = {
    "Straße",  "über",      "Größe",      "schön",      "Äpfel",     "Öfen",         "Übung",   "Mädchen",
    "für",     "und",       "der",        "die",        "das",       "ist",          "nicht",   "mit",
    "Käse",    "Brötchen",  "Frühstück",  "Tür",        "Schlüssel", "Fußgänger",    "heißt",   "weiß",
    "Stadt",   "Land",      "Fluss",      "Bahnhof",    "Rechnung",  "„Angebot“",    "–",       "€",
    "Grüße",   "Vorschläge", "Änderung",  "Überprüfung", "Öffnung",  "Datei",        "Zeile",   "Text",
    "gemäß",   "Maßnahme",  "zunächst",   "später",     "während",   "natürlich",    "möglich", "nämlich",
    "Bücher",  "Häuser",    "Bäume",      "Vögel",      "Straßenbahn", "Kündigung",  "Gebühr",  "Zuständigkeit",
};

// Writes about size bytes of lines of about 80 bytes, each in the given code page and with the given ends.
void Generate(const QString &name, const Sample &sample)
{
    std::mt19937 random(20240501);
    std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
    std::uniform_int_distribution<int> lineLength(70, 90);
    std::vector<QByteArray> words;
    for (const char *word : kWords) {
        QByteArray bytes;
        if (sample.page == platform::CodePage::Windows1252)
            platform::EncodeWindows1252(QByteArrayView(word), bytes);
        else
            bytes = word;
        words.push_back(bytes);
    }
    const QByteArray end = sample.ends == Ends::CrLf ? "\r\n" : sample.ends == Ends::Lf ? "\n" : " ";
    QByteArray text;
    text.reserve(sample.size + 200);
    while (text.size() < sample.size) {
        const qsizetype start = text.size();
        const int wanted = lineLength(random);
        for (bool first = true; text.size() - start < wanted; first = false) {
            if (!first)
                text.append(' ');
            text.append(words[pick(random)]);
        }
        text.append(end);
    }
    if (sample.ends == Ends::None)
        text.chop(1);
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        std::fprintf(stderr, "kleintext_bench: kann %s nicht schreiben\n", qPrintable(name));
        std::exit(1);
    }
}

// About size bytes in one line: the words above separated by spaces, or records of minified JSON.
void GenerateLongLine(const QString &name, const LongLine &sample)
{
    std::mt19937 random(20240502);
    std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
    std::uniform_int_distribution<int> number(0, 999999);
    QByteArray text;
    text.reserve(sample.size + 200);
    if (sample.content == Content::Words) {
        while (text.size() < sample.size) {
            if (!text.isEmpty())
                text.append(' ');
            text.append(kWords[pick(random)]);
        }
    } else {
        text.append('[');
        while (text.size() < sample.size) {
            if (text.size() > 1)
                text.append(',');
            text.append(QByteArrayLiteral("{\"id\":") + QByteArray::number(number(random)) + ",\"name\":\""
                        + kWords[pick(random)] + ' ' + kWords[pick(random)]
                        + "\",\"score\":" + QByteArray::number(number(random) / 100.0, 'f', 2)
                        + ",\"active\":" + (number(random) % 2 ? "true" : "false") + ",\"tags\":[\""
                        + kWords[pick(random)] + "\",\"" + kWords[pick(random)] + "\"]}");
        }
        text.append(']');
    }
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        std::fprintf(stderr, "kleintext_bench: kann %s nicht schreiben\n", qPrintable(name));
        std::exit(1);
    }
}

double PlainRead(const QString &name)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        std::exit(1);
    const QByteArray all = file.readAll();
    const double ms = Ms(timer);
    if (all.size() != file.size())
        std::exit(1);
    return ms;
}

// Counts the paint events of the editing area, so a measurement ends when the text is on screen.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *viewport) { viewport->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void WaitForPaint(PaintCounter &counter, int before)
{
    QElapsedTimer timeout;
    timeout.start();
    while (counter.paints == before && timeout.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (counter.paints == before) {
        std::fprintf(stderr, "kleintext_bench: die Anzeige wurde nicht neu gezeichnet\n");
        std::exit(1);
    }
}

void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The Open command after its dialog, as FileOpen runs it, until the text is shown.
double TimeOpen(TForm1 &form, PaintCounter &counter, const QString &name)
{
    form.FileNew(nullptr); // another text before, so the equality check cannot end the load early
    Settle();
    const int before = counter.paints;
    QElapsedTimer timer;
    timer.start();
    document::LoadFromFile(*form.Memo1, name);
    document::SetDocumentName(name);
    form.StatusBar1->Panels[0]->setText(QStringLiteral(" "));
    WaitForPaint(counter, before);
    return Ms(timer);
}

// One key, pressed and released in the editing area, until its effect is painted.
double TimeKey(TForm1 &form, PaintCounter &counter, Qt::Key key, const QString &text)
{
    Settle();
    const int before = counter.paints;
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(form.Memo1, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(form.Memo1, &release);
    WaitForPaint(counter, before);
    return Ms(timer);
}

double TimeKeyPress(TForm1 &form, PaintCounter &counter)
{
    return TimeKey(form, counter, Qt::Key_X, QStringLiteral("x"));
}

double TimeSave(TForm1 &form, const QString &name)
{
    QElapsedTimer timer;
    timer.start();
    document::SaveToFile(*form.Memo1, name);
    return Ms(timer);
}

QByteArray ReadAll(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a save must give back: the file with lone LF turned into CR LF.
bool SavedAsExpected(const QString &source, const QString &saved, Ends ends)
{
    QByteArray expected = ReadAll(source);
    if (ends == Ends::Lf)
        expected.replace("\n", "\r\n");
    return ReadAll(saved) == expected;
}

long StatusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

struct Window {
    Window()
    {
        platform::Application->CreateForm(Form1);
        Form1->show();
        Form1->activateWindow(); // on an X server without a window manager nothing else activates it
        if (!QTest::qWaitForWindowActive(Form1))
            std::exit(1);
        counter.emplace(Form1->Memo1->viewport());
        Settle();
    }
    TForm1 &form() { return *Form1; }
    std::optional<PaintCounter> counter;
};

// Child process: one open of one file, then the whole process's peak resident memory; then Ctrl+End,
// the first keys (the slowest of them) and the peak after them.
int PeakChild(const QString &name)
{
    Window window;
    const long before = StatusKilobytes("VmHWM:");
    TimeOpen(window.form(), *window.counter, name);
    const long opened = StatusKilobytes("VmHWM:");
    QTest::keyClick(window.form().Memo1, Qt::Key_End, Qt::ControlModifier);
    double slowest = 0;
    for (int press = 0; press < kFirstKeys; ++press)
        slowest = std::max(slowest, TimeKeyPress(window.form(), *window.counter));
    std::printf("%ld %ld %ld %.3f\n", before, opened, StatusKilobytes("VmHWM:"), slowest);
    return 0;
}

struct Peak {
    double before = -1, after = -1, afterKeys = -1, slowestFirstKey = -1;
};

// Child process: 100 MB of lines pasted at the end of a short text, then undone and redone by the
// context menu's commands (pasted into an empty text, the undo would cost nothing: Scintilla frees
// the buffer of a text deleted whole). After each step: its time, the process's peak and its resident memory, in MB.
// The clipboard is emptied after the paste, so what stays resident is the text and the undo.
constexpr qsizetype kUndoPaste = 100 << 20;
int UndoChild()
{
    Window window;
    platform::TMemo &memo = *window.form().Memo1;
    {
        const QByteArray line = "Gr\xc3\xbc\xc3\x9f"
                                "e aus K\xc3\xb6ln, eine Zeile von achtzig Bytes mit Umlauten: "
                                "\xc3\xa4\xc3\xb6\xc3\xbc.\r\n";
        QByteArray text;
        text.reserve(kUndoPaste + line.size());
        while (text.size() < kUndoPaste)
            text += line;
        QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
    }
    const auto report = [](const char *step, double ms) {
        std::printf("%s %.1f %ld %ld\n", step, ms, StatusKilobytes("VmHWM:") / 1024, StatusKilobytes("VmRSS:") / 1024);
    };
    memo.SetText("Anfang\r\n");
    QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
    report("ready", 0);
    QElapsedTimer timer;
    timer.start();
    memo.PasteFromClipboard();
    const double pasted = Ms(timer);
    QGuiApplication::clipboard()->clear();
    report("paste", pasted);
    if (memo.DisplayLength() < kUndoPaste)
        return 1;
    timer.start();
    memo.Undo();
    report("undo", Ms(timer));
    if (memo.DisplayLength() != 8)
        return 1;
    timer.start();
    memo.Redo();
    report("redo", Ms(timer));
    return memo.DisplayLength() < kUndoPaste ? 1 : 0;
}

QByteArray MeasureUndo()
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--undo")});
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        return {};
    return child.readAllStandardOutput();
}

void PrintUndo(const QByteArray &figures)
{
    std::printf("\nUndo of a 100 MB paste (context menu)   ms   Peak MB   Resident MB\n");
    if (figures.isEmpty()) {
        std::printf("  not measured (the child failed)\n");
        return;
    }
    for (const QByteArray &line : figures.trimmed().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        std::printf("  %-36s %7s %9s %13s\n", fields.value(0).constData(), fields.value(1).constData(),
                    fields.value(2).constData(), fields.value(3).constData());
    }
    std::printf("The paste keeps no copy for its undo; the undo copies out what it takes away, for the redo.\n");
}

Peak MeasurePeak(const QString &name)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak"), name});
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        return {};
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    return {fields.value(0).toDouble() / 1024, fields.value(1).toDouble() / 1024, fields.value(2).toDouble() / 1024,
            fields.value(3).toDouble()};
}

// Finds the component's caret timer: the first timer event its Scintilla object (no widget, no
// parent) gets once the window has the focus, where only the caret blinks.
class CaretTimer : public QObject {
public:
    CaretTimer() { QCoreApplication::instance()->installEventFilter(this); }
    QObject *target = nullptr;
    int id = 0;

protected:
    bool eventFilter(QObject *object, QEvent *e) override
    {
        if (!target && e->type() == QEvent::Timer && object->inherits("QsciScintillaQt")) {
            target = object;
            id = static_cast<QTimerEvent *>(e)->timerId();
        }
        return false;
    }
};

// One blink of the caret, as its timer makes it, until it is painted.
double TimeBlink(PaintCounter &counter, const CaretTimer &caret)
{
    Settle();
    const int before = counter.paints;
    QElapsedTimer timer;
    timer.start();
    QTimerEvent tick(caret.id);
    QCoreApplication::sendEvent(caret.target, &tick);
    WaitForPaint(counter, before);
    return Ms(timer);
}

// Child process on its own X server, listening: in a D-Bus session with the accessibility bus up, as
// on a desktop with a screen reader; silent: without any. A long line opened, then at its start,
// middle and end a caret move there and back, the caret offset a screen reader then asks for, a key,
// a Backspace and a caret blink. Prints the open, then one line of medians per place; fails when a
// screen reader listens or not other than asked.
int ScreenReaderChild(const QString &name, bool listening)
{
    Window window;
    CaretTimer blinker;
    QElapsedTimer waited;
    waited.start();
    while ((!blinker.target || QAccessible::isActive() != listening) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (QAccessible::isActive() != listening) {
        std::fprintf(stderr, listening ? "kleintext_bench: kein Bildschirmleser hört zu\n"
                                       : "kleintext_bench: ein Bildschirmleser hört zu\n");
        return 1;
    }
    if (!blinker.target) {
        std::fprintf(stderr, "kleintext_bench: die Schreibmarke blinkt nicht\n");
        return 1;
    }
    TForm1 &form = window.form();
    PaintCounter &counter = *window.counter;
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(form.Memo1)->textInterface();
    std::printf("open %.3f\n", TimeOpen(form, counter, name));
    for (const char *place : {"start", "middle", "end"}) {
        if (place == std::string_view("middle"))
            text->setCursorPosition(text->characterCount() / 2);
        else
            QTest::keyClick(form.Memo1, place == std::string_view("end") ? Qt::Key_End : Qt::Key_Home,
                            Qt::ControlModifier);
        Settle();
        const bool atStart = place == std::string_view("start");
        std::vector<double> moves, offsets, keys, backspaces, blinks;
        for (int run = 0; run < kScreenReaderRuns; ++run) {
            moves.push_back(TimeKey(form, counter, atStart ? Qt::Key_Right : Qt::Key_Left, {}));
            QElapsedTimer asked;
            asked.start();
            const int caret = text->cursorPosition();
            offsets.push_back(Ms(asked));
            if (caret < 0)
                return 1;
            moves.push_back(TimeKey(form, counter, atStart ? Qt::Key_Left : Qt::Key_Right, {}));
            keys.push_back(TimeKey(form, counter, Qt::Key_X, QStringLiteral("x")));
            backspaces.push_back(TimeKey(form, counter, Qt::Key_Backspace, QStringLiteral("\b")));
            blinks.push_back(TimeBlink(counter, blinker));
        }
        std::printf("%s %.3f %.4f %.3f %.3f %.3f\n", place, Median(moves), Median(offsets), Median(keys),
                    Median(backspaces), Median(blinks));
    }
    return 0;
}

struct ScreenReaderRow {
    QString place;
    double move, offset, key, backspace, blink;
};

struct ScreenReaderFigures {
    double open = -1;
    std::vector<ScreenReaderRow> rows;
};

// Runs ScreenReaderChild, listening under dbus-run-session with a private runtime folder and home,
// where the accessibility bus keeps its socket (started before the program: Qt joins it only when it
// is already there); silent outside any D-Bus session.
std::optional<ScreenReaderFigures> MeasureScreenReader(const QString &display, const QString &name, bool listening)
{
    QTemporaryDir folder;
    const QString runtime = folder.filePath(QStringLiteral("runtime"));
    if (!folder.isValid() || !QDir().mkdir(runtime)
        || !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return std::nullopt;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_ACCESSIBILITY"));
    environment.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("HOME"), folder.path());
    QProcess child;
    if (listening) {
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral("dbus-run-session"),
                    {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                                    "org.a11y.Bus.GetAddress >/dev/null && exec \"$0\" \"$@\""),
                     QCoreApplication::applicationFilePath(), QStringLiteral("--screen-reader"), name});
    } else {
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--no-screen-reader"), name});
    }
    if (!child.waitForFinished(900000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "%s", child.readAllStandardError().constData());
        return std::nullopt;
    }
    ScreenReaderFigures figures;
    for (const QByteArray &line : child.readAllStandardOutput().trimmed().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.value(0) == "open")
            figures.open = fields.value(1).toDouble();
        else if (fields.size() == 6)
            figures.rows.push_back({QString::fromLatin1(fields[0]), fields[1].toDouble(), fields[2].toDouble(),
                                    fields[3].toDouble(), fields[4].toDouble(), fields[5].toDouble()});
    }
    return figures;
}

// An X server of our own for the start-up measurement; it tells its display number when ready.
class XServer {
public:
    XServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char number[16] = {};
        ssize_t got = 0;
        pollfd ready{fds[0], POLLIN, 0};
        if (pid > 0 && poll(&ready, 1, 10000) == 1)
            got = read(fds[0], number, sizeof number - 1);
        close(fds[0]);
        if (got > 0)
            display = QStringLiteral(":") + QString::fromLatin1(number).trimmed();
    }
    ~XServer()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    QString display;

private:
    pid_t pid = -1;
};

// From starting the program to the moment the X server maps its first top-level window.
std::optional<double> TimeStartup(const QString &display)
{
    xcb_connection_t *x = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(x))
        return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_request_check(x, xcb_change_window_attributes_checked(x, root, XCB_CW_EVENT_MASK, &mask));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer timer;
    timer.start();
    program.start(QStringLiteral(KLEINTEXT_PROGRAM), {});
    std::optional<double> ms;
    pollfd ready{xcb_get_file_descriptor(x), POLLIN, 0};
    while (!ms && timer.elapsed() < 20000) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(x)) {
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY && !ms)
                ms = Ms(timer);
            std::free(event);
        }
        if (!ms)
            poll(&ready, 1, 100);
    }
    program.kill();
    program.waitForFinished();
    xcb_disconnect(x);
    return ms;
}

struct Row {
    const Sample *sample;
    double read, open, save, inPlace, key;
    Peak peak;
    bool saveExact, inPlaceExact, keyTyped;
};

double CpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct LongLineRow {
    const LongLine *sample;
    double open = 0;
    double key[3] = {}, back[3] = {}; // at the start, in the middle, at the end
    double over = 0; // a key typed over three selected characters in the middle
    double blink = 0, busy = 0;
    bool intact = true;
};

// What a caret blink repaints: the caret's line across the editing area.
double TimeBlink(platform::TMemo &memo)
{
    const long caret = memo.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const int y = int(memo.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, caret));
    const int height = int(memo.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
    std::vector<double> times;
    for (int run = 0; run < 9; ++run) {
        QElapsedTimer timer;
        timer.start();
        memo.viewport()->repaint(QRect(0, y, memo.viewport()->width(), height));
        times.push_back(Ms(timer));
    }
    return Median(times);
}

// The share of one core the process uses in the second after the caret went to the end, the
// focus in the editing area: only the caret blinks then.
double BusyAfterCtrlEnd(TForm1 &form)
{
    const auto runEventLoop = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    QTest::keyClick(form.Memo1, Qt::Key_End, Qt::ControlModifier);
    runEventLoop(1000); // the second in which it must calm down
    const double cpu = CpuMs();
    QElapsedTimer wall;
    wall.start();
    runEventLoop(1000);
    return 100 * (CpuMs() - cpu) / Ms(wall);
}

LongLineRow MeasureLongLine(TForm1 &form, PaintCounter &counter, const LongLine &sample, const QString &name)
{
    LongLineRow row{&sample};
    std::vector<double> opens;
    for (int run = 0; run < sample.runs; ++run)
        opens.push_back(TimeOpen(form, counter, name));
    row.open = Median(opens);
    platform::TMemo &memo = *form.Memo1;
    const qsizetype length = memo.DisplayLength();
    const unsigned long places[3] = {0, static_cast<unsigned long>(length / 2), static_cast<unsigned long>(length)};
    for (int place = 0; place < 3; ++place) {
        // The middle of a character, moved to its start, is where a user's click would land.
        const long at = memo.SendScintilla(QsciScintillaBase::SCI_POSITIONBEFORE, places[place] + 1);
        memo.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(place == 2 ? long(length) : at));
        Settle();
        std::vector<double> keys, backs;
        for (int press = 0; press < kLongLineKeys; ++press)
            keys.push_back(TimeKey(form, counter, Qt::Key_X, QStringLiteral("x")));
        row.intact = row.intact && memo.DisplayLength() == length + kLongLineKeys;
        for (int press = 0; press < kLongLineKeys; ++press)
            backs.push_back(TimeKey(form, counter, Qt::Key_Backspace, QStringLiteral("\b")));
        row.key[place] = Median(keys);
        row.back[place] = Median(backs);
    }
    row.intact = row.intact && memo.Text() == ReadAll(name);
    // Typing over a selection deletes and inserts before the line is shown again.
    std::vector<double> overs;
    for (int press = 0; press < kLongLineKeys; ++press) {
        const unsigned long from = static_cast<unsigned long>(length / 2 - 3 * press);
        memo.SendScintilla(QsciScintillaBase::SCI_SETSEL, from, long(from + 3));
        Settle();
        overs.push_back(TimeKey(form, counter, Qt::Key_X, QStringLiteral("x")));
    }
    row.over = Median(overs);
    row.intact = row.intact && memo.DisplayLength() == length - 2 * kLongLineKeys;
    row.busy = BusyAfterCtrlEnd(form);
    row.blink = TimeBlink(memo);
    form.FileNew(nullptr);
    return row;
}

void PrintLongLines(const std::vector<LongLineRow> &rows)
{
    if (rows.empty())
        return;
    std::printf("\n%-26s %8s %26s %26s %9s %8s %6s\n", "One line", "Open ms", "Key ms start/middle/end",
                "Backspace ms start/mid/end", "Over ms", "Blink ms", "Busy %");
    for (const LongLineRow &row : rows) {
        std::printf("%-26s %8.1f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %9.2f %8.2f %6.1f%s\n", row.sample->label,
                    row.open, row.key[0], row.key[1], row.key[2], row.back[0], row.back[1], row.back[2], row.over,
                    row.blink, row.busy, row.intact ? "" : "  (text not as typed!)");
    }
    std::printf("Over ms: a key typed over three selected characters in the middle; Blink ms: a repaint of the "
                "caret's line\nat the end; Busy %%: one core's share in the second after the first second following "
                "Ctrl+End, the focus in\nthe editing area.\n");
}

void PrintFirstKeys(const std::vector<Row> &rows)
{
    std::printf("\nAfter a fresh open: Ctrl+End and the first %d keys\n%-26s %15s %16s\n", kFirstKeys, "File",
                "Slowest key ms", "Peak after MB");
    for (const Row &row : rows)
        std::printf("%-26s %15.2f %16.0f\n", row.sample->label, row.peak.slowestFirstKey, row.peak.afterKeys);
}

// Each place with the screen reader listening, without it, and what listening adds.
void PrintScreenReader(const char *label, const std::optional<ScreenReaderFigures> &listening,
                       const std::optional<ScreenReaderFigures> &silent)
{
    if (!listening || !silent || listening->rows.size() != silent->rows.size()) {
        std::printf("\nScreen reader, %s: not measured (no Xvfb, D-Bus session or accessibility bus)\n", label);
        return;
    }
    std::printf("\nScreen reader (AT-SPI), %s: open %.1f ms listening, %.1f ms without\n"
                "%-8s %-10s %14s %16s %8s %13s %9s\n",
                label, listening->open, silent->open, "Caret at", "Reader", "Caret move ms", "Caret offset ms",
                "Key ms", "Backspace ms", "Blink ms");
    const auto print = [](const ScreenReaderRow &row, const char *place, const char *reader) {
        std::printf("%-8s %-10s %14.2f %16.4f %8.2f %13.2f %9.2f\n", place, reader, row.move, row.offset, row.key,
                    row.backspace, row.blink);
    };
    for (size_t i = 0; i < listening->rows.size(); ++i) {
        const ScreenReaderRow &on = listening->rows[i], &off = silent->rows[i];
        print(on, qPrintable(on.place), "listening");
        print(off, "", "without");
        print({on.place, on.move - off.move, on.offset - off.offset, on.key - off.key, on.backspace - off.backspace,
               on.blink - off.blink},
              "", "difference");
    }
}

void PrintTable(const std::vector<Row> &rows, std::optional<double> startup, double baseline)
{
    std::printf("\n%-26s %8s %8s %9s %8s %9s %7s %8s\n", "File", "Read ms", "Open ms", "Open/Read", "Save ms",
                "InPlace ms", "Key ms", "Peak MB");
    for (const Row &row : rows) {
        std::printf("%-26s %8.1f %8.1f %9.1f %8.1f %10.1f %7.2f %8.0f%s%s%s\n", row.sample->label, row.read, row.open,
                    row.open / row.read, row.save, row.inPlace, row.key, row.peak.after,
                    row.saveExact ? "" : "  (save not exact!)", row.inPlaceExact ? "" : "  (save in place not exact!)",
                    row.keyTyped ? "" : "  (keys not typed at the end!)");
    }
    std::printf("\nPeak MB: the whole process after the open; the same process with its window shown and no file "
                "takes %.0f MB.\n",
                baseline);
    if (startup)
        std::printf("Start-up to the first shown window (whole process, Xvfb): %.1f ms\n", *startup);
    else
        std::printf("Start-up to the first shown window: not measured (no Xvfb)\n");
}

// Without a filter every file and the start-up; with one only the files whose label contains it.
int Benchmark(const QString &filter)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    std::fprintf(stderr, "Generating files in %s ...\n", qPrintable(folder.path()));
    std::vector<QString> names;
    for (const Sample &sample : kSamples) {
        names.push_back(folder.filePath(QString::number(names.size()) + QStringLiteral(".txt")));
        if (QString::fromLatin1(sample.label).contains(filter))
            Generate(names.back(), sample);
    }

    std::vector<QString> longNames;
    for (const LongLine &sample : kLongLines) {
        longNames.push_back(
            folder.filePath(QStringLiteral("line") + QString::number(longNames.size()) + QStringLiteral(".txt")));
        if (QString::fromLatin1(sample.label).contains(filter))
            GenerateLongLine(longNames.back(), sample);
    }

    Window window;
    std::vector<Row> rows;
    double baseline = 0;
    for (size_t i = 0; i < std::size(kSamples); ++i) {
        const Sample &sample = kSamples[i];
        if (!QString::fromLatin1(sample.label).contains(filter))
            continue;
        std::fprintf(stderr, "%s ...\n", sample.label);
        Row row{&sample, 0, 0, 0, 0, 0, {}, true, true, true};
        std::vector<double> reads, opens, saves, inPlace, keys;
        for (int run = 0; run < sample.runs; ++run) {
            reads.push_back(PlainRead(names[i]));
            opens.push_back(TimeOpen(window.form(), *window.counter, names[i]));
        }
        const QString saved = folder.filePath(QStringLiteral("saved.txt"));
        for (int run = 0; run < sample.runs; ++run)
            saves.push_back(TimeSave(window.form(), saved));
        row.saveExact = SavedAsExpected(names[i], saved, sample.ends);
        // A second name makes every save write in place: a copy of the old bytes first.
        const QString linked = folder.filePath(QStringLiteral("linked.txt"));
        if (::link(QFile::encodeName(saved).constData(), QFile::encodeName(linked).constData()) != 0)
            return 1;
        for (int run = 0; run < sample.runs; ++run)
            inPlace.push_back(TimeSave(window.form(), saved));
        row.inPlaceExact = SavedAsExpected(names[i], linked, sample.ends);
        QFile::remove(saved);
        QFile::remove(linked);
        QTest::keyClick(window.form().Memo1, Qt::Key_End, Qt::ControlModifier);
        const qsizetype length = window.form().Memo1->DisplayLength();
        for (int press = 0; press < kKeyPresses; ++press)
            keys.push_back(TimeKeyPress(window.form(), *window.counter));
        row.keyTyped = window.form().Memo1->DisplayLength() == length + kKeyPresses
                       && window.form().Memo1->Text().endsWith(QByteArray(kKeyPresses, 'x'));
        window.form().FileNew(nullptr);
        row.read = Median(reads);
        row.open = Median(opens);
        row.save = Median(saves);
        row.inPlace = Median(inPlace);
        row.key = Median(keys);
        row.peak = MeasurePeak(names[i]);
        baseline = row.peak.before;
        rows.push_back(row);
    }

    QByteArray undo;
    if (filter.isEmpty() || QStringLiteral("undo").contains(filter)) {
        std::fprintf(stderr, "Undo of a 100 MB paste ...\n");
        undo = MeasureUndo();
    }

    std::vector<LongLineRow> longRows;
    for (size_t i = 0; i < std::size(kLongLines); ++i) {
        if (!QString::fromLatin1(kLongLines[i].label).contains(filter))
            continue;
        std::fprintf(stderr, "%s ...\n", kLongLines[i].label);
        longRows.push_back(MeasureLongLine(window.form(), *window.counter, kLongLines[i], longNames[i]));
    }

    std::optional<double> startup;
    if (filter.isEmpty()) {
        XServer server;
        if (!server.display.isEmpty()) {
            std::fprintf(stderr, "Start-up on %s ...\n", qPrintable(server.display));
            TimeStartup(server.display); // the first start fills the page cache
            std::vector<double> times;
            for (int run = 0; run < kStartups; ++run) {
                if (const auto ms = TimeStartup(server.display))
                    times.push_back(*ms);
            }
            if (!times.empty())
                startup = Median(times);
        }
    }
    struct ScreenReaderRun {
        const char *label;
        std::optional<ScreenReaderFigures> listening, silent;
    };
    std::vector<ScreenReaderRun> screenReaderRuns;
    if (filter.isEmpty() || QStringLiteral("screen reader").contains(filter)) {
        XServer server;
        for (const char *label : kScreenReaderSamples) {
            ScreenReaderRun &run = screenReaderRuns.emplace_back(ScreenReaderRun{label, {}, {}});
            for (size_t i = 0; i < std::size(kSamples) && !server.display.isEmpty(); ++i) {
                if (kSamples[i].label != std::string_view(label))
                    continue;
                std::fprintf(stderr, "Screen reader on %s, %s ...\n", qPrintable(server.display), label);
                if (!QFile::exists(names[i]))
                    Generate(names[i], kSamples[i]);
                run.listening = MeasureScreenReader(server.display, names[i], true);
                run.silent = MeasureScreenReader(server.display, names[i], false);
            }
        }
    }
    PrintTable(rows, startup, baseline);
    PrintFirstKeys(rows);
    for (const ScreenReaderRun &run : screenReaderRuns)
        PrintScreenReader(run.label, run.listening, run.silent);
    PrintLongLines(longRows);
    if (!undo.isEmpty() || filter.isEmpty())
        PrintUndo(undo);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // The real widgets, painted into memory; a screen reader needs a real X server.
    const bool screenReaderChild = argc == 3
                                   && (argv[1] == std::string_view("--screen-reader")
                                       || argv[1] == std::string_view("--no-screen-reader"));
    if (!screenReaderChild)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::TApplication application(argc, argv);
    application.Initialize();
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--peak"))
        return PeakChild(arguments[2]);
    if (arguments.size() == 2 && arguments[1] == QLatin1String("--undo"))
        return UndoChild();
    if (screenReaderChild)
        return ScreenReaderChild(arguments[2], arguments[1] == QLatin1String("--screen-reader"));
    return Benchmark(arguments.value(1));
}

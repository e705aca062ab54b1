// Times what a screen reader makes the editing area do, against the same without one, in child processes.
#include "bench/screenreader.h"

#include "bench/harness.h"
#include "mainwindow/form1.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimerEvent>

#include <cstdio>
#include <string_view>

namespace bench {
namespace {

// Measures how much slower the editing area gets once accessibility is active, by running this
// program twice as a child for each chosen sample, once listening and once silent.
// MeasureScreenReader prepares the child's environment and starts it; ScreenReaderChild does the
// timing and prints an "open" line and then one line for each caret place. The parent reads those
// lines back into figures, and PrintScreenReader sets both runs side by side with their
// difference. Printed line and parser must therefore change together. A child that fails leaves
// its figures empty, and the sample is reported as not measured.
constexpr int kScreenReaderRuns = 3;
// The long line, where an offset was counted from the line's start, alone and with its line end (an
// empty last line shown below it), and many lines beside it.
const char *const kScreenReaderSamples[] = {"UTF-8 one line      10 MB", "UTF-8 line + CR LF  10 MB",
                                            "UTF-8        CR LF 100 MB"};

// Finds the component's caret timer: the first timer event its Scintilla object (no widget, no
// parent) gets once the window has the focus, where only the caret blinks.
class CaretTimer : public QObject {
public:
    // A filter on the application object sees the events of objects in the main thread before they
    // do, so the timer's owner need not be known beforehand. The application object must already
    // exist.
    CaretTimer() { QCoreApplication::instance()->installEventFilter(this); }
    QObject *target = nullptr;
    int id = 0;

protected:
    bool eventFilter(QObject *object, QEvent *e) override
    {
        // Only the first match is kept. The class is recognised by its name at run time, so its
        // declaration is not needed here.
        if (!target && e->type() == QEvent::Timer && object->inherits("QsciScintillaQt")) {
            target = object;
            id = static_cast<QTimerEvent *>(e)->timerId();
        }
        // False passes the event on, so watching does not stop the caret from blinking.
        return false;
    }
};

// One blink of the caret, as its timer makes it, until it is painted.
double TimeCaretTick(PaintCounter &counter, const CaretTimer &caret)
{
    Settle();
    // Counted after settling, so that a paint still due from an earlier step is not taken for this
    // blink's.
    const int before = counter.paints;
    QElapsedTimer timer;
    timer.start();
    QTimerEvent tick(caret.id);
    // sendEvent calls the handler directly, so no blink interval is waited for, and it does not
    // take ownership, so the event may live on the stack.
    QCoreApplication::sendEvent(caret.target, &tick);
    WaitForPaint(counter, before);
    return Ms(timer);
}

// Runs ScreenReaderChild, listening under dbus-run-session with a private runtime folder and home,
// where the accessibility bus keeps its socket (started before the program: Qt joins it only when it
// is already there); silent outside any D-Bus session.
std::optional<ScreenReaderFigures> MeasureScreenReader(const QString &display, const QString &name, bool listening)
{
    // Removed with all it holds on return. The process is declared after it and so destroyed
    // first, which means no child is still using the folder by then.
    QTemporaryDir folder;
    const QString runtime = folder.filePath(QStringLiteral("runtime"));
    // A runtime folder has to be open to its owner alone, hence no rights for group or others.
    if (!folder.isValid() || !QDir().mkdir(runtime)
        || !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return std::nullopt;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Inherited settings could switch accessibility on in the silent child, or lead either child
    // to the bus of the user's own session.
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
        // The shell asks for the accessibility bus, which starts it, and only then becomes the
        // program; if that fails, the child ends with an error. The program's path arrives as $0
        // and the option and file name as "$@", so spaces in them do no harm.
        child.start(QStringLiteral("dbus-run-session"),
                    {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                                    "org.a11y.Bus.GetAddress >/dev/null && exec \"$0\" \"$@\""),
                     QCoreApplication::applicationFilePath(), QStringLiteral("--screen-reader"), name});
    } else {
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--no-screen-reader"), name});
    }
    // Also false when the child could not be started. The limit is 900000 ms, a quarter of an
    // hour.
    if (!child.waitForFinished(900000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "%s", child.readAllStandardError().constData());
        return std::nullopt;
    }
    ScreenReaderFigures figures;
    // "open 12.345" has two fields, a caret place six: its name, then move, offset, key, Backspace
    // and blink in milliseconds. Lines of any other shape are skipped.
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

} // namespace

int ScreenReaderChild(const QString &name, bool listening)
{
    Window window;
    CaretTimer blinker;
    QElapsedTimer waited;
    waited.start();
    // Accessibility comes on through the bus some time after the start, and the caret timer needs
    // a first tick, so events are handled until both are there or five seconds have passed.
    while ((!blinker.target || QAccessible::isActive() != listening) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Figures taken in the wrong mode would spoil the comparison, so the child fails and prints
    // none.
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
        // The middle is set through the accessibility interface, which counts characters and not
        // bytes; the two ends are reached by Ctrl+Home and Ctrl+End.
        if (place == std::string_view("middle"))
            text->setCursorPosition(text->characterCount() / 2);
        else
            QTest::keyClick(form.Memo1, place == std::string_view("end") ? Qt::Key_End : Qt::Key_Home,
                            Qt::ControlModifier);
        Settle();
        // At the start of the text Left has nowhere to go, and at its end Right has not, so the
        // first move always leads into the text. The second leads back, and Backspace removes the
        // x, so each run meets the same caret and text.
        const bool atStart = place == std::string_view("start");
        std::vector<double> moves, offsets, keys, backspaces, blinks;
        for (int run = 0; run < kScreenReaderRuns; ++run) {
            moves.push_back(TimeKey(form, counter, atStart ? Qt::Key_Right : Qt::Key_Left, {}));
            // Only the question for the offset is timed, right after a move has changed the
            // answer.
            QElapsedTimer asked;
            asked.start();
            const int caret = text->cursorPosition();
            offsets.push_back(Ms(asked));
            // A negative position is no caret offset; the failing exit code makes the parent drop
            // the lines already printed.
            if (caret < 0)
                return 1;
            moves.push_back(TimeKey(form, counter, atStart ? Qt::Key_Left : Qt::Key_Right, {}));
            keys.push_back(TimeKey(form, counter, Qt::Key_X, QStringLiteral("x")));
            backspaces.push_back(TimeKey(form, counter, Qt::Key_Backspace, QStringLiteral("\b")));
            blinks.push_back(TimeCaretTick(counter, blinker));
        }
        std::printf("%s %.3f %.4f %.3f %.3f %.3f\n", place, Median(moves), Median(offsets), Median(keys),
                    Median(backspaces), Median(blinks));
    }
    return 0;
}

std::vector<ScreenReaderRun> MeasureScreenReaders(const std::vector<QString> &names)
{
    std::vector<ScreenReaderRun> runs;
    // One X server serves all children and lasts until the return. If its display is empty, the
    // inner loop never runs and the samples keep empty figures.
    XServer server;
    for (const char *label : kScreenReaderSamples) {
        // The reference holds only until the next emplace_back may move the elements, so it is not
        // used beyond this pass.
        ScreenReaderRun &run = runs.emplace_back(ScreenReaderRun{label, {}, {}});
        for (size_t i = 0; i < std::size(kSamples) && !server.display.isEmpty(); ++i) {
            // Labels are compared character by character, padding included. The index found also
            // picks the file, so names must follow the order of kSamples.
            if (kSamples[i].label != std::string_view(label))
                continue;
            std::fprintf(stderr, "Screen reader on %s, %s ...\n", qPrintable(server.display), label);
            if (!QFile::exists(names[i]))
                Generate(names[i], kSamples[i]);
            run.listening = MeasureScreenReader(server.display, names[i], true);
            run.silent = MeasureScreenReader(server.display, names[i], false);
        }
    }
    return runs;
}

void PrintScreenReader(const ScreenReaderRun &run)
{
    const char *const label = run.label;
    const std::optional<ScreenReaderFigures> &listening = run.listening, &silent = run.silent;
    // The rows are paired by index below, so both runs must have the same number of them.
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
        // Listening minus silent, median by median: 3.10 ms against 2.60 ms for a key gives 0.50.
        // Where the two hardly differ, noise can make it negative.
        print({on.place, on.move - off.move, on.offset - off.offset, on.key - off.key, on.backspace - off.backspace,
               on.blink - off.blink},
              "", "difference");
    }
}

} // namespace bench

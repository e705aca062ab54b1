// The benchmark's shared harness: timing until painted, the window, an X server, peak memory, the table.
#include "bench/harness.h"

#include "document/documentname.h"
#include "document/textfile.h"
#include "mainwindow/form1.h"
#include "platform/widgets/application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

long StatusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The field name must carry its colon, because the number is whatever follows the matched
        // prefix: with "VmRSS:" the line "VmRSS:  204800 kB" is cut to "204800 kB", and its first
        // word gives 204800.
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Sorts its own copy, so the caller's order stays. The values must not be empty, as the even case
// reads the element before the middle: {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5, {3, 1, 2} gives 2.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QByteArray UmlautLines(qsizetype size, QByteArrayView lineEnd)
{
    // The literal is broken after \x9f because a hex escape takes in every hex digit that follows,
    // and the next letter, "e", is one.
    const QByteArray line = "Gr\xc3\xbc\xc3\x9f"
                            "e aus K\xc3\xb6ln, eine Zeile von achtzig Bytes mit Umlauten: "
                            "\xc3\xa4\xc3\xb6\xc3\xbc."
                            + lineEnd.toByteArray();
    QByteArray text;
    // The loop stops at the first whole line that reaches size, so the overshoot stays below one
    // line and this reservation covers all the appends.
    text.reserve(size + line.size());
    while (text.size() < size)
        text += line;
    return text;
}

double CpuMs()
{
    // This clock adds up all threads of the process, so the difference of two readings can exceed
    // the wall time between them.
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

QByteArray ReadAll(const QString &name)
{
    QFile file(name);
    // A file that cannot be opened and an empty one give the same empty result.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

PaintCounter::PaintCounter(QWidget *viewport) { viewport->installEventFilter(this); }

bool PaintCounter::eventFilter(QObject *, QEvent *e)
{
    // The filter runs before the viewport gets the event, so the count rises just ahead of the
    // painting, and returning false lets the painting go on. WaitForPaint looks at the count after
    // processEvents has returned, when the event is handled.
    if (e->type() == QEvent::Paint)
        ++paints;
    return false;
}

// The caller must read before ahead of the action that causes the paint; a paint that happens
// within the action itself then counts too, and the loop is skipped.
void WaitForPaint(PaintCounter &counter, int before)
{
    QElapsedTimer timeout;
    timeout.start();
    while (counter.paints == before && timeout.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Without a paint there is no time to report, so the whole process ends; in a --peak child the
    // exit code 1 makes MeasurePeak return its -1 values.
    if (counter.paints == before) {
        std::fprintf(stderr, "kleintext_bench: die Anzeige wurde nicht neu gezeichnet\n");
        std::exit(1);
    }
}

void Settle()
{
    // Handlers can post further events, so one pass may not be enough; a fixed number of passes
    // ends even if events keep coming.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

Window::Window()
{
    platform::Application->CreateForm(Form1);
    Form1->show();
    Form1->activateWindow(); // on an X server without a window manager nothing else activates it
    if (!QTest::qWaitForWindowActive(Form1))
        std::exit(1);
    // The counter needs the form's viewport, so it can be built only after CreateForm; hence the
    // optional, filled in place.
    counter.emplace(Form1->Memo1->viewport());
    Settle();
}

TForm1 &Window::form() { return *Form1; }

double TimeOpen(TForm1 &form, PaintCounter &counter, const QString &name, double *idle)
{
    form.FileNew(nullptr); // another text before, so the equality check cannot end the load early
    Settle();
    // Read after Settle, so that the paint of the emptied text is not taken for that of the loaded
    // one.
    const int before = counter.paints;
    QElapsedTimer timer;
    timer.start();
    document::LoadFromFile(*form.Memo1, name);
    document::SetDocumentName(name);
    form.StatusBar1->Panels[0]->setText(QStringLiteral(" "));
    WaitForPaint(counter, before);
    const double shown = Ms(timer);
    if (idle) {
        // A program that never calms down is reported at the limit.
        while (QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents) && timer.elapsed() < 10000) {}
        *idle = Ms(timer);
    }
    return shown;
}

void PressKey(TForm1 &form, Qt::Key key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(form.Memo1, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(form.Memo1, &release);
}

double TimeKey(TForm1 &form, PaintCounter &counter, Qt::Key key, const QString &text)
{
    Settle();
    const int before = counter.paints;
    QElapsedTimer timer;
    timer.start();
    PressKey(form, key, text);
    WaitForPaint(counter, before);
    return Ms(timer);
}

double TimeKeyPress(TForm1 &form, PaintCounter &counter)
{
    return TimeKey(form, counter, Qt::Key_X, QStringLiteral("x"));
}

XServer::XServer()
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    pid = fork();
    if (pid == 0) {
        // The child keeps the write end open across exec and passes its number as text; Xvfb
        // writes the chosen display number to it.
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char *>(nullptr));
        // Reached only if exec fails. _exit skips the exit handlers and the stdio buffers that
        // fork copied from the parent.
        _exit(127);
    }
    // With the parent's write end closed, a child that dies without writing ends the pipe: poll
    // wakes at once, read returns 0 and display stays empty, instead of waiting out the 10
    // seconds.
    close(fds[1]);
    char number[16] = {};
    ssize_t got = 0;
    pollfd ready{fds[0], POLLIN, 0};
    // One byte of the zeroed buffer is left unread, so the text stays terminated; "99" and a
    // newline become ":99".
    if (pid > 0 && poll(&ready, 1, 10000) == 1)
        got = read(fds[0], number, sizeof number - 1);
    close(fds[0]);
    if (got > 0)
        display = QStringLiteral(":") + QString::fromLatin1(number).trimmed();
}

XServer::~XServer()
{
    // The test matters: after a failed pipe or fork pid is -1, and kill would then signal every
    // process it may reach. waitpid keeps the ended server from staying a zombie.
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

int PeakChild(const QString &name)
{
    Window window;
    // VmHWM only rises, so each of the three readings includes the ones before it; that is why
    // every file needs a fresh process.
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

Peak MeasurePeak(const QString &name)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak"), name});
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        return {};
    // The order is that of PeakChild's printf. The first three fields are kilobytes, so 204800
    // becomes 200 MB; the fourth is already in milliseconds.
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    return {fields.value(0).toDouble() / 1024, fields.value(1).toDouble() / 1024, fields.value(2).toDouble() / 1024,
            fields.value(3).toDouble()};
}

void PrintTable(const std::vector<Row> &rows, std::optional<double> startup, double baseline)
{
    std::printf("\n%-26s %8s %8s %8s %9s %10s %8s %9s %7s %8s\n", "File", "Read ms", "Floor ms", "Open ms", "Open/Read",
                "Open/Floor", "Save ms", "InPlace ms", "Key ms", "Peak MB");
    for (const Row &row : rows) {
        std::printf("%-26s %8.1f %8.1f %8.1f %9.1f %10.2f %8.1f %10.1f %7.2f %8.0f%s%s%s\n", row.sample->label,
                    row.read, row.floor, row.open, row.open / row.read, row.open / row.floor, row.save, row.inPlace,
                    row.key, row.peak.after, row.saveExact ? "" : "  (save not exact!)",
                    row.inPlaceExact ? "" : "  (save in place not exact!)",
                    row.keyTyped ? "" : "  (keys not typed at the end!)");
    }
    std::printf("\nFloor ms: the same run's read() of the file and its decoding to UTF-16 on one thread, "
                "in plain C++.\n");
    std::printf("Peak MB: the whole process after the open; the same process with its window shown and no file "
                "takes %.0f MB.\n",
                baseline);
    if (startup)
        std::printf("Start-up to the first shown window (whole process, Xvfb): %.1f ms\n", *startup);
    else
        std::printf("Start-up to the first shown window: not measured (no Xvfb)\n");
}

} // namespace bench

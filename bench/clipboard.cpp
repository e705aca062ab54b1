// Big texts through the clipboard: Ctrl+A Ctrl+C Ctrl+V in the program, pastes from and copies to xclip.
#include "bench/clipboard.h"

#include "bench/harness.h"
#include "document/textfile.h"
#include "mainwindow/form1.h"
#include "platform/editingarea/memo.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>

namespace bench {
namespace {

constexpr qsizetype kRoundTrip = 100 << 20;
constexpr qsizetype kXSizes[] = {30 << 20, 100 << 20};
constexpr int kRuns = 3;

// Lines ended as another program's text is (LF).
QByteArray Lines(qsizetype size) { return UmlautLines(size, "\n"); }

bool Write(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The time of a copy of the bytes into fresh memory, the least any paste of them costs.
double MemcpyMs(const QByteArray &bytes)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray copy(bytes.size(), Qt::Uninitialized);
    std::memcpy(copy.data(), bytes.constData(), size_t(bytes.size()));
    const double ms = Ms(timer);
    return copy.back() == bytes.back() ? ms : -1;
}

double PeakMb() { return double(StatusKilobytes("VmHWM:")) / 1024; }
double ResidentMb() { return double(StatusKilobytes("VmRSS:")) / 1024; }

// From now on the peak is counted anew (VmHWM starts again from what is resident); what is resident.
double ResetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
    return ResidentMb();
}

// Ctrl+A and Ctrl+V, until the pasted text is painted; the milliseconds, or -1 if the text is not it.
double TimePaste(Window &window, qsizetype expected)
{
    platform::TMemo &memo = *window.form().Memo1;
    QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
    Settle();
    const int before = window.counter->paints;
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
    WaitForPaint(*window.counter, before);
    const double ms = Ms(timer);
    return memo.DisplayLength() == expected ? ms : -1;
}

QString Xclip() { return QStandardPaths::findExecutable(QStringLiteral("xclip")); }

// xclip reading the clipboard to its end, its output thrown away; the milliseconds, or -1.
double TimeXclipOut(QProcessEnvironment environment)
{
    QProcess out;
    out.setProcessEnvironment(environment);
    out.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    out.start(Xclip(), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
    // Our own process may be the owner: its events are handled while xclip reads.
    while (out.state() != QProcess::NotRunning && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        out.waitForFinished(1);
    }
    return out.exitStatus() == QProcess::NormalExit && out.exitCode() == 0 ? Ms(timer) : -1;
}

// xclip owning the clipboard with the file's bytes; it goes into the background once it owns it.
bool XclipIn(QProcessEnvironment environment, const QString &name)
{
    QProcess in;
    in.setProcessEnvironment(environment);
    in.start(Xclip(), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i"), name});
    return in.waitForFinished(60000) && in.exitCode() == 0;
}

void PrintLine(const char *label, double ms, double floor, const char *floorName)
{
    if (ms < 0 || floor <= 0)
        std::printf("  %-34s   failed\n", label);
    else
        std::printf("  %-34s %8.1f %9.1f %7.2f  %s\n", label, ms, floor, ms / floor, floorName);
}

} // namespace

// Child process (offscreen): a file of 100 MB opened, Ctrl+A Ctrl+C, then Ctrl+V over it; the
// figures as "name value" lines. Peaks are what the open and the paste add to what was resident
// before each: before the paste the clipboard holds the copy and the document the text it replaces.
int RoundTripChild()
{
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("text.txt"));
    double floor = -1;
    {
        const QByteArray text = Lines(kRoundTrip);
        if (!Write(name, text))
            return 1;
        floor = MemcpyMs(text);
    }
    Window window;
    platform::TMemo &memo = *window.form().Memo1;
    const double before = ResetPeak();
    TimeOpen(window.form(), *window.counter, name);
    const double opened = PeakMb() - before;
    const qsizetype length = memo.DisplayLength();
    QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
    const double selected = ResidentMb();
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
    const double copied = Ms(timer);
    const double copyMb = ResidentMb() - selected;
    const double resident = ResetPeak();
    const double paste = TimePaste(window, length);
    std::printf("floor %.1f\nopened %.0f\ncopy %.1f\ncopymb %.0f\npaste %.1f\npastepeak %.0f\nmb %.0f\n", floor, opened,
                copied, copyMb, paste, PeakMb() - resident, double(kRoundTrip) / (1 << 20));
    return paste < 0 ? 1 : 0;
}

// Child process (on an X server): for each size, the file opened once for its peak, then pasted from
// xclip into an empty text (the median of kRuns), then copied out and read by xclip; the floor is
// xclip to xclip of the same bytes.
int XClipboardChild(const QString &folder)
{
    Window window;
    platform::TMemo &memo = *window.form().Memo1;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const qsizetype size : kXSizes) {
        const QString name = folder + QStringLiteral("/x") + QString::number(size) + QStringLiteral(".txt");
        if (!Write(name, Lines(size)))
            return 1;
        window.form().FileNew(nullptr);
        Settle();
        const double before = ResetPeak();
        TimeOpen(window.form(), *window.counter, name);
        const double opened = PeakMb() - before;
        const qsizetype length = memo.DisplayLength();
        window.form().FileNew(nullptr);
        Settle();

        std::vector<double> floors, pastes, copies;
        double pastePeak = 0, copyKeeps = 0;
        for (int run = 0; run < kRuns; ++run) {
            if (!XclipIn(environment, name))
                return 1;
            floors.push_back(TimeXclipOut(environment));
            window.form().FileNew(nullptr);
            Settle();
            const double resident = ResetPeak();
            pastes.push_back(TimePaste(window, length));
            pastePeak = std::max(pastePeak, PeakMb() - resident);
            const double unselected = ResidentMb();
            QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier); // the selection goes to PRIMARY
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
            if (run == 0) // later runs free the PRIMARY text of the run before
                copyKeeps = ResidentMb() - unselected;
            const double out = TimeXclipOut(environment);
            copies.push_back(out < 0 ? -1 : Ms(timer));
        }
        const auto failed = [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()) < 0; };
        const int mb = int(size >> 20);
        std::printf("xfloor%d %.1f\nxpaste%d %.1f\nxcopy%d %.1f\nxopened%d %.0f\nxpeak%d %.0f\nxkeeps%d %.0f\n", mb,
                    Median(floors), mb, failed(pastes) ? -1 : Median(pastes), mb, failed(copies) ? -1 : Median(copies),
                    mb, opened, mb, pastePeak, mb, copyKeeps);
        QFile::remove(name);
    }
    return 0;
}

QByteArray MeasureClipboard()
{
    QByteArray figures;
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--round-trip")});
        if (child.waitForFinished(120000) && child.exitCode() == 0)
            figures += child.readAllStandardOutput();
    }
    if (Xclip().isEmpty()) {
        figures += "xskip no xclip (scripts/install-deps.sh bench installs it)\n";
        return figures;
    }
    XServer server;
    if (server.display.isEmpty()) {
        figures += "xskip no Xvfb (scripts/install-deps.sh bench installs it)\n";
        return figures;
    }
    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("DISPLAY"), server.display);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--x-clipboard"), folder.path()});
    if (child.waitForFinished(300000) && child.exitCode() == 0)
        figures += child.readAllStandardOutput();
    else
        figures += "xskip the child on the X server failed\n";
    return figures;
}

void PrintClipboard(const QByteArray &figures)
{
    QHash<QByteArray, QByteArray> value;
    for (const QByteArray &line : figures.trimmed().split('\n')) {
        const qsizetype space = line.indexOf(' ');
        value.insert(line.left(space), line.mid(space + 1));
    }
    const auto number = [&](const QByteArray &key) { return value.value(key, "-1").toDouble(); };
    std::printf("\nClipboard, 80-byte lines with umlauts   ms  Floor ms  /Floor  Floor\n");
    const double floor = number("floor");
    PrintLine("Ctrl+C in the program, 100 MB", number("copy"), floor, "memcpy of the bytes");
    PrintLine("Ctrl+A Ctrl+C, Ctrl+V, 100 MB", number("paste"), floor, "memcpy of the bytes");
    std::printf("  the copy keeps %.0f MB for %.0f MB of text; at its peak the paste adds %.0f MB to what was\n"
                "  resident, the open of the same text %.0f MB (limit %.0f MB: the open's and 1.5x the text)\n",
                number("copymb"), number("mb"), number("pastepeak"), number("opened"),
                number("opened") + 1.5 * number("mb"));
    if (value.contains("xskip")) {
        std::printf("  from and to other programs: not measured (%s)\n", value.value("xskip").constData());
        return;
    }
    for (const qsizetype size : kXSizes) {
        const int mb = int(size >> 20);
        const QByteArray n = QByteArray::number(mb);
        const double xfloor = number("xfloor" + n);
        PrintLine(qPrintable(QStringLiteral("xclip -i, Ctrl+V, %1 MB").arg(mb)), number("xpaste" + n), xfloor,
                  "xclip -i to xclip -o");
        PrintLine(qPrintable(QStringLiteral("Ctrl+C, xclip -o, %1 MB").arg(mb)), number("xcopy" + n), xfloor,
                  "xclip -i to xclip -o");
        std::printf("  at its peak the paste adds %.0f MB, the open %.0f MB (limit %.0f MB); Ctrl+A and Ctrl+C keep "
                    "%.0f MB on PRIMARY and CLIPBOARD\n",
                    number("xpeak" + n), number("xopened" + n), number("xopened" + n) + 1.5 * mb, number("xkeeps" + n));
    }
    std::printf("Pastes until painted, from an empty text (xclip) or over the whole text (Ctrl+A); on Xvfb the\n"
                "median of %d runs. A copy to xclip until xclip has read it all.\n",
                kRuns);
}

} // namespace bench

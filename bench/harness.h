// What every area of the benchmark shares: timing until painted, medians, child processes, the main table.
#pragma once

#include "bench/samples.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <optional>
#include <sys/types.h>
#include <vector>

class QWidget;
class TForm1;

namespace bench {

constexpr int kFirstKeys = 20; // after a fresh open, at the end of the text

double Median(std::vector<double> values);
inline double Ms(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }
// Whole lines of 80 bytes with umlauts, ended by lineEnd, of at least size bytes.
QByteArray UmlautLines(qsizetype size, QByteArrayView lineEnd);
// The process's processor time so far, in milliseconds.
double CpuMs();
QByteArray ReadAll(const QString &name);
// A field of /proc/self/status in kilobytes ("VmHWM:", the peak; "VmRSS:", resident now); -1 if missing.
long StatusKilobytes(const char *field);

// Counts the paint events of the editing area, so a measurement ends when the text is on screen.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *viewport);
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override;
};

void WaitForPaint(PaintCounter &counter, int before);
void Settle();

// The main window, shown and active, its editing area's paints counted.
struct Window {
    Window();
    TForm1 &form();
    std::optional<PaintCounter> counter;
};

// The Open command after its dialog, as FileOpen runs it, until the text is shown; when idle is given,
// it gets the time until no event is left to handle (the paints the first one asks for, say).
double TimeOpen(TForm1 &form, PaintCounter &counter, const QString &name, double *idle = nullptr);
// One key, pressed and released in the editing area.
void PressKey(TForm1 &form, Qt::Key key, const QString &text);
// One key, pressed and released in the editing area, until its effect is painted.
double TimeKey(TForm1 &form, PaintCounter &counter, Qt::Key key, const QString &text);
double TimeKeyPress(TForm1 &form, PaintCounter &counter);

// An X server of our own; it tells its display number when ready. display stays empty without Xvfb.
class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;
    QString display;

private:
    pid_t pid = -1;
};

// The whole process's peak resident memory in MB, as a fresh child process measures it.
struct Peak {
    double before = -1, after = -1, afterKeys = -1, slowestFirstKey = -1;
};

// Child process: one open of one file, then the whole process's peak resident memory; then Ctrl+End,
// the first keys (the slowest of them) and the peak after them.
int PeakChild(const QString &name);
Peak MeasurePeak(const QString &name);

// One line of the main table: a file opened, saved, typed into and opened in a fresh process.
struct Row {
    const Sample *sample;
    double read, floor, open, save, inPlace, key; // floor: one thread's read and decode to UTF-16
    Peak peak;
    bool saveExact, inPlaceExact, keyTyped;
};

void PrintTable(const std::vector<Row> &rows, std::optional<double> startup, double baseline);

} // namespace bench

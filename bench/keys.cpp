// Times keys until their effect is painted, and the repaint and processor time a blinking caret costs.
#include "bench/keys.h"

#include "mainwindow/form1.h"
#include "platform/editingarea/memo.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace bench {
namespace {

// An odd number, so the median is one of the measured times, the eighth of the sorted fifteen.
constexpr int kKeyPresses = 15;

} // namespace

void MeasureKeysAtEnd(Window &window, Row &row)
{
    QTest::keyClick(window.form().Memo1, Qt::Key_End, Qt::ControlModifier);
    const qsizetype length = window.form().Memo1->DisplayLength();
    std::vector<double> keys;
    for (int press = 0; press < kKeyPresses; ++press)
        keys.push_back(TimeKeyPress(window.form(), *window.counter));
    // The length shows that no key was lost or doubled, the ending that the keys went to the end
    // of the text. The typed letters stay in the memo; the caller clears it.
    row.keyTyped = window.form().Memo1->DisplayLength() == length + kKeyPresses
                   && window.form().Memo1->Text().endsWith(QByteArray(kKeyPresses, 'x'));
    row.key = Median(keys);
}

void PrintFirstKeys(const std::vector<Row> &rows)
{
    std::printf("\nAfter a fresh open: Ctrl+End and the first %d keys\n%-26s %15s %16s\n", kFirstKeys, "File",
                "Slowest key ms", "Peak after MB");
    for (const Row &row : rows)
        std::printf("%-26s %15.2f %16.0f\n", row.sample->label, row.peak.slowestFirstKey, row.peak.afterKeys);
}

double TimeCaretLineRepaint(platform::TMemo &memo)
{
    // The position is turned into a y coordinate within the viewport, so the strip covers the
    // caret's line only while that line is in view.
    const long caret = memo.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const int y = int(memo.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, caret));
    const int height = int(memo.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
    std::vector<double> times;
    for (int run = 0; run < 9; ++run) {
        QElapsedTimer timer;
        timer.start();
        // repaint() paints before it returns, so the timer covers the painting without an event
        // loop; update() would only ask for a later paint.
        memo.viewport()->repaint(QRect(0, y, memo.viewport()->width(), height));
        times.push_back(Ms(timer));
    }
    return Median(times);
}

double TimeWholeRepaint(platform::TMemo &memo)
{
    std::vector<double> times;
    for (int run = 0; run < 9; ++run) {
        QElapsedTimer timer;
        timer.start();
        memo.viewport()->repaint();
        times.push_back(Ms(timer));
    }
    return Median(times);
}

double BusyAfterCtrlEnd(TForm1 &form)
{
    // exec() sleeps while there is nothing to do. Polling with processEvents, as Settle and
    // WaitForPaint do, would itself use the processor and spoil the figure.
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
    // Percent of one core: 12 ms of processor time in 1000 ms give 1.2. Several busy threads can
    // bring it above 100.
    return 100 * (CpuMs() - cpu) / Ms(wall);
}

} // namespace bench

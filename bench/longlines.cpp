// Times the keys that are costly in a line of millions of characters, and checks the text is as typed.
#include "bench/longlines.h"

#include "bench/keys.h"
#include "mainwindow/form1.h"
#include "platform/editingarea/memo.h"

#include <cstdio>

namespace bench {
namespace {

// MeasureLongLine carries one sample through a single form: repeated opens, keys at three places
// of the long line, typing over selections, keys on the neighbouring line, and last the repaints
// at the end of the text. The order matters because the steps share the form's text: later ones
// take their byte offsets and expected lengths from what earlier ones left. A mismatch clears the
// row's intact flag, which no later check sets again. The two print functions turn the finished
// rows into tables, the second only for samples with a neighbour.
constexpr int kLongLineKeys = 7; // at each place, then as many Backspaces

// A key pressed and released in the editing area, until the whole of it is painted again.
double TimeKeyAndRepaint(TForm1 &form, Qt::Key key, const QString &text)
{
    Settle();
    QElapsedTimer timer;
    timer.start();
    PressKey(form, key, text);
    // repaint() paints before it returns, unlike update(), so the clock covers the whole viewport
    // and not just the request to paint it.
    form.Memo1->viewport()->repaint();
    return Ms(timer);
}

// Keys at the start of the line beside the long one, each press taken back before the next kind.
void MeasureBeside(TForm1 &form, qsizetype start, LongLineRow &row)
{
    platform::TMemo &memo = *form.Memo1;
    const qsizetype length = memo.DisplayLength();
    memo.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(start));
    std::vector<double> keys, backs, enters, joins;
    for (int press = 0; press < kLongLineKeys; ++press)
        keys.push_back(TimeKeyAndRepaint(form, Qt::Key_X, QStringLiteral("x")));
    for (int press = 0; press < kLongLineKeys; ++press)
        backs.push_back(TimeKeyAndRepaint(form, Qt::Key_Backspace, QStringLiteral("\b")));
    // The seven x's are gone again by now, so Enter splits the line at its very start; the joins
    // below then need one Backspace per line break.
    for (int press = 0; press < kLongLineKeys; ++press)
        enters.push_back(TimeKeyAndRepaint(form, Qt::Key_Return, QStringLiteral("\r")));
    for (int press = 0; press < kLongLineKeys; ++press)
        joins.push_back(TimeKeyAndRepaint(form, Qt::Key_Backspace, QStringLiteral("\b")));
    // Seven x's and seven line breaks were typed and taken back, so the length must be what it was
    // on entry.
    row.intact = row.intact && memo.DisplayLength() == length;
    row.besideKey = Median(keys);
    row.besideBack = Median(backs);
    row.besideEnter = Median(enters);
    row.besideJoin = Median(joins);
}

} // namespace

LongLineRow MeasureLongLine(TForm1 &form, PaintCounter &counter, const LongLine &sample, const QString &name)
{
    LongLineRow row;
    // Only the address is kept, and the print functions read the label through it, so the sample
    // must outlive the row.
    row.sample = &sample;
    std::vector<double> opens, idles;
    for (int run = 0; run < sample.runs; ++run) {
        double idle = 0;
        opens.push_back(TimeOpen(form, counter, name, &idle));
        idles.push_back(idle);
    }
    row.open = Median(opens);
    row.idle = Median(idles);
    platform::TMemo &memo = *form.Memo1;
    const qsizetype length = memo.DisplayLength();
    // The samples' line ends are CR LF, so their bytes are where the editing area shows them.
    const LineSpan line = LongestLine(ReadAll(name));
    // Byte offsets into the whole text: behind "Erste Zeile" and its CR LF the long line starts at
    // 13, not 0.
    const qsizetype middle = line.start + (line.end - line.start) / 2;
    const unsigned long places[3] = {static_cast<unsigned long>(line.start), static_cast<unsigned long>(middle),
                                     static_cast<unsigned long>(line.end)};
    for (int place = 0; place < 3; ++place) {
        // The middle of a character, moved to its start, is where a user's click would land.
        const long at = memo.SendScintilla(QsciScintillaBase::SCI_POSITIONBEFORE, places[place] + 1);
        // The end is used as it stands: it is already a character boundary, and the byte after it
        // belongs to the line end or lies past the text. For a three-byte character at 3000, a
        // middle of 3001 becomes 3000.
        memo.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, place == 2 ? places[place] : static_cast<unsigned long>(at));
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
    // Lengths would miss a key that landed in the wrong place, so the whole text is compared. This
    // has to come before the typing below, which changes the text for good.
    row.intact = row.intact && memo.Text() == ReadAll(name);
    // Typing over a selection deletes and inserts before the line is shown again.
    std::vector<double> overs;
    // Each selection ends where the previous one began, so it holds untouched text and the earlier
    // edits, all behind it, do not shift its offsets. With the middle at 5000000 the first covers
    // 5000000 to 5000003, the second 4999997 to 5000000.
    for (int press = 0; press < kLongLineKeys; ++press) {
        const unsigned long from = static_cast<unsigned long>(middle - 3 * press);
        memo.SendScintilla(QsciScintillaBase::SCI_SETSEL, from, long(from + 3));
        Settle();
        overs.push_back(TimeKey(form, counter, Qt::Key_X, QStringLiteral("x")));
    }
    row.over = Median(overs);
    row.intact = row.intact && memo.DisplayLength() == length - 2 * kLongLineKeys;
    // A long line at 0 has its neighbour after its CR LF, moved up by the 14 bytes typing over
    // removed: an end at 10000000 gives 10000002 - 14 = 9999988. Otherwise the neighbour is the
    // first line, which those edits did not move.
    if (sample.beside != Beside::Nothing)
        MeasureBeside(form, line.start == 0 ? line.end + 2 - 2 * kLongLineKeys : 0, row);
    // Goes first of the three, because its Ctrl+End takes the caret to the end of the text, where
    // the two repaints are timed.
    row.busy = BusyAfterCtrlEnd(form);
    row.blink = TimeCaretLineRepaint(memo);
    row.repaint = TimeWholeRepaint(memo);
    form.FileNew(nullptr);
    row.peak = MeasurePeak(name);
    return row;
}

void PrintLongLines(const std::vector<LongLineRow> &rows)
{
    if (rows.empty())
        return;
    std::printf("\n%-26s %8s %8s %26s %26s %9s %8s %10s %6s %15s\n", "One line", "Open ms", "Idle ms",
                "Key ms start/middle/end", "Backspace ms start/mid/end", "Over ms", "Blink ms", "Repaint ms", "Busy %",
                "Peak MB open/keys");
    for (const LongLineRow &row : rows) {
        // Three figures of width 8 with two spaces fill the 26 columns of their heading, and 7 + 1
        // + 7 the 15 of the peak; change both formats together.
        std::printf("%-26s %8.1f %8.1f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %9.2f %8.2f %10.2f %6.1f %7.0f %7.0f%s\n",
                    row.sample->label, row.open, row.idle, row.key[0], row.key[1], row.key[2], row.back[0], row.back[1],
                    row.back[2], row.over, row.blink, row.repaint, row.busy, row.peak.after, row.peak.afterKeys,
                    row.intact ? "" : "  (text not as typed!)");
    }
    std::printf(
        "Idle ms: the open until no event is left to handle; Key, Backspace and Over: in the (first) long "
        "line;\nOver ms: a key typed over three selected characters in its middle; Blink ms: a repaint of the "
        "caret's\nline at the end of the text; Repaint ms: a repaint of the whole editing area there, nothing "
        "changed;\nBusy %%: one core's share in the second after the first second following Ctrl+End, the focus "
        "in the\nediting area; Peak MB: the whole process (VmHWM) after the open in a fresh process, and after "
        "Ctrl+End\nand the first keys there.\n");
}

void PrintBesideLongLines(const std::vector<LongLineRow> &rows)
{
    bool any = false;
    for (const LongLineRow &row : rows)
        any = any || row.besideKey >= 0;
    if (!any)
        return;
    std::printf("\n%-26s %8s %13s %9s %8s\n", "Beside the long line", "Key ms", "Backspace ms", "Enter ms", "Join ms");
    for (const LongLineRow &row : rows) {
        // The fields start at -1 and a measured time is never negative, so the sign tells whether
        // MeasureBeside ran for the row.
        if (row.besideKey >= 0)
            std::printf("%-26s %8.2f %13.2f %9.2f %8.2f\n", row.sample->label, row.besideKey, row.besideBack,
                        row.besideEnter, row.besideJoin);
    }
    std::printf("At the start of the line beside the (first) long line: its empty last line, the short line before it "
                "or\nthe second long line; each until the whole editing area is painted again; Join ms: the "
                "Backspace that\njoins the lines after Enter.\n");
}

} // namespace bench

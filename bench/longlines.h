// Long lines: a line of 1 or 10 MB, alone or beside others, opened, typed into at its start, middle and
// end, then repainted and left to blink; the peak memory of opening it in a process of its own.
#pragma once

#include "bench/harness.h"

namespace bench {

struct LongLineRow {
    const LongLine *sample = nullptr;
    double open = 0, idle = 0; // until shown, and until no event is left
    double key[3] = {}, back[3] = {}; // at the start, in the middle, at the end
    double over = 0; // a key typed over three selected characters in the middle
    double blink = 0, repaint = 0, busy = 0;
    Peak peak; // of a fresh process that opens the file, then types at its end
    bool intact = true;
    // At the start of the line beside the long one (its empty last line, the short line before it,
    // the second long line): a key, a Backspace, Enter and the Backspace that joins the lines again,
    // each until the whole editing area is painted anew. Negative for a line alone.
    double besideKey = -1, besideBack = -1, besideEnter = -1, besideJoin = -1;
};

LongLineRow MeasureLongLine(TForm1 &form, PaintCounter &counter, const LongLine &sample, const QString &name);
void PrintLongLines(const std::vector<LongLineRow> &rows);
void PrintBesideLongLines(const std::vector<LongLineRow> &rows);

} // namespace bench

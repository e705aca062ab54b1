// Keys and repaints: a key at each file's end, the first keys after a fresh open, what a caret blink costs.
#pragma once

#include "bench/harness.h"

namespace platform {
class TMemo;
}

namespace bench {

// Ctrl+End and keys at the end of the text: fills in the row's key figures.
void MeasureKeysAtEnd(Window &window, Row &row);
void PrintFirstKeys(const std::vector<Row> &rows);

// What a caret blink repaints: the caret's line across the editing area.
double TimeCaretLineRepaint(platform::TMemo &memo);
// A repaint of the whole editing area with nothing changed, as scrolling or an uncovered window asks.
double TimeWholeRepaint(platform::TMemo &memo);
// The share of one core the process uses in the second after the caret went to the end, the
// focus in the editing area: only the caret blinks then.
double BusyAfterCtrlEnd(TForm1 &form);

} // namespace bench

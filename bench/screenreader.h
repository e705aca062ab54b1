// The screen reader: a long line and a large file, with a screen reader listening and without one.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace bench {

struct ScreenReaderRow {
    QString place;
    double move, offset, key, backspace, blink;
};

struct ScreenReaderFigures {
    double open = -1;
    std::vector<ScreenReaderRow> rows;
};

struct ScreenReaderRun {
    const char *label;
    std::optional<ScreenReaderFigures> listening, silent;
};

// Child process on its own X server, listening: in a D-Bus session with the accessibility bus up, as
// on a desktop with a screen reader; silent: without any. A long line opened, then at its start,
// middle and end a caret move there and back, the caret offset a screen reader then asks for, a key,
// a Backspace and a caret blink. Prints the open, then one line of medians per place; fails when a
// screen reader listens or not other than asked.
int ScreenReaderChild(const QString &name, bool listening);
// Each file the screen reader is measured on, both ways; names are the files of kSamples, those not
// generated yet made here.
std::vector<ScreenReaderRun> MeasureScreenReaders(const std::vector<QString> &names);
// Each place with the screen reader listening, without it, and what listening adds.
void PrintScreenReader(const ScreenReaderRun &run);

} // namespace bench

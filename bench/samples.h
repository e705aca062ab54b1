// The files the benchmark measures: many lines in both code pages, and single long lines.
#pragma once

#include "platform/files/codepage.h"

#include <QString>

namespace bench {

constexpr qint64 kMB = 1000 * 1000;

// None: the text in one line; Final: in one line ended by CR LF, so an empty last line is shown below it.
enum class Ends { CrLf, Lf, None, Final };

struct Sample {
    const char *label;
    qint64 size;
    platform::CodePage page;
    Ends ends;
    int runs;
};

inline const Sample kSamples[] = {
    {"Windows-1252 CR LF   1 MB", 1 * kMB, platform::CodePage::Windows1252, Ends::CrLf, 21},
    {"UTF-8        CR LF   1 MB", 1 * kMB, platform::CodePage::Utf8, Ends::CrLf, 21},
    {"Windows-1252 CR LF  10 MB", 10 * kMB, platform::CodePage::Windows1252, Ends::CrLf, 9},
    {"UTF-8        CR LF  10 MB", 10 * kMB, platform::CodePage::Utf8, Ends::CrLf, 9},
    {"Windows-1252 CR LF 100 MB", 100 * kMB, platform::CodePage::Windows1252, Ends::CrLf, 5},
    {"UTF-8        CR LF 100 MB", 100 * kMB, platform::CodePage::Utf8, Ends::CrLf, 5},
    {"Windows-1252 LF    100 MB", 100 * kMB, platform::CodePage::Windows1252, Ends::Lf, 5},
    {"UTF-8        LF    100 MB", 100 * kMB, platform::CodePage::Utf8, Ends::Lf, 5},
    {"UTF-8 one line      10 MB", 10 * kMB, platform::CodePage::Utf8, Ends::None, 5},
    {"UTF-8 line + CR LF  10 MB", 10 * kMB, platform::CodePage::Utf8, Ends::Final, 5},
    {"Windows-1252 CR LF   1 GB", 1000 * kMB, platform::CodePage::Windows1252, Ends::CrLf, 3},
};

// Single lines, the hard case for the editing component: prose as in a one-line log, minified JSON,
// one letter repeated and Chinese text, the last two without a space or other break character; a
// short text repeated and a list of zeros, text of one period; and prose with a tab now and then.
enum class Content { Words, Json, Letter, Cjk, Repeated, Zeros, Tabs };
// What stands beside the long line: nothing, its CR LF (and the empty last line after it), a short
// line before and after it, or a second long line of the same size, both shown at once.
enum class Beside { Nothing, LineEnd, ShortLines, SecondLine };

struct LongLine {
    const char *label;
    qint64 size; // of each long line
    Content content;
    Beside beside;
    int runs;
};

inline const LongLine kLongLines[] = {
    {"words one line       1 MB", 1 * kMB, Content::Words, Beside::Nothing, 9},
    {"JSON one line        1 MB", 1 * kMB, Content::Json, Beside::Nothing, 9},
    {"words one line      10 MB", 10 * kMB, Content::Words, Beside::Nothing, 5},
    {"JSON one line       10 MB", 10 * kMB, Content::Json, Beside::Nothing, 5},
    {"letter one line     10 MB", 10 * kMB, Content::Letter, Beside::Nothing, 5},
    {"CJK one line        10 MB", 10 * kMB, Content::Cjk, Beside::Nothing, 5},
    {"abc one line        10 MB", 10 * kMB, Content::Repeated, Beside::Nothing, 5},
    {"0, one line         10 MB", 10 * kMB, Content::Zeros, Beside::Nothing, 5},
    {"tabs one line       10 MB", 10 * kMB, Content::Tabs, Beside::Nothing, 5},
    {"words line + CR LF  10 MB", 10 * kMB, Content::Words, Beside::LineEnd, 5},
    {"words between lines 10 MB", 10 * kMB, Content::Words, Beside::ShortLines, 5},
    {"JSON line + CR LF   10 MB", 10 * kMB, Content::Json, Beside::LineEnd, 3},
    {"JSON between lines  10 MB", 10 * kMB, Content::Json, Beside::ShortLines, 3},
    {"letter line + CR LF 10 MB", 10 * kMB, Content::Letter, Beside::LineEnd, 3},
    {"letter between lines 10 MB", 10 * kMB, Content::Letter, Beside::ShortLines, 3},
    {"CJK line + CR LF    10 MB", 10 * kMB, Content::Cjk, Beside::LineEnd, 3},
    {"CJK between lines   10 MB", 10 * kMB, Content::Cjk, Beside::ShortLines, 3},
    {"abc line + CR LF    10 MB", 10 * kMB, Content::Repeated, Beside::LineEnd, 3},
    {"abc between lines   10 MB", 10 * kMB, Content::Repeated, Beside::ShortLines, 3},
    {"0, line + CR LF     10 MB", 10 * kMB, Content::Zeros, Beside::LineEnd, 3},
    {"0, between lines    10 MB", 10 * kMB, Content::Zeros, Beside::ShortLines, 3},
    {"tabs line + CR LF   10 MB", 10 * kMB, Content::Tabs, Beside::LineEnd, 3},
    {"tabs between lines  10 MB", 10 * kMB, Content::Tabs, Beside::ShortLines, 3},
    {"words two lines   2x10 MB", 10 * kMB, Content::Words, Beside::SecondLine, 5},
};

// Writes about size bytes of lines of about 80 bytes, each in the given code page and with the given ends.
void Generate(const QString &name, const Sample &sample);
// About size bytes in one line: German words separated by spaces, records of minified JSON, one letter
// repeated, Chinese characters (which the editing area's font lacks) with their own punctuation, "abc "
// repeated, "0," repeated, or German words with a tab instead of a space every 20 to 60 words; with what
// the sample puts beside it.
void GenerateLongLine(const QString &name, const LongLine &sample);
// Where the text's first longest line starts and ends (before its line end), in bytes.
struct LineSpan {
    qsizetype start, end;
};
LineSpan LongestLine(const QByteArray &text);

} // namespace bench

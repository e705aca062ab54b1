// The files the benchmark measures: many lines in both code pages, and single long lines.
#pragma once

#include "platform/files/codepage.h"

#include <QString>

namespace bench {

constexpr qint64 kMB = 1000 * 1000;

enum class Ends { CrLf, Lf, None };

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
    {"Windows-1252 CR LF   1 GB", 1000 * kMB, platform::CodePage::Windows1252, Ends::CrLf, 3},
};

// Single lines, the hard case for the editing component: prose as in a one-line log, minified JSON,
// one letter repeated and Chinese text, the last two without a space or other break character.
enum class Content { Words, Json, Letter, Cjk };

struct LongLine {
    const char *label;
    qint64 size;
    Content content;
    int runs;
};

inline const LongLine kLongLines[] = {
    {"words one line       1 MB", 1 * kMB, Content::Words, 9},
    {"JSON one line        1 MB", 1 * kMB, Content::Json, 9},
    {"words one line      10 MB", 10 * kMB, Content::Words, 5},
    {"JSON one line       10 MB", 10 * kMB, Content::Json, 5},
    {"letter one line     10 MB", 10 * kMB, Content::Letter, 5},
    {"CJK one line        10 MB", 10 * kMB, Content::Cjk, 5},
};

// Writes about size bytes of lines of about 80 bytes, each in the given code page and with the given ends.
void Generate(const QString &name, const Sample &sample);
// About size bytes in one line: German words separated by spaces, records of minified JSON, one letter
// repeated or Chinese characters (which the editing area's font lacks) with their own punctuation.
void GenerateLongLine(const QString &name, const LongLine &sample);

} // namespace bench

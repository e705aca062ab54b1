// Where each character of a run of text ends: from a table of advances for a fixed-pitch font, from the
// glyph positions of one layout, or, for what neither can be trusted with, from Qt's layout per character.
//
// Asking QTextLine::cursorToX for every character, as QScintilla did, costs time in proportion to
// the run for each character; over the runs of a line of megabytes that is seconds. Both faster
// ways are used only where they give the very positions cursorToX gives: the table for a font whose
// layout is checked once to place characters at the sum of their advances, the glyph positions for
// text of one glyph per character laid out left to right. Anything else (right-to-left and complex
// scripts, combining marks, characters beyond the BMP, malformed UTF-8) is measured as before.
#include "QtTextWidths.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QRawFont>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <vector>

namespace {

struct Character {
    char32_t code;
    int bytes;
};

// Decodes the character at byte i as Qt would read it; false for malformed UTF-8, whose replacement
// characters Qt lays out in ways these shortcuts do not follow.
bool DecodeOne(const unsigned char *p, int len, int i, bool utf8, Character &out)
{
    const unsigned char lead = p[i];
    if (!utf8 || lead < 0x80) {
        out = {lead, 1};
        return true;
    }
    int bytes;
    char32_t code, lowest;
    if (lead >= 0xC2 && lead <= 0xDF) {
        bytes = 2, code = lead & 0x1Fu, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        bytes = 3, code = lead & 0x0Fu, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        bytes = 4, code = lead & 0x07u, lowest = 0x10000;
    } else {
        return false;
    }
    if (len - i < bytes)
        return false;
    for (int k = 1; k < bytes; ++k) {
        if ((p[i + k] & 0xC0) != 0x80)
            return false;
        code = (code << 6) | (p[i + k] & 0x3Fu);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    out = {code, bytes};
    return true;
}

bool Decode(const char *s, int len, bool utf8, std::vector<Character> &out)
{
    out.clear();
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    for (int i = 0; i < len;) {
        Character c;
        if (!DecodeOne(p, len, i, utf8, c))
            return false;
        out.push_back(c);
        i += c.bytes;
    }
    return true;
}

// Whether Qt gives the character a glyph of its own, placed after the one before it in a left-to-right
// line: no marks, controls, format or bidirectional characters, no script that is shaped.
bool StandsAlone(char32_t code)
{
    if (code >= 0x10000)
        return false;
    switch (QChar::category(code)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        break;
    }
    switch (QChar::direction(code)) {
    case QChar::DirL:
    case QChar::DirEN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS:
    case QChar::DirWS:
    case QChar::DirON:
        break;
    default:
        return false;
    }
    switch (QChar::script(code)) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    // Chinese and Japanese characters are not shaped: each is a glyph of its own, mostly from a fallback font.
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
        return true;
    default:
        return false;
    }
}

// Chinese and Japanese characters, which fonts do not kern: the advance a layout gave one of them is
// the advance it gets in every other.
bool Unkerned(char32_t code)
{
    if (code >= 0x10000 || !StandsAlone(code))
        return false;
    switch (QChar::script(code)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
        return true;
    default:
        // Their punctuation: CJK symbols, full-width forms.
        return (code >= 0x3000 && code <= 0x303F) || (code >= 0xFF00 && code <= 0xFF65);
    }
}

// Where each character ends by asking the layout for every one: exact for any text, and slow.
void FromCursors(const QTextLine &line, const QString &text, const char *s, int len, bool utf8, double *positions)
{
    if (!utf8) {
        for (int i = 0; i < len; ++i)
            positions[i] = line.cursorToX(i + 1);
        return;
    }
    int unit = 0, byte = 0;
    while (unit < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(s[byte]);
        const int bytes = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0x80 ? 2 : 1;
        const int units = lead >= 0xf0 ? 2 : 1;
        const double x = line.cursorToX(unit + units);
        for (int i = 0; i < bytes && byte < len; ++i)
            positions[byte++] = x;
        unit += units;
    }
    const double last = byte > 0 ? positions[byte - 1] : 0;
    while (byte < len)
        positions[byte++] = last;
}

// Where each character ends from the glyphs of one layout: when every character became one glyph, in
// order, a character ends where the next glyph starts, and the last where the line ends. False when
// the layout is not like that.
bool FromGlyphs(const QTextLayout &layout, const QTextLine &line, const std::vector<Character> &chars,
                double *positions)
{
    std::vector<double> starts;
    starts.reserve(chars.size());
    for (const QGlyphRun &run : layout.glyphRuns()) {
        if (run.isRightToLeft())
            return false;
        for (const QPointF &position : run.positions())
            starts.push_back(position.x());
    }
    if (starts.size() != chars.size() || starts.empty() || starts.front() != 0)
        return false;
    for (size_t k = 1; k < starts.size(); ++k) {
        if (starts[k] < starts[k - 1])
            return false;
    }
    const double end = line.cursorToX(line.textLength());
    if (end < starts.back())
        return false;
    int byte = 0;
    for (size_t k = 0; k < chars.size(); ++k) {
        const double x = k + 1 < chars.size() ? starts[k + 1] : end;
        for (int b = 0; b < chars[k].bytes; ++b)
            positions[byte++] = x;
    }
    return true;
}

QString ToQString(const char *s, int len, bool utf8)
{
    return utf8 ? QString::fromUtf8(s, len) : QString::fromLatin1(s, len);
}

}

namespace QtTextWidths {

// What is known about measuring one font on one kind of device.
class FontWidths {
public:
    FontWidths(const QFont &font, QPaintDevice *device);

    bool Matches(const QFont &other, QPaintDevice *device) const
    {
        return DpiOf(device) == dpi && other == font;
    }
    // Whether the character is in the font and as wide as every other in the table.
    bool InTable(char32_t code);

    // The advance of an unkerned character as a layout of glyphs gave it, 0 while none did; below 0
    // where two layouts gave it different ones.
    double &Learned(char32_t code)
    {
        if (learned.empty())
            learned.assign(0x10000, 0.0);
        return learned[code];
    }
    bool AnyLearned() const { return !learned.empty(); }
    // Learned without learning: for threads that measure at once.
    double LearnedSoFar(char32_t code) const { return learned.empty() ? 0 : learned[code]; }
    // How often an advance learned was found to differ in another layout, and so withdrawn.
    unsigned long withdrawn = 0;

    // The advance of a character of the BMP laid out alone, as the font (or the fallback Qt takes
    // for it) gives it.
    double OwnAdvance(char32_t code)
    {
        if (own.empty())
            own.assign(0x10000, -1.0);
        double &advance = own[code];
        if (advance < 0)
            advance = metrics.horizontalAdvance(QChar(char16_t(code)));
        return advance;
    }

    const QFont font;
    const std::pair<int, int> dpi;
    bool table = false;  // the font is fixed-pitch and laid out as its advances add up
    bool glyphs = false; // glyph positions were found to agree with the layout's cursor positions
    double advance = 0;

private:
    static std::pair<int, int> DpiOf(QPaintDevice *device)
    {
        return device ? std::make_pair(device->logicalDpiX(), device->logicalDpiY()) : std::make_pair(0, 0);
    }
    bool CheckTable(QPaintDevice *device);
    bool CheckGlyphs(QPaintDevice *device);

    QFontMetricsF metrics;
    QRawFont raw;
    std::vector<double> learned;
    std::vector<double> own;
    std::vector<unsigned char> kinds = std::vector<unsigned char>(0x10000, unknown);

public:
    enum : unsigned char { unknown, inTable, notInTable };
    // InTable as far as it was asked before: unknown where it was not.
    unsigned char KindSoFar(char32_t code) const { return code < kinds.size() ? kinds[code] : notInTable; }
};

}

using QtTextWidths::FontWidths;

namespace {

// Kerning pairs, ligatures and the like, then German with its typographic characters: what a font
// laid out otherwise than by its advances would show.
const char16_t kSample[] = u"AVAWAYATAvAwAyFAFaLTLVLWLYPAPaTATaTeToTyVAVaVeVoWAWaWeWoYAYaYeYo ffi ffl fi fl fj "
                           u"rv ry kv -> => != == === <= >= <> :: // /* */ ... www |> <| "
                           u"Äpfel Öfen Übung äöüß „Größe“ – € ‚Fuß‘ »Tür« — … éèàçñ ΑΒΓ αβγ АБВ абв";

}

QtTextWidths::FontWidths::FontWidths(const QFont &font_, QPaintDevice *device)
    : font(font_), dpi(DpiOf(device)), metrics(font_, device), raw(QRawFont::fromFont(font_))
{
    advance = metrics.horizontalAdvance(QLatin1Char(' '));
    table = CheckTable(device);
    glyphs = CheckGlyphs(device);
}

bool QtTextWidths::FontWidths::InTable(char32_t code)
{
    if (code >= kinds.size())
        return false;
    unsigned char &kind = kinds[code];
    if (kind == unknown) {
        const bool in = StandsAlone(code) && raw.supportsCharacter(uint(code))
                        && metrics.horizontalAdvance(QChar(char16_t(code))) == advance;
        kind = in ? inTable : notInTable;
    }
    return kind == inTable;
}

// A proportional font is refused at once; a fixed-pitch one must place every character of the sample
// it has where the table would.
bool QtTextWidths::FontWidths::CheckTable(QPaintDevice *device)
{
    if (!raw.isValid() || !(advance > 0))
        return false;
    QString sample;
    for (char16_t c = 0x21; c < 0x7F; ++c) {
        if (!InTable(c))
            return false;
        sample.append(QChar(c));
    }
    for (const char16_t c : kSample) {
        if (c != 0 && InTable(c))
            sample.append(QChar(c));
    }
    QTextLayout layout(sample, font, device);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    double x = 0;
    for (int i = 0; i < sample.size(); ++i) {
        x += advance;
        if (line.cursorToX(i + 1) != x)
            return false;
    }
    return true;
}

// Each word of the sample that the glyph positions are used for must come out as from the cursors.
bool QtTextWidths::FontWidths::CheckGlyphs(QPaintDevice *device)
{
    const QString sample = QString::fromUtf16(kSample);
    for (const QString &word : sample.split(QLatin1Char(' '))) {
        const QString text = word + QLatin1Char(' ') + word;
        const QByteArray bytes = text.toUtf8();
        std::vector<Character> chars;
        if (!Decode(bytes.constData(), int(bytes.size()), true, chars))
            return false;
        QTextLayout layout(text, font, device);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        std::vector<double> fromGlyphs(size_t(bytes.size())), fromCursors(size_t(bytes.size()));
        if (!FromGlyphs(layout, line, chars, fromGlyphs.data()))
            continue;
        FromCursors(line, text, bytes.constData(), int(bytes.size()), true, fromCursors.data());
        if (fromGlyphs != fromCursors)
            return false;
    }
    return true;
}

namespace {

// Shared, so that what threads measuring at once read stays while the list drops it.
const std::shared_ptr<FontWidths> &SharedWidthsOf(const QFont &font, QPaintDevice *device)
{
    // A few fonts are in use at a time; the one asked for last is nearly always asked for again.
    static std::vector<std::shared_ptr<FontWidths>> known;
    for (size_t i = 0; i < known.size(); ++i) {
        if (known[i]->Matches(font, device)) {
            if (i > 0)
                std::swap(known[i], known[0]);
            return known[0];
        }
    }
    if (known.size() >= 16)
        known.pop_back();
    known.insert(known.begin(), std::make_shared<FontWidths>(font, device));
    return known[0];
}

FontWidths &WidthsOf(const QFont &font, QPaintDevice *device)
{
    return *SharedWidthsOf(font, device);
}

}

namespace QtTextWidths {

bool Measure(const QFont &font, QPaintDevice *device, bool utf8, const char *s, int len, double *positions)
{
    FontWidths &widths = WidthsOf(font, device);
    if (widths.table) {
        const auto *p = reinterpret_cast<const unsigned char *>(s);
        double x = 0;
        int byte = 0;
        Character c;
        while (byte < len) {
            if (p[byte] < 0x80) {
                // Most text: one byte a character, nothing to decode.
                if (!widths.InTable(p[byte]))
                    break;
                x += widths.advance;
                positions[byte++] = x;
                continue;
            }
            if (!DecodeOne(p, len, byte, utf8, c) || !widths.InTable(c.code))
                break;
            x += widths.advance;
            for (int b = 0; b < c.bytes; ++b)
                positions[byte++] = x;
        }
        if (byte == len)
            return true;
    }
    static std::vector<Character> chars;
    const bool decoded = Decode(s, len, utf8, chars);
    // Characters of the table and unkerned ones whose advances layouts gave before: added up, as the
    // layout of them would.
    if (decoded && widths.glyphs && widths.AnyLearned()) {
        double x = 0;
        int byte = 0;
        for (const Character &c : chars) {
            double advance = (widths.table && widths.InTable(c.code)) ? widths.advance : 0;
            if (advance == 0 && Unkerned(c.code))
                advance = widths.Learned(c.code);
            if (!(advance > 0))
                break;
            x += advance;
            for (int b = 0; b < c.bytes; ++b)
                positions[byte++] = x;
        }
        if (byte == len)
            return true;
    }
    const QString text = ToQString(s, len, utf8);
    QTextLayout layout(text, font, device);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    if (decoded && widths.glyphs) {
        bool alone = true;
        for (const Character &c : chars)
            alone = alone && StandsAlone(c.code);
        if (alone && FromGlyphs(layout, line, chars, positions)) {
            // The positions add up only where no pair was kerned (nor a glyph otherwise moved): a
            // piece cut elsewhere from the same text would then be measured the same.
            bool addsUp = true;
            int byte = 0;
            double x = 0;
            for (const Character &c : chars) {
                byte += c.bytes;
                const double advance = positions[byte - 1] - x;
                x = positions[byte - 1];
                addsUp = addsUp && advance == widths.OwnAdvance(c.code);
                if (Unkerned(c.code)) {
                    double &known = widths.Learned(c.code);
                    if (known > 0 && known != advance)
                        ++widths.withdrawn;
                    known = (known == 0 || known == advance) ? advance : -1;
                }
            }
            return addsUp;
        }
    }
    FromCursors(line, text, s, len, utf8, positions);
    return false;
}

std::shared_ptr<const FontWidths> Known(const QFont &font, QPaintDevice *device)
{
    return SharedWidthsOf(font, device);
}

unsigned long Withdrawn(const FontWidths &known)
{
    return known.withdrawn;
}

// As Measure's table and its sums of learned advances, reading only what is known: a character whose
// place in the table was never asked for, or a run that only a layout can measure, is left (false).
bool MeasureKnown(const FontWidths &known, bool utf8, const char *s, int len, double *positions, bool &addsUp)
{
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    const auto kind = [&known](char32_t code) { return known.KindSoFar(code); };
    if (known.table) {
        double x = 0;
        int byte = 0;
        Character c;
        while (byte < len) {
            if (p[byte] < 0x80) {
                const unsigned char k = kind(p[byte]);
                if (k == FontWidths::unknown)
                    return false;
                if (k != FontWidths::inTable)
                    break;
                x += known.advance;
                positions[byte++] = x;
                continue;
            }
            if (!DecodeOne(p, len, byte, utf8, c))
                break;
            const unsigned char k = kind(c.code);
            if (k == FontWidths::unknown)
                return false;
            if (k != FontWidths::inTable)
                break;
            x += known.advance;
            for (int b = 0; b < c.bytes; ++b)
                positions[byte++] = x;
        }
        if (byte == len) {
            addsUp = true;
            return true;
        }
    }
    if (!known.glyphs || !known.AnyLearned())
        return false;
    double x = 0;
    Character c;
    for (int byte = 0; byte < len;) {
        if (!DecodeOne(p, len, byte, utf8, c))
            return false;
        double advance = 0;
        if (known.table) {
            const unsigned char k = kind(c.code);
            if (k == FontWidths::unknown)
                return false;
            if (k == FontWidths::inTable)
                advance = known.advance;
        }
        if (advance == 0 && Unkerned(c.code))
            advance = known.LearnedSoFar(c.code);
        if (!(advance > 0))
            return false;
        x += advance;
        for (int b = 0; b < c.bytes; ++b)
            positions[byte++] = x;
    }
    addsUp = true;
    return true;
}

bool UsesAdvanceTable(const QFont &font, QPaintDevice *device)
{
    return WidthsOf(font, device).table;
}

}

// Windows-1252 and UTF-8 conversions by table: exact for all 256 bytes and fast on large files,
// which the ICU-backed converters are not (no C1 round trip, and a detour through UTF-16).
#include "platform/files/codepage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

// The characters of bytes 0x80..0x9F; zero marks the five unassigned bytes, kept as C1 controls.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr char32_t CharOf(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F && kHigh[byte - 0x80] != 0)
        return kHigh[byte - 0x80];
    return byte;
}

struct Utf8Bytes {
    std::array<char, 3> data;
    int size;
};

constexpr Utf8Bytes Encode(char32_t ch)
{
    if (ch < 0x80)
        return {{char(ch)}, 1};
    if (ch < 0x800)
        return {{char(0xC0 | (ch >> 6)), char(0x80 | (ch & 0x3F))}, 2};
    return {{char(0xE0 | (ch >> 12)), char(0x80 | ((ch >> 6) & 0x3F)), char(0x80 | (ch & 0x3F))}, 3};
}

// Length of the UTF-8 sequence a lead byte opens (0 for a byte that cannot lead one).
int SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Decodes one well-formed sequence of the given length (the display only ever holds valid UTF-8).
char32_t DecodeSequence(const unsigned char *p, int length)
{
    char32_t ch = length == 1 ? p[0] : p[0] & (0x7F >> length);
    for (int i = 1; i < length; ++i)
        ch = (ch << 6) | (p[i] & 0x3F);
    return ch;
}

// How many of the next eight bytes are ASCII before the first that is not (8 when all are).
int AsciiPrefix8(const unsigned char *p)
{
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    const std::uint64_t high = word & 0x8080808080808080ULL;
    return high == 0 ? 8 : std::countr_zero(high) >> 3; // little-endian: the first byte is the lowest
}

// The byte of every character up to the last one Windows-1252 holds (U+2122), -1 where it has none,
// so encoding is a lookup.
// Built by the compiler: built on first use, it cost the first key typed into a Windows-1252 text
// half a millisecond.
constexpr char32_t kEncodeLimit = 0x2123;

constexpr auto kEncodeTable = [] {
    // Each byte marks its character: searching the bytes for every character takes clang's constant
    // evaluation past its step limit.
    std::array<std::int16_t, kEncodeLimit> t{};
    t.fill(-1);
    for (int b = 0; b < 256; ++b)
        t[CharOf(static_cast<unsigned char>(b))] = static_cast<std::int16_t>(b);
    return t;
}();

int TableByteOf(char32_t ch) { return ch < kEncodeLimit ? kEncodeTable[ch] : -1; }

} // namespace

const std::array<Utf8OfByte, 256> &Windows1252AsUtf8()
{
    static const auto table = [] {
        std::array<Utf8OfByte, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const Utf8Bytes enc = Encode(CharOf(static_cast<unsigned char>(b)));
            std::memcpy(t[b].bytes, enc.data.data(), 3);
            t[b].size = enc.size;
        }
        return t;
    }();
    return table;
}

bool Utf8Validator::Feed(QByteArrayView chunk)
{
    const auto *p = reinterpret_cast<const unsigned char *>(chunk.data());
    const auto *end = p + chunk.size();
    while (valid && p < end) {
        if (pending == 0) {
            // Whole sequences while they cannot run past the chunk: ASCII eight bytes at a time, the
            // two-byte sequences of Latin letters without the state machine.
            while (end - p >= 8) {
                const int ascii = AsciiPrefix8(p);
                p += ascii;
                if (ascii == 8)
                    continue;
                if (end - p < 4)
                    break;
                const unsigned char lead = *p;
                if (lead >= 0xC2 && lead <= 0xDF) {
                    if ((p[1] & 0xC0) != 0x80)
                        return valid = false;
                    p += 2;
                    continue;
                }
                const int length = SequenceLength(lead);
                if (length == 0)
                    return valid = false;
                const unsigned char second = p[1];
                if (second < (lead == 0xE0   ? 0xA0
                              : lead == 0xF0 ? 0x90
                                             : 0x80)
                    || second > (lead == 0xED   ? 0x9F
                                 : lead == 0xF4 ? 0x8F
                                                : 0xBF))
                    return valid = false;
                for (int i = 2; i < length; ++i) {
                    if ((p[i] & 0xC0) != 0x80)
                        return valid = false;
                }
                p += length;
            }
            if (p == end)
                break;
            const unsigned char lead = *p++;
            if (lead < 0x80)
                continue;
            pending = SequenceLength(lead) - 1;
            lower = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
            upper = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
            valid = pending > 0;
        } else {
            const unsigned char next = *p++;
            valid = next >= lower && next <= upper;
            lower = 0x80;
            upper = 0xBF;
            --pending;
        }
    }
    return valid;
}

bool IsValidUtf8(QByteArrayView bytes)
{
    Utf8Validator validator;
    validator.Feed(bytes);
    return validator.Finish();
}

void DecodeWindows1252(QByteArrayView bytes, QByteArray &out)
{
    const auto &table = Windows1252AsUtf8();
    const qsizetype start = out.size();
    out.resize(start + bytes.size() * 3 + 1); // one spare byte: table entries are copied four at a time
    char *dst = out.data() + start;
    const auto *src = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = src + bytes.size();
    while (src < end) {
        if (end - src >= 8) {
            const int ascii = AsciiPrefix8(src);
            std::memcpy(dst, src, 8); // the output is ahead of the input by at least the spare room
            src += ascii;
            dst += ascii;
            if (ascii == 8)
                continue;
        }
        const Utf8OfByte &enc = table[*src++];
        std::memcpy(dst, enc.bytes, 4);
        dst += enc.size;
    }
    out.resize(dst - out.data());
}

// Each byte from 0x80 on is two bytes in UTF-8, but some of 0x80..0x9F are three: so sixteen bytes
// at a time count their high bytes at once and look at a byte alone only when it is one of
// 0x80..0x9F, which German text has few of. The count is a popcnt where the processor has one (a
// clone chosen at start-up): Debian's baseline x86-64 has none, and std::popcount is then a call
// into libgcc.
__attribute__((target_clones("popcnt", "default"))) qsizetype Windows1252DisplaySize(QByteArrayView bytes)
{
    const auto &table = Windows1252AsUtf8();
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    qsizetype size = bytes.size();
#if defined(__SSE2__)
    const __m128i topThree = _mm_set1_epi8(char(0xE0)), c1Lead = _mm_set1_epi8(char(0x80));
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const unsigned high = unsigned(_mm_movemask_epi8(v));
        if (high == 0)
            continue;
        size += std::popcount(high);
        for (unsigned c1 = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, topThree), c1Lead))); c1 != 0;
             c1 &= c1 - 1)
            size += table[p[std::countr_zero(c1)]].size - 2;
    }
#endif
    for (; p < end; ++p)
        size += table[*p].size - 1;
    return size;
}

qsizetype EncodeWindows1252(QByteArrayView utf8, QByteArray &out)
{
    const auto *begin = reinterpret_cast<const unsigned char *>(utf8.data());
    const auto *p = begin;
    const auto *end = p + utf8.size();
    const qsizetype start = out.size();
    out.resize(start + utf8.size());
    char *dst = out.data() + start;
    while (p < end) {
        if (end - p >= 8) {
            const int ascii = AsciiPrefix8(p);
            std::memcpy(dst, p, 8); // never past the output: it is never ahead of the input
            p += ascii;
            dst += ascii;
            if (ascii == 8)
                continue;
        }
        const int length = SequenceLength(*p);
        if (length == 0) { // not UTF-8 at all: never produced by the editing area
            *dst++ = '?';
            ++p;
            continue;
        }
        if (end - p < length)
            break;
        const int byte = TableByteOf(DecodeSequence(p, length));
        *dst++ = byte < 0 ? '?' : char(byte);
        p += length;
    }
    out.resize(dst - out.data());
    return p - begin;
}

bool Windows1252EncodingResumesAfter(QByteArrayView before)
{
    // The encoding steps from a lead byte over as many bytes as it announces, whatever they are
    // (one for a byte that leads nothing): it lands on the place after before unless one of the
    // bytes there announces more than the rest of before holds.
    const auto *p = reinterpret_cast<const unsigned char *>(before.data());
    const qsizetype size = before.size();
    for (qsizetype i = std::max<qsizetype>(0, size - 3); i < size; ++i) {
        if (std::max(1, SequenceLength(p[i])) > size - i)
            return false;
    }
    return true;
}

bool RestrictToWindows1252(QByteArrayView utf8, QByteArray &out)
{
    QByteArray bytes;
    EncodeWindows1252(utf8, bytes);
    out.clear();
    DecodeWindows1252(bytes, out);
    return out != utf8;
}

} // namespace platform

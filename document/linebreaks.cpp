// Line-break normalisation: a scan for CR and LF eight bytes at a time, and runs without breaks
// copied in one piece into room reserved once per chunk; for the parallel load, a piece's line ends
// counted and the piece copied with the rule (and Windows-1252 decoded) sixteen bytes at a time.
#include "document/linebreaks.h"

#include "platform/files/codepage.h"

#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace document {
namespace {

// The first CR or LF in [p, end), or end.
const char *FindBreak(const char *p, const char *end)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        const std::uint64_t cr = word ^ (kOnes * '\r'), lf = word ^ (kOnes * '\n');
        // A zero byte in cr or lf is a break; the lowest flagged byte is exact (little-endian).
        const std::uint64_t hits = (((cr - kOnes) & ~cr) | ((lf - kOnes) & ~lf)) & kHigh;
        if (hits != 0)
            return p + (std::countr_zero(hits) >> 3);
    }
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

} // namespace

void LineBreakNormaliser::Feed(QByteArrayView chunk, QByteArray &out)
{
    const char *p = chunk.data();
    const char *end = p + chunk.size();
    const qsizetype start = out.size();
    out.resize(start + 2 * chunk.size() + 2); // at most every byte becomes a CR LF, and a pending CR
    char *dst = out.data() + start;
    if (pendingCr && p < end) {
        *dst++ = '\r';
        *dst++ = '\n';
        if (*p == '\n')
            ++p;
        pendingCr = false;
    }
    while (p < end) {
        const char *brk = FindBreak(p, end);
        std::memcpy(dst, p, brk - p);
        dst += brk - p;
        if (brk == end)
            break;
        if (*brk == '\r' && brk + 1 == end) {
            pendingCr = true;
            break;
        }
        *dst++ = '\r';
        *dst++ = '\n';
        p = brk + (*brk == '\r' && brk[1] == '\n' ? 2 : 1);
    }
    out.resize(dst - out.data());
}

void LineBreakNormaliser::Finish(QByteArray &out)
{
    if (pendingCr)
        out.append("\r\n", 2);
    pendingCr = false;
}

QByteArray NormaliseLineBreaks(QByteArrayView bytes)
{
    QByteArray out;
    LineBreakNormaliser normaliser;
    normaliser.Feed(bytes, out);
    normaliser.Finish(out);
    return out;
}

// Line ends sixteen bytes at a time: a CR, or an LF not right after one, ends a line; an LF right
// after a CR takes back the byte its CR added. The counts are a popcnt where the processor has one
// (a clone chosen at start-up), as std::popcount on the baseline is a call into libgcc.
__attribute__((target_clones("popcnt", "default"))) BreakCount CountBreaks(QByteArrayView bytes, char before)
{
    BreakCount count;
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    unsigned previousCr = before == '\r';
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const unsigned crs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
        const unsigned lfs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        if ((crs | lfs) != 0) {
            const unsigned lfsAfterCr = lfs & ((crs << 1) | previousCr);
            const int ends = std::popcount(crs) + std::popcount(lfs & ~lfsAfterCr);
            count.lines += ends;
            count.added += ends - std::popcount(lfsAfterCr);
        }
        previousCr = crs >> 15;
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\n' && previousCr) {
            --count.added;
        } else if (*p == '\r' || *p == '\n') {
            ++count.lines;
            ++count.added;
        }
        previousCr = *p == '\r';
    }
    return count;
}

namespace {

// The rule applied while copying, with Windows-1252 decoded on the way when asked: sixteen bytes at
// a time while none needs more than a copy, and always inside the room, which other threads' rooms
// may follow.
template <bool decode>
qsizetype Copy(QByteArrayView bytes, char before, char *out, qsizetype room, qsizetype base,
               std::vector<int> &lineStarts)
{
    const auto &table = platform::Windows1252AsUtf8();
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    char *dst = out;
    char *const limit = out + room;
    if (p < end && *p == '\n' && before == '\r')
        ++p;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
#endif
    while (p < end) {
#if defined(__SSE2__)
        if (end - p >= 16 && limit - dst >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
            if (decode)
                special = _mm_or_si128(special, v); // a byte from 0x80 on has its top bit set
            const unsigned mask = unsigned(_mm_movemask_epi8(special));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), v);
            if (mask == 0) {
                p += 16;
                dst += 16;
                continue;
            }
            const int plain = std::countr_zero(mask);
            p += plain;
            dst += plain;
        }
#endif
        const unsigned char byte = *p++;
        if (byte == '\r' || byte == '\n') {
            if (limit - dst < 2)
                return -1;
            *dst++ = '\r';
            *dst++ = '\n';
            lineStarts.push_back(int(base + (dst - out)));
            if (byte == '\r' && p < end && *p == '\n')
                ++p;
        } else if (!decode || byte < 0x80) {
            if (dst == limit)
                return -1;
            *dst++ = char(byte);
        } else {
            const platform::Utf8OfByte &utf8 = table[byte];
            if (limit - dst < utf8.size)
                return -1;
            std::memcpy(dst, utf8.bytes, size_t(utf8.size));
            dst += utf8.size;
        }
    }
    return dst - out;
}

} // namespace

qsizetype NormaliseInto(QByteArrayView bytes, char before, char *out, qsizetype room, qsizetype base,
                        std::vector<int> &lineStarts)
{
    return Copy<false>(bytes, before, out, room, base, lineStarts);
}

qsizetype DecodeWindows1252Into(QByteArrayView bytes, char before, char *out, qsizetype room, qsizetype base,
                                std::vector<int> &lineStarts)
{
    return Copy<true>(bytes, before, out, room, base, lineStarts);
}

} // namespace document

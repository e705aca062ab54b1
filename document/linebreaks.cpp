// Line-break normalisation: a scan for CR and LF eight bytes at a time, and runs without breaks
// copied in one piece into room reserved once per chunk.
#include "document/linebreaks.h"

#include <bit>
#include <cstdint>
#include <cstring>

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

BreakCount CountBreaks(QByteArrayView bytes, char before)
{
    BreakCount count;
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    while ((p = FindBreak(p, end)) < end) {
        const char previous = p == bytes.data() ? before : p[-1];
        if (*p == '\n' && previous == '\r') {
            --count.added; // its CR made the CR LF already
        } else {
            ++count.lines;
            ++count.added;
        }
        ++p;
    }
    return count;
}

qsizetype NormaliseInto(QByteArrayView bytes, char before, char *out, qsizetype room, qsizetype base,
                        std::vector<int> &lineStarts)
{
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    char *dst = out;
    char *const limit = out + room;
    if (p < end && *p == '\n' && before == '\r')
        ++p;
    while (p < end) {
        const char *brk = FindBreak(p, end);
        if (limit - dst < brk - p + (brk < end ? 2 : 0))
            return -1;
        std::memcpy(dst, p, brk - p);
        dst += brk - p;
        if (brk == end)
            break;
        *dst++ = '\r';
        *dst++ = '\n';
        lineStarts.push_back(int(base + (dst - out)));
        p = brk + (*brk == '\r' && brk + 1 < end && brk[1] == '\n' ? 2 : 1);
    }
    return dst - out;
}

} // namespace document

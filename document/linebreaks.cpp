// Line-break normalisation, a copy loop that moves runs without breaks in one piece.
#include "document/linebreaks.h"

#include <algorithm>

namespace document {

void LineBreakNormaliser::Feed(QByteArrayView chunk, QByteArray &out)
{
    const char *p = chunk.data();
    const char *end = p + chunk.size();
    if (pendingCr && p < end) {
        out.append("\r\n", 2);
        if (*p == '\n')
            ++p;
        pendingCr = false;
    }
    while (p < end) {
        const char *brk = std::find_if(p, end, [](char c) { return c == '\r' || c == '\n'; });
        out.append(p, brk - p);
        if (brk == end)
            break;
        if (*brk == '\n') {
            out.append("\r\n", 2);
            p = brk + 1;
        } else if (brk + 1 == end) {
            pendingCr = true;
            p = end;
        } else {
            out.append("\r\n", 2);
            p = brk + (brk[1] == '\n' ? 2 : 1);
        }
    }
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
    out.reserve(bytes.size());
    LineBreakNormaliser normaliser;
    normaliser.Feed(bytes, out);
    normaliser.Finish(out);
    return out;
}

} // namespace document

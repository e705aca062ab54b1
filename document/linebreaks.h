// The reading rule's line breaks: CR LF stays, a lone CR or a lone LF becomes CR LF.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <vector>

namespace document {

// Normalises a byte stream chunk by chunk; a CR at the end of one chunk waits for the next.
class LineBreakNormaliser {
public:
    void Feed(QByteArrayView chunk, QByteArray &out);
    void Finish(QByteArray &out);

private:
    bool pendingCr = false;
};

QByteArray NormaliseLineBreaks(QByteArrayView bytes);

// The same rule for one piece of a file on its own, knowing the byte before it (0 at the start):
// every CR gives CR LF, an LF right after a CR gives nothing more, any other LF gives CR LF.
struct BreakCount {
    qsizetype lines = 0; // line ends made, each one line start after it
    qsizetype added = 0; // bytes the rule adds
};
BreakCount CountBreaks(QByteArrayView bytes, char before);
// Writes the piece with the rule applied to [out, out + room) and appends the position after each
// line end, from base, to lineStarts. The bytes written, or -1 when they would not fit.
qsizetype NormaliseInto(QByteArrayView bytes, char before, char *out, qsizetype room, qsizetype base,
                        std::vector<int> &lineStarts);
// The same for Windows-1252 bytes, decoded to the UTF-8 the editing area shows on the way.
qsizetype DecodeWindows1252Into(QByteArrayView bytes, char before, char *out, qsizetype room, qsizetype base,
                                std::vector<int> &lineStarts);

} // namespace document

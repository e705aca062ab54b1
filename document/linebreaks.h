// The reading rule's line breaks: CR LF stays, a lone CR or a lone LF becomes CR LF.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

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

} // namespace document

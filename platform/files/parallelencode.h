// Encoding a text back to Windows-1252 for a save on every core: chunks encoded on the thread pool
// and handed over in their order.
#pragma once

#include <QByteArrayView>

#include <array>
#include <functional>

namespace platform {

// Encodes the UTF-8 text that the pieces hold one after the other (the editing area's text lies in
// two, around the gap of its buffer) to Windows-1252: the bytes EncodeWindows1252 makes of the whole
// text, a character cut off by its end one '?'. They go to sink a chunk at a time, in order and all
// on the calling thread; a sink that returns false gets no more. The chunks are encoded on the
// thread pool's threads and this one, a few ahead of the sink, so the memory taken stays a few
// chunks; a text of one chunk, or a pool of one thread, is encoded here alone. An exception while
// a chunk is encoded (no memory for its bytes) or in the sink stops the rest and travels on from
// here, once no other thread works on the text.
void EncodeWindows1252InOrder(std::array<QByteArrayView, 2> pieces, const std::function<bool(QByteArrayView)> &sink);

// The UTF-8 bytes a chunk takes (512 KiB, at least 1); a test makes it small so that seams are many.
void SetEncodeChunkSize(qsizetype bytes);
qsizetype EncodeChunkSize();
// A seam for tests: observer runs before each chunk is encoded, on the thread that encodes it,
// with the chunk's number (null: none). Where memory for its bytes could run out.
void ObserveEncoding(std::function<void(qsizetype chunk)> observer);

} // namespace platform

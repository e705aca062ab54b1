// Opening a file on every core: its chunks read, checked, sized and decoded on their own by the
// thread pool, the seams joined after, the text written straight into the new document.
#pragma once

#include <QtGlobal>

#include <functional>

namespace platform {
class InputFile;
class TMemo;
} // namespace platform

namespace document {

// Loads the file as LoadFromFile does, in two passes over it: the first learns the code page, the
// sizes and the line ends, the second fills the document. False, with nothing changed, when the
// file changed between or during the passes (its bytes, size or times), holds bytes though its size
// is 0, or the editing area cannot be filled so: the streamed load is then the one to run. A failed
// read fails as InputFile does.
bool LoadInParallel(platform::TMemo &memo, const platform::InputFile &file);

// The bytes one thread takes at a time (at least 4); a test makes it small so that seams are many.
void SetParallelChunkSize(qsizetype bytes);
qsizetype ParallelChunkSize();
// A seam for tests: runs between the first pass and the second, where the file may change (null: none).
void SetBetweenPasses(std::function<void()> hook);

} // namespace document

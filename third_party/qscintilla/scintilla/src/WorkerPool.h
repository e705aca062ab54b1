// Scintilla source code edit control
/** @file WorkerPool.h
 ** Threads kept for splitting one large job into pieces, such as moving a long line's positions or
 ** laying it out.
 **/
// The License.txt file describes the conditions under which this software may be distributed.

#ifndef WORKERPOOL_H
#define WORKERPOOL_H

namespace Scintilla {

// Runs piece(context, 0) .. piece(context, pieces - 1), some on the pool's threads and the rest on the
// calling thread, and returns when all are done. The threads are started on the first use and kept;
// where they cannot be had (no memory, no threads) every piece runs on the calling thread, so a
// piece must not depend on running at the same time as another. Pieces must not throw.
typedef void (*PieceFunction)(void *context, size_t piece);
void RunPieces(PieceFunction piece, void *context, size_t pieces) noexcept;

// How many pieces may run at once: the pool's threads (one for each core the process may run on but
// the caller's) and the calling one.
size_t PiecesAtOnce() noexcept;

}

#endif

// The context menu's one level of undo: what undoing and redoing a 100 MB paste costs.
#pragma once

#include <QByteArray>

namespace bench {

// Child process: the paste, its undo and its redo, a line of figures each (see undo.cpp).
int UndoChild();
// Runs UndoChild in a fresh process; empty when it failed.
QByteArray MeasureUndo();
void PrintUndo(const QByteArray &figures);

} // namespace bench

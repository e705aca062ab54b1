// The file layer's fault seam, as its two halves (reading and saving) ask it.
#pragma once

#include "platform/files.h"

namespace platform {

// True when a test made this step fail (and its calls that were to go well first have gone).
bool Fails(FileStep step);
// Tells the test's observer of a file a save made.
void CreatedFile(int fd);

} // namespace platform

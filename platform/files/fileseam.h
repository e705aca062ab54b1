// The file layer's fault seam, as its two halves (reading and saving) ask it.
#pragma once

#include "platform/files/files.h"

namespace platform {

// Takes this step's planned failure, if a test planned one: true once the calls that were to go well
// first have gone, each earlier call using up one of them.
bool TakeInjectedFailure(FileStep step);
// Tells the test's observer of a file a save made.
void CreatedFile(int fd);
// Tells the test's observer that a save found no file of the name it writes.
void LookedUpMissing();

} // namespace platform

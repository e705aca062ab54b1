// Opening and saving: each file's Open beside a plain read of it, a save to a new name and a save in place.
#pragma once

#include "bench/harness.h"

class QTemporaryDir;

namespace bench {

// Fills in the row's read, open and save figures; false when the folder refused a second name.
bool MeasureOpenAndSave(Window &window, const Sample &sample, const QString &name, const QTemporaryDir &folder,
                        Row &row);

} // namespace bench

// Start-up: from starting the program to its first shown window, on an X server of our own.
#pragma once

#include <optional>

namespace bench {

// The median of several starts after one that fills the page cache; nothing without Xvfb.
std::optional<double> MeasureStartup();

} // namespace bench

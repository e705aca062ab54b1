// The reading and writing rules between a text file and the editing area.
#pragma once

#include <QString>

namespace platform {
class TMemo;
}

namespace document {

// Reads every byte of the file, turns lone CR and lone LF into CR LF, and replaces the text with the
// result unless it is byte for byte the same. On failure the text stays as it was.
void LoadFromFile(platform::TMemo &memo, const QString &name);

// Writes the text byte for byte: no byte-order mark, no added line break.
void SaveToFile(const platform::TMemo &memo, const QString &name);

} // namespace document

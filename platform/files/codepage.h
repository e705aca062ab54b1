// The two code pages in which the editing area shows a document's bytes.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <cstdint>

namespace platform {

// Utf8: the bytes are shown as they are. Windows1252: every byte is one character of that code page,
// the five unassigned bytes as the C1 control of the same value, so all 256 byte values round-trip.
enum class CodePage { Utf8, Windows1252 };

// Streaming UTF-8 check: feed chunks in order, then ask Finish() whether the whole was valid.
class Utf8Validator {
public:
    bool Feed(QByteArrayView chunk); // false once an invalid sequence is seen
    bool Finish() const { return valid && pending == 0; }
    int Pending() const { return pending; } // continuation bytes the last sequence still needs

private:
    bool valid = true;
    int pending = 0; // continuation bytes still expected
    std::uint32_t lower = 0x80, upper = 0xBF; // range allowed for the next continuation byte
};

bool IsValidUtf8(QByteArrayView bytes);

// What Windows-1252 decoding makes of each byte: up to three UTF-8 bytes, stored so that four can
// be copied at once.
struct Utf8OfByte {
    char bytes[4];
    int size;
};
const std::array<Utf8OfByte, 256> &Windows1252AsUtf8();

// Windows-1252 bytes to the UTF-8 the editing area holds; appends to out.
void DecodeWindows1252(QByteArrayView bytes, QByteArray &out);
// The length in bytes of what DecodeWindows1252 makes of bytes, without making it.
qsizetype Windows1252DisplaySize(QByteArrayView bytes);
// UTF-8 back to Windows-1252 bytes; appends to out. A character the code page cannot hold becomes '?'.
// Stops before a sequence cut off at the end of the chunk and returns how many bytes it consumed.
qsizetype EncodeWindows1252(QByteArrayView utf8, QByteArray &out);
// Whether EncodeWindows1252, run over a text from its start, begins a character right after before
// (the bytes up to that place; only the last three matter): the text may be cut there and the two
// parts encoded on their own to the same bytes. In UTF-8 that is every place whose byte does not
// continue a character; for bytes that are no UTF-8 it follows the encoding's own reading of them.
bool Windows1252EncodingResumesAfter(QByteArrayView before);
// The same UTF-8 with every character Windows-1252 cannot hold turned into '?'; false when nothing changed.
bool RestrictToWindows1252(QByteArrayView utf8, QByteArray &out);

} // namespace platform

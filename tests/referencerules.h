// The reading rules written down plainly, never taken from the program, for the tests to check it against.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <array>

namespace reference {

// Windows-1252's characters for the bytes 0x80 to 0x9F, as the code page's published table gives
// them; the five bytes it leaves unassigned stand for the C1 control of the same value.
inline constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The character a Windows-1252 byte stands for: itself but for 0x80 to 0x9F.
inline char16_t Windows1252Character(int byte)
{
    return byte >= 0x80 && byte <= 0x9F ? kWindows1252High[size_t(byte - 0x80)] : char16_t(byte);
}

// The Windows-1252 byte of a character, or -1 where the code page has none.
inline int Windows1252Byte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i) {
        if (kWindows1252High[size_t(i)] == c)
            return 0x80 + i;
    }
    return -1;
}

// The reading rule as a byte loop: CR LF stays, a lone CR and a lone LF each become CR LF.
inline QByteArray NormaliseLineBreaks(QByteArrayView bytes)
{
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            out += "\r\n";
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else if (bytes[i] == '\n') {
            out += "\r\n";
        } else {
            out += bytes[i];
        }
    }
    return out;
}

// UTF-8 validity as Qt's decoder sees it.
inline bool IsUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace reference

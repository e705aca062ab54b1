// Another program's X selection read as the bytes it offers, over a connection of our own.
#pragma once

#include <QByteArray>

#include <optional>

namespace platform {

// What the owner of an X selection gave for text and under which target.
struct XSelectionText {
    enum class Target { Utf8Charset, Utf8String, Plain, Latin1String };
    Target target;
    QByteArray bytes;
};

// The text the owner of CLIPBOARD (PRIMARY where primary) offers under the first of
// text/plain;charset=utf-8, UTF8_STRING, text/plain and STRING that it lists, as it gives it. Qt's
// X11 clipboard hands UTF8_STRING and STRING on only through UTF-16. Nothing where there is no X
// display or owner, none of those targets, or no answer within Qt's own clipboard timeout. Never to be
// asked while this process owns the selection: its owner would be waiting for this call to end.
std::optional<XSelectionText> ReadXSelection(bool primary);

} // namespace platform

// Big texts through the clipboard: a paste in the program, from another program and a copy out.
#pragma once

#include <QByteArray>
#include <QString>

namespace bench {

// Child processes (see clipboard.cpp): offscreen, and on an X server with xclip beside it.
int RoundTripChild();
int XClipboardChild(const QString &folder);
// Runs both children (the second on an Xvfb of its own); their figures, a reason where not measured.
QByteArray MeasureClipboard();
void PrintClipboard(const QByteArray &figures);

} // namespace bench

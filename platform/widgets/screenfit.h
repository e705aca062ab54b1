// Keeps the main window's whole frame on its screen where the designed place and size would hide
// some of it.
#pragma once

#include <QRect>

class QWidget;

namespace platform {

// The frame moved the least that puts it inside area; where it is larger than area in a direction,
// it is shrunk to the area there and lies at the area's edge.
QRect FitIntoArea(const QRect &frame, const QRect &area);

// Shows a top-level window where it was placed, or, where that would hide some of its frame, as
// near to that as the available area of its screen (without panels and docks) allows.
void ShowWithinScreen(QWidget *window);

} // namespace platform

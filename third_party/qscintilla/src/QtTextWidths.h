// Where each character of a run of text ends, measured for Scintilla's layout in a few ways that give Qt's own positions.
#ifndef QTTEXTWIDTHS_H
#define QTTEXTWIDTHS_H

#include <memory>

class QFont;
class QPaintDevice;

namespace QtTextWidths {

class FontWidths;

// Fills positions[i] with the x at which the character holding byte i ends, measured from the run's
// start, exactly as Qt lays the run out on device (s is UTF-8 when utf8, else Latin-1). True where
// these are each character's own width added up (the table; glyph positions where every glyph's
// advance is its character's own, so not where a pair was kerned), so that any piece of the run
// would be measured the same.
bool Measure(const QFont &font, QPaintDevice *device, bool utf8, const char *s, int len, double *positions);

// Whether runs in this font are measured by its table of advances: a fixed-pitch font whose layout
// places every character at the sum of the advances before it. Otherwise Qt lays each run out.
bool UsesAdvanceTable(const QFont &font, QPaintDevice *device);

// What is known of measuring a font on a device, for threads that measure at once. Taken on the thread
// that measures otherwise; MeasureKnown may then run on any threads at the same time while nothing
// else measures. It measures as Measure would, but only from the table and the advances learned so far,
// changing nothing: false for a run that needs more (a character not yet looked up in the table, one
// whose advance no layout gave yet, anything only a layout measures).
std::shared_ptr<const FontWidths> Known(const QFont &font, QPaintDevice *device);
bool MeasureKnown(const FontWidths &known, bool utf8, const char *s, int len, double *positions, bool &addsUp);
// How many learned advances were withdrawn, found different in another layout: a run measured from one
// before is then measured by a layout.
unsigned long Withdrawn(const FontWidths &known);

}

#endif

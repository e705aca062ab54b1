// Scintilla source code edit control
/** @file LayoutCounts.h
 ** What the line layout did, counted for tests, and messages that hand out a line's layout.
 **/
// The License.txt file describes the conditions under which this software may be distributed.

#ifndef LAYOUTCOUNTS_H
#define LAYOUTCOUNTS_H

namespace Scintilla {

// Counted from the start of the program on; only the thread that lays out writes them.
struct LayoutCounts {
	long long bytesMeasured = 0;	// bytes of segments measured, by whole layouts and around changes
	long long laidOutAroundChange = 0;	// changes laid out around instead of the whole line
	long long runsTakenOver = 0;	// runs without break characters whose old positions were taken, moved
	long long periodsTakenOver = 0;	// the same for text of one period, from an old start whole periods away
	long long bytesChecked = 0;	// bytes of layouts compared with the document to learn whether they still hold
	long long positionsMoved = 0;	// positions of layouts moved to other places in memory after changes
	long long textMoved = 0;	// bytes of layouts' text moved after changes
	long long laidOutInPieces = 0;	// whole layouts made in pieces on several threads
	long long cyclesRepeated = 0;	// stretches of one period whose segments a whole layout repeated, unwalked
};
extern LayoutCounts layoutCounts;

// wParam: a line; lParam: an array of doubles, one more than the line's characters, or 0. Lays the line
// out as drawing does, copies where each of its characters starts (and where the last ends) into the
// array and returns how many there are.
enum { SCI_GETLAYOUTPOSITIONS = 9700 };
// The same for where its segments start (an array of long long), each as its position times 8, plus 4 for a piece of a long
// run, 2 for a start cut at a grid point, 1 where its positions are its characters' widths added up.
enum { SCI_GETLAYOUTSEGMENTSTARTS = 9701 };
// wParam: in how many pieces a whole layout of a long line is made at most: 0 four for each core it may
// run on (the default), 1 in one walk.
enum { SCI_SETLAYOUTPIECES = 9702 };

}

#endif

// Scintilla source code edit control
/** @file LayoutInPieces.cpp
 ** The whole layout of a long line made in pieces on several threads, the same as one walk gives.
 **/
// The License.txt file describes the conditions under which this software may be distributed.
//
// The line is cut into as many ranges as threads run at once. Each thread walks its range from a
// guessed segment start (a piece of a long run) and measures its segments, each position written as
// its offset from its segment's start. Then, in order, the walk before each range goes on past its end
// until it gives a segment start, in the same state, that the range's walk gave too: the break finder
// cuts by the text around it (anchors, grid points), so from there both walks are the same. In text of
// one short period repeated no two walks meet; there the walk's own cycle of segments is repeated
// instead of walked, its positions copied on every thread. Last, the
// segments' x are added up in order (a tab's width depends on its x, so tabs are measured then) and
// each block of positions is placed from them on every thread. All positions are multiples of 1/64 px,
// so the sums are exact: positions and segment starts are those of one walk, to the bit.
//
// Threads measure only what is known of a font already (the table of a fixed-pitch font, advances
// learned from layouts before, the position cache), changing nothing; Qt's text classes are not for
// sharing between threads, so whatever needs a layout is measured afterwards on this thread, in the
// line's order, as one walk would have measured it. Where a learned advance is withdrawn meanwhile,
// or anything else does not hold, the line is walked in one instead.

#include <cstddef>
#include <cstring>

#include <stdexcept>
#include <string>
#include <vector>
#include <map>
#include <forward_list>
#include <algorithm>
#include <iterator>
#include <memory>

#include "Platform.h"

#include "ILoader.h"
#include "ILexer.h"
#include "Scintilla.h"
#include "LayoutCounts.h"

#include "CharacterSet.h"
#include "Position.h"
#include "UniqueString.h"
#include "SplitVector.h"
#include "Partitioning.h"
#include "RunStyles.h"
#include "ContractionState.h"
#include "CellBuffer.h"
#include "PerLine.h"
#include "KeyMap.h"
#include "Indicator.h"
#include "LineMarker.h"
#include "Style.h"
#include "ViewStyle.h"
#include "CharClassify.h"
#include "Decoration.h"
#include "CaseFolder.h"
#include "Document.h"
#include "UniConversion.h"
#include "Selection.h"
#include "PositionCache.h"
#include "EditModel.h"
#include "MarginView.h"
#include "EditView.h"
#include "WorkerPool.h"

using namespace Scintilla;

namespace {

// What is left of a segment for the layout's own thread, in order.
enum : unsigned char {
	leftNothing = 0,
	leftMeasure = 1,	// its widths: only a layout measures them
	leftAcross = 2,	// whether the pair across its start adds up
	leftTab = 4,	// a tab, whose width depends on its x
	leftRepresentation = 8,	// it is a representation (with leftMeasure or leftTab)
	leftTabMeasured = 16,	// a tab whose width the blocks' placing writes (in `left` only)
};

// Text of one period repeated: a walk looks for it after walking so far without meeting another;
// a cycle of its segments is this long at most; a segment's cut looks at no byte further back than
// lookBehind and none further on than lookAhead (the 300 bytes a run is looked at, with room).
constexpr int walkBeforeLooking = 2400;
constexpr int longestCycle = 8192;
constexpr int lookBehind = 8;
constexpr int lookAhead = 600;

// A segment start as a range's walk gave it, in 8 bytes: a long line has a hundred thousand.
// (Its width kept here too made the peak of a 10 MB open a megabyte higher.)
struct Laid {
	int position;
	unsigned char marks;	// subdividing 1, grid 2, addsUp 4, and what is left of it from 8 on
	Laid(const LineLayout::SegmentStart &start, unsigned char left) noexcept :
		position(start.position),
		marks(static_cast<unsigned char>((start.subdividing ? 1 : 0) | (start.grid ? 2 : 0) | (start.addsUp ? 4 : 0) |
			(left << 3))) {
	}
	LineLayout::SegmentStart Start() const noexcept {
		return {position, (marks & 1) != 0, (marks & 2) != 0, (marks & 4) != 0};
	}
	unsigned char Left() const noexcept {
		return static_cast<unsigned char>(marks >> 3);
	}
};

struct Stretch {
	int begin;	// where its walk starts: a character start
	int end;	// positions up to here are its own; the next range's begin
	std::vector<Laid> segments;
	LineLayout::SegmentStart resume{};	// where its walk stopped: the first segment not wholly its own
	bool failed = false;
};

struct Job {
	const EditModel &model;
	const ViewStyle &vstyle;
	const LineLayout *ll;
	const Surface *surface;
	const PositionCache &posCache;
	float *offsets;	// each position's offset from its segment's start, till placed
	int length;
	std::vector<Stretch> ranges;
};

// As MeasureWidths would measure the text, from what is known only.
bool MeasureKnown(const Job &job, unsigned int styleNumber, const char *s, int len, XYPOSITION *widths, bool &addsUp) {
	if (len > BreakFinder::lengthStartSubdivision)
		return false;	// the position cache measures it in pieces, as no thread does
	FontAlias font = job.vstyle.styles[styleNumber].font;
	return job.posCache.Known(styleNumber, s, len, widths, addsUp) ||
		job.surface->MeasureWidthsKnown(font, s, len, widths, addsUp);
}

// As EditView::MeasureSegment and AddsUpAcross, from what is known only; the offsets are written
// where it could measure them.
unsigned char MeasureKnownSegment(const Job &job, const TextSegment &ts, bool grid, bool &addsUp,
	std::vector<XYPOSITION> &widths) {
	addsUp = true;
	const LineLayout *ll = job.ll;
	const ViewStyle &vstyle = job.vstyle;
	const unsigned char styleNumber = ll->styles[ts.start];
	const Style &style = vstyle.styles[styleNumber];
	if (widths.size() < static_cast<size_t>(ts.length))
		widths.resize(ts.length);
	if (!style.visible) {
		std::fill(widths.begin(), widths.begin() + ts.length, 0.0);
	} else if (ts.representation) {
		if (ll->chars[ts.start] == '\t') {
			addsUp = false;
			return leftTab | leftRepresentation;
		}
		XYPOSITION width = vstyle.controlCharWidth;
		if (width <= 0.0) {
			const std::string &text = ts.representation->stringRep;
			XYPOSITION positions[256];
			bool ignored = false;
			if (text.empty() || (text.length() > 255) ||
				!MeasureKnown(job, STYLE_CONTROLCHAR, text.c_str(), static_cast<int>(text.length()), positions, ignored))
				return leftMeasure | leftRepresentation;
			width = positions[text.length() - 1] + vstyle.ctrlCharPadding;
		}
		std::fill(widths.begin(), widths.begin() + ts.length, width);
	} else if ((ts.length == 1) && (ll->chars[ts.start] == ' ')) {
		widths[0] = style.spaceWidth;
	} else if (!MeasureKnown(job, styleNumber, &ll->chars[ts.start], ts.length, widths.data(), addsUp)) {
		return leftMeasure;
	}
	for (int i = 0; i < ts.length; i++) {
		const float offset = static_cast<float>(widths[i]);
		if (static_cast<XYPOSITION>(offset) != widths[i])
			return leftMeasure;	// and there found not to fit
		job.offsets[ts.start + 1 + i] = offset;
	}
	if (grid && addsUp && (ts.start > 0)) {
		int before = 0;
		int after = 0;
		EditView::PairAcross(job.model, ll, ts, before, after);
		XYPOSITION pair[2 * UTF8MaxBytes];
		bool pairAddsUp = false;
		FontAlias font = style.font;
		if (!job.surface->MeasureWidthsKnown(font, &ll->chars[before], after - before, pair, pairAddsUp))
			return leftAcross;
		addsUp = pairAddsUp;
	}
	return leftNothing;
}

// The offset MeasureKnownSegment wrote at the segment's end: its width.
float MeasuredWidth(const Job &job, const TextSegment &ts, unsigned char left) noexcept {
	return (left & (leftMeasure | leftTab)) ? 0.0f : job.offsets[ts.end()];
}

// A range's walk: from its begin, as a piece of a long run, to its first segment that ends beyond it.
void WalkRange(void *context, size_t index) noexcept {
	Job &job = *static_cast<Job *>(context);
	Stretch &range = job.ranges[index];
	try {
		BreakFinder bf(job.ll, nullptr, Range(0, job.length), 0, 0, false, job.model.pdoc,
			&job.model.reprs, nullptr);
		if (index > 0)
			bf.ResumeAt({range.begin, true, false, false});
		std::vector<XYPOSITION> widths;
		range.segments.reserve((range.end - range.begin) / 72 + 64);	// pieces are 75 to 150 bytes mostly
		range.resume = {job.length, false, false, false};
		while (bf.More()) {
			const bool subdividing = bf.Subdividing();
			const bool grid = bf.AtGridCut();
			const TextSegment ts = bf.Next();
			if (ts.end() > range.end) {
				range.resume = {ts.start, subdividing, grid, false};
				break;
			}
			bool addsUp = false;
			const unsigned char left = MeasureKnownSegment(job, ts, grid, addsUp, widths);
			range.segments.emplace_back(LineLayout::SegmentStart{ts.start, subdividing, grid, addsUp}, left);
		}
	} catch (...) {
		range.failed = true;
	}
}

struct Placing {
	PositionArray &positions;
	const std::vector<LineLayout::SegmentStart> &starts;
	const std::vector<unsigned char> &left;
	const std::vector<float> &measured;	// each segment's width
	size_t count;	// positions
	size_t blocksEach;
	size_t firstSegment[64];	// of each piece: the segment its first position belongs to
	XYPOSITION firstX[64];	// and that segment's x
	bool failed[64];
};

// The first position of a piece of blocks.
size_t FirstPlaced(size_t piece, size_t blocksEach) noexcept {
	return std::max<size_t>(piece * blocksEach << PositionArray::blockShift, 1);
}

// Each position of the piece's blocks, its segment's x and its offset, placed from its block's base.
void PlaceBlocks(void *context, size_t piece) noexcept {
	Placing &placing = *static_cast<Placing *>(context);
	float *offsets = placing.positions.Offsets();
	XYPOSITION *bases = placing.positions.Bases();
	const auto &starts = placing.starts;
	const size_t first = FirstPlaced(piece, placing.blocksEach);
	const size_t end = std::min(placing.count, (piece + 1) * placing.blocksEach << PositionArray::blockShift);
	if (first >= end)
		return;
	size_t segment = placing.firstSegment[piece];
	// Added up as the layout's thread added them: the same sums.
	XYPOSITION x = placing.firstX[piece];
	XYPOSITION base = bases[first >> PositionArray::blockShift];
	for (size_t i = first; i < end; segment++) {
		const size_t segmentEnd = (segment + 1 < starts.size()) ? starts[segment + 1].position : placing.count - 1;
		const size_t last = std::min(segmentEnd + 1, end);
		if ((segment > placing.firstSegment[piece]) && (starts[segment].position > starts[segment - 1].position))
			x += placing.measured[segment - 1];
		if (placing.left[segment] & leftTabMeasured)
			offsets[segmentEnd] = placing.measured[segment];
		while (i < last) {
			if ((i & (PositionArray::blockLength - 1)) == 0) {
				base = x + offsets[i];
				bases[i >> PositionArray::blockShift] = base;
			}
			const size_t blockEnd = std::min(last, (i | (PositionArray::blockLength - 1)) + 1);
			const XYPOSITION shift = x - base;
			bool exact = true;
			for (; i < blockEnd; i++) {
				const XYPOSITION offset = offsets[i] + shift;
				const float stored = static_cast<float>(offset);
				exact = exact && (static_cast<XYPOSITION>(stored) == offset);
				offsets[i] = stored;
			}
			if (!exact) {
				placing.failed[piece] = true;
				return;
			}
		}
	}
}

// Positions from+1 to to repeat those a cycle before them: the segments there repeat a cycle of
// segments of text of one period, cut and measured the same.
struct Repeat {
	int from;
	int to;
	int cycle;
};

struct Repeating {
	float *offsets;
	const std::vector<Repeat> &repeats;
	size_t pieces;
};

// The piece's share of each repeat, copied from the cycle before it, run by run.
void FillRepeats(void *context, size_t piece) noexcept {
	const Repeating &repeating = *static_cast<Repeating *>(context);
	float *offsets = repeating.offsets;
	for (const Repeat &repeat : repeating.repeats) {
		const long long length = repeat.to - repeat.from;
		int i = repeat.from + 1 + static_cast<int>(length * piece / repeating.pieces);
		const int end = repeat.from + 1 + static_cast<int>(length * (piece + 1) / repeating.pieces);
		while (i < end) {
			const int inCycle = (i - repeat.from - 1) % repeat.cycle;
			const int run = std::min(end - i, repeat.cycle - inCycle);
			std::memcpy(offsets + i, offsets + repeat.from + 1 - repeat.cycle + inCycle, run * sizeof(float));
			i += run;
		}
	}
}

}

bool EditView::LayoutInPieces(const EditModel &model, Sci::Line line, Surface *surface, const ViewStyle &vstyle,
	LineLayout *ll, int numCharsInLine) {
	const int length = numCharsInLine;
	// Several ranges a thread, so that threads slowed by others' work take fewer.
	size_t pieces = (layoutPieces > 0) ? layoutPieces : 4 * PiecesAtOnce();
	pieces = std::min<size_t>({pieces, static_cast<size_t>(length / lengthEachLayoutPiece), 64});
	if ((length < lengthLayoutInPieces) || (pieces < 2) || !ll->positions.Compact())
		return false;
	// DBCS is cut by the document's rules; italics widen the line's end.
	if (model.pdoc->dbcsCodePage && (model.pdoc->dbcsCodePage != SC_CP_UTF8))
		return false;
	for (const Style &style : vstyle.styles) {
		if (style.italic)
			return false;
	}
	// The fonts the line is measured in, made ready for the threads.
	bool used[256] = {};
	if (ll->stylesZero) {
		used[0] = true;
	} else {
		for (int i = 0; i <= length; i++)
			used[ll->styles[i]] = true;
	}
	used[STYLE_CONTROLCHAR] = true;
	surface->ForgetWidthsKnown();
	for (size_t style = 0; style < vstyle.styles.size() && style < 256; style++) {
		FontAlias font = vstyle.styles[style].font;
		if (used[style] && !surface->PrepareWidthsKnown(font)) {
			surface->ForgetWidthsKnown();
			return false;
		}
	}

	std::vector<LineLayout::SegmentStart> &starts = ll->segmentStarts;
	const auto fail = [&]() {
		surface->ForgetWidthsKnown();
		starts.clear();
		ll->lastTab = -1;
		return false;
	};
	const bool utf8 = model.pdoc->dbcsCodePage == SC_CP_UTF8;
	const char *chars = ll->chars.get();
	Job job{model, vstyle, ll, surface, posCache, ll->positions.Offsets(), length, {}};
	std::vector<unsigned char> left;
	std::vector<float> measured;	// each segment's width, where a walk measured it
	Placing placing{ll->positions, starts, left, measured, static_cast<size_t>(length) + 1, 0, {}, {}, {}};
	const size_t blocks = (placing.count >> PositionArray::blockShift) + 1;
	placing.blocksEach = (blocks + pieces - 1) / pieces;
	try {
		job.ranges.resize(pieces);
		for (size_t k = 0; k < pieces; k++) {
			int begin = static_cast<int>(static_cast<long long>(length) * k / pieces);
			while (utf8 && (begin < length) && UTF8IsTrailByte(static_cast<unsigned char>(chars[begin])))
				begin++;
			job.ranges[k].begin = begin;
			if (k > 0)
				job.ranges[k - 1].end = begin;
		}
		job.ranges.back().end = length;
		RunPieces(&WalkRange, &job, pieces);
		for (const Stretch &range : job.ranges) {
			if (range.failed)
				return fail();
		}

		// In order: each walk goes on past its range till it meets the walk of a range after it.
		// A range's segments from one on are the line's; then they are not needed any more.
		const auto take = [&](Stretch &range, size_t from) {
			for (size_t i = from; i < range.segments.size(); i++) {
				starts.push_back(range.segments[i].Start());
				left.push_back(range.segments[i].Left());
				const int end = (i + 1 < range.segments.size()) ? range.segments[i + 1].position : range.resume.position;
				measured.push_back((range.segments[i].Left() & (leftMeasure | leftTab)) ? 0.0f : job.offsets[end]);
			}
			std::vector<Laid>().swap(range.segments);
		};
		size_t laid = 0;
		for (const Stretch &range : job.ranges)
			laid += range.segments.size();
		starts.clear();
		starts.reserve(laid + laid / 64);
		left.reserve(laid + laid / 64);
		measured.reserve(laid + laid / 64);
		take(job.ranges[0], 0);
		LineLayout::SegmentStart at = job.ranges[0].resume;
		size_t next = 1;	// the range whose walk may be met
		size_t looked = 0;	// its segments before this start before the walk's
		BreakFinder bf(ll, nullptr, Range(0, length), 0, 0, false, model.pdoc, &model.reprs, nullptr);
		bool walking = false;
		// A walk that meets no range's walk may be in text of one period, where walks at other phases
		// never meet. Once its segment starts repeat there a whole number of periods and grid spacings
		// on, in the same state, the break finder cuts the same text the same way from each (it sees
		// nothing but the bytes around and the grid), so the starts follow by adding whole cycles and the
		// positions repeat: the walk goes on near the stretch's end.
		const bool oneStyle = ll->stylesZero && !ll->bracesHighlighted;
		int walkedFrom = 0;	// where the walk was resumed
		int lookFrom = 0;	// where a period may be looked for next
		int period = 0;
		int periodicBegin = 0;
		int periodicEnd = 0;
		std::vector<Repeat> repeats;
		const auto repeatCycle = [&]() {
			const size_t j = starts.size() - 1;
			const int here = starts[j].position;
			if (!oneStyle || (here - walkedFrom < walkBeforeLooking) || (here < lookFrom))
				return;
			if ((period == 0) || (here < periodicBegin) || (here >= periodicEnd)) {
				period = PeriodAt(chars, here, length);
				periodicBegin = here;
				periodicEnd = (period > 0) ? RepeatsUntil(chars, here + period, length, period) : here;
				if (ll->edgeColumn > here)
					periodicEnd = std::min(periodicEnd, ll->edgeColumn);	// the edge cuts a run
				if (periodicEnd - periodicBegin < 2 * longestCycle) {
					period = 0;
					lookFrom = std::max(here + 4096, periodicEnd);
					return;
				}
			}
			if (here - periodicBegin > 2 * longestCycle) {
				lookFrom = periodicEnd;	// its starts do not repeat soon enough
				return;
			}
			// Grid points are a lengthEachSubdivision apart: a cycle is a multiple of both.
			int unit = period;
			while (unit % BreakFinder::lengthEachSubdivision != 0)
				unit += period;
			for (size_t i = j; i-- > 0;) {
				const LineLayout::SegmentStart &before = starts[i];
				if ((before.position < periodicBegin + lookBehind) || (here - before.position > longestCycle))
					return;
				if (((here - before.position) % unit != 0) || (before.subdividing != starts[j].subdividing) ||
					(before.grid != starts[j].grid))
					continue;
				// Each start repeats the one a cycle before while it and what its cut looks at are inside.
				const int cycle = here - before.position;
				const size_t inCycle = j - i;
				const int from = starts[j].position;
				size_t q = j + 1;
				while (starts[q - inCycle].position + cycle + lookAhead <= periodicEnd) {
					const LineLayout::SegmentStart repeated = starts[q - inCycle];
					starts.push_back({repeated.position + cycle, repeated.subdividing, repeated.grid, repeated.addsUp});
					left.push_back(left[q - inCycle]);
					measured.push_back(measured[q - inCycle]);
					q++;
				}
				const LineLayout::SegmentStart resumed = starts[q - inCycle];
				at = {resumed.position + cycle, resumed.subdividing, resumed.grid, false};
				repeats.push_back({from, at.position, cycle});
				walking = false;
				lookFrom = periodicEnd;
				layoutCounts.cyclesRepeated++;
				return;
			}
		};
		std::vector<XYPOSITION> widths;
		while (walking ? bf.More() : (at.position < length)) {
			if (!walking) {
				bf.ResumeAt(at);
				walkedFrom = at.position;
				walking = true;
			}
			const bool subdividing = bf.Subdividing();
			const bool grid = bf.AtGridCut();
			const TextSegment ts = bf.Next();
			bool met = false;
			while (next < pieces) {
				Stretch &range = job.ranges[next];
				while ((looked < range.segments.size()) && (range.segments[looked].position < ts.start))
					looked++;
				if (looked < range.segments.size()) {
					const LineLayout::SegmentStart theirs = range.segments[looked].Start();
					if ((theirs.position == ts.start) && (theirs.subdividing == subdividing) && (theirs.grid == grid)) {
						take(range, looked);
						at = range.resume;
						met = true;
						walking = false;
						next++;
						looked = 0;
						break;
					}
				}
				if (ts.start < range.resume.position)
					break;	// may meet it further on
				// Its walk ended without meeting this one: none of its segments are the line's.
				take(range, range.segments.size());
				next++;
				looked = 0;
			}
			if (met)
				continue;
			bool addsUp = false;
			const unsigned char leftHere = MeasureKnownSegment(job, ts, grid, addsUp, widths);
			starts.push_back({ts.start, subdividing, grid, addsUp});
			left.push_back(leftHere);
			measured.push_back(MeasuredWidth(job, ts, leftHere));
			repeatCycle();
		}
		if (!repeats.empty()) {
			Repeating repeating{job.offsets, repeats, pieces};
			RunPieces(&FillRepeats, &repeating, pieces);
		}

		// In order: what the threads left, and the segments' x added up. A position belongs to the
		// segment that ends at it or after: the last starting before it.
		for (size_t piece = 0; piece < pieces; piece++) {
			const int first = static_cast<int>(FirstPlaced(piece, placing.blocksEach));
			placing.firstSegment[piece] = (std::lower_bound(starts.begin(), starts.end(), first,
				[](const LineLayout::SegmentStart &start, int position) noexcept { return start.position < position; }) -
				starts.begin()) - 1;
		}
		size_t nextPiece = 0;
		XYPOSITION x = 0;
		for (size_t j = 0; j < starts.size(); j++) {
			while ((nextPiece < pieces) && (placing.firstSegment[nextPiece] == j))
				placing.firstX[nextPiece++] = x;
			const int start = starts[j].position;
			const int end = (j + 1 < starts.size()) ? starts[j + 1].position : length;
			if ((left[j] & leftTab) && (end - start == 1) &&
				vstyle.styles[ll->stylesZero ? 0 : ll->styles[start]].visible) {
				// As MeasureSegment measures a tab, without looking for its representation again; its
				// offset is written by the placing, whose thread has that memory at hand.
				const XYPOSITION width = NextTabstopPos(line, x, vstyle.tabWidth) - x;
				ll->lastTab = std::max(ll->lastTab, start);
				starts[j].addsUp = false;
				const float offset = static_cast<float>(width);
				if (static_cast<XYPOSITION>(offset) != width)
					return fail();
				measured[j] = offset;
				left[j] = leftTabMeasured;
			} else if (left[j] & (leftMeasure | leftTab)) {
				const Representation *representation = (left[j] & leftRepresentation) ?
					model.reprs.RepresentationFromCharacter(&chars[start], end - start) : nullptr;
				if ((left[j] & leftRepresentation) && !representation)
					return fail();
				const TextSegment ts(start, end - start, representation);
				if (segmentPositions.size() < static_cast<size_t>(ts.length))
					segmentPositions.resize(ts.length);
				bool lastSegItalics = false;
				bool addsUp = MeasureSegment(model, line, surface, vstyle, ll, ts, x, segmentPositions.data(),
					lastSegItalics);
				addsUp = addsUp && (!starts[j].grid || AddsUpAcross(model, surface, vstyle, ll, ts));
				starts[j].addsUp = addsUp;
				for (int i = 0; i < ts.length; i++) {
					const float offset = static_cast<float>(segmentPositions[i]);
					if (static_cast<XYPOSITION>(offset) != segmentPositions[i])
						return fail();
					job.offsets[start + 1 + i] = offset;
				}
				measured[j] = job.offsets[end];
			} else if (left[j] & leftAcross) {
				starts[j].addsUp = AddsUpAcross(model, surface, vstyle, ll, TextSegment(start, end - start));
			}
			if (end > start)
				x += measured[j];
		}
		if (!surface->WidthsKnownHold())
			return fail();
	} catch (const std::bad_alloc &) {
		return fail();
	}
	surface->ForgetWidthsKnown();

	placing.positions.Bases()[0] = 0;
	RunPieces(&PlaceBlocks, &placing, pieces);
	for (size_t piece = 0; piece < pieces; piece++) {
		if (placing.failed[piece])
			return fail();
	}
	ll->positions.Placed(placing.count);
	layoutCounts.bytesMeasured += length;
	layoutCounts.laidOutInPieces++;
	return true;
}

#pragma once
// The selection of a view as data: a stream selection (start offset and
// length, with its two points) or a column selection (the rectangle between
// its two points), the side the anchor is on, and the questions painting and
// the mouse ask of it. The view keeps the offsets and points in step.
#include <climits>
#include <cstdint>

#include "view/TextPoint.h"

struct TSelectionState {
  int64_t Start = 0;   // offset of the first selected character
  int64_t Length = 0;  // characters selected (stream selection)
  TTextPoint StartPt, EndPt;  // in text order
  TTextPoint AnchorPt;        // the end that stays while the selection is extended
  bool Column = false;        // a column (rectangular) selection
  bool AnchorAtStart = true;

  bool Empty() const { return Column ? StartPt == EndPt : Length <= 0; }
  // Whether the character at (column, line) is selected; the columns of a
  // column selection run from the smaller to the larger corner column, both
  // included.
  bool Contains(int32_t column, int64_t line) const;
  // Whether a press at the offset (and its point) falls inside the selection:
  // a stream selection holds offsets start ≤ offset < start + length.
  bool HoldsPress(int64_t offset, const TTextPoint& point) const;
  // The selected character columns of a line, from ≤ column < to; `to` is
  // kPastLineEnd when a stream selection runs on past the end of the line.
  // False when the line has none.
  bool ColumnsOnLine(int64_t line, int32_t& from, int32_t& to) const;
  static constexpr int32_t kPastLineEnd = INT32_MAX;
};

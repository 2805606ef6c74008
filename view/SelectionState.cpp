/*
 * Answers the questions painting and the mouse ask of a selection, using its points, or its
 * offsets for a press in a stream selection.
 */
#include "view/SelectionState.h"

#include <algorithm>

bool TSelectionState::Contains(int32_t column, int64_t line) const {
  if (Empty()) return false;
  if (line < StartPt.Line || line > EndPt.Line) return false;
  if (Column) return column >= std::min(StartPt.Col, EndPt.Col) && column <= std::max(StartPt.Col, EndPt.Col);
  // A stream selection cuts only its first and last lines; lines between them are selected whole.
  if (line == StartPt.Line && column < StartPt.Col) return false;
  if (line == EndPt.Line && column > EndPt.Col) return false;
  return true;
}

bool TSelectionState::HoldsPress(int64_t offset, const TTextPoint& point) const {
  if (Column) return Contains(point.Col, point.Line);
  // The end offset Start + Length is excluded.
  return Length > 0 && offset >= Start && offset < Start + Length;
}

bool TSelectionState::ColumnsOnLine(int64_t line, int32_t& from, int32_t& to) const {
  if (line < StartPt.Line || line > EndPt.Line) return false;
  if (Column) {
    from = std::min(StartPt.Col, EndPt.Col);
    to = std::max(StartPt.Col, EndPt.Col);
  } else {
    from = line == StartPt.Line ? StartPt.Col : 0;
    to = line == EndPt.Line ? EndPt.Col : kPastLineEnd;
  }
  return from < to;
}

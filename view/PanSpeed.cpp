/*
 * Converts the mouse's pixel distance from the panning origin into a scroll amount per step and a
 * cursor direction, all in whole cells.
 */
#include "view/PanSpeed.h"

#include <algorithm>

TPanSpeed PanSpeedAt(int x, int y, int originX, int originY, int charWidth, int lineHeight) {
  if (charWidth <= 0 || lineHeight <= 0) return {};
  // Both values are widened before subtracting, and the division rounds towards zero; for example
  // dx = -25 with 8-pixel cells gives -3.
  return {(static_cast<int64_t>(x) - originX) / charWidth, (static_cast<int64_t>(y) - originY) / lineHeight};
}

TPanSpeed PanStep(const TPanSpeed& speed, int textRight, int textBottom, int charWidth, int lineHeight) {
  TPanSpeed step = speed;
  // For example, 6 columns become 2, -7 become -3, and anything from -4 to 4 becomes 0.
  if (step.Columns > kPanDeadColumns)
    step.Columns -= kPanDeadColumns;
  else if (step.Columns < -kPanDeadColumns)
    step.Columns += kPanDeadColumns;
  else
    step.Columns = 0;
  if (charWidth > 0) {
    // The limit is half the visible columns, but at least 1; textRight 800 with 8-pixel cells
    // allows at most 50.
    const int64_t most = std::max<int64_t>(textRight / (2 * static_cast<int64_t>(charWidth)), 1);
    step.Columns = std::clamp(step.Columns, -most, most);
  }
  if (lineHeight > 0) {
    const int64_t most = std::max<int64_t>(textBottom / (2 * static_cast<int64_t>(lineHeight)), 1);
    step.Lines = std::clamp(step.Lines, -most, most);
  }
  return step;
}

TPanDirection PanDirectionOf(const TPanSpeed& step) {
  const int h = step.Columns < 0 ? -1 : step.Columns > 0 ? 1 : 0;
  const int v = step.Lines < 0 ? -1 : step.Lines > 0 ? 1 : 0;
  static constexpr TPanDirection table[3][3] = {
      {pdUpLeft, pdUp, pdUpRight}, {pdLeft, pdNone, pdRight}, {pdDownLeft, pdDown, pdDownRight}};
  // Rows are indexed by the vertical sign and columns by the horizontal sign, each shifted from
  // -1..1 to 0..2.
  return table[v + 1][h + 1];
}

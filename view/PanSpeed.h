#pragma once
// The arithmetic of panning with the middle button: the speed follows the
// mouse's distance from where panning began, in cells, with a dead zone of a
// few columns so that a hand that drifts sideways does not scroll, and each
// step is limited to half the text area.
#include <cstdint>

struct TPanSpeed {
  int64_t Columns = 0;
  int64_t Lines = 0;
  bool operator==(const TPanSpeed&) const = default;
};

// Columns of horizontal distance that do not scroll.
inline constexpr int64_t kPanDeadColumns = 4;

// The speed for the mouse at (x, y) when panning began at the origin:
// (dx div cell width, dy div line height), rounded towards zero. Without
// metrics (a cell of 0 pixels) the speed is zero.
TPanSpeed PanSpeedAt(int x, int y, int originX, int originY, int charWidth, int lineHeight);
// The columns and lines one panning step scrolls: the horizontal speed moved
// kPanDeadColumns towards 0 (values within it become 0), then both limited
// to half of the text area (right and bottom edges in pixels).
TPanSpeed PanStep(const TPanSpeed& speed, int textRight, int textBottom, int charWidth, int lineHeight);

// Directions of the panning cursor.
enum TPanDirection : uint8_t { pdNone, pdLeft, pdRight, pdUp, pdDown, pdUpLeft, pdDownLeft, pdUpRight, pdDownRight };
TPanDirection PanDirectionOf(const TPanSpeed& step);

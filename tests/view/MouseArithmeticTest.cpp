// The Qt-free arithmetic of the mouse: click counting, panning speeds and
// the stretches a word selection grows by.
#include <gtest/gtest.h>

#include "view/ClickCounter.h"
#include "view/LineCharTypes.h"
#include "view/PanSpeed.h"

namespace {

TEST(ClickCounter, CountsPressesCloseInTimeAndPlace) {
  struct Press {
    uint64_t time;
    int x, y;
    int count;
  };
  // Double-click time 400 ms, distance 4 pixels.
  const Press presses[] = {
      {1000, 10, 10, 1}, {1100, 12, 13, 2}, {1200, 12, 13, 3}, {1300, 12, 13, 4},
      {1800, 12, 13, 1},  // too late
      {1900, 20, 13, 1},  // too far
      {1950, 20, 13, 2}, {1900, 20, 13, 1},  // a clock running backwards
  };
  TClickCounter c;
  for (const Press& p : presses) EXPECT_EQ(p.count, c.Press(p.time, p.x, p.y, 400, 4, 4)) << p.time;
  c.Forget();
  EXPECT_EQ(1, c.Press(1901, 20, 13, 400, 4, 4));
}

TEST(PanSpeed, DeadZoneAndLimits) {
  // Cells of 8 × 16 pixels, text area 400 × 320: at most 25 columns and 10
  // lines a step.
  struct Case {
    int dx, dy;
    TPanSpeed step;
    TPanDirection direction;
  };
  const Case cases[] = {
      {0, 0, {0, 0}, pdNone},        {3 * 8, 0, {0, 0}, pdNone},      {-4 * 8 - 7, 0, {0, 0}, pdNone},
      {6 * 8, 0, {2, 0}, pdRight},   {-6 * 8, 0, {-2, 0}, pdLeft},    {0, 15, {0, 0}, pdNone},
      {0, 16, {0, 1}, pdDown},       {0, -3 * 16, {0, -3}, pdUp},     {100 * 8, 0, {25, 0}, pdRight},
      {0, 50 * 16, {0, 10}, pdDown}, {9 * 8, -32, {5, -2}, pdUpRight}, {-9 * 8, 32, {-5, 2}, pdDownLeft},
  };
  for (const Case& c : cases) {
    const TPanSpeed speed = PanSpeedAt(100 + c.dx, 100 + c.dy, 100, 100, 8, 16);
    const TPanSpeed step = PanStep(speed, 400, 320, 8, 16);
    EXPECT_EQ(c.step, step) << c.dx << "," << c.dy;
    EXPECT_EQ(c.direction, PanDirectionOf(step)) << c.dx << "," << c.dy;
  }
  // Without metrics there is no speed (and no division by zero).
  EXPECT_EQ((TPanSpeed{}), PanSpeedAt(500, 500, 0, 0, 0, 0));
}

TEST(LineCharTypes, SpansOfAWordSelection) {
  TLineCharTypes t;
  t.Assign("  alpha, beta  ");
  struct Case {
    int32_t col;
    int32_t start, end;
    bool last;
  };
  const Case cases[] = {
      {0, 0, 2, false},   {2, 2, 7, false},   {6, 2, 7, false}, {7, 7, 9, false},
      {9, 9, 13, false},  {13, 13, 15, true}, {15, 13, 15, true}, {99, 13, 15, true},
  };
  for (const Case& c : cases) {
    const TLineCharTypes::TSpan s = t.SpanAt(c.col);
    EXPECT_EQ(c.start, s.Start) << c.col;
    EXPECT_EQ(c.end, s.End) << c.col;
    EXPECT_EQ(c.last, s.LastInLine) << c.col;
  }
}

}  // namespace

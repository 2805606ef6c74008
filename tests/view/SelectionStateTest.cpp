// The selection as data: membership, the columns painted on each line and
// where a press counts as inside.
#include <gtest/gtest.h>

#include "view/SelectionState.h"

namespace {

// A stream selection from (3, 1) to (2, 3), offsets 13 to 32, and a column
// selection with the corners (5, 1) and (2, 3).
TSelectionState stream() {
  TSelectionState s;
  s.Start = 13;
  s.Length = 19;
  s.StartPt = {3, 1};
  s.EndPt = {2, 3};
  return s;
}
TSelectionState column() {
  TSelectionState s;
  s.Column = true;
  s.StartPt = {5, 1};
  s.EndPt = {2, 3};
  return s;
}

TEST(SelectionState, ColumnsOnEachLine) {
  struct Case {
    bool columnSel;
    int64_t line;
    bool any;
    int32_t from, to;
  };
  const Case cases[] = {
      {false, 0, false, 0, 0}, {false, 1, true, 3, TSelectionState::kPastLineEnd},
      {false, 2, true, 0, TSelectionState::kPastLineEnd}, {false, 3, true, 0, 2}, {false, 4, false, 0, 0},
      {true, 0, false, 0, 0},  {true, 1, true, 2, 5}, {true, 3, true, 2, 5}, {true, 4, false, 0, 0},
  };
  for (const Case& c : cases) {
    const TSelectionState s = c.columnSel ? column() : stream();
    int32_t from = 0, to = 0;
    EXPECT_EQ(c.any, s.ColumnsOnLine(c.line, from, to)) << c.columnSel << " line " << c.line;
    if (!c.any) continue;
    EXPECT_EQ(c.from, from) << c.line;
    EXPECT_EQ(c.to, to) << c.line;
  }
}

TEST(SelectionState, MembershipAndPresses) {
  const TSelectionState s = stream();
  EXPECT_FALSE(s.Contains(2, 1));
  EXPECT_TRUE(s.Contains(3, 1));
  EXPECT_TRUE(s.Contains(500, 2));
  EXPECT_TRUE(s.Contains(2, 3));
  EXPECT_FALSE(s.Contains(3, 3));
  // A press at the end offset is outside: the caret goes there.
  EXPECT_TRUE(s.HoldsPress(13, {3, 1}));
  EXPECT_TRUE(s.HoldsPress(31, {1, 3}));
  EXPECT_FALSE(s.HoldsPress(32, {2, 3}));
  const TSelectionState c = column();
  EXPECT_TRUE(c.HoldsPress(-1, {4, 2}));
  EXPECT_FALSE(c.HoldsPress(-1, {6, 2}));
  EXPECT_FALSE(c.Empty());
  TSelectionState none;
  EXPECT_TRUE(none.Empty());
  EXPECT_FALSE(none.Contains(0, 0));
  EXPECT_FALSE(none.HoldsPress(0, {0, 0}));
}

}  // namespace

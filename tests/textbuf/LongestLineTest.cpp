#include "textbuf/LongestLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Widths of the lines of a text as the edits leave them.
struct Lines {
  std::vector<int64_t> widths;
  int measured = 0;
  TLongestLine::TMeasure measure() {
    return [this](int32_t first, int32_t last) {
      TLongestLine::TWidest widest;
      for (int32_t line = first; line <= last; ++line) {
        ++measured;
        if (widths[static_cast<size_t>(line)] > widest.width) widest = {widths[static_cast<size_t>(line)], line};
      }
      return widest;
    };
  }
  int32_t count() const { return static_cast<int32_t>(widths.size()); }
};

TEST(LongestLine, ChangesMeasureOnlyTheLinesTheyTouch) {
  Lines text{{3, 9, 4, 5}};
  TLongestLine longest;
  longest.Rebuild(text.count(), text.measure());
  EXPECT_EQ(longest.Width(), 9);
  EXPECT_EQ(longest.Line(), 1);

  // Line 3 grows: one line measured.
  text.measured = 0;
  text.widths[3] = 12;
  EXPECT_FALSE(longest.Changed(3, 0, text.count(), text.measure()));
  EXPECT_EQ(text.measured, 1);
  EXPECT_EQ(longest.Width(), 12);
  EXPECT_EQ(longest.Line(), 3);

  // Two lines inserted after line 0 move the longest line along.
  text.widths = {3, 1, 1, 9, 4, 12};
  EXPECT_FALSE(longest.Changed(0, 2, text.count(), text.measure()));
  EXPECT_EQ(longest.Line(), 5);

  // The longest line shrinks: the width is an upper bound until rebuilt.
  text.widths[5] = 2;
  EXPECT_TRUE(longest.Changed(5, 0, text.count(), text.measure()));
  EXPECT_EQ(longest.Width(), 12);
  longest.Rebuild(text.count(), text.measure());
  EXPECT_EQ(longest.Width(), 9);
  EXPECT_FALSE(longest.Stale());

  // Lines 2 and 3 merge into line 2 (one removed), taking the longest along.
  text.widths = {3, 1, 10, 4, 2};
  EXPECT_FALSE(longest.Changed(2, -1, text.count(), text.measure()));
  EXPECT_EQ(longest.Width(), 10);
  EXPECT_EQ(longest.Line(), 2);

  // Everything cleared, then a new text appended from line 0.
  text.widths.clear();
  longest.Changed(5, -5, 0, text.measure());
  EXPECT_EQ(longest.Width(), 0);
  text.widths = {7, 8};
  longest.Changed(0, 1, text.count(), text.measure());
  EXPECT_EQ(longest.Width(), 8);
  EXPECT_EQ(longest.Line(), 1);
}

}  // namespace

// The layout of a line view as plain data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view/LineLayout.h"

namespace {

TEST(LineLayout, OffsetsPiecesAndWidths) {
  const std::vector<std::string> lines = {"ab\tcd", "", "xyzuvw"};
  auto line = [&](int i) { return std::string_view(lines[static_cast<size_t>(i)]); };
  TLineLayout l;
  // Unwrapped: one entry per line; the tab (tab size 8) widens the first.
  BuildLineLayout(3, line, 2, 0, 8, l);
  EXPECT_EQ((std::vector<int64_t>{0, 7, 9, 17}), l.Starts);
  EXPECT_EQ(17, l.Total());
  ASSERT_EQ(3u, l.Entries.size());
  EXPECT_EQ(9, l.Longest);  // "ab", the tab to column 7, "cd"
  EXPECT_TRUE(l.FirstEntry.empty());
  // Wrapped at 3 columns: "ab\t" | "cd" | "" | "xyz" | "uvw".
  BuildLineLayout(3, line, 2, 3, 8, l);
  struct Piece {
    int32_t line, offset, length;
  };
  const Piece pieces[] = {{0, 0, 3}, {0, 3, 2}, {1, 0, 0}, {2, 0, 3}, {2, 3, 3}};
  ASSERT_EQ(std::size(pieces), l.Entries.size());
  for (size_t i = 0; i < std::size(pieces); ++i) {
    EXPECT_EQ(pieces[i].line, l.Entries[i].Line) << i;
    EXPECT_EQ(pieces[i].offset, l.Entries[i].Offset) << i;
    EXPECT_EQ(pieces[i].length, l.Entries[i].Length) << i;
  }
  EXPECT_EQ((std::vector<int64_t>{0, 2, 3}), l.FirstEntry);
  EXPECT_EQ(7, l.Longest);  // a tab that crosses the edge stays on its line
  BuildLineLayout(0, line, 1, 0, 8, l);
  EXPECT_EQ(0, l.Total());
  EXPECT_TRUE(l.Entries.empty());
}

}  // namespace

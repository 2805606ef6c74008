// TLineIndex::ShiftLines: many lines' lengths changed in one pass must leave
// the index as the same changes made one line at a time would.
#include "textbuf/LineIndex.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

namespace {

using TIndex = TLineIndex<int32_t>;

// An index of lines with the given lengths; line i holds item i.
TIndex MakeIndex(const std::vector<int32_t>& lengths) {
  TIndex index;
  for (size_t i = 0; i < lengths.size(); ++i) index.AppendLine(lengths[i], static_cast<int32_t>(i));
  return index;
}

// Every line's start, item and LineOf against the plain lengths.
void ExpectLengths(const TIndex& index, const std::vector<int32_t>& lengths) {
  ASSERT_EQ(index.Count(), static_cast<int32_t>(lengths.size()));
  int32_t start = 0;
  for (int32_t line = 0; line < index.Count(); ++line) {
    ASSERT_EQ(index.Start(line), start) << "line " << line;
    ASSERT_EQ(index.At(line), line) << "line " << line;
    const int32_t length = lengths[static_cast<size_t>(line)];
    if (length > 0) ASSERT_EQ(index.LineOf(start + length - 1), line) << "line " << line;
    start += length;
  }
  ASSERT_EQ(index.Total(), start);
}

struct ShiftCase {
  const char* name;
  std::vector<TLineShift> shifts;
};

// 3000 lines: blocks of kBlockLines lines start at 0, 1024 and 2048.
TEST(LineIndexShiftLines, MovesEveryLaterStartOnceAsSingleShiftsWould) {
  constexpr int32_t kLines = 3000;
  static_assert(TIndex::kBlockLines == 1024);
  const ShiftCase cases[] = {
      {"many lines in one block", {{3, 2}, {4, 2}, {5, -1}, {400, 7}, {1000, 3}}},
      {"across blocks", {{1020, 1}, {1023, 2}, {1024, 3}, {1025, -4}, {2047, 5}, {2048, 6}, {2500, -2}}},
      {"the first and the last line", {{0, 5}, {kLines - 1, 9}}},
      {"the first line alone", {{0, -3}}},
      {"the last line alone", {{kLines - 1, -3}}},
      {"the last line of a block and the first of the next", {{1023, 11}, {1024, -5}}},
      {"a line named twice and changes that cancel", {{10, 4}, {10, -4}, {11, 0}, {2999, 1}}},
      {"lines shrinking to nothing", {{1, -5}, {2, -5}, {2048, -5}}},
      {"one line in every block", {{512, 1}, {1536, 1}, {2560, 1}}},
      {"none", {}},
  };
  for (const ShiftCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> lengths(kLines, 5);
    TIndex index = MakeIndex(lengths);
    // A pending change elsewhere in the block starts, as an edit before
    // replace all leaves one.
    index.Shift(2999, 1);
    ++lengths[2999];
    index.ShiftLines(c.shifts);
    for (const TLineShift& s : c.shifts) lengths[static_cast<size_t>(s.Line)] += s.Delta;
    ExpectLengths(index, lengths);
    // The index goes on editing correctly from there.
    index.InsertLine(1500, index.Start(1499) + 2, -1);
    index.Shift(0, 1);
    index.RemoveLines(1500, 1);
    ++lengths[0];
    ExpectLengths(index, lengths);
  }
}

// Blocks of uneven sizes (split after insertions, shrunk by removals), and
// many random batches of ascending lines, each checked against the plain
// lengths.
TEST(LineIndexShiftLines, RandomBatchesOverUnevenBlocks) {
  std::mt19937 rng(13);
  auto below = [&](int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(rng); };
  std::vector<int32_t> lengths(5000, 10);
  TIndex index = MakeIndex(lengths);
  // Uneven blocks: 1200 lines inserted in one place split its block, and
  // removals shrink others. Items then no longer follow line numbers, so the
  // lengths are checked through starts alone.
  for (int i = 0; i < 1200; ++i) {
    index.InsertLine(700, index.Start(700), 0);
    lengths.insert(lengths.begin() + 700, 0);
  }
  index.RemoveLines(3000, 900);
  lengths[2999] = std::accumulate(lengths.begin() + 2999, lengths.begin() + 3900, 0);
  lengths.erase(lengths.begin() + 3000, lengths.begin() + 3900);
  for (int batch = 0; batch < 40; ++batch) {
    std::vector<TLineShift> shifts;
    for (int32_t line = below(50); line < index.Count(); line += 1 + below(batch % 2 ? 3 : 400)) {
      const int32_t delta = below(21) - 5;
      if (lengths[static_cast<size_t>(line)] + delta < 0) continue;
      shifts.push_back({line, delta});
      lengths[static_cast<size_t>(line)] += delta;
    }
    index.ShiftLines(shifts);
    int32_t start = 0;
    for (int32_t line = 0; line < index.Count(); ++line) {
      ASSERT_EQ(index.Start(line), start) << "batch " << batch << " line " << line;
      start += lengths[static_cast<size_t>(line)];
    }
    ASSERT_EQ(index.Total(), start);
  }
}

}  // namespace

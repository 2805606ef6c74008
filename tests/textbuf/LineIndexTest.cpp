/*
 * Tests TLineIndex<int32_t> against a plain model holding each line's length and item. A long
 * random mix of shifts, repeated splits, small and long merges and inserted runs makes blocks of
 * kBlockLines lines split, shrink and vanish. Runs longer than a block are inserted at block
 * edges, and the empty last line is probed at the end of the text. ExpectSame compares the whole
 * observable state after each stage.
 */
#include "textbuf/LineIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

using TIndex = TLineIndex<int32_t>;

// The plain model: every line's length and item.
struct Lines {
  // Each new line takes nextItem and increments it, so items are unique and a line moved to the
  // wrong place shows in the item comparison.
  std::vector<int32_t> lengths, items;
  int32_t nextItem = 0;
};

// Its ASSERTs return only from this helper, so callers test HasFatalFailure after it.
void ExpectSame(const TIndex& table, const Lines& model) {
  const std::vector<int32_t>& lengths = model.lengths;
  ASSERT_EQ(table.Count(), static_cast<int32_t>(lengths.size()));
  std::vector<int32_t> items;
  table.ForEach([&](int32_t item) { items.push_back(item); });
  ASSERT_EQ(items, model.items);
  int32_t start = 0;
  for (int32_t i = 0; i < table.Count(); ++i) {
    const int32_t length = lengths[static_cast<size_t>(i)];
    ASSERT_EQ(table.Start(i), start) << "line " << i;
    ASSERT_EQ(table.At(i), model.items[static_cast<size_t>(i)]) << "line " << i;
    // An empty line owns no offset of its own, so only non-empty lines are checked at both ends.
    if (length > 0) {
      ASSERT_EQ(table.LineOf(start), i) << "line " << i;
      ASSERT_EQ(table.LineOf(start + length - 1), i) << "line " << i;
    }
    start += length;
  }
  ASSERT_EQ(table.Total(), start);
}

// Thousands of lines, so that blocks split, shrink, vanish and merge
// boundaries; checked against the plain list of line lengths.
TEST(LineIndex, BlocksFollowPlainLinesThroughEveryKindOfChange) {
  // A fixed seed makes every failing step reproducible.
  std::mt19937 rng(17);
  auto below = [&](int32_t n) { return static_cast<int32_t>(std::uniform_int_distribution<int32_t>(0, n - 1)(rng)); };
  TIndex table;
  Lines model;
  std::vector<int32_t>& lengths = model.lengths;
  std::vector<int32_t>& items = model.items;
  for (int i = 0; i < 5000; ++i) {
    lengths.push_back(1 + below(40));
    items.push_back(model.nextItem++);
    table.AppendLine(lengths.back(), items.back());
  }
  ExpectSame(table, model);
  for (int step = 0; step < 1500; ++step) {
    const int32_t count = table.Count();
    switch (below(6)) {
      case 0:
      case 1: {
        const int32_t line = below(count);
        // The clamp keeps every shifted line at least 1 long: a length of 3 with a draw of -10
        // takes -2.
        const int32_t delta = std::max(-lengths[static_cast<size_t>(line)] + 1, below(21) - 10);
        table.Shift(line, delta);
        lengths[static_cast<size_t>(line)] += delta;
        break;
      }
      case 2: {  // split a line, often many times near one place
        const int32_t line = step % 7 == 0 ? below(count) : std::min(count - 1, 2500 + below(50));
        const int32_t at = below(lengths[static_cast<size_t>(line)] + 1);
        // After the first split the line is at long, so later rounds add empty lines: length 10
        // split at 4 gives 4, 6, then 4, 0, 6. A split at 0 is skipped.
        for (int k = 0; k < 20 && at > 0; ++k) {
          table.InsertLine(line + 1, table.Start(line) + at, model.nextItem);
          items.insert(items.begin() + line + 1, model.nextItem++);
          lengths.insert(lengths.begin() + line + 1, lengths[static_cast<size_t>(line)] - at);
          lengths[static_cast<size_t>(line)] = at;
        }
        break;
      }
      case 3: {  // merge a few lines
        // first is at least 1, so line first - 1 exists to absorb the removed lengths, as the
        // model does after RemoveLines.
        if (count < 3) break;
        const int32_t first = 1 + below(count - 1);
        const int32_t n = 1 + below(std::min(4, count - first));
        int32_t merged = 0;
        for (int32_t i = 0; i < n; ++i) merged += lengths[static_cast<size_t>(first + i)];
        table.RemoveLines(first, n);
        lengths.erase(lengths.begin() + first, lengths.begin() + first + n);
        items.erase(items.begin() + first, items.begin() + first + n);
        lengths[static_cast<size_t>(first - 1)] += merged;
        break;
      }
      case 4: {  // insert a run of new lines, up to a few blocks' worth, anywhere
        const int32_t line = 1 + below(count);
        std::vector<int32_t> runLengths(static_cast<size_t>(1 + below(step % 40 == 0 ? 3 * TIndex::kBlockLines : 30)));
        std::vector<int32_t> runItems;
        TIndex::TRun run = table.NewRun();
        for (int32_t& length : runLengths) {
          length = below(41);
          runItems.push_back(model.nextItem++);
          run.Add(length, runItems.back());
        }
        table.InsertRun(line, run);
        // InsertRun takes the run's lines and leaves it empty.
        ASSERT_EQ(run.Count(), 0);
        lengths.insert(lengths.begin() + line, runLengths.begin(), runLengths.end());
        items.insert(items.begin() + line, runItems.begin(), runItems.end());
        break;
      }
      default: {  // merge a long run, across whole blocks
        // This is case 5 only. The bounds keep first + n at most count - 100; for example, a count
        // of 3000 allows first up to 500 and n up to 2400.
        if (count < 3000 || below(4) != 0) break;
        const int32_t first = 1 + below(count - 2500);
        const int32_t n = 1 + below(2400);
        int32_t merged = 0;
        for (int32_t i = 0; i < n; ++i) merged += lengths[static_cast<size_t>(first + i)];
        table.RemoveLines(first, n);
        lengths.erase(lengths.begin() + first, lengths.begin() + first + n);
        items.erase(items.begin() + first, items.begin() + first + n);
        lengths[static_cast<size_t>(first - 1)] += merged;
        break;
      }
    }
    // Full checks on every 25th step and on each of the last steps keep the run short yet still
    // catch late breakage.
    if (step % 25 == 0 || step > 1450) {
      ExpectSame(table, model);
      if (HasFatalFailure()) return;
    }
  }
  ExpectSame(table, model);
}

// A run longer than a block enters as blocks of its own, the lines after
// it joining its last block: at the first line, at a block's last line and
// just after it, inside a block and at the end; then edits go on around it.
TEST(LineIndex, ARunOfManyBlocksEntersAnywhere) {
  const int32_t block = TIndex::kBlockLines;
  for (const int32_t at : {1, block - 1, block, block + 300, 3 * block}) {
    for (const int32_t runLines : {block + 1, 3 * block + 5}) {
      TIndex table;
      Lines model;
      for (int32_t i = 0; i < 3 * block; ++i) {
        model.lengths.push_back(1 + i % 7);
        model.items.push_back(model.nextItem++);
        table.AppendLine(model.lengths.back(), model.items.back());
      }
      TIndex::TRun run = table.NewRun();
      std::vector<int32_t> lengths, items;
      for (int32_t i = 0; i < runLines; ++i) {
        lengths.push_back(i % 5);  // empty lines too
        items.push_back(model.nextItem++);
        run.Add(lengths.back(), items.back());
      }
      // GrowLast adds to the run's last line, and Length must count it.
      run.GrowLast(3);
      lengths.back() += 3;
      EXPECT_EQ(run.Length(), std::accumulate(lengths.begin(), lengths.end(), 0));
      table.InsertRun(at, run);
      model.lengths.insert(model.lengths.begin() + at, lengths.begin(), lengths.end());
      model.items.insert(model.items.begin() + at, items.begin(), items.end());
      ExpectSame(table, model);
      table.Shift(at + runLines - 1, 4);
      model.lengths[static_cast<size_t>(at + runLines - 1)] += 4;
      // A new line starting where line at + 1 starts leaves line at whole and inserts an empty
      // line, as the model does.
      table.InsertLine(at + 1, table.Start(at + 1), model.nextItem);
      model.lengths.insert(model.lengths.begin() + at + 1, 0);
      model.items.insert(model.items.begin() + at + 1, model.nextItem++);
      // at is at least 1, so the removed half of the run folds into line at - 1.
      table.RemoveLines(at, runLines / 2);
      int32_t merged = 0;
      for (int32_t i = 0; i < runLines / 2; ++i) merged += model.lengths[static_cast<size_t>(at + i)];
      model.lengths.erase(model.lengths.begin() + at, model.lengths.begin() + at + runLines / 2);
      model.items.erase(model.items.begin() + at, model.items.begin() + at + runLines / 2);
      model.lengths[static_cast<size_t>(at - 1)] += merged;
      ExpectSame(table, model);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(LineIndex, AnEmptyLastLineAndTheEnd) {
  TIndex table;
  for (int i = 0; i < 2 * TIndex::kBlockLines; ++i) table.AppendLine(2, i);
  table.AppendLine(0, -1);
  // The end offset belongs to the empty last line, and the offset before it belongs to the line
  // before.
  EXPECT_EQ(table.LineOf(table.Total()), table.Count() - 1);
  EXPECT_EQ(table.LineOf(table.Total() - 1), table.Count() - 2);
  table.RemoveLines(1, table.Count() - 1);
  EXPECT_EQ(table.Count(), 1);
  EXPECT_EQ(table.Start(1), 4 * TIndex::kBlockLines);
  EXPECT_EQ(table.At(0), 0);
}

}  // namespace

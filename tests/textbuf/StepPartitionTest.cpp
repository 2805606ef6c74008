/*
 * Checks the line-length table TStepPartition against a plain vector of line lengths. ExpectSame
 * compares every line's start and length, the line found at each non-empty line's first and last
 * offset, and the total. A seeded random run of length changes, splits, multi-splits and merges
 * calls ExpectSame after each edit. The other tests check that repeated edits at one line leave
 * the pending step there while reads still see the shifted values, and that Clear gives a table
 * that takes new lines again.
 */
#include "textbuf/StepPartition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

// The plain model: the length of every line.
void ExpectSame(const TStepPartition& table, const std::vector<int32_t>& lengths) {
  ASSERT_EQ(table.Count(), static_cast<int32_t>(lengths.size()));
  // Starts are the running sum of the model's lengths, so any drift in the table shows at the
  // first line it touches.
  int32_t start = 0;
  for (int32_t i = 0; i < table.Count(); ++i) {
    ASSERT_EQ(table.Start(i), start) << "line " << i;
    ASSERT_EQ(table.Length(i), lengths[static_cast<size_t>(i)]) << "line " << i;
    // An empty line has no offset of its own, since its start is also the next line's start, so
    // LineOf is checked only for lines with text.
    if (lengths[static_cast<size_t>(i)] > 0) {
      ASSERT_EQ(table.LineOf(start), i);
      ASSERT_EQ(table.LineOf(start + lengths[static_cast<size_t>(i)] - 1), i);
    }
    start += lengths[static_cast<size_t>(i)];
  }
  ASSERT_EQ(table.Total(), start);
}

TEST(StepPartition, RandomShiftsInsertionsAndRemovalsMatchPlainLengths) {
  // A fixed seed makes every run replay the same 3000 edits, so a failure can be reproduced.
  std::mt19937 rng(7);
  // Yields 0..n-1, so n must be at least 1; line lengths of at least 1 keep that true for the
  // lengths used here.
  auto below = [&](int32_t n) { return static_cast<int32_t>(std::uniform_int_distribution<int32_t>(0, n - 1)(rng)); };
  TStepPartition table;
  std::vector<int32_t> lengths;
  for (int i = 0; i < 50; ++i) {
    lengths.push_back(1 + below(40));
    table.AppendLine(lengths.back());
  }
  for (int step = 0; step < 3000; ++step) {
    const int32_t count = table.Count();
    switch (below(5)) {
      case 0:
      case 1: {  // a length changes, near the last change or anywhere
        const int32_t line = below(count);
        // The random delta in -10..10 is clamped so that the line keeps at least one byte: a
        // length of 4 and a draw of -8 give max(-3, -8) = -3, leaving length 1.
        const int32_t delta = std::max(-lengths[static_cast<size_t>(line)] + 1, below(21) - 10);
        table.Shift(line, delta);
        lengths[static_cast<size_t>(line)] += delta;
        break;
      }
      case 2: {  // a line is split in two
        const int32_t line = below(count);
        // The cut may fall at 0 or at the full length, so either half may come out empty.
        const int32_t at = below(lengths[static_cast<size_t>(line)] + 1);
        table.InsertLine(line + 1, table.Start(line) + at);
        lengths.insert(lengths.begin() + line + 1, lengths[static_cast<size_t>(line)] - at);
        lengths[static_cast<size_t>(line)] = at;
        break;
      }
      case 3: {  // a line is split at several places at once
        const int32_t line = below(count);
        // One to five cuts, sorted so the new starts ascend; equal cuts give zero-length lines
        // between them.
        std::vector<int32_t> cuts(static_cast<size_t>(1 + below(5)));
        for (int32_t& cut : cuts) cut = below(lengths[static_cast<size_t>(line)] + 1);
        std::sort(cuts.begin(), cuts.end());
        std::vector<int32_t> starts;
        for (const int32_t cut : cuts) starts.push_back(table.Start(line) + cut);
        table.InsertLines(line + 1, starts);
        const int32_t whole = lengths[static_cast<size_t>(line)];
        // With a whole length of 10 and cuts {3, 7}, the line keeps 3 and gets new lines of 4 and
        // 3 after it.
        lengths[static_cast<size_t>(line)] = cuts.front();
        for (size_t i = 0; i < cuts.size(); ++i)
          lengths.insert(lengths.begin() + line + 1 + static_cast<long>(i),
                         (i + 1 < cuts.size() ? cuts[i + 1] : whole) - cuts[i]);
        break;
      }
      default: {  // lines merge into the one before them
        if (count < 3) break;
        const int32_t first = 1 + below(count - 1);
        // At most three lines, and never past the last one.
        const int32_t n = 1 + below(std::min(3, count - first));
        int32_t merged = 0;
        for (int32_t i = 0; i < n; ++i) merged += lengths[static_cast<size_t>(first + i)];
        table.RemoveLines(first, n);
        lengths.erase(lengths.begin() + first, lengths.begin() + first + n);
        // The removed lengths join the previous line, so the total stays the same.
        lengths[static_cast<size_t>(first - 1)] += merged;
        break;
      }
    }
    ExpectSame(table, lengths);
    // Stops at the first fatal mismatch, so later steps do not pile up failures caused by one
    // broken state.
    if (HasFatalFailure()) return;
  }
}

TEST(StepPartition, EditsAtOnePlaceLeaveTheStepThere) {
  TStepPartition table;
  for (int i = 0; i < 100000; ++i) table.AppendLine(10);
  for (int i = 0; i < 1000; ++i) table.Shift(500, 1);
  // The step waits at line 500: nothing after it was rewritten, yet every
  // start reads as if it had been.
  EXPECT_EQ(table.PendingStepLine(), 500);
  EXPECT_EQ(table.Start(501), 5010 + 1000);
  EXPECT_EQ(table.Total(), 1000000 + 1000);
  EXPECT_EQ(table.LineOf(5010 + 1000), 501);
  // An edit before the pending step moves the step back to the earlier line.
  table.Shift(400, -5);
  EXPECT_EQ(table.PendingStepLine(), 400);
  EXPECT_EQ(table.Start(450), 4500 - 5);
  EXPECT_EQ(table.Start(501), 5010 + 995);
}

TEST(StepPartition, ClearLeavesTheEmptyText) {
  TStepPartition table;
  table.AppendLine(5);
  // The shift leaves a pending step, and Clear must drop it too, or the total after the next
  // append would read 7 instead of 4.
  table.Shift(0, 3);
  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.Total(), 0);
  table.AppendLine(4);
  EXPECT_EQ(table.Total(), 4);
}

}  // namespace

// TLineIndex::TSeek: walking on to the lines of ascending offsets must
// answer what LineOf answers, whether the next offset lies in the same line,
// a few lines on, blocks away, among empty lines or past the end.
#include "textbuf/LineIndex.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using TIndex = TLineIndex<int32_t>;

TEST(LineIndexSeek, AgreesWithLineOfForAscendingOffsets) {
  std::mt19937 rng(5);
  TIndex index;
  // Lengths 0 to 6: runs of empty lines, also at a block's start and end.
  for (int32_t i = 0; i < 5000; ++i)
    index.AppendLine(i % 1024 < 3 || i % 1024 > 1020 ? 0 : std::uniform_int_distribution<int32_t>(0, 6)(rng), i);
  const int32_t total = index.Total();
  // Steps of 0 (the same offset again), 1, a few lines, and far.
  for (const int32_t maxStep : {1, 4, 40, 3000}) {
    SCOPED_TRACE(maxStep);
    TIndex::TSeek seek(index);
    for (int32_t offset = 0; offset <= total + 2;
         offset += std::uniform_int_distribution<int32_t>(0, maxStep)(rng)) {
      const int32_t line = seek.LineOf(offset);
      ASSERT_EQ(line, index.LineOf(offset)) << "offset " << offset;
      ASSERT_EQ(seek.Start(), index.Start(line)) << "offset " << offset;
      ASSERT_EQ(seek.At(), line) << "offset " << offset;
    }
  }
}

}  // namespace

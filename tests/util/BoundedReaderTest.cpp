/*
 * Checks TBoundedReader, which reads little-endian integers and strings at given offsets of a byte
 * string and throws EBoundsError, or whatever a subclass's Outside throws, for any range not
 * inside the data. It also checks TReadCursor, which reads in sequence within a sub-range of a
 * reader.
 */
#include "util/BoundedReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Seventeen bytes, the length given explicitly because the literal holds a NUL: eight numbers,
// "text", NUL, "tail".
const std::string kBytes("\x01\x02\x03\x04\x05\x06\x07\x08text\0tail", 17);

TEST(BoundedReader, ReadsLittleEndianInsideAndRefusesOutside) {
  TBoundedReader reader(kBytes);
  EXPECT_EQ(reader.U8(0), 0x01);
  EXPECT_EQ(reader.U16(1), 0x0302);
  EXPECT_EQ(reader.U32(4), 0x08070605u);
  EXPECT_EQ(reader.U64(0), 0x0807060504030201ull);
  EXPECT_EQ(reader.CString(8), "text");
  EXPECT_EQ(reader.CString(13), "tail");  // cut at the end of the data, no terminator needed
  EXPECT_EQ(reader.CString(8, 2), "te");
  EXPECT_NO_THROW(reader.Check(17, 0));

  struct Miss {
    uint64_t offset, length;
  } misses[] = {{16, 2}, {17, 1}, {18, 0}, {0, 18}, {UINT64_MAX, 2}, {1, UINT64_MAX}};
  for (const Miss& m : misses) EXPECT_THROW(reader.Check(m.offset, m.length), EBoundsError) << m.offset;
  EXPECT_THROW(reader.U32(14), EBoundsError);
  EXPECT_THROW(reader.CString(18), EBoundsError);
}

TEST(BoundedReader, MessageNamesOffsetLengthAndSize) {
  TBoundedReader reader(kBytes);
  try {
    reader.U32(15);
    FAIL();
  } catch (const EBoundsError& e) {
    EXPECT_EQ(e.Message(), "The data ends before offset 15 (4 bytes wanted, 17 bytes present)");
  }
}

// An owner raises its own error type for a miss.
struct EOwnError : Exception {
  using Exception::Exception;
};
class TOwnReader : public TBoundedReader {
public:
  using TBoundedReader::TBoundedReader;

protected:
  // Outside is the hook called on a miss; this one throws its own type.
  [[noreturn]] void Outside(uint64_t, uint64_t) const override { throw EOwnError("own"); }
};

TEST(ReadCursor, ReadsInSequenceAndStopsAtItsEnd) {
  TOwnReader reader(kBytes);
  TReadCursor cursor(reader, 2, 12);
  EXPECT_EQ(cursor.U8(), 0x03);
  EXPECT_EQ(cursor.U16(), 0x0504);
  EXPECT_EQ(cursor.Peek(), 0x06);
  // Bytes 5 to 8 are 06 07 08 and 't' (0x74), read little-endian.
  EXPECT_EQ(cursor.U32(), 0x74080706u);
  EXPECT_EQ(cursor.TakeText(3), "ext");
  EXPECT_TRUE(cursor.AtEnd());
  // The reader has more bytes, but the cursor ends at 12.
  EXPECT_THROW(cursor.U8(), EOwnError);
  EXPECT_EQ(cursor.Position(), 12u);
  EXPECT_THROW(TReadCursor(reader, 4, 18), EOwnError);
  EXPECT_THROW(TReadCursor(reader, 5, 4), EOwnError);
}

TEST(ReadCursor, CountsLargerThanWhatRemainsAreRefusedBeforeAllocating) {
  TBoundedReader reader(kBytes);
  TReadCursor cursor(reader, 1, 17);  // 16 bytes remain
  // Returns the count when that many items of the second argument's size fit in what remains: 8 ×
  // 2 = 16 fits the 16 bytes, 9 × 2 = 18 does not.
  EXPECT_EQ(cursor.CheckCount(8, 2), 8u);
  EXPECT_EQ(cursor.CheckCount(0, 1000), 0u);
  EXPECT_THROW(cursor.CheckCount(9, 2), EBoundsError);
  EXPECT_THROW(cursor.CheckCount(UINT64_MAX / 2 + 1, 4), EBoundsError);  // the product would wrap
  EXPECT_THROW(cursor.Take(17), EBoundsError);
  EXPECT_THROW(cursor.Seek(18), EBoundsError);
}

TEST(ReadCursor, EmptyDataReadsNothing) {
  TBoundedReader reader{std::string_view()};
  TReadCursor cursor(reader);
  EXPECT_TRUE(cursor.AtEnd());
  EXPECT_THROW(cursor.U8(), EBoundsError);
}

}  // namespace

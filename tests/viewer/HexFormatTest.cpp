// The hex line layout against xxd's dump of the same bytes, and the column
// mapping the caret and the mouse use.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "tests/common/TestFiles.h"
#include "tests/viewer/ToolOutput.h"
#include "viewer/HexFormat.h"

namespace {

std::string formatLine(const THexFormat& format, const std::string& bytes, uint64_t address) {
  char buffer[128];
  int n = format.FormatLine(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                            sizeof buffer, buffer, address);
  return std::string(buffer, static_cast<size_t>(n));
}

// Address and byte values of a line: xxd -g1 writes "addr: xx xx ...  text";
// ours "addr   xx xx ...  xx  text". Both reduce to the address and the hex tokens.
std::vector<std::string> hexTokens(const std::string& line, size_t hexEnd) {
  std::istringstream in(line.substr(0, hexEnd));
  std::vector<std::string> tokens;
  std::string token;
  while (in >> token) {
    if (!token.empty() && token.back() == ':') token.pop_back();
    tokens.push_back(token);
  }
  // xxd widens its address only where it needs to; compare the values.
  if (!tokens.empty()) tokens[0] = std::to_string(std::stoull(tokens[0], nullptr, 16));
  return tokens;
}

// Dumps `size` bytes of a file from `offset` both ways and compares.
void expectSameAsXxd(const std::string& file, uint64_t fileSize, uint64_t offset, const std::string& bytes) {
  THexFormat format;
  format.SetAddressDigits(THexFormat::AddressDigitsFor(fileSize));
  std::string xxd = ToolOutput("xxd -g1 -c16 -s " + std::to_string(offset) + " -l " + std::to_string(bytes.size()) +
                               " '" + file + "'");
  std::istringstream lines(xxd);
  std::string expected;
  for (size_t at = 0; at < bytes.size(); at += 16) {
    ASSERT_TRUE(std::getline(lines, expected)) << "xxd gave fewer lines at " << at;
    std::string ours = formatLine(format, bytes.substr(at, 16), offset + at);
    size_t xxdHexEnd = expected.find("  ");
    EXPECT_EQ(hexTokens(ours, static_cast<size_t>(format.FullLineLength() - 16)), hexTokens(expected, xxdHexEnd))
        << ours << "\n" << expected;
  }
  EXPECT_FALSE(std::getline(lines, expected)) << "xxd gave more lines";
}

TEST(HexFormat, FullAndShortLinesHaveTheExactLayout) {
  THexFormat format;
  std::string bytes = "0123456789abcdefX";
  EXPECT_EQ(formatLine(format, bytes.substr(0, 16), 0),
            "00000000   30 31 32 33  34 35 36 37  38 39 61 62  63 64 65 66  0123456789abcdef");
  std::string shortLine = formatLine(format, "X", 0x10);
  EXPECT_EQ(shortLine, "00000010   58" + std::string(50, ' ') + "X");
  EXPECT_EQ(shortLine.size(), 64u);
  EXPECT_EQ(formatLine(format, bytes.substr(0, 16), 0).size(), 79u);
  // Control bytes keep the character columns in place.
  EXPECT_EQ(formatLine(format, std::string("a\tb\n", 4), 0).substr(63), "a.b.");
}

TEST(HexFormat, MatchesXxdForEmptyAndSeventeenByteFiles) {
  if (!ToolAvailable("xxd")) GTEST_SKIP() << "xxd is not installed";
  TTempDir dir;
  for (const std::string& bytes : {std::string(), std::string("Hello, world! 123")}) {
    std::string file = dir / "data.bin";
    WriteTestFile(file, bytes);
    expectSameAsXxd(file, bytes.size(), 0, bytes);
    EXPECT_EQ(ToolOutput("xxd '" + file + "'").empty(), bytes.empty());
  }
}

TEST(HexFormat, SparseFileAboveFourGigabytesKeepsOneAddressWidth) {
  if (!ToolAvailable("xxd") || !ToolAvailable("truncate")) GTEST_SKIP() << "xxd or truncate is missing";
  TTempDir dir;
  std::string file = dir / "sparse.bin";
  const uint64_t size = 5ull << 30;
  ASSERT_EQ(std::system(("truncate -s " + std::to_string(size) + " '" + file + "'").c_str()), 0);
  EXPECT_EQ(THexFormat::AddressDigitsFor(size), 9);
  // The first line and the lines around 4 GiB and at the end all have
  // nine address digits and the same column layout.
  for (uint64_t offset : {uint64_t{0}, uint64_t{(4ull << 30) - 16}, uint64_t{size - 32}}) expectSameAsXxd(file, size, offset, std::string(32, '\0'));
  THexFormat format;
  format.SetAddressDigits(9);
  EXPECT_EQ(formatLine(format, std::string(16, '\0'), 0).find("00"), 0u);
  EXPECT_EQ(formatLine(format, std::string(16, '\0'), 0).size(), formatLine(format, std::string(16, '\0'), size - 16).size());
}

TEST(HexFormat, ColumnsMapToCellsInBothGroups) {
  THexFormat format;
  const int* table = nullptr;
  ASSERT_EQ(format.GetColumns(0, &table), 16);
  const std::vector<int> hexTable{11, 14, 17, 20, 24, 27, 30, 33, 37, 40, 43, 46, 50, 53, 56, 59, 61};
  EXPECT_EQ(std::vector<int>(table, table + 17), hexTable);
  struct Case {
    int Column;
    bool Mouse;
    int Cell;
  };
  for (const Case& c : std::vector<Case>{{11, false, 0}, {13, false, 0}, {23, false, 3}, {60, false, 15},
                                         {5, false, -1}, {62, false, -1}, {63, false, 0}, {78, false, 15},
                                         {5, true, 0}, {62, true, 15}, {70, true, 15}}) {
    format.SetMouseActive(c.Mouse);
    EXPECT_EQ(format.ColumnToCell(c.Column), c.Cell) << "column " << c.Column << " mouse " << c.Mouse;
  }
  format.SetMouseActive(false);
  format.SelectGroup(1);
  EXPECT_EQ(format.CellToColumn(0, 0), 63);
  EXPECT_EQ(format.CellToColumn(15, 1), 79);
  EXPECT_EQ(format.CellToColumn(16, 0), -1);
  EXPECT_EQ(format.ColumnToCell(11), 0);  // not in this group: the hex group answers
  std::vector<std::tuple<int, int, int>> ranges;
  format.MapRange(2, 3, [&](int g, int s, int e) { ranges.emplace_back(g, s, e); });
  EXPECT_EQ(ranges, (std::vector<std::tuple<int, int, int>>{{1, 65, 68}, {0, 17, 26}}));
  EXPECT_EQ(format.ColumnGroup(10), THexFormat::kNoGroup);
  EXPECT_EQ(format.ColumnGroup(61), 0);
  EXPECT_EQ(format.ColumnGroup(62), 1);
  EXPECT_EQ(format.ColumnGroup(80), 1);
  EXPECT_EQ(format.GetSegment(0, 79).Length, 11);
  EXPECT_EQ(format.GetSegment(11, 79).Length, 52);
  EXPECT_EQ(format.GetSegment(63, 64).Length, 1);
}

}  // namespace

/*
 * Computes the column layout of a hex-dump line from the address width. It keeps a column table
 * for the current group: the start of each hex cell for group 0, or of each character for group 1,
 * plus one end entry. The table is rebuilt whenever the address width or the group changes.
 * ColumnToCell and MapRange also build the other group's table on the fly. FormatLine writes lines
 * whose columns agree with hexStart, charsStart and charsEnd.
 */
#include "viewer/HexFormat.h"

#include <algorithm>
#include <cstdio>

THexFormat::THexFormat() { buildTable(group_, table_); }

int THexFormat::AddressDigitsFor(uint64_t endAddress) {
  int digits = kMinAddressDigits;
  // The last address shown is endAddress − 1.
  uint64_t last = endAddress > 0 ? endAddress - 1 : 0;
  while (digits < 16 && (last >> (4 * digits)) != 0) ++digits;
  return digits;
}

void THexFormat::SetAddressDigits(int digits) {
  addressDigits_ = std::clamp(digits, kMinAddressDigits, 16);
  buildTable(group_, table_);
}

void THexFormat::buildTable(int group, int* table) const {
  if (group == 0) {
    // With 8 address digits cell 0 starts at 11, cell 4 at 24 (after the extra blank) and cell 15
    // at 59. The end entry is 61, just past cell 15's two digits.
    for (int i = 0; i < kBytesPerLine; ++i) table[i] = hexStart() + 3 * i + i / 4;
    table[kBytesPerLine] = table[kBytesPerLine - 1] + 2;
  } else {
    // Characters are adjacent, so the end entry is charsStart + 16, which equals charsEnd.
    for (int i = 0; i <= kBytesPerLine; ++i) table[i] = charsStart() + i;
  }
}

void THexFormat::SelectGroup(int group) {
  if (group < 0 || group >= kGroupCount || group == group_) return;
  group_ = group;
  buildTable(group_, table_);
}

int THexFormat::GetColumns(int group, const int** table) const {
  if (group != group_ || group < 0 || group >= kGroupCount) {
    if (table) *table = nullptr;
    return 0;
  }
  if (table) *table = table_;
  return kBytesPerLine;
}

int THexFormat::FormatLine(const uint8_t* bytes, int count, int capacity, char* buffer, uint64_t address) const {
  count = std::clamp(count, 0, kBytesPerLine);
  const int length = charsStart() + count;
  // The hex part is always written full width with blanks, and only the characters shrink with
  // count. One more byte is needed for the terminating zero.
  if (capacity < length + 1) return 0;
  static const char kDigits[] = "0123456789abcdef";
  char* out = buffer;
  for (int i = addressDigits_ - 1; i >= 0; --i) *out++ = kDigits[(address >> (4 * i)) & 15];
  *out++ = ' ';
  *out++ = ' ';
  *out++ = ' ';
  for (int i = 0; i < kBytesPerLine; ++i) {
    if (i < count) {
      *out++ = kDigits[bytes[i] >> 4];
      *out++ = kDigits[bytes[i] & 15];
    } else {
      *out++ = ' ';
      *out++ = ' ';
    }
    *out++ = ' ';
    if (i % 4 == 3) *out++ = ' ';
  }
  // Only bytes below 0x20 are replaced; every other byte is copied as it is.
  for (int i = 0; i < count; ++i) *out++ = bytes[i] < 0x20 ? '.' : static_cast<char>(bytes[i]);
  *out = 0;
  return length;
}

int THexFormat::cellIn(const int* table, int column) const {
  if (column < table[0] || column >= table[kBytesPerLine]) return -1;
  // upper_bound finds the first cell starting after the column, so the cell before it holds the
  // column. With 8 digits, column 13 (the blank after cell 0) maps to cell 0 and column 23 to cell
  // 3.
  int cell = static_cast<int>(std::upper_bound(table, table + kBytesPerLine + 1, column) - table) - 1;
  return std::clamp(cell, 0, kBytesPerLine - 1);
}

int THexFormat::ColumnToCell(int column) const {
  int cell = cellIn(table_, column);
  if (cell >= 0) return cell;
  // While the mouse is active, a column outside the current group clamps to its first or last cell
  // instead of being looked up in the other group. A drag therefore stays in one group.
  if (mouseActive_) return column < table_[0] ? 0 : kBytesPerLine - 1;
  for (int g = 0; g < kGroupCount; ++g) {
    if (g == group_) continue;
    int other[kBytesPerLine + 1];
    buildTable(g, other);
    cell = cellIn(other, column);
    if (cell >= 0) return cell;
  }
  return -1;
}

int THexFormat::CellToColumn(int index, int end) const {
  // end = 1 gives the next cell's start, or the table's end entry for cell 15.
  if (index < 0 || index >= kBytesPerLine || end < 0 || end > 1) return -1;
  return table_[index + end];
}

void THexFormat::MapRange(int first, int count,
                          const std::function<void(int group, int startCol, int endCol)>& callback) const {
  first = std::clamp(first, 0, kBytesPerLine - 1);
  // A count of 0 or less still marks one byte, and the range is cut at the end of the line.
  int last = std::clamp(first + std::max(count, 1) - 1, first, kBytesPerLine - 1);
  for (int step = 0; step < kGroupCount; ++step) {
    int g = (group_ + step) % kGroupCount;
    int table[kBytesPerLine + 1];
    buildTable(g, table);
    // The end of the last byte's cell: its digits, not the blank behind them.
    int endCol = g == 0 ? table[last] + 2 : table[last + 1];
    callback(g, table[first], endCol);
  }
}

THexFormat::TSegment THexFormat::GetSegment(int column, int lineLength) const {
  TSegment segment;
  int end;
  if (column < hexStart()) {
    segment.Kind = skAddress;
    end = hexStart();
  } else if (column < charsStart()) {
    segment.Kind = skHex;
    end = charsStart();
  } else {
    segment.Kind = skChars;
    end = charsEnd();
  }
  // The length is cut at the line's end and is 0 for a column beyond it.
  segment.Length = std::max(0, std::min(end, lineLength) - column);
  return segment;
}

uint8_t THexFormat::ColumnGroup(int column) const {
  // With 8 address digits, group 0 spans columns 11 to 61 and group 1 columns 62 to 80. Column 80
  // is the caret column behind a full line.
  if (column >= hexStart() && column <= hexStart() + 50) return 0;
  if (column > hexStart() + 50 && column <= charsEnd() + 1) return 1;
  return kNoGroup;
}

#pragma once
// THexFormat: the layout of one hex-dump line and the mapping between its
// columns and the bytes it shows. A line is the address, three blanks, 16
// cells "xx " with an extra blank after every fourth, one blank, then the
// bytes as characters:
//
//   00000010   33 34 35 36  37 38 39 3a  ...  3f  3456789:;<=>?
//
// The address has at least 8 lower-case digits; a view whose data reaches
// past 4 GiB gives every line the same wider address, so that the columns
// stay aligned. Column group 0 is the hexadecimal cells, group 1 the
// characters. No Qt here: the view and the tests share it.
#include <cstdint>
#include <functional>

class THexFormat {
public:
  static constexpr int kBytesPerLine = 16;
  static constexpr int kGroupCount = 2;
  static constexpr int kMinAddressDigits = 8;
  static constexpr uint8_t kNoGroup = 255;

  enum TSegmentKind : uint8_t { skAddress, skHex, skChars };
  struct TSegment {
    TSegmentKind Kind = skAddress;
    int Length = 0;
  };

  THexFormat();

  // Address digits for data that ends before `endAddress` (base + size).
  static int AddressDigitsFor(uint64_t endAddress);
  void SetAddressDigits(int digits);
  int AddressDigits() const { return addressDigits_; }

  int BytesPerLine() const { return kBytesPerLine; }
  // The longest line: the full line plus one column for the caret behind it.
  int LineWidth() const { return charsEnd() + 1; }
  // The length of a full line.
  int FullLineLength() const { return charsEnd(); }

  // Cell count of a group and its column table (start of each cell, then
  // the end column); 0 and no table for a group other than 0 and 1.
  int GetColumns(int group, const int** table) const;
  // Writes the line for `count` bytes (clipped to 16) at `address`; answers
  // its length, or 0 when `capacity` is too small for it. Control bytes
  // below 20 hex appear as "." in the character group: a TAB or line end
  // there would move the columns of the painted line.
  int FormatLine(const uint8_t* bytes, int count, int capacity, char* buffer, uint64_t address) const;
  // The cell of the current group under a column, or -1. While the mouse is
  // active a column before the group maps to cell 0 and one behind it to
  // 15; otherwise the other groups are tried in turn.
  int ColumnToCell(int column) const;
  // The start (end = 0) or end (end = 1) column of a cell of the current group.
  int CellToColumn(int index, int end) const;
  // Calls back, for the current group first and then the other, with the
  // start column of byte `first` and the end column of byte first + count − 1.
  void MapRange(int first, int count, const std::function<void(int group, int startCol, int endCol)>& callback) const;
  // The colour segment that starts at a column of a line `lineLength` long.
  TSegment GetSegment(int column, int lineLength) const;
  // 0 for the hexadecimal columns, 1 for the blank and characters after
  // them, kNoGroup elsewhere.
  uint8_t ColumnGroup(int column) const;
  bool IsTextColumn(int column) const { return ColumnGroup(column) == 1; }

  int CurrentGroup() const { return group_; }
  void SelectGroup(int group);
  bool MouseActive() const { return mouseActive_; }
  void SetMouseActive(bool active) { mouseActive_ = active; }

private:
  int shift() const { return addressDigits_ - kMinAddressDigits; }
  int hexStart() const { return 11 + shift(); }
  int charsStart() const { return 63 + shift(); }
  int charsEnd() const { return 79 + shift(); }
  void buildTable(int group, int* table) const;
  int cellIn(const int* table, int column) const;

  int addressDigits_ = kMinAddressDigits;
  int group_ = 0;
  bool mouseActive_ = false;
  int table_[kBytesPerLine + 1] = {};
};

#pragma once
// The layout of a line view: every logical line becomes one display line,
// or with word wrap as many as it takes to fit the window as the view paints
// it; each logical line is followed by a line end of a fixed length in the
// offsets the view presents.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

// One display line: a piece of a logical line. 32-bit offsets and lengths,
// so lines longer than 65535 characters show whole.
struct TLineViewEntry {
  int32_t Line = 0;
  int32_t Offset = 0;
  int32_t Length = 0;
};

struct TLineLayout {
  // Start offset of every logical line, and the total after the last.
  std::vector<int64_t> Starts;
  // First display entry of every logical line (only with word wrap).
  std::vector<int64_t> FirstEntry;
  std::vector<TLineViewEntry> Entries;
  // The widest display line in screen columns (the horizontal scroll range).
  int64_t Longest = 0;

  // The length of the laid-out text: the offset after the last line.
  int64_t Total() const { return Starts.empty() ? 0 : Starts.back(); }
};

// Lays out `count` lines, line(i) giving each one's text. wrapWidth > 0
// wraps at that many screen columns; tabs count with their painted width.
void BuildLineLayout(int count, const std::function<std::string_view(int)>& line, int64_t lineEndLength,
                     int32_t wrapWidth, int32_t tabSize, TLineLayout& out);

/*
 * Converts between character columns and screen columns of a line with its tabs expanded, and
 * measures screen widths and wrap pieces. Past the line's end, each column counts as one, and
 * results are capped at the 32-bit maximum.
 */
#include "view/TabExpansion.h"

#include <algorithm>
#include <limits>

namespace {
int32_t clampColumn(int64_t c) {
  return static_cast<int32_t>(std::min<int64_t>(c, std::numeric_limits<int32_t>::max()));
}
}  // namespace

bool CharToScreenColumn(std::string_view line, int32_t& col, int32_t tabSize) {
  if (col <= 0) return col == 0;
  const int64_t n = std::min<int64_t>(col, static_cast<int64_t>(line.size()));
  int64_t d = 0;
  for (int64_t i = 0; i < n; ++i) {
    ++d;
    // The tab is counted as one column first, then jumps to its tab stop from the column it
    // started on, d - 1.
    if (line[i] == '\t') d = ScreenColumnAfterTab(d - 1, tabSize);
  }
  const bool inside = col <= static_cast<int64_t>(line.size());
  // Columns past the line's end add one each; the return value says whether col was within the
  // line.
  d += col - n;
  col = clampColumn(d);
  return inside;
}

bool ScreenToCharColumn(std::string_view line, int32_t& col, int32_t tabSize) {
  if (col < 0) return false;
  int64_t d = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const int64_t next = line[i] == '\t' ? ScreenColumnAfterTab(d, tabSize) : d + 1;
    // The character found is the first whose span ends past col, so a screen column inside a tab
    // maps to that tab.
    if (next > col) {
      col = static_cast<int32_t>(i);
      return true;
    }
    d = next;
  }
  col = clampColumn(static_cast<int64_t>(line.size()) + (col - d));
  return false;
}

int64_t ScreenWidth(std::string_view line, int32_t tabSize) {
  // From tab to tab: the characters between two tabs are one column each.
  int64_t d = 0;
  size_t from = 0;
  for (size_t tab; (tab = line.find('\t', from)) != std::string_view::npos; from = tab + 1)
    d = ScreenColumnAfterTab(d + static_cast<int64_t>(tab - from), tabSize);
  return d + static_cast<int64_t>(line.size() - from);
}

int32_t WrapPieceChars(std::string_view rest, int64_t limit, int32_t tabSize, int64_t& width) {
  int64_t col = 0;
  size_t i = 0;
  // The first character is taken even when limit is zero, so a piece of a non-empty rest is never
  // empty.
  while (i < rest.size() && (col < limit || i == 0)) {
    col = rest[i] == '\t' ? ScreenColumnAfterTab(col, tabSize) : col + 1;
    ++i;
  }
  width = col;
  return clampColumn(static_cast<int64_t>(i));
}

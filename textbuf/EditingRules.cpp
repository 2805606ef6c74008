/*
 * Free functions over plain strings. Those that consult neighbouring lines read them through a
 * TLineReader, walking upward from the caret's line. The line-end choice takes its kinds from the
 * buffer.
 */
#include "textbuf/EditingRules.h"

#include <algorithm>

#include "textbuf/EditBuffer.h"
#include "textbuf/LineChunks.h"
#include "view/TabExpansion.h"

namespace {
bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }
}  // namespace

int32_t IndentWidth(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && isBlankOrTab(line[n])) ++n;
  return static_cast<int32_t>(n);
}

bool IsBlankLine(std::string_view line) {
  // The cast to unsigned char makes bytes above 127 count as non-blank.
  return std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

std::string_view IndentationToCopy(std::string_view line, int32_t column) {
  // A negative column copies nothing. For "\t  x" at column 2 the copy is "\t ".
  const int32_t n = std::min(IndentWidth(line), std::max(column, 0));
  return line.substr(0, static_cast<size_t>(n));
}

int32_t SmartTabTarget(const TLineReader& read, int32_t line, int32_t column) {
  std::string text;
  for (int32_t above = line - 1; above >= 0; --above) {
    if (!read(above, text)) break;
    // Blank lines, and lines ending at or before the column, give no target.
    if (IsBlankLine(text) || static_cast<int64_t>(text.size()) <= column) continue;
    // From the column: over the word there, then over the blanks after it.
    size_t p = static_cast<size_t>(column);
    while (p < text.size() && !isBlankOrTab(text[p])) ++p;
    while (p < text.size() && isBlankOrTab(text[p])) ++p;
    // For "int  value;" at column 0, p passes "int" to 3 and the blanks to 5, giving 5. A line
    // with no word start after the column gives its last index, which must still exceed the
    // column.
    const int32_t target = p < text.size() ? static_cast<int32_t>(p) : static_cast<int32_t>(text.size()) - 1;
    if (target > column) return target;
  }
  return -1;
}

int32_t UnindentWidth(const TLineReader& read, int32_t line, int32_t column) {
  if (column <= 0) return 0;
  std::string text;
  // A non-blank line whose indentation does not end at the caret gets an ordinary Backspace. A
  // line that cannot be read still gets the search.
  if (read(line, text) && !IsBlankLine(text) && IndentWidth(text) != column) return 0;
  for (int32_t above = line - 1; above >= 0; --above) {
    if (!read(above, text)) break;
    if (IsBlankLine(text)) continue;
    const int32_t indent = IndentWidth(text);
    // Column 8, with lines above indented 8 and then 4, removes 4.
    if (indent < column) return column - indent;
  }
  return 0;
}

// For "  x" and a count of 5, only the 2 blanks go.
int32_t UnindentCount(std::string_view line, int32_t count) { return std::min(std::max(count, 0), IndentWidth(line)); }

std::string_view LineEndToInsert(int ownKind, int previousKind) {
  // Kinds outside 0..3 count as none.
  if (ownKind >= 0 && ownKind < 4) return LineEndStrings[ownKind];
  if (previousKind >= 0 && previousKind < 4) return LineEndStrings[previousKind];
  return LineEndStrings[leCRLF];
}

std::string_view LineEndToInsert(const TEditBuffer& buffer, int32_t line) {
  // Every line before the last has a line end: the previous line's is the
  // one the text uses there.
  return LineEndToInsert(buffer.LineEndOf(line), line > 0 ? buffer.LineEndOf(line - 1) : -1);
}

int32_t TabBlankCount(int32_t column, int32_t tabSize) {
  column = std::max(column, 0);
  return static_cast<int32_t>(ScreenColumnAfterTab(column, tabSize) - column);
}

char AccentPairSubstitute(unsigned char typed, unsigned char last) {
  // Only the same character typed twice forms a pair.
  if (typed != last) return 0;
  if (typed == 180) return '=';
  if (typed == 161) return '+';
  return 0;
}

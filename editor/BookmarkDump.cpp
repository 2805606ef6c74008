/*
 * Turns bookmarks into readable lines of id, offset, 1-based line and column, an optional length
 * and a cleaned text, capped at maxLines plus one line telling how many more were left out.
 */
#include "editor/BookmarkDump.h"

#include "platform/Format.h"
#include "view/BookmarkList.h"

namespace {

std::string shownText(const std::string& text) {
  std::string shown = text.substr(0, kBookmarkDumpTextLimit);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  if (text.size() > kBookmarkDumpTextLimit) shown += "...";
  return shown;
}

}  // namespace

std::vector<std::string> BookmarkDumpLines(const TBookmarkList& markers, const TOffsetToLine& toLine, size_t maxLines) {
  std::vector<std::string> lines;
  markers.EnumMarkers([&](int32_t id, int64_t offset, const std::string& text, int32_t value) {
    // Returning false stops the enumeration once the cap is reached.
    if (lines.size() == maxLines) return false;
    int64_t line = 0;
    int32_t column = 0;
    std::string where = toLine && toLine(offset, line, column) ? Format("line %d, column %d", line + 1, column + 1)
                                                               : std::string("line ?");
    std::string entry = Format("Bookmark %d: offset %d, %s", id, offset, where);
    if (value > 0) entry += Format(", length %d", value);
    if (!text.empty()) entry += Format(", \"%s\"", shownText(text));
    lines.push_back(std::move(entry));
    return true;
  });
  // With maxLines 10 and 25 markers, the last line reads "... 15 more".
  if (lines.size() == maxLines && static_cast<size_t>(markers.Count()) > maxLines)
    lines.push_back(Format("... %d more", static_cast<int64_t>(markers.Count()) - static_cast<int64_t>(maxLines)));
  return lines;
}

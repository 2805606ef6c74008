#pragma once
// The lines "Dump bookmarks" writes to the debug log: one per marker of a
// marker list, in offset order. A highlighter may keep a marker for every
// token of a large text, so the dump is bounded: at most maxLines markers
// are listed, then one line says how many more there are, and a marker's
// text is cut to kBookmarkDumpTextLimit characters with its control
// characters shown as "?".
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TBookmarkList;

inline constexpr size_t kBookmarkDumpTextLimit = 80;
inline constexpr size_t kBookmarkDumpLines = 10000;

// Maps a marker's offset to a 0-based line and column; false when the
// offset lies outside the text.
using TOffsetToLine = std::function<bool(int64_t offset, int64_t& line, int32_t& column)>;

// "Bookmark 3: offset 120, line 5, column 7[, length 4][, \"name\"]"; the
// line and column are 1-based, "line ?" when the offset maps to none.
std::vector<std::string> BookmarkDumpLines(const TBookmarkList& markers, const TOffsetToLine& toLine,
                                           size_t maxLines = kBookmarkDumpLines);

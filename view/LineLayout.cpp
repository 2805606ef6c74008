/*
 * Turns a count of lines into display entries, one per line or, with a wrap width, as many pieces
 * as the painted width needs. Along the way it records each line's start offset and the widest
 * painted piece. Offsets count each line's characters plus lineEndLength, so the last slot of
 * Starts holds the total length.
 */
#include "view/LineLayout.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "view/TabExpansion.h"

void BuildLineLayout(int count, const std::function<std::string_view(int)>& line, int64_t lineEndLength,
                     int32_t wrapWidth, int32_t tabSize, TLineLayout& out) {
  // Starts gets count + 1 slots, each overwritten below; a negative count lays out nothing and
  // leaves Starts = {0}.
  out.Starts.resize(static_cast<size_t>(std::max(count, 0)) + 1);
  out.Entries.clear();
  out.FirstEntry.clear();
  out.Entries.reserve(static_cast<size_t>(std::max(count, 0)));
  if (wrapWidth > 0) out.FirstEntry.reserve(static_cast<size_t>(std::max(count, 0)));
  int64_t offset = 0;
  int64_t longest = 0;
  for (int i = 0; i < count; ++i) {
    const std::string_view s = line(i);
    // Longer lines are cut to INT32_MAX characters so the 32-bit entry fields can hold them.
    const int32_t len = static_cast<int32_t>(std::min<size_t>(s.size(), INT32_MAX));
    out.Starts[static_cast<size_t>(i)] = offset;
    offset += len + lineEndLength;
    const bool hasTabs = std::memchr(s.data(), '\t', static_cast<size_t>(len)) != nullptr;
    if (wrapWidth <= 0) {
      out.Entries.push_back({i, 0, len});
      // The scroll range is the painted width, which tabs widen.
      longest = std::max<int64_t>(longest, hasTabs ? ScreenWidth(s, tabSize) : len);
      continue;
    }
    out.FirstEntry.push_back(static_cast<int64_t>(out.Entries.size()));
    // Pieces as wide as the window is painted: tabs count with their blanks.
    int32_t at = 0;
    // The do/while gives an empty line one entry of length 0, so every line has a display line.
    // Example without tabs: 25 characters at width 10 give pieces at 0, 10 and 20 with lengths 10,
    // 10 and 5.
    do {
      int64_t width;
      const int32_t piece =
          hasTabs ? WrapPieceChars(s.substr(static_cast<size_t>(at), static_cast<size_t>(len - at)), wrapWidth,
                                   tabSize, width)
                  : std::min(wrapWidth, len - at);
      if (!hasTabs) width = piece;
      out.Entries.push_back({i, at, piece});
      longest = std::max<int64_t>(longest, width);
      at += piece;
    } while (at < len);
  }
  out.Starts[static_cast<size_t>(std::max(count, 0))] = offset;
  out.Longest = longest;
}

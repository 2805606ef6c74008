/*
 * Incremental-search rules that need no window: which codes start a search, which the list
 * extension admits, whether an item matches, and which index a locate in a direction selects.
 */
#include "search/IncSearchRules.h"

#include "util/StrUtils.h"

bool StartsIncSearch(unsigned char c) {
  return (c >= 33 && c <= 126) || c == 138 || c == 141 || c == 142 || c == 154 || c == 157 || c == 158 ||
         (c >= 192 && c <= 254);
}

bool ListSearchExAllows(unsigned char c) {
  return c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\\' ||
         c == '_' || c >= 160;
}

bool IncItemMatches(std::string_view item, std::string_view text, bool substring) {
  if (substring) return AnsiFind(item, text);
  return item.size() >= text.size() && AnsiSame(item.data(), text.data(), text.size());
}

int LocateItem(const std::vector<std::string>& items, int selected, std::string_view text, TGenLocateDir dir,
               bool substring, int startAt) {
  const int count = static_cast<int>(items.size());
  auto matches = [&](int i) { return i >= 0 && i < count && IncItemMatches(items[static_cast<size_t>(i)], text, substring); };
  switch (dir) {
    case ldNew:
      if (startAt >= 0 && matches(startAt)) return startAt;
      for (int i = 0; i < count; ++i)
        if (matches(i)) return i;
      return -1;
    case ldNext:
      // Next never wraps: with the last of 5 items selected (index 4) it returns -1.
      for (int i = selected + 1; i < count; ++i)
        if (matches(i)) return i;
      return -1;
    case ldPrevious:
      // With nothing selected (-1), previous starts at the last item: for 5 items from index 4
      // downwards.
      for (int i = (selected < 0 ? count : selected) - 1; i >= 0; --i)
        if (matches(i)) return i;
      return -1;
    case ldTest:
      // matches checks the range, so a test with -1 or an index past the end gives -1.
      return matches(selected) ? selected : -1;
  }
  return -1;
}

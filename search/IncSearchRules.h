#pragma once
// The rules of incremental search that do not depend on a window: which
// typed characters start a search, when a list item matches the typed text,
// and which item a search in a direction selects.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The directions of a locate request.
enum TGenLocateDir : uint8_t {
  ldNew = 0,       // a new or changed text: search from the start
  ldNext = 1,      // the next match
  ldPrevious = 2,  // the previous match
  ldTest = 3,      // does the current item match?
};

// A typed character that may start a search: codes 33 to 126, 138, 141,
// 142, 154, 157, 158 and 192 to 254.
bool StartsIncSearch(unsigned char c);
// The stricter filter of the list extension: ".", a digit, an ASCII letter,
// "\", "_" or a character of code 160 to 255.
bool ListSearchExAllows(unsigned char c);

// With substring: the item contains the text, ignoring case; otherwise the
// item begins with the text, ignoring case.
bool IncItemMatches(std::string_view item, std::string_view text, bool substring);

// The item a search selects, or -1. selected is the current item (-1 for
// none). Directions: new from the first item; next from the item after the
// selected one downwards; previous from the one before it upwards; test the
// selected item only. With `startAt` >= 0 (the list extension), a new search
// tries that item first and then every item from the first.
int LocateItem(const std::vector<std::string>& items, int selected, std::string_view text, TGenLocateDir dir,
               bool substring, int startAt = -1);

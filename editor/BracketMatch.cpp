/*
 * Finds a bracket's partner by scanning characters outward from it through a block reader, never
 * more than kBracketReach of them. walk supplies the characters one by one in search order,
 * nearest first, and stops when its callback says so. FindBracketPartner and
 * FindEnclosingOpenBracket both keep a string used as a stack of expected characters. Each bracket
 * met pushes its partner, and meeting the character on top pops it. MatchBracketAt only picks
 * which bracket beside the caret to use, then hands it to FindBracketPartner.
 */
#include "editor/BracketMatch.h"

#include <algorithm>
#include <string>

namespace {

int bracketIndex(std::string_view brackets, char c) {
  size_t i = brackets.find(c);
  return i == std::string_view::npos ? -1 : static_cast<int>(i);
}

char partnerOf(std::string_view brackets, int index) {
  // XOR with 1 pairs each even index with the odd one after it. In "()[]{}", '[' at index 2 gives
  // index 3 (']'), and ']' at 3 gives 2 ('['). An odd-length list leaves its last opener without a
  // partner, which gives '\0'.
  size_t p = static_cast<size_t>(index ^ 1);
  return p < brackets.size() ? brackets[p] : '\0';
}

// Walks the characters from `from` in `direction` (at most kBracketReach of
// them, inside 0..textLength) in blocks; `visit` answers true to stop.
template <class Visit>
void walk(const TTextBlockReader& read, int64_t textLength, int64_t from, int direction, Visit visit) {
  char block[kBracketBlock];
  int64_t done = 0;
  int64_t at = from;
  while (done < kBracketReach) {
    int64_t want = std::min(kBracketBlock, kBracketReach - done);
    // A backward block ends at `at`. With at = 10 and want = 32, first is -21, and the clipping
    // below turns this into want = 11 from offset 0, which covers offsets 0..10.
    int64_t first = direction > 0 ? at : at - want + 1;
    if (direction > 0) {
      // A forward block is clipped to the text's end, so starting at textLength gives want 0 and
      // ends the walk.
      want = std::min(want, textLength - at);
    } else if (first < 0) {
      want += first;
      first = 0;
    }
    if (want <= 0) return;
    int64_t got = read(first, want, block);
    if (got <= 0) return;
    for (int64_t i = 0; i < got; ++i) {
      // A backward block is visited from its last byte down, so the character nearest `from` comes
      // first.
      int64_t k = direction > 0 ? i : got - 1 - i;
      if (visit(first + k, block[k])) return;
    }
    done += got;
    at += direction * got;
    // A short read means the text ended inside this block.
    if (got < want) return;
  }
}

}  // namespace

int64_t FindBracketPartner(const TTextBlockReader& read, int64_t textLength, int64_t position,
                           std::string_view brackets) {
  if (brackets.empty()) brackets = kDefaultBrackets;
  if (position < 0 || position >= textLength) return -1;
  char c;
  if (read(position, 1, &c) != 1) return -1;
  int index = bracketIndex(brackets, c);
  if (index < 0) return -1;
  // An opener (even index) searches forward, a closer (odd index) searches backward.
  const int direction = index % 2 == 0 ? 1 : -1;
  std::string expected(1, partnerOf(brackets, index));
  int64_t found = -1;
  walk(read, textLength, position + direction, direction, [&](int64_t offset, char ch) {
    // The awaited character is tested before looking the character up as a bracket. For "(a[b])"
    // from 0: ')' is awaited, '[' pushes ']', the ']' at 4 pops it, and the ')' at 5 empties the
    // stack, giving 5.
    if (ch == expected.back()) {
      expected.pop_back();
      if (expected.empty()) {
        found = offset;
        return true;
      }
      return false;
    }
    int k = bracketIndex(brackets, ch);
    if (k < 0) return false;
    expected.push_back(partnerOf(brackets, k));
    // Reaching kBracketMaxDepth pending levels ends the search with found still -1.
    return static_cast<int>(expected.size()) >= kBracketMaxDepth;
  });
  return found;
}

TBracketPair MatchBracketAt(const TTextBlockReader& read, int64_t textLength, int64_t caret,
                            std::string_view brackets) {
  if (brackets.empty()) brackets = kDefaultBrackets;
  TBracketPair pair;
  // caret may equal textLength; only the character before it can then be a bracket.
  if (caret < 0 || caret > textLength) return pair;
  char before = '\0', at = '\0';
  if (caret > 0 && read(caret - 1, 1, &before) != 1) before = '\0';
  if (caret < textLength && read(caret, 1, &at) != 1) at = '\0';
  // A bracket right after the caret is preferred to the one before it.
  if (at && bracketIndex(brackets, at) >= 0)
    pair.Bracket = caret;
  else if (before && bracketIndex(brackets, before) >= 0)
    pair.Bracket = caret - 1;
  else
    return pair;
  pair.Partner = FindBracketPartner(read, textLength, pair.Bracket, brackets);
  return pair;
}

int64_t FindEnclosingOpenBracket(const TTextBlockReader& read, int64_t offset, std::string_view brackets) {
  if (brackets.empty()) brackets = kDefaultBrackets;
  std::string expected;
  int64_t found = -1;
  // Passing offset as the text length keeps the walk below offset; it starts with the character
  // just before it.
  walk(read, offset, offset - 1, -1, [&](int64_t at, char ch) {
    int k = bracketIndex(brackets, ch);
    if (k < 0) return false;
    // Going backward, a closer pushes its opener, and that opener later pops it.
    if (!expected.empty() && ch == expected.back()) {
      expected.pop_back();
      return false;
    }
    // An opener met with nothing pending is the first one not closed before offset.
    if (expected.empty() && k % 2 == 0) {
      found = at;
      return true;
    }
    expected.push_back(partnerOf(brackets, k));
    return static_cast<int>(expected.size()) >= kBracketMaxDepth;
  });
  return found;
}

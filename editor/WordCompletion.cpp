/*
 * Collects completion candidates in one pass. Each run of word characters whose case-folded
 * letters begin with the folded prefix is counted in a hash. The hash is keyed by views into
 * copies held in a deque, and the words are then sorted by frequency.
 */
#include "editor/WordCompletion.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "platform/CodePage.h"
#include "view/LineCharTypes.h"

std::vector<TCompletion> CollectCompletions(const TTextPieces& text, std::string_view prefix) {
  std::vector<TCompletion> result;
  if (prefix.empty()) return result;
  const std::array<uint8_t, 256>& classes = CharClassTable();
  const std::array<unsigned char, 256>& fold = AnsiCodePage().UpperTable();
  auto isWord = [&](unsigned char c) { return IsWordClass(classes[c]); };
  std::string folded(prefix.size(), '\0');
  for (size_t i = 0; i < prefix.size(); ++i) folded[i] = static_cast<char>(fold[static_cast<unsigned char>(prefix[i])]);
  const auto first = static_cast<unsigned char>(folded[0]);

  std::unordered_map<std::string_view, int64_t> counts;
  // A deque never moves its existing strings on emplace_back, so the string_view keys stay valid
  // after each piece is gone.
  std::deque<std::string> owned;  // the words, so that the keys outlive their pieces
  auto startsWithPrefix = [&](const char* word, size_t length) {
    if (length < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
      if (fold[static_cast<unsigned char>(word[i])] != static_cast<unsigned char>(folded[i])) return false;
    return true;
  };
  text([&](std::string_view piece) {
    const char* p = piece.data();
    const char* end = p + piece.size();
    while (p < end) {
      while (p < end && !isWord(static_cast<unsigned char>(*p))) ++p;
      const char* word = p;
      while (p < end && isWord(static_cast<unsigned char>(*p))) ++p;
      size_t length = static_cast<size_t>(p - word);
      // Comparing the first folded byte rejects most words before the full prefix loop runs; an
      // empty run at a piece's end is skipped.
      if (length == 0 || fold[static_cast<unsigned char>(*word)] != first || !startsWithPrefix(word, length)) continue;
      std::string_view key(word, length);
      auto it = counts.find(key);
      if (it != counts.end()) {
        ++it->second;
      } else {
        owned.emplace_back(key);
        counts.emplace(owned.back(), 1);
      }
    }
  });
  // Only the exact spelling is removed: with prefix "fo", "FO" remains a candidate.
  counts.erase(prefix);
  result.reserve(counts.size());
  for (const auto& [word, count] : counts) result.push_back({std::string(word), count});
  // Equal counts sort case-insensitively; words equal apart from case fall back to byte order, so
  // "Foo" precedes "foo".
  std::sort(result.begin(), result.end(), [](const TCompletion& a, const TCompletion& b) {
    if (a.Count != b.Count) return a.Count > b.Count;
    int c = AnsiCompareText(a.Word, b.Word);
    return c != 0 ? c < 0 : a.Word < b.Word;
  });
  return result;
}

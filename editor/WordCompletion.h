#pragma once
// The candidates of word completion: every word of the text that starts
// with the prefix (case ignored), counted, the most frequent first. One
// pass over the text with a hash of the words seen, so a large document
// costs one read of its characters.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TCompletion {
  std::string Word;
  int64_t Count = 0;
};

// Hands the text to `sink` piece by piece; a word never spans two pieces
// (pieces end at line ends).
using TTextPieces = std::function<void(const std::function<void(std::string_view piece)>& sink)>;

// Words are runs of the view's word characters (letters, digits, "_").
// The prefix itself, spelt exactly so, is no candidate. Ties keep the
// case-insensitive order of the words.
std::vector<TCompletion> CollectCompletions(const TTextPieces& text, std::string_view prefix);

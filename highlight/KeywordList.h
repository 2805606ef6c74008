#pragma once
// A case-insensitive word table mapping words to small numbers (1 to 255),
// for keyword colouring and structure analysis. Lists loaded from the same
// word-list text are shared: the first user creates and loads one, later users
// find it with FindSharedList and take a use; the last Release frees it.
//
// Word-list text: words separated by ";", each optionally followed by "=" and
// a value (decimal, or "$" and hexadecimal digits). A word without a value
// gets the highest value so far plus one, so "a;b;c" numbers 1, 2, 3.
#include <bitset>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/RefCounted.h"

class TKeywordList : public TRefCounted {
public:
  using TCharSet = std::bitset<256>;

  TKeywordList();
  ~TKeywordList() override;

  // Parses a word list and adds its words. With clearFirst the table is
  // emptied first and the text becomes the list's Source.
  void LoadKeywords(std::string_view text, bool clearFirst);
  // Adds a word or gives an existing one (same length, equal ignoring case)
  // the new value; value 0 means MaxValue + 1. A value outside 1..255, or a
  // word longer than 255 characters, is refused with a log line.
  void AddKeyword(std::string_view word, int value);
  // The word's value, 0 when the list does not hold it.
  uint8_t KeywordValue(const char* p, int32_t n) const;
  uint8_t KeywordValue(std::string_view word) const {
    return KeywordValue(word.data(), static_cast<int32_t>(word.size()));
  }
  // The bytes a word of the list can start with (both cases of a letter).
  TCharSet FirstCharSet() const;
  void Clear();

  uint8_t MaxValue() const { return maxValue_; }
  uint8_t MinLen() const { return minLen_; }
  uint8_t MaxLen() const { return maxLen_; }
  const std::string& Source() const { return source_; }

  // A live list loaded from this text (case ignored), or none.
  static TKeywordList* FindSharedList(std::string_view source);
  // The shared list of the text, created and loaded when there is none yet;
  // the caller receives one use of it.
  static TKeywordList* AcquireShared(std::string_view source);

  static constexpr int kMaxWordLength = 255;

private:
  struct TEntry {
    TEntry* Next;
    uint8_t Value;
    uint8_t Length;
    std::string Chars;  // never empty; a second character of 0 for one-letter words
  };
  TEntry* findEntry(const char* p, int32_t n, uint8_t first) const;

  // Chains by first byte; the lower-case letter's head mirrors the upper-case one.
  TEntry* buckets_[256] = {};
  std::deque<TEntry> entries_;
  uint8_t maxValue_ = 0;
  uint8_t minLen_ = 255;
  uint8_t maxLen_ = 0;
  std::string source_;
};

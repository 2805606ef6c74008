/*
 * Stores the keyword table as 256 chains indexed by first byte, with entries held in a deque so
 * chain pointers stay valid as words are added. The upper- and lower-case heads of a letter point
 * to the same chain, so a lookup indexes by the raw first byte and then compares ignoring the case
 * bit. A mutex-guarded registry of live lists lets lists be shared by their word-list text.
 */
#include "highlight/KeywordList.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/HexDigit.h"
#include "util/DiagLog.h"
#include "util/StrUtils.h"

namespace {

// The live lists. A list joins when created and leaves when destroyed, so
// every member is a live object.
struct TLiveLists {
  std::mutex Lock;
  std::vector<TKeywordList*> Lists;
};

TLiveLists& liveLists() {
  static TLiveLists* lists = new TLiveLists;  // outlives every static list
  return *lists;
}

constexpr uint8_t kCaseBit = 0x20;

bool isAsciiUpper(uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool isAsciiLower(uint8_t c) { return c >= 'a' && c <= 'z'; }

// Equal ignoring the ASCII case bit, as lookups compare.
bool sameIgnoringCaseBit(const char* a, const char* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (((static_cast<uint8_t>(a[i]) ^ static_cast<uint8_t>(b[i])) & ~kCaseBit) != 0) return false;
  return true;
}

bool isBlank(char c) { return static_cast<uint8_t>(c) <= ' '; }

}  // namespace

TKeywordList::TKeywordList() {
  TLiveLists& live = liveLists();
  std::lock_guard guard(live.Lock);
  live.Lists.push_back(this);
}

TKeywordList::~TKeywordList() {
  if (RefCount() > 0) LogFmt("%s.RefCount=%d!", "TKeywordList", RefCount());
  TLiveLists& live = liveLists();
  std::lock_guard guard(live.Lock);
  std::erase(live.Lists, this);
}

void TKeywordList::Clear() {
  std::fill(std::begin(buckets_), std::end(buckets_), nullptr);
  entries_.clear();
  maxValue_ = 0;
  // With minLen 255 and maxLen 0, KeywordValue rejects every length before touching a chain.
  minLen_ = 255;
  maxLen_ = 0;
  source_.clear();
}

void TKeywordList::LoadKeywords(std::string_view text, bool clearFirst) {
  if (clearFirst) {
    Clear();
    source_ = text;
  }
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    while (i < n && isBlank(text[i])) ++i;
    const size_t start = i;
    while (i < n && !isBlank(text[i]) && text[i] != ';' && text[i] != '=') ++i;
    const std::string_view word = text.substr(start, i - start);
    while (i < n && text[i] != ';' && text[i] != '=') ++i;  // text after a blank is ignored
    int value = 0;
    if (i < n && text[i] == '=') {
      ++i;
      if (i < n && text[i] == '$') {
        ++i;
        // The cap of 0x10000 prevents overflow and is still refused by AddKeyword's 1..255 range.
        // Example: "if;then=5;else" gives 1, 5 and 6.
        for (int d; i < n && (d = HexDigitValue(text[i])) >= 0; ++i) value = std::min(value * 16 + d, 0x10000);
      } else {
        for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) value = std::min(value * 10 + (text[i] - '0'), 0x10000);
      }
      if (value == 0) value = -1;  // "=" with no usable number: refused rather than renumbered
    }
    if (i < n) ++i;  // the separator
    if (!word.empty()) AddKeyword(word, value);
  }
}

TKeywordList::TEntry* TKeywordList::findEntry(const char* p, int32_t n, uint8_t first) const {
  for (TEntry* e = buckets_[first]; e; e = e->Next)
    if (e->Length == n && sameIgnoringCaseBit(e->Chars.data(), p, n)) return e;
  return nullptr;
}

void TKeywordList::AddKeyword(std::string_view word, int value) {
  if (word.empty()) return;
  if (word.size() > kMaxWordLength) {
    LogFmt("TKeywordList: word of %d characters refused", static_cast<int>(word.size()));
    return;
  }
  // With MaxValue 255, an unnumbered word gets 256 and is refused.
  if (value == 0) value = maxValue_ + 1;
  if (value < 1 || value > 255) {
    LogFmt("TKeywordList: value %d of \"%s\" refused", value, std::string(word));
    return;
  }
  const auto n = static_cast<int32_t>(word.size());
  const uint8_t c = static_cast<uint8_t>(word[0]);
  // chain is the upper-case letter's bucket and mirror the lower-case one; any other byte uses its
  // own bucket for both.
  uint8_t chain = c, mirror = c;
  if (isAsciiUpper(c)) mirror = static_cast<uint8_t>(c | kCaseBit);
  if (isAsciiLower(c)) chain = static_cast<uint8_t>(c & ~kCaseBit);
  if (TEntry* e = findEntry(word.data(), n, chain)) {
    // A duplicate only takes the new value, yet MaxValue still rises to it.
    e->Value = static_cast<uint8_t>(value);
  } else {
    TEntry& added = entries_.emplace_back(TEntry{buckets_[chain], static_cast<uint8_t>(value),
                                                 static_cast<uint8_t>(n), std::string(word)});
    // The padding zero gives one-letter words the Chars[1] that KeywordValue's second-character
    // test reads.
    if (n == 1) added.Chars.push_back('\0');
    buckets_[chain] = &added;
    // The new entry heads the upper-case chain, and the mirror head moves with it.
    buckets_[mirror] = &added;
  }
  maxValue_ = std::max<uint8_t>(maxValue_, static_cast<uint8_t>(value));
  minLen_ = std::min<uint8_t>(minLen_, static_cast<uint8_t>(n));
  maxLen_ = std::max<uint8_t>(maxLen_, static_cast<uint8_t>(n));
}

uint8_t TKeywordList::KeywordValue(const char* p, int32_t n) const {
  if (n < minLen_ || n > maxLen_) return 0;
  const TEntry* e = buckets_[static_cast<uint8_t>(p[0])];
  if (!e) return 0;
  // The second character decides for most entries before the full compare.
  const uint8_t second = n < 2 ? 0 : static_cast<uint8_t>(p[1]);
  for (; e; e = e->Next) {
    if (e->Length != n || ((static_cast<uint8_t>(e->Chars[1]) ^ second) & ~kCaseBit) != 0) continue;
    if (sameIgnoringCaseBit(e->Chars.data(), p, n)) return e->Value;
  }
  return 0;
}

TKeywordList::TCharSet TKeywordList::FirstCharSet() const {
  TCharSet set;
  // The loop starts at 1, so byte 0 is never in the set.
  for (int c = 1; c < 256; ++c)
    if (buckets_[c]) set.set(static_cast<size_t>(c));
  return set;
}

TKeywordList* TKeywordList::FindSharedList(std::string_view source) {
  TLiveLists& live = liveLists();
  std::lock_guard guard(live.Lock);
  for (TKeywordList* list : live.Lists)
    if (!list->Destroying() && list->source_.size() == source.size() && AnsiCmp(list->source_, source) == 0)
      return list;
  return nullptr;
}

TKeywordList* TKeywordList::AcquireShared(std::string_view source) {
  TKeywordList* list = FindSharedList(source);
  if (!list) {
    // The constructor enters the new list in the live lists, and clearFirst makes the text its
    // Source, so later lookups find it; AddRef gives the caller the use it must release.
    list = new TKeywordList;
    list->LoadKeywords(source, true);
  }
  list->AddRef();
  return list;
}

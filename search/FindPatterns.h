#pragma once
// The forms of a find text that a plain search looks for, and the scan that
// finds them in a byte range.
//
// Without match case the text gives one variant holding its upper-case and
// its lower-case form (the ANSI code page's casing): a byte of the subject
// matches when it equals either form's byte at that place. With the Unicode
// flag the same text follows again as UTF-16 (little-endian bytes), after the
// 8-bit variant, so at one position the 8-bit form wins.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TFindVariant {
  std::string Upper;  // the exact bytes, or the upper-case form
  std::string Lower;  // the lower-case form; equal to Upper for an exact variant

  size_t Length() const { return Upper.size(); }
  bool Exact() const { return Upper == Lower; }
  bool MatchesAt(const char* p) const;
};

// Decides whether a match at pos of length len inside text counts (whole
// words); positions are offsets into the scanned text.
using TMatchFilter = std::function<bool(int64_t pos, int64_t len)>;

class TFindPatterns {
public:
  void Build(std::string_view findText, bool matchCase, bool unicode);
  const std::vector<TFindVariant>& Variants() const { return variants_; }
  bool Empty() const { return variants_.empty(); }
  // The length of the first variant matching at pos of text, or 0.
  int32_t MatchAt(std::string_view text, int64_t pos) const;

  // The first match starting in [first, last] of text (forward), or the
  // last one starting there (backward), that the filter accepts; a match may
  // reach past last but not past the text. Answers its position (and length)
  // or -1. At one position the earlier variant wins.
  int64_t ScanForward(std::string_view text, int64_t first, int64_t last, int32_t& length,
                      const TMatchFilter& filter = {}) const;
  int64_t ScanBackward(std::string_view text, int64_t first, int64_t last, int32_t& length,
                       const TMatchFilter& filter = {}) const;

private:
  std::vector<TFindVariant> variants_;
};

// The first / last position in [first, last] where the variant matches
// inside text and the filter accepts it, or -1. Compares the first and the
// last byte of the variant sixteen positions at a time.
int64_t ScanVariantForward(const TFindVariant& v, std::string_view text, int64_t first, int64_t last,
                           const TMatchFilter& filter);
int64_t ScanVariantBackward(const TFindVariant& v, std::string_view text, int64_t first, int64_t last,
                            const TMatchFilter& filter);

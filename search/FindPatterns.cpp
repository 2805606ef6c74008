/*
 * Builds the byte forms of a find text and scans a byte range for them. Build fills the variants:
 * the case forms of the text, or its exact bytes with match case, and with the Unicode flag a
 * second variant of the same forms as UTF-16 bytes. ScanForward and ScanBackward run each variant
 * in turn through ScanVariantForward or ScanVariantBackward, narrowing the range after each hit so
 * that a later variant wins only where it starts closer to the scan's origin. The variant scans
 * check the first and last byte of the pattern before the full comparison and the filter.
 */
#include "search/FindPatterns.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/CodePage.h"

namespace {

// Converts through the ANSI code page, then writes each UTF-16 unit low byte first, so unit 0x1234
// gives bytes 0x34 then 0x12.
std::string utf16Bytes(std::string_view text) {
  const std::u16string units = AnsiToUtf16(text);
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t u : units) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return bytes;
}

}  // namespace

// Reads Length() bytes at p, so the caller must make sure they lie inside the text; a case variant
// accepts each byte in either form, so mixed case matches.
bool TFindVariant::MatchesAt(const char* p) const {
  const size_t n = Upper.size();
  if (Exact()) return std::memcmp(p, Upper.data(), n) == 0;
  for (size_t i = 0; i < n; ++i)
    if (p[i] != Upper[i] && p[i] != Lower[i]) return false;
  return true;
}

// An empty find text leaves no variants: Empty() is true, MatchAt answers 0 and both scans answer
// -1.
void TFindPatterns::Build(std::string_view findText, bool matchCase, bool unicode) {
  variants_.clear();
  if (findText.empty()) return;
  TFindVariant plain;
  if (matchCase) {
    plain.Upper = plain.Lower = std::string(findText);
  } else {
    plain.Upper = AnsiUpperCase(findText);
    plain.Lower = AnsiLowerCase(findText);
  }
  variants_.push_back(plain);
  if (unicode) {
    TFindVariant wide;
    // The wide forms come from the already cased 8-bit forms, each twice as long.
    wide.Upper = utf16Bytes(plain.Upper);
    wide.Lower = utf16Bytes(plain.Lower);
    variants_.push_back(wide);
  }
}

// Skips a variant that would start before the text or run past its end, so a too-long wide form
// cannot hide a fitting 8-bit one.
int32_t TFindPatterns::MatchAt(std::string_view text, int64_t pos) const {
  for (const TFindVariant& v : variants_) {
    if (pos < 0 || pos + static_cast<int64_t>(v.Length()) > static_cast<int64_t>(text.size())) continue;
    if (v.MatchesAt(text.data() + pos)) return static_cast<int32_t>(v.Length());
  }
  return 0;
}

int64_t TFindPatterns::ScanForward(std::string_view text, int64_t first, int64_t last, int32_t& length,
                                   const TMatchFilter& filter) const {
  int64_t best = -1;
  for (const TFindVariant& v : variants_) {
    // A later variant only counts where it starts before the best so far.
    const int64_t until = best < 0 ? last : best - 1;
    const int64_t pos = ScanVariantForward(v, text, first, until, filter);
    if (pos >= 0) {
      best = pos;
      length = static_cast<int32_t>(v.Length());
    }
  }
  return best;
}

int64_t TFindPatterns::ScanBackward(std::string_view text, int64_t first, int64_t last, int32_t& length,
                                    const TMatchFilter& filter) const {
  int64_t best = -1;
  for (const TFindVariant& v : variants_) {
    // Going backward a later variant must start after the best so far, at best + 1 or later.
    const int64_t from = best < 0 ? first : best + 1;
    const int64_t pos = ScanVariantBackward(v, text, from, last, filter);
    if (pos >= 0) {
      best = pos;
      length = static_cast<int32_t>(v.Length());
    }
  }
  return best;
}

namespace {

// Clamps [first, last] to the start positions where the variant fits.
bool clampRange(const TFindVariant& v, std::string_view text, int64_t& first, int64_t& last) {
  const int64_t n = static_cast<int64_t>(v.Length());
  if (n == 0) return false;
  first = std::max<int64_t>(first, 0);
  // With a 10-byte text and a 3-byte variant, last becomes at most 7.
  last = std::min<int64_t>(last, static_cast<int64_t>(text.size()) - n);
  return first <= last;
}

}  // namespace

int64_t ScanVariantForward(const TFindVariant& v, std::string_view text, int64_t first, int64_t last,
                           const TMatchFilter& filter) {
  if (!clampRange(v, text, first, last)) return -1;
  const int64_t n = static_cast<int64_t>(v.Length());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char a0 = v.Upper[0], b0 = v.Lower[0];
  auto accept = [&](int64_t pos) { return v.MatchesAt(text.data() + pos) && (!filter || filter(pos, n)); };
  int64_t pos = first;
#ifdef __SSE2__
  // Each lane holds one start position: its first byte must equal either form's first byte and the
  // byte n - 1 further on either form's last byte.
  const __m128i firstA = _mm_set1_epi8(static_cast<char>(a0)), firstB = _mm_set1_epi8(static_cast<char>(b0));
  const __m128i lastA = _mm_set1_epi8(v.Upper[n - 1]), lastB = _mm_set1_epi8(v.Lower[n - 1]);
  // Sixteen start positions at a time, all at or before last, so the loads
  // of their last bytes stay inside the text.
  for (; pos + 15 <= last; pos += 16) {
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + pos));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + pos + n - 1));
    const __m128i hit = _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(head, firstA), _mm_cmpeq_epi8(head, firstB)),
                                      _mm_or_si128(_mm_cmpeq_epi8(tail, lastA), _mm_cmpeq_epi8(tail, lastB)));
    // Clearing the lowest set bit each round tests candidates in ascending order, so the first
    // accepted is the earliest; mask 0b1010 tests pos + 1, then pos + 3.
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)); mask != 0; mask &= mask - 1) {
      const int64_t at = pos + __builtin_ctz(mask);
      if (accept(at)) return at;
    }
  }
#endif
  // Covers the fewer than sixteen positions left, or every position without SSE2.
  for (; pos <= last; ++pos)
    if ((s[pos] == a0 || s[pos] == b0) && accept(pos)) return pos;
  return -1;
}

int64_t ScanVariantBackward(const TFindVariant& v, std::string_view text, int64_t first, int64_t last,
                            const TMatchFilter& filter) {
  if (!clampRange(v, text, first, last)) return -1;
  const int64_t n = static_cast<int64_t>(v.Length());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char a0 = v.Upper[0], b0 = v.Lower[0];
  auto accept = [&](int64_t pos) { return v.MatchesAt(text.data() + pos) && (!filter || filter(pos, n)); };
  int64_t pos = last;
#ifdef __SSE2__
  const __m128i firstA = _mm_set1_epi8(static_cast<char>(a0)), firstB = _mm_set1_epi8(static_cast<char>(b0));
  const __m128i lastA = _mm_set1_epi8(v.Upper[n - 1]), lastB = _mm_set1_epi8(v.Lower[n - 1]);
  // The block of sixteen start positions ending at pos, highest first.
  for (; pos - 15 >= first; pos -= 16) {
    // The block covers start positions base through pos.
    const int64_t base = pos - 15;
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + base));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + base + n - 1));
    const __m128i hit = _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(head, firstA), _mm_cmpeq_epi8(head, firstB)),
                                      _mm_or_si128(_mm_cmpeq_epi8(tail, lastA), _mm_cmpeq_epi8(tail, lastB)));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    while (mask != 0) {
      // Taking the highest set bit first tests candidates in descending order, so mask 0b1010
      // tests base + 3, then base + 1.
      const int bit = 31 - __builtin_clz(mask);
      if (accept(base + bit)) return base + bit;
      mask &= ~(1u << bit);
    }
  }
#endif
  // The positions below the last full block, down to first.
  for (; pos >= first; --pos)
    if ((s[pos] == a0 || s[pos] == b0) && accept(pos)) return pos;
  return -1;
}

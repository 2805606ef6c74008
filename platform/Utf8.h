#pragma once
// Decoding one UTF-8 sequence: the one rule every converter of UTF-8 text in
// the tree follows, so they agree on what is well-formed.
#include <cstddef>

// Decodes the sequence that starts at p (p < end) into ch; answers its
// length, or 0 for a byte that does not start a well-formed sequence
// (overlong forms, surrogates and values above U+10FFFF are not well-formed).
inline __attribute__((always_inline)) size_t DecodeUtf8Sequence(const unsigned char* p, const unsigned char* end,
                                                                char32_t& ch) {
  const unsigned char lead = p[0];
  // The common case of Latin text first: two bytes.
  if (lead >= 0xC2 && lead <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
    ch = static_cast<char32_t>(lead & 0x1F) << 6 | (p[1] & 0x3F);
    return 2;
  }
  size_t length;
  char32_t minimum;
  if (lead < 0x80) {
    ch = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, ch = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, ch = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, ch = lead & 0x07;
  } else {
    return 0;
  }
  if (static_cast<size_t>(end - p) < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    ch = (ch << 6) | (p[k] & 0x3F);
  }
  if (ch < minimum || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return 0;
  return length;
}

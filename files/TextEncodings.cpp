#include "files/TextEncodings.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/CodePage.h"

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Whether the code page keeps ASCII as it is and nothing else becomes
// ASCII, so runs of ASCII can be copied as they are.
bool asciiIdentity(const TCodePage& cp) {
  for (unsigned c = 0; c < 256; ++c) {
    char16_t unit = cp.ToUnicode(static_cast<unsigned char>(c));
    if (c < 128 ? unit != c || cp.FromUnicode(c) != static_cast<int>(c) : unit < 128) return false;
  }
  return true;
}

// The length of the run of ASCII bytes at p (up to end).
size_t asciiRun(const char* p, const char* end) {
  const char* start = p;
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if (word & kHighBits) break;
    p += 8;
  }
  while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
  return static_cast<size_t>(p - start);
}

// Decodes the well-formed UTF-8 sequence at p, or answers 0 (overlong forms,
// surrogates and values above U+10FFFF are not well-formed).
size_t decodeSequence(const unsigned char* p, const unsigned char* end, char32_t& ch) {
  unsigned char lead = p[0];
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

struct Utf8Bytes {
  unsigned char length;
  std::array<unsigned char, 3> bytes;
};

std::array<Utf8Bytes, 256> utf8Table(const TCodePage& cp) {
  std::array<Utf8Bytes, 256> table{};
  for (size_t c = 0; c < 256; ++c) {
    char32_t ch = cp.ToUnicode(static_cast<unsigned char>(c));
    Utf8Bytes& e = table[c];
    if (ch < 0x80) {
      e = {1, {static_cast<unsigned char>(ch), 0, 0}};
    } else if (ch < 0x800) {
      e = {2, {static_cast<unsigned char>(0xC0 | (ch >> 6)), static_cast<unsigned char>(0x80 | (ch & 0x3F)), 0}};
    } else {
      e = {3,
           {static_cast<unsigned char>(0xE0 | (ch >> 12)), static_cast<unsigned char>(0x80 | ((ch >> 6) & 0x3F)),
            static_cast<unsigned char>(0x80 | (ch & 0x3F))}};
    }
  }
  return table;
}

}  // namespace

size_t Utf16ToCodePage(std::string& text, size_t offset, bool bigEndian, const TCodePage& cp, bool& oddByte) {
  size_t unmapped = 0;
  const size_t size = text.size();
  oddByte = size > offset && (size - offset) % 2 != 0;
  const unsigned char* in = reinterpret_cast<const unsigned char*>(text.data());
  char* out = text.data();
  const int hi = bigEndian ? 0 : 1, lo = bigEndian ? 1 : 0;
  size_t j = 0;
  // Writing never overtakes reading: j <= (i - offset) / 2.
  for (size_t i = offset; i + 1 < size; i += 2) {
    char32_t unit = static_cast<char32_t>(in[i + hi]) << 8 | in[i + lo];
    int byte = cp.FromUnicode(unit);
    if (byte < 0) {
      ++unmapped;
      byte = '?';
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < size) {
        char32_t next = static_cast<char32_t>(in[i + 2 + hi]) << 8 | in[i + 2 + lo];
        if (next >= 0xDC00 && next <= 0xDFFF) i += 2;
      }
    }
    out[j++] = static_cast<char>(byte);
  }
  if (oddByte) {
    out[j++] = '?';
    ++unmapped;
  }
  text.resize(j);
  return unmapped;
}

void CodePageToUtf16(std::string& text, bool bigEndian, bool withMark, const TCodePage& cp) {
  const size_t n = text.size();
  const size_t mark = withMark ? 2 : 0;
  text.resize(mark + 2 * n);
  char* p = text.data();
  const int hi = bigEndian ? 0 : 1, lo = bigEndian ? 1 : 0;
  // From the back, so that no byte is overwritten before it is read.
  for (size_t k = n; k-- > 0;) {
    char16_t unit = cp.ToUnicode(static_cast<unsigned char>(p[k]));
    p[mark + 2 * k + hi] = static_cast<char>(unit >> 8);
    p[mark + 2 * k + lo] = static_cast<char>(unit & 0xFF);
  }
  if (withMark) {
    p[hi] = static_cast<char>(0xFE);
    p[lo] = static_cast<char>(0xFF);
  }
}

TUtf8Scan ScanUtf8(std::string_view text, const TCodePage* cp) {
  TUtf8Scan scan;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  const bool checkAscii = cp && !asciiIdentity(*cp);
  while (p < end) {
    if (*p < 0x80) {
      size_t run = asciiRun(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end));
      if (checkAscii)
        for (size_t k = 0; k < run; ++k) scan.unmapped += cp->FromUnicode(p[k]) < 0;
      p += run;
      continue;
    }
    char32_t ch;
    size_t length = decodeSequence(p, end, ch);
    if (length == 0) {
      scan.valid = false;
      ++p;
      continue;
    }
    scan.multiByte = true;
    if (cp && cp->FromUnicode(ch) < 0) ++scan.unmapped;
    p += length;
  }
  return scan;
}

void Utf8ToCodePage(std::string& text, size_t offset, const TCodePage& cp) {
  const bool copyAscii = asciiIdentity(cp);
  const unsigned char* in = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = in + text.size();
  const unsigned char* p = in + offset;
  char* out = text.data();
  size_t j = 0;
  // Each character takes at least one byte in and gives one byte out, so
  // writing never overtakes reading.
  while (p < end) {
    if (*p < 0x80 && copyAscii) {
      size_t run = asciiRun(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end));
      std::memmove(out + j, p, run);
      j += run;
      p += run;
      continue;
    }
    char32_t ch;
    size_t length = decodeSequence(p, end, ch);
    int byte = length ? cp.FromUnicode(ch) : -1;
    out[j++] = static_cast<char>(byte < 0 ? '?' : byte);
    p += length ? length : 1;
  }
  text.resize(j);
}

void CodePageToUtf8(std::string& text, bool withMark, const TCodePage& cp) {
  const std::array<Utf8Bytes, 256> table = utf8Table(cp);
  const size_t n = text.size();
  size_t total = withMark ? kUtf8Mark.size() : 0;
  for (unsigned char c : text) total += table[c].length;
  const bool asciiInPlace = asciiIdentity(cp);
  if (total == n && asciiInPlace) return;  // plain ASCII without a mark
  text.resize(total);
  char* p = text.data();
  // From the back: the write position stays at or after the read position.
  size_t w = total;
  for (size_t k = n; k-- > 0;) {
    const Utf8Bytes& e = table[static_cast<unsigned char>(p[k])];
    w -= e.length;
    for (size_t b = 0; b < e.length; ++b) p[w + b] = static_cast<char>(e.bytes[b]);
    if (w == k && asciiInPlace) break;  // what is left in front is ASCII, already in place
  }
  if (withMark) std::memcpy(p, kUtf8Mark.data(), kUtf8Mark.size());
}

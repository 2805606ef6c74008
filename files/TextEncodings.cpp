#include "files/TextEncodings.h"


#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/MemoryAdvice.h"
#include "platform/Utf8.h"

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;
// Output is built in blocks this large, converted in a buffer that stays in
// the cache and then appended.
constexpr size_t kBlock = 32 * 1024;

// Whether the code page keeps ASCII as it is and nothing else becomes
// ASCII, so runs of ASCII can be copied as they are.
bool asciiIdentity(const TCodePage& cp) {
  for (unsigned c = 0; c < 256; ++c) {
    char16_t unit = cp.ToUnicode(static_cast<unsigned char>(c));
    if (c < 128 ? unit != c || cp.FromUnicode(c) != static_cast<int>(c) : unit < 128) return false;
  }
  return true;
}

// The number of ASCII bytes a word of 8 bytes read from memory starts with.
inline size_t asciiPrefix(uint64_t word) {
  uint64_t high = word & kHighBits;
  if (!high) return 8;
  if constexpr (std::endian::native == std::endian::little) return static_cast<size_t>(__builtin_ctzll(high)) / 8;
  return static_cast<size_t>(__builtin_clzll(high)) / 8;
}

// The length of the run of ASCII bytes at p (up to end).
size_t asciiRun(const char* p, const char* end) {
  const char* start = p;
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    size_t prefix = asciiPrefix(word);
    p += prefix;
    if (prefix < 8) return static_cast<size_t>(p - start);
  }
  while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
  return static_cast<size_t>(p - start);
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
  std::array<uint16_t, 256> units;
  for (size_t c = 0; c < 256; ++c) {
    char16_t unit = cp.ToUnicode(static_cast<unsigned char>(c));
    unsigned char bytes[2] = {static_cast<unsigned char>(bigEndian ? unit >> 8 : unit & 0xFF),
                              static_cast<unsigned char>(bigEndian ? unit & 0xFF : unit >> 8)};
    std::memcpy(&units[c], bytes, 2);  // the unit's two bytes in file order
  }
  std::string out;
  ReserveText(out, (withMark ? 2 : 0) + 2 * text.size());
  if (withMark) out += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  uint16_t block[kBlock];
  const unsigned char* in = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t done = 0; done < text.size();) {
    size_t n = std::min(kBlock, text.size() - done);
    for (size_t k = 0; k < n; ++k) block[k] = units[in[done + k]];
    out.append(reinterpret_cast<const char*>(block), 2 * n);
    done += n;
  }
  text.swap(out);
}

TUtf8Scan ScanUtf8(std::string_view text, const TCodePage* cp, bool stopWhenInvalid) {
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
    size_t length = DecodeUtf8Sequence(p, end, ch);
    if (length == 0) {
      scan.valid = false;
      if (stopWhenInvalid) break;
      ++p;
      continue;
    }
    scan.multiByte = true;
    if (cp && cp->FromUnicode(ch) < 0) ++scan.unmapped;
    p += length;
  }
  return scan;
}

namespace {

// The bytes of a sequence its first byte announces (1 for any other byte).
size_t sequenceLength(unsigned char lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1; }

// How many bytes at the end of text begin a sequence that goes on beyond it.
size_t cutSequence(std::string_view text) {
  for (size_t k = 1; k <= std::min<size_t>(3, text.size()); ++k) {
    const auto b = static_cast<unsigned char>(text[text.size() - k]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    return sequenceLength(b) > k ? k : 0;
  }
  return 0;
}

}  // namespace

void TUtf8Check::scan(std::string_view part) {
  const TUtf8Scan s = ScanUtf8(part, nullptr, true);
  scan_.valid = scan_.valid && s.valid;
  scan_.multiByte = scan_.multiByte || s.multiByte;
}

void TUtf8Check::Add(std::string_view piece) {
  if (!scan_.valid) return;
  if (!tail_.empty()) {
    const size_t need = sequenceLength(static_cast<unsigned char>(tail_[0])) - tail_.size();
    tail_.append(piece.substr(0, need));
    piece.remove_prefix(std::min(need, piece.size()));
    if (tail_.size() < sequenceLength(static_cast<unsigned char>(tail_[0]))) return;  // still cut
    scan(tail_);
    tail_.clear();
  }
  const size_t cut = cutSequence(piece);
  scan(piece.substr(0, piece.size() - cut));
  tail_ = piece.substr(piece.size() - cut);
}

TUtf8Scan TUtf8Check::Result() const {
  TUtf8Scan result = scan_;
  if (!tail_.empty()) result.valid = false;
  return result;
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
    size_t length = DecodeUtf8Sequence(p, end, ch);
    int byte = length ? cp.FromUnicode(ch) : -1;
    out[j++] = static_cast<char>(byte < 0 ? '?' : byte);
    p += length ? length : 1;
  }
  text.resize(j);
}

void CodePageToUtf8(std::string& text, bool withMark, const TCodePage& cp) {
  const std::array<Utf8Bytes, 256> table = utf8Table(cp);
  const bool copyAscii = asciiIdentity(cp);
  const unsigned char* begin = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = begin + text.size();
  // The ASCII bytes a word of 8 at p starts with (0 when ASCII is not kept
  // as it is or fewer than 8 bytes are left).
  auto asciiAt = [copyAscii, end](const unsigned char* p, uint64_t& word) -> size_t {
    if (!copyAscii || end - p < 8) return 0;
    std::memcpy(&word, p, 8);
    return asciiPrefix(word);
  };
  // Room for the worst case, three bytes for each byte above ASCII: found
  // at 8 bytes a step, and memory reserved but never written costs nothing.
  size_t high = 0;
  const unsigned char* q = begin;
  for (; end - q >= 8; q += 8) {
    uint64_t word;
    std::memcpy(&word, q, 8);
    // The high bits moved to the bytes' low bits and summed by one multiply
    // (a portable build has no population-count instruction).
    high += static_cast<size_t>((((word & kHighBits) >> 7) * 0x0101010101010101ull) >> 56);
  }
  for (; q < end; ++q) high += *q >= 0x80;
  if (high == 0 && copyAscii && !withMark) return;  // plain ASCII stays as it is
  std::string out;
  ReserveText(out, (withMark ? kUtf8Mark.size() : 0) + text.size() + 2 * high);
  if (withMark) out += kUtf8Mark;
  // Words and characters go into the block as 8 and 3 bytes at once, so the
  // block has room to spare beyond the size it is flushed at.
  char block[kBlock + 16];
  size_t used = 0;
  for (const unsigned char* p = begin; p < end;) {
    uint64_t word;
    size_t ascii = asciiAt(p, word);
    if (ascii > 0) {
      std::memcpy(block + used, &word, 8);
      used += ascii;
      p += ascii;
    }
    if (ascii < 8 && p < end) {
      const Utf8Bytes& e = table[*p++];
      std::memcpy(block + used, e.bytes.data(), 3);
      used += e.length;
    }
    if (used >= kBlock) {
      out.append(block, used);
      used = 0;
    }
  }
  out.append(block, used);
  text.swap(out);
}

void ReserveText(std::string& text, size_t size) {
  text.reserve(size);
  AdviseHugePages(text.data(), size);
}

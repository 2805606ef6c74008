/*
 * Pulls readable strings out of binary data and writes each one on its own output line. At each
 * position, Run tries four kinds in a fixed order: a 4-byte-length string preceded by a -1 word, a
 * byte-length short string when enabled, a UTF-16 run, and a zero-terminated run. A match makes
 * the scan jump past the string; otherwise it advances one byte. Two cached positions make the
 * repeated printability checks cheap, because the scan position only grows.
 */
#include "viewer/StringsDump.h"

#include <array>
#include <cstring>

#include "platform/CodePage.h"

namespace {

constexpr std::array<bool, 256> makePrintableTable() {
  std::array<bool, 256> table{};
  table[9] = table[10] = table[13] = true;
  for (int b = 0x20; b <= 0x7F; ++b) table[b] = true;
  table[0xA0] = table[0xA3] = table[0xB5] = true;
  for (int b = 0xA5; b <= 0xA7; ++b) table[b] = true;
  for (int b = 0xA9; b <= 0xB1; ++b) table[b] = true;
  for (int b = 0xB9; b <= 0xFE; ++b) table[b] = true;
  return table;
}
constexpr std::array<bool, 256> kPrintable = makePrintableTable();

bool isGraphic(uint8_t b) { return b >= 0x21 && b <= 0x7F; }

int32_t readInt32(const uint8_t* p) {
  // The word is read little-endian; the top byte is cast first, so the shift into bit 31 is done
  // in unsigned arithmetic.
  uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  return static_cast<int32_t>(v);
}

class TStringsScanner {
public:
  TStringsScanner(std::string_view data, bool shortStrings)
      : d_(reinterpret_cast<const uint8_t*>(data.data())), size_(static_cast<int64_t>(data.size())),
        shortStrings_(shortStrings) {}

  std::string Run() {
    std::string out;
    int64_t p = 0;
    while (p < size_) {
      int64_t next = longString(p, out);
      // The order gives a length-prefixed reading precedence, so its bytes are not reported a
      // second time as a zero-terminated run.
      if (next < 0 && shortStrings_) next = shortString(p, out);
      if (next < 0) next = utf16String(p, out);
      if (next < 0) next = zeroTerminated(p, out);
      p = next < 0 ? p + 1 : next;
    }
    return out;
  }

private:
  // The first position at or after p that is not printable (or the end).
  int64_t runEnd(int64_t p) {
    // The cache stays valid because every byte from an earlier start up to runEnd_ is printable,
    // so it is also the answer for any later p below it.
    if (runEnd_ < p) {
      runEnd_ = p;
      while (runEnd_ < size_ && kPrintable[d_[runEnd_]]) ++runEnd_;
    }
    return runEnd_;
  }
  // The first character 21–7F at or after p (or the end).
  int64_t nextGraphic(int64_t p) {
    if (graphic_ < p) {
      graphic_ = p;
      while (graphic_ < size_ && !isGraphic(d_[graphic_])) ++graphic_;
    }
    return graphic_;
  }
  // n bytes from p are all printable and hold a graphic character.
  bool printableWithGraphic(int64_t p, int64_t n) { return runEnd(p) - p >= n && nextGraphic(p) < p + n; }

  void emit(std::string& out, int64_t p, int64_t n) {
    out.append(reinterpret_cast<const char*>(d_ + p), static_cast<size_t>(n));
    out += '\n';
  }

  int64_t longString(int64_t p, std::string& out) {
    // The header is a -1 word at p-8 and the length at p-4. Example: at p=8, the bytes FF FF FF FF
    // 05 00 00 00 followed by "Hello" and a 0 give n=5, and scanning resumes at 13.
    if (p < 8 || p % 4 != 0) return -1;
    if (readInt32(d_ + p - 8) != -1) return -1;
    int64_t n = readInt32(d_ + p - 4);
    // Since n is less than size_-p, the terminator byte d_[p+n] lies inside the data.
    if (n < kMinStringLength || n >= size_ - p || d_[p + n] != 0) return -1;
    if (!printableWithGraphic(p, n)) return -1;
    emit(out, p, n);
    return p + n;
  }

  int64_t shortString(int64_t p, std::string& out) {
    if (p < 1) return -1;
    // The length is the single byte right before p, so it is at most 255.
    int64_t n = d_[p - 1];
    if (n < kMinStringLength || n >= size_ - p) return -1;
    if (!printableWithGraphic(p, n)) return -1;
    emit(out, p, n);
    return p + n;
  }

  int64_t utf16String(int64_t p, std::string& out) {
    if (p % 2 != 0) return -1;
    int64_t units = 0;
    // Each unit needs a printable low byte and a high byte of at most 3; the bound keeps both
    // bytes of a unit inside the data.
    while (units < kMaxUtf16StringUnits && p + 2 * units + 1 < size_ && kPrintable[d_[p + 2 * units]] &&
           d_[p + 2 * units + 1] <= 3)
      ++units;
    if (units < 2 || units < kMinStringLength) return -1;
    std::u16string text(static_cast<size_t>(units), u'\0');
    for (int64_t i = 0; i < units; ++i)
      text[static_cast<size_t>(i)] = static_cast<char16_t>(d_[p + 2 * i] | (d_[p + 2 * i + 1] << 8));
    // The units are converted to the ANSI code page rather than copied, so non-ASCII units come
    // out as single bytes.
    out += Utf16ToAnsi(text);
    out += '\n';
    return p + 2 * units;
  }

  int64_t zeroTerminated(int64_t p, std::string& out) {
    int64_t end = runEnd(p);
    int64_t n = end - p;
    // The printable run must end on a zero byte inside the data and must not be longer than
    // kMaxZeroTermString.
    if (n < kMinStringLength || n > kMaxZeroTermString || end >= size_ || d_[end] != 0) return -1;
    // A run of blanks, tabs or line breaks alone, with nothing from 21 to 7F, is skipped.
    if (nextGraphic(p) >= end) return -1;
    emit(out, p, n);
    return end;
  }

  const uint8_t* d_;
  int64_t size_;
  bool shortStrings_;
  int64_t runEnd_ = -1;
  int64_t graphic_ = -1;
};

}  // namespace

bool IsStringsPrintable(uint8_t byte) { return kPrintable[byte]; }

std::string StringsDump(std::string_view data, bool pascalShortStrings) {
  return TStringsScanner(data, pascalShortStrings).Run();
}

// The Strings presentation against a direct model of its rules, and against
// strings(1) for zero-terminated ASCII.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/CodePage.h"
#include "tests/common/TestFiles.h"
#include "tests/viewer/ToolOutput.h"
#include "viewer/StringsDump.h"

namespace {

// The rules read literally, one position at a time, with no shortcuts.
std::string modelDump(const std::string& d, bool shortStrings) {
  // Reads a byte as unsigned, so bytes 0x80 to 0xFF compare as values above 0x7F.
  auto u = [&](int64_t i) { return static_cast<uint8_t>(d[static_cast<size_t>(i)]); };
  // Answers whether all bytes in [p, p+n) are printable, and sets graphic when at least one lies
  // in 0x21 to 0x7F, so a run of blanks alone is rejected.
  auto printable = [&](int64_t p, int64_t n, bool& graphic) {
    graphic = false;
    for (int64_t i = p; i < p + n; ++i) {
      if (!IsStringsPrintable(u(i))) return false;
      graphic |= u(i) >= 0x21 && u(i) <= 0x7F;
    }
    return true;
  };
  std::string out;
  const int64_t size = static_cast<int64_t>(d.size());
  int64_t p = 0;
  while (p < size) {
    bool g;
    // Long-string rule: at a position divisible by 4 with 8 bytes before it, the two 32-bit values
    // read there must be -1 and a length n of at least 2, with a zero after the n characters. For
    // le32(-1)+le32(3)+"abc\0", p=8, n=3 and byte 11 is zero, which gives "abc".
    if (p >= 8 && p % 4 == 0) {
      int32_t minus, n;
      std::memcpy(&minus, d.data() + p - 8, 4);
      std::memcpy(&n, d.data() + p - 4, 4);
      if (minus == -1 && n >= 2 && n < size - p && u(p + n) == 0 && printable(p, n, g) && g) {
        out += d.substr(static_cast<size_t>(p), static_cast<size_t>(n)) + "\n";
        p += n;
        continue;
      }
    }
    // Short-string rule: the byte before p is read as a length. For "\x01\x05hello\xff" at p=2 it
    // is 5; five printable bytes follow and one byte remains after them, so "hello" is emitted
    // without any zero.
    if (shortStrings && p >= 1) {
      int64_t n = u(p - 1);
      if (n >= 2 && n < size - p && printable(p, n, g) && g) {
        out += d.substr(static_cast<size_t>(p), static_cast<size_t>(n)) + "\n";
        p += n;
        continue;
      }
    }
    // UTF-16 rule at even positions: pairs with a printable low byte and a high byte of 0 to 3 are
    // collected, up to 4096 units. Two or more units are converted, so "W\0i\0d\0e\0" gives
    // "Wide".
    if (p % 2 == 0) {
      std::u16string units;
      int64_t q = p;
      while (units.size() < 4096 && q + 1 < size && IsStringsPrintable(u(q)) && u(q + 1) <= 3) {
        units += static_cast<char16_t>(u(q) | (u(q + 1) << 8));
        q += 2;
      }
      if (units.size() >= 2) {
        out += Utf16ToAnsi(units) + "\n";
        p = q;
        continue;
      }
    }
    // Plain rule: a run of 2 to 4095 printable bytes containing a graphic one and followed by a
    // zero within the data; a run of 4096 or more fails at its start.
    int64_t q = p;
    while (q < size && q - p < 4096 && IsStringsPrintable(u(q))) ++q;
    if (q - p >= 2 && q - p <= 4095 && q < size && u(q) == 0 && printable(p, q - p, g) && g) {
      out += d.substr(static_cast<size_t>(p), static_cast<size_t>(q - p)) + "\n";
      p = q;
      continue;
    }
    // No rule matched here, so the scan advances one byte and every rule is tried again at the
    // next position.
    ++p;
  }
  return out;
}

// Copies the int's bytes in host order, the same order in which modelDump's memcpy reads them
// back.
std::string le32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

TEST(StringsDump, EachRuleYieldsItsString) {
  struct Case {
    const char* Name;
    std::string Data;
    bool ShortStrings;
    std::string Expected;
  };
  const std::string utf16("W\0i\0d\0e\0\0\0", 10);
  const Case cases[] = {
      {"zero-terminated", std::string("\x01hello\0\x02", 8), false, "hello\n"},
      {"no zero after the run", "\x01hello\x02", false, ""},
      {"blanks only", std::string("   \0", 4), false, ""},
      {"too short", std::string("a\0", 2), false, ""},
      {"long string", le32(-1) + le32(3) + std::string("abc\0", 4), false, "abc\n"},
      {"short string off", std::string("\x01\x05") + "hello" + std::string("\xff", 1), false, ""},
      {"short string on", std::string("\x01\x05") + "hello" + std::string("\xff", 1), true, "hello\n"},
      {"UTF-16", utf16, false, "Wide\n"},
      {"Latin-1 printable", std::string("caf\xe9\0", 5), false, "caf\xe9\n"},
  };
  for (const Case& c : cases) {
    // Each case is checked against both the implementation and the model, so an error in the model
    // shows up as well.
    EXPECT_EQ(StringsDump(c.Data, c.ShortStrings), c.Expected) << c.Name;
    EXPECT_EQ(modelDump(c.Data, c.ShortStrings), c.Expected) << c.Name << " (model)";
  }
}

TEST(StringsDump, AgreesWithTheModelOnRandomBinaryData) {
  std::mt19937 random(17);
  // Bytes drawn mostly from letters, zeros, small lengths and FF, so that
  // every rule fires now and then.
  const std::string alphabet = std::string("abcXYZ \t\r\n\xe9\xb5\xa4\x03\x02\x04", 17) + std::string(4, '\0') +
                               std::string(4, '\xff');
  for (int round = 0; round < 40; ++round) {
    std::string data(static_cast<size_t>(random() % 3000), '\0');
    for (char& c : data) c = alphabet[random() % alphabet.size()];
    // Every fifth round appends a 5000-byte run and its zero, which is beyond the 4095 limit.
    if (round % 5 == 0) data += std::string(5000, 'q') + std::string(1, '\0');  // longer than 4095
    // ASSERT stops at the first round that differs.
    for (bool shortStrings : {false, true})
      ASSERT_EQ(StringsDump(data, shortStrings), modelDump(data, shortStrings)) << "round " << round;
  }
}

TEST(StringsDump, MatchesStringsForZeroSeparatedAscii) {
  if (!ToolAvailable("strings")) GTEST_SKIP() << "strings is not installed";
  std::string data;
  std::mt19937 random(3);
  // Each word of 2 to 31 letters is followed by 1 to 3 zeros, so every word is terminated;
  // "strings -a -n 2" reports the printable runs of at least 2 characters in the whole file.
  for (int i = 0; i < 500; ++i) {
    std::string word(2 + random() % 30, 'a');
    for (char& c : word) c = static_cast<char>('a' + random() % 26);
    data += word;
    data += std::string(1 + random() % 3, '\0');
  }
  TTempDir dir;
  WriteTestFile(dir / "words.bin", data);
  // Odd word boundaries make UTF-16-looking pairs impossible: no byte is 0–3
  // after a letter at an even position except the zero terminators, and a
  // single letter before a zero is too short for either rule.
  EXPECT_EQ(StringsDump(data, false), ToolOutput("strings -a -n 2 '" + (dir / "words.bin") + "'"));
}

}  // namespace

#pragma once
// Byte classes shared by the tokenizer and the program highlighters.
#include <array>
#include <cstdint>

namespace charclass {

enum : uint8_t {
  ccBlank = 1,       // code 32 or less
  ccDigit = 2,
  ccHex = 4,
  ccIdentStart = 8,  // ASCII letter, "_", bytes 0xA1 to 0xFF
  ccIdent = 16,      // identifier start or digit
  ccAsciiWord = 32,  // ASCII letter, digit or "_"
};

constexpr std::array<uint8_t, 256> makeTable() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    uint8_t v = 0;
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    if (c <= ' ') v |= ccBlank;
    if (digit) v |= ccDigit | ccHex;
    if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) v |= ccHex;
    if (letter || c == '_' || c >= 0xA1) v |= ccIdentStart | ccIdent;
    if (digit) v |= ccIdent;
    if (letter || digit || c == '_') v |= ccAsciiWord;
    t[static_cast<size_t>(c)] = v;
  }
  return t;
}

inline constexpr std::array<uint8_t, 256> kTable = makeTable();

inline bool is(char c, uint8_t cls) { return (kTable[static_cast<uint8_t>(c)] & cls) != 0; }

}  // namespace charclass

/*
 * Builds a 256-entry byte class table once, then uses it to split text into words and to fill a
 * per-line class array that the word moves and selection spans walk. ASCII bytes are classed by
 * fixed ranges, and upper-half bytes by the ANSI code page's character-type flags.
 * TLineCharTypes::Assign must run on a line before any move reads it. Each move then works only on
 * the stored classes, and ClassAt treats columns outside the line as non-word.
 */
#include "view/LineCharTypes.h"

#include <algorithm>
#include <cstdint>

#include "platform/CodePage.h"
#include "platform/StringList.h"

namespace {

std::array<uint8_t, 256> buildClassTable() {
  std::array<uint8_t, 256> table{};
  const TCodePage& cp = AnsiCodePage();
  for (int c = 0; c < 256; ++c) {
    // Bytes 0 to 32 and 127 fall through every test below and stay ccOther.
    uint8_t cls = ccOther;
    if (c >= '0' && c <= '9') {
      cls = ccDigit;
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') {
      cls = ccLetter;
    } else if (c >= 33 && c <= 126) {
      cls = ccPunctuation;
    } else if (c >= 128) {
      const uint16_t t = cp.CharType(static_cast<unsigned char>(c));
      const char16_t u = cp.ToUnicode(static_cast<unsigned char>(c));
      // Space separators such as the no-break space count as blanks, as the
      // original platform's typing has them, whatever the C library says.
      const bool spaceSeparator = u == 0x00A0 || (u >= 0x2000 && u <= 0x200B) || u == 0x202F ||
                                  u == 0x205F || u == 0x3000;
      // A digit flag wins over letter flags. A byte with none of the tested flags becomes
      // punctuation only when the code page defines it and it is no kind of space or control;
      // otherwise it stays ccOther.
      if (t & (ctDigit | ctXDigit))
        cls = ccDigit;
      else if (t & (ctUpper | ctLower | ctAlpha))
        cls = ccLetter;
      else if (!spaceSeparator && !(t & (ctSpace | ctControl | ctBlank)) &&
               cp.IsDefined(static_cast<unsigned char>(c)))
        cls = ccPunctuation;
    }
    table[c] = cls;
  }
  return table;
}

}  // namespace

const std::array<uint8_t, 256>& CharClassTable() {
  // Built on the first call and kept for the rest of the program; C++ initializes a local static
  // only once, even when first calls run concurrently.
  static const std::array<uint8_t, 256> table = buildClassTable();
  return table;
}

int SplitWords(std::string_view text, TStrings& list) {
  int count = 0;
  size_t i = 0;
  while (i < text.size()) {
    // Non-word bytes only separate words and are never added.
    if (!IsWordClass(CharClassOf(static_cast<unsigned char>(text[i])))) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && IsWordClass(CharClassOf(static_cast<unsigned char>(text[i])))) ++i;
    // Example: "a1 _b" adds "a1" with object 0 and "_b" with object 3; the offset rides in the
    // object pointer as an integer.
    list.AddObject(std::string(text.substr(start, i - start)),
                   reinterpret_cast<void*>(static_cast<intptr_t>(start)));
    ++count;
  }
  return count;
}

void TLineCharTypes::Assign(std::string_view line) {
  const auto& table = CharClassTable();
  types_.resize(line.size());
  for (size_t i = 0; i < line.size(); ++i) types_[i] = table[static_cast<unsigned char>(line[i])];
}

int32_t TLineCharTypes::clampToLine(int32_t col) const {
  // Only the upper end is clamped: a negative column stays negative, and an empty line gives -1,
  // which every move treats as having no word.
  if (col >= Length()) col = Length() - 1;
  return col;
}

bool TLineCharTypes::WordStartBackward(int32_t& col) const {
  int32_t c = clampToLine(col);
  while (c >= 0 && !IsWordAt(c)) --c;
  // A column already on a word character skips the first loop, so the answer is the start of that
  // same word.
  if (c < 0) return false;
  while (c > 0 && IsWordAt(c - 1)) --c;
  col = c;
  return true;
}

bool TLineCharTypes::WordEndBackward(int32_t& col) const {
  int32_t c = clampToLine(col);
  while (c >= 0 && IsWordAt(c)) --c;
  while (c >= 0 && !IsWordAt(c)) --c;
  if (c < 0) return false;
  // c is now the last character of the previous word, so WordEndForward moves it one past that
  // word.
  WordEndForward(c);
  col = c;
  return true;
}

bool TLineCharTypes::WordStartForward(int32_t& col) const {
  int32_t c = clampToLine(col);
  if (c < 0) return false;
  while (c < Length() && IsWordAt(c)) ++c;
  while (c < Length() && !IsWordAt(c)) ++c;
  // Example: in "ab  cd" from column 0 the loops stop at 2, then at 4; from column 5 they reach 6,
  // the line end, and fail.
  if (c >= Length()) return false;
  col = c;
  return true;
}

bool TLineCharTypes::WordEndForward(int32_t& col) const {
  int32_t c = clampToLine(col);
  if (c < 0) return false;
  const int32_t from = c;
  while (c < Length() && IsWordAt(c)) ++c;
  if (c == from) return false;
  col = c;
  return true;
}

bool TLineCharTypes::WordAt(int32_t col, int32_t& start, int32_t& length) const {
  // A column outside the line reads as ccOther, so it fails here too.
  if (!IsWordAt(col)) return false;
  int32_t s = col;
  while (s > 0 && IsWordAt(s - 1)) --s;
  int32_t e = col;
  while (e < Length() && IsWordAt(e)) ++e;
  start = s;
  length = e - s;
  return true;
}

TLineCharTypes::TSpan TLineCharTypes::SpanAt(int32_t col) const {
  // Unlike the word moves, the column may equal Length(). There ClassAt gives ccOther, so the span
  // is the gap back to the last word's end.
  col = std::clamp(col, 0, Length());
  TSpan span;
  int32_t s = col;
  int32_t e = col;
  const bool word = IsWordAt(col);
  while (s > 0 && IsWordAt(s - 1) == word) --s;
  while (e < Length() && IsWordAt(e) == word) ++e;
  span.Start = s;
  span.End = e;
  // Example: in "ab  cd" column 2 gives {2, 4, false} and column 6 gives {6, 6, true}.
  span.LastInLine = !word && e >= Length();
  return span;
}

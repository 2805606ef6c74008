#pragma once
// The stored text of a font: "\"face\",size,charset,styles,$colour" with the
// style letters b, i and u (strike-out is not stored) and the colour in
// hexadecimal 0x00BBGGRR.
#include <cstdint>
#include <string>

struct TFontSpec {
  std::string Name = "Courier New";
  int Size = 9;  // points
  int Charset = 1;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  uint32_t Color = 0;

  bool operator==(const TFontSpec&) const = default;
};

// Point sizes outside this range, read from settings, are brought into it.
constexpr int kMinFontSize = 4;
constexpr int kMaxFontSize = 96;

std::string FormatFontText(const TFontSpec& font);
// Reads text over a copy of current: an empty name keeps the face, a field
// that is not a number keeps the value, the styles are the letters found.
TFontSpec ParseFontText(const std::string& text, const TFontSpec& current);

/*
 * Formats a font spec as one line of comma-separated fields and reads such a line back over an
 * existing spec. The fields helper splits the text into at most five fields, quoted or bare.
 * number reads decimal, $-hex or 0x-hex integers. ParseFontText takes each field only when it is
 * present and valid: it clamps the size and range-checks the charset and colour.
 */
#include "platform/FontText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

// The fields of the text: a quoted field ("" inside stands for one quote)
// or the text up to the next comma, trimmed.
std::vector<std::string> fields(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  // The <= lets a trailing comma yield a final empty field, and an empty text yields one empty
  // field. Fields after the fifth are never read.
  while (i <= text.size() && out.size() < 5) {
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32) ++i;
    std::string field;
    if (i < text.size() && text[i] == '"') {
      for (++i; i < text.size(); ++i) {
        // Inside quotes, "" gives one quote, so "a""b" reads as a"b. An unclosed quote takes the
        // rest of the text.
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            ++i;
          } else {
            // Anything between the closing quote and the next comma is skipped below, so "Arial"x
            // reads as Arial.
            ++i;
            break;
          }
        } else {
          field += text[i];
        }
      }
      while (i < text.size() && text[i] != ',') ++i;
    } else {
      size_t comma = text.find(',', i);
      if (comma == std::string::npos) comma = text.size();
      // Only bare fields are trimmed; a quoted face keeps its inner spaces.
      field = trim(text.substr(i, comma - i));
      i = comma;
    }
    out.push_back(field);
    if (i >= text.size()) break;
    ++i;  // the comma
  }
  return out;
}

std::optional<int64_t> number(const std::string& s) {
  if (s.empty()) return std::nullopt;
  int base = 10;
  const char* b = s.data();
  const char* e = s.data() + s.size();
  // Both $1F and 0x1F read as 31. A lone "0x" is too short for the hex prefix, so it is parsed as
  // decimal and fails at the x.
  if (*b == '$') {
    base = 16;
    ++b;
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    b += 2;
  }
  int64_t v = 0;
  auto [p, ec] = std::from_chars(b, e, v, base);
  // Leftover characters or overflow reject the field, so "12pt" keeps the current value.
  if (ec != std::errc() || p != e) return std::nullopt;
  return v;
}

}  // namespace

std::string FormatFontText(const TFontSpec& font) {
  std::string name;
  // Doubling quotes mirrors the parsing in fields, so a face containing a quote reads back
  // unchanged.
  for (char c : font.Name) name += c == '"' ? std::string("\"\"") : std::string(1, c);
  std::string styles = std::string(font.Bold ? "b" : "") + (font.Italic ? "i" : "") + (font.Underline ? "u" : "");
  char tail[64];
  // The colour is written as $ and unpadded lower-case hex, so 0x00FF0000 becomes $ff0000, which
  // number reads back in base 16.
  std::snprintf(tail, sizeof tail, ",%d,%d,%s,$%x", font.Size, font.Charset, styles.c_str(), font.Color);
  return "\"" + name + "\"" + tail;
}

TFontSpec ParseFontText(const std::string& text, const TFontSpec& current) {
  TFontSpec font = current;
  std::vector<std::string> f = fields(text);
  if (f.size() > 0 && !f[0].empty()) font.Name = f[0];
  if (f.size() > 1)
    if (auto v = number(f[1])) font.Size = static_cast<int>(std::clamp<int64_t>(*v, kMinFontSize, kMaxFontSize));
  if (f.size() > 2)
    if (auto v = number(f[2]); v && *v >= 0 && *v <= 255) font.Charset = static_cast<int>(*v);
  // A present style field replaces all three flags. An empty field clears them, and letters other
  // than b, i and u are ignored, so "BX" sets bold only.
  if (f.size() > 3) {
    std::string styles = f[3];
    std::transform(styles.begin(), styles.end(), styles.begin(), [](unsigned char c) { return std::tolower(c); });
    font.Bold = styles.find('b') != std::string::npos;
    font.Italic = styles.find('i') != std::string::npos;
    font.Underline = styles.find('u') != std::string::npos;
  }
  if (f.size() > 4)
    if (auto v = number(f[4]); v && *v >= 0 && *v <= 0xFFFFFFFF) font.Color = static_cast<uint32_t>(*v);
  return font;
}

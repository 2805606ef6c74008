/*
 * Converts colours and font-style bits to and from their configuration texts. Named colours are
 * tried first in both directions, then system colour identifiers, then hexadecimal numbers.
 */
#include "highlight/AttribText.h"

#include <strings.h>

#include "highlight/DrawLineInfo.h"
#include "platform/Format.h"

namespace {

struct TNamedColor {
  TColor Color;
  const char* Name;
};

constexpr TNamedColor kNamedColors[] = {
    {clWindow, "Window"},
    {clWindowText, "WindowText"},
    {clHighlight, "Selection"},
    {clHighlightText, "SelectionText"},
    {clDefault, "Default"},
};

bool sameAscii(std::string_view a, const char* b) {
  return a.size() == std::char_traits<char>::length(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

}  // namespace

std::string ColorToText(TColor color) {
  for (const TNamedColor& n : kNamedColors)
    if (n.Color == color) return n.Name;
  if (color < 0) {
    if (std::optional<std::string> ident = ColorToIdent(color)) return *ident;
    // A negative system colour with no identifier prints all eight hex digits.
    return Format("%.8x", static_cast<uint32_t>(color));
  }
  // A fixed colour prints at least six digits: 0x0000FF gives "0000ff".
  return Format("%.6x", static_cast<uint32_t>(color));
}

std::optional<TColor> TextToColor(std::string_view text) {
  for (const TNamedColor& n : kNamedColors)
    if (sameAscii(text, n.Name)) return n.Color;
  if (text.empty()) return std::nullopt;
  const bool hasPrefix = text.size() >= 2 && strncasecmp(text.data(), "cl", 2) == 0;
  // Adds "cl" when it is missing, so "BtnFace" and "clBtnFace" read the same.
  if (std::optional<TColor> c = IdentToColor(hasPrefix ? std::string(text) : "cl" + std::string(text))) return c;
  // Up to eight digits fit in 32 bits; the cast turns a value with the top bit set back into a
  // negative system colour.
  if (text.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char ch : text) {
    int d;
    if (ch >= '0' && ch <= '9')
      d = ch - '0';
    else if (ch >= 'a' && ch <= 'f')
      d = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F')
      d = ch - 'A' + 10;
    else
      return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  return static_cast<TColor>(value);
}

std::string StyleToText(uint8_t style) {
  std::string text;
  if (style & fsBold) text += 'b';
  if (style & fsItalic) text += 'i';
  if (style & fsUnderline) text += 'u';
  // Without style bits the text is "n", so it is never empty and TextToStyle reads it back.
  return text.empty() ? "n" : text;
}

std::optional<uint8_t> TextToStyle(std::string_view text) {
  uint8_t style = 0;
  bool any = false;
  for (char ch : text) {
    switch (ch) {
      case 'b': case 'B': style |= fsBold; break;
      case 'i': case 'I': style |= fsItalic; break;
      case 'u': case 'U': style |= fsUnderline; break;
      case 'n': case 'N': break;
      // Quotes are skipped without counting, so a text made only of quotes gives nothing, while
      // "n" gives style 0.
      case '\'': case '"': continue;
      default: return std::nullopt;
    }
    any = true;
  }
  if (!any) return std::nullopt;
  return style;
}

#pragma once
// The texts that stand for colours and font styles in the highlighting
// configuration.
//
// Colours: "Window", "WindowText", "Selection", "SelectionText" and
// "Default" for the values they name; other system colours by their
// identifier ("clBtnFace") or eight hexadecimal digits; fixed colours as six
// hexadecimal digits in 0x00BBGGRR order. Styles: the letters "b", "i", "u"
// (bold, italic, underline) or "n" for none.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Colors.h"

std::string ColorToText(TColor color);
// Reads the names above in any case, colour identifiers with or without
// their "cl", and hexadecimal numbers; nothing for anything else.
std::optional<TColor> TextToColor(std::string_view text);

std::string StyleToText(uint8_t style);
// Accepts b, i, u and n, ignoring quotes; nothing for an empty text or any
// other character.
std::optional<uint8_t> TextToStyle(std::string_view text);

/*
 * Holds one named element's colours and style. Flags bits record which values are set rather than
 * left to inherit. The setters notify the owning highlighter through Changed and AttribChanged,
 * and Apply copies the values into the line being drawn. SaveToStrings and LoadFromStrings map the
 * element to key/value text, writing "Default" for any unset value.
 */
#include "highlight/HiAttrib.h"

#include "highlight/AttribText.h"
#include "highlight/CustomHighlighter.h"
#include "platform/StringList.h"
#include "util/StrUtils.h"

#include <strings.h>

THiAttrib::THiAttrib(std::string_view name, TCustomHighlighter* owner)
    : name_(name), hash_(HashOf(name)), owner_(owner) {}

THiAttrib::~THiAttrib() = default;

uint8_t THiAttrib::HashOf(std::string_view name) {
  // Case-blind so that names differing only in case hash alike.
  uint8_t h = 0;
  // XORs the upper-cased bytes, so "Add" and "ADD" both hash to 'A' ^ 'D' ^ 'D' = 0x41. Anagrams
  // such as "ab" and "ba" collide as well.
  for (char c : name) h ^= static_cast<uint8_t>((c >= 'a' && c <= 'z') ? c - 32 : c);
  return h;
}

void THiAttrib::Assign(const THiAttrib& source) {
  Color = source.Color;
  Background = source.Background;
  Style = source.Style;
  Flags = source.Flags;
}

void THiAttrib::AssignFromView(TColor fontColor, TColor color, uint8_t fontStyle) {
  Color = fontColor;
  Background = color;
  Style = fontStyle;
  // Clearing Flags marks the view's colours as inherited rather than set, and no change is
  // announced.
  Flags = 0;
}

void THiAttrib::Apply(TDrawLineInfo& info) {
  // kStyleDiffers in StyleNo marks a run whose style differs from the line's base style.
  if (Style != info.BaseStyle)
    StyleNo |= kStyleDiffers;
  else
    StyleNo &= static_cast<uint8_t>(~kStyleDiffers);
  info.CurStyle = StyleNo;
  info.RunStyle = Style;
  info.RunColor = Color;
  info.RunBackground = Background;
}

bool THiAttrib::SameAs(const THiAttrib* other) const {
  return other && other->Color == Color && other->Background == Background && other->Style == Style;
}

void THiAttrib::SetColor(int index, TColor value) {
  TColor* target;
  if (index == 0) {
    target = &Color;
    Flags |= afColor;
  } else if (index == 1) {
    target = &Background;
    Flags |= afBackground;
  } else {
    return;
  }
  // The flag is set even when the value is equal, but Changed fires only on a real change.
  if (*target != value) {
    *target = value;
    Changed();
  }
}

void THiAttrib::SetStyle(uint8_t bits) {
  if (Style == bits) return;
  Style = bits;
  Flags |= afStyle;
  Changed();
}

void THiAttrib::Changed() {
  if (owner_) owner_->AttribChanged(this);
}

void THiAttrib::AssignTo(TStrings& destination) const {
  TStringList list;
  SaveToStrings(list);
  destination.Assign(list);
}

void THiAttrib::SaveToStrings(TStrings& list) const {
  list.SetValue("Color", ColorToText(Flags & afColor ? Color : clDefault));
  list.SetValue("Background", ColorToText(Flags & afBackground ? Background : clDefault));
  list.SetValue("Style", Flags & afStyle ? StyleToText(Style) : "Default");
}

void THiAttrib::LoadFromStrings(const TStrings& list) {
  bool taken = false;
  auto loadColor = [&](const char* key, TColor& target, uint8_t flag) {
    // A missing key or unreadable text leaves the value and its flag untouched.
    if (list.IndexOfName(key) < 0) return;
    const std::optional<TColor> c = TextToColor(DoTrim(list.Values(key)));
    if (!c) return;
    // "Default" unsets the value and leaves the colour to inherit; it is
    // never a colour to paint with (the "Default" element has no one to
    // inherit from while no view is attached).
    if (*c == clDefault) {
      Flags &= static_cast<uint8_t>(~flag);
    } else {
      target = *c;
      Flags |= flag;
    }
    taken = true;
  };
  loadColor("Color", Color, afColor);
  loadColor("Background", Background, afBackground);
  const std::string style = DoTrim(list.Values("Style"));
  // Unsetting the style alone does not set taken; Changed follows only when a colour key was read
  // or a style parsed.
  if (style.size() == 7 && strncasecmp(style.data(), "Default", 7) == 0) {
    Style = 0;
    Flags &= static_cast<uint8_t>(~afStyle);
  } else if (const std::optional<uint8_t> bits = TextToStyle(style)) {
    Style = *bits;
    Flags |= afStyle;
    taken = true;
  }
  if (taken) Changed();
}

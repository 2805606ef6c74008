// Colour and style texts of the configuration, attributes to and from
// string lists, and the style numbering of a highlighter's elements.
#include <gtest/gtest.h>

#include "highlight/AttribText.h"
#include "highlight/CustomHighlighter.h"
#include "platform/StringList.h"

namespace {

// Each pair must convert both ways: some system colours have short names, clBtnFace keeps its cl
// prefix, and other values print as hex, six digits, or eight when the top byte is set.
TEST(AttribText, ColourTexts) {
  struct Case {
    TColor color;
    const char* text;
  } cases[] = {
      {clWindow, "Window"},       {clWindowText, "WindowText"}, {clHighlight, "Selection"},
      {clHighlightText, "SelectionText"}, {clDefault, "Default"},  {clBtnFace, "clBtnFace"},
      {0x0000FF, "0000FF"},       {0x123456, "123456"},          {static_cast<TColor>(0x800000FF), "800000FF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, ColorToText(c.color));
    EXPECT_EQ(c.color, TextToColor(c.text)) << c.text;
  }
}

// Reading ignores case and takes names with or without cl, and hex with fewer digits; empty text,
// non-hex text, more than eight digits and unknown names give no colour.
TEST(AttribText, ReadingColourTexts) {
  struct Case {
    const char* text;
    std::optional<TColor> color;
  } cases[] = {
      {"window", clWindow},   {"DEFAULT", clDefault}, {"BtnFace", clBtnFace}, {"clRed", clRed},
      {"Red", clRed},         {"ff", 0xFF},           {"FF8000", 0xFF8000},   {"", std::nullopt},
      {"blue-ish", std::nullopt}, {"123456789", std::nullopt}, {"clNoSuch", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.color, TextToColor(c.text)) << c.text;
}

// "n" means no style, strike-out has no letter and is dropped, and quotes around the letters are
// accepted on reading; an unknown letter or empty text gives nullopt.
TEST(AttribText, StyleTexts) {
  EXPECT_EQ("n", StyleToText(0));
  EXPECT_EQ("bu", StyleToText(fsBold | fsUnderline));
  EXPECT_EQ("biu", StyleToText(fsBold | fsItalic | fsUnderline | fsStrikeOut));
  EXPECT_EQ(fsBold | fsItalic, TextToStyle("'bi'"));
  EXPECT_EQ(0, TextToStyle("n"));
  EXPECT_EQ(fsUnderline, TextToStyle("\"u\""));
  EXPECT_EQ(std::nullopt, TextToStyle("bx"));
  EXPECT_EQ(std::nullopt, TextToStyle(""));
}

// Counts the change notifications of its attributes.
class TCountingHighlighter : public TCustomHighlighter {
public:
  // Counts each notification, then lets the base class handle it as usual.
  void AttribChanged(THiAttrib* a) override {
    ++changes;
    TCustomHighlighter::AttribChanged(a);
  }
  int changes = 0;
};

TEST(HiAttrib, StringListRoundTripKeepsWhatIsSet) {
  TCountingHighlighter h;
  THiAttrib* a = h.AddAttrib("Keyword");
  a->SetColor(0, 0x112233);
  a->SetStyle(fsBold | fsItalic);
  TStringList list;
  a->SaveToStrings(list);
  EXPECT_EQ("112233", list.Values("Color"));
  EXPECT_EQ("Default", list.Values("Background"));
  EXPECT_EQ("bi", list.Values("Style"));

  THiAttrib* b = h.AddAttrib("Other");
  h.changes = 0;
  // Assigning the whole list fires a single notification, not one per value.
  b->Assign(list);
  EXPECT_EQ(1, h.changes);
  EXPECT_EQ(a->Color, b->Color);
  EXPECT_EQ(a->Style, b->Style);
  EXPECT_EQ(a->Flags, b->Flags);
  // The background was saved as Default, so only colour and style are marked as set.
  EXPECT_EQ(THiAttrib::afColor | THiAttrib::afStyle, b->Flags);
}

TEST(HiAttrib, LoadingIgnoresUnreadableValuesAndDefaultUnsets) {
  TCountingHighlighter h;
  THiAttrib* a = h.AddAttrib("Comment");
  a->SetColor(0, 0x0000FF);
  a->SetColor(1, 0x00FF00);
  a->SetStyle(fsItalic);
  TStringList list;
  list.SetText("Color=nonsense\nBackground=Default\nStyle=Default\n");
  h.changes = 0;
  a->LoadFromStrings(list);
  EXPECT_EQ(0x0000FF, a->Color);  // unreadable: unchanged
  EXPECT_EQ(THiAttrib::afColor, a->Flags);
  EXPECT_EQ(1, h.changes);  // the background was taken

  // "Default" for the style alone unsets it without a notification.
  a->SetStyle(fsBold);
  h.changes = 0;
  list.SetText("Style=Default\n");
  a->LoadFromStrings(list);
  EXPECT_EQ(0, h.changes);
  EXPECT_EQ(0, a->Flags & THiAttrib::afStyle);
}

// Style numbers start at 16 with the Default attribute at index 0; a and c, both bold alone, share
// a number, while b, which differs in colour, gets the next one.
TEST(HiAttrib, EqualLooksShareAStyleNumberFrom16) {
  TCustomHighlighter h;
  THiAttrib* a = h.AddAttrib("A");
  THiAttrib* b = h.AddAttrib("B");
  THiAttrib* c = h.AddAttrib("C");
  a->SetStyle(fsBold);
  c->SetStyle(fsBold);
  b->SetColor(0, clRed);
  h.UpdateAttribs();
  EXPECT_EQ(16, h.AttribByIndex(0)->StyleNo);  // Default
  EXPECT_EQ(17, a->StyleNo);
  EXPECT_EQ(18, b->StyleNo);
  EXPECT_EQ(a->StyleNo, c->StyleNo);
}

}  // namespace

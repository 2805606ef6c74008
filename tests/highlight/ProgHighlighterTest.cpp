// The program-language highlighters: the runs of small texts as the view
// paints them, the comment and structure markers of the analysis, and the
// jump between declarations and implementations.
#include <gtest/gtest.h>

#include <string>

#include "highlight/CHighlighter.h"
#include "highlight/Highlighters.h"
#include "highlight/PascalHighlighter.h"
#include "tests/highlight/FakeView.h"

namespace {

// Runs as <element letter>'<text>' joined by blanks: K keyword, I identifier,
// Y symbol, S string, D digit, C comment, N name, - none.
std::string runs(TFakeView& view, int64_t line, int32_t cutChars = 0) {
  std::string out;
  for (const auto& [text, name] : view.PaintLine(line, cutChars)) {
    if (!out.empty()) out += ' ';
    out += name.empty() ? '-' : name == "Name ident" ? 'N' : name == "Symbol" ? 'Y' : name == "Digit" ? 'D' : name[0];
    out += "'" + text + "'";
  }
  return out;
}

// A view with a highlighter of the kind made through the register.
struct Highlighted {
  Highlighted(const char* kind, std::string text) : view(std::move(text)) {
    h = CreateHighlighter(nullptr, &view, kind);
    EXPECT_EQ(h, view.Highlighter());
    MakeElementsDistinct(*h);
    h->MergeRuns = false;  // one run per token, to see the tokens
  }
  std::string line(int64_t n, int32_t cut = 0) { return runs(view, n, cut); }
  TFakeView view;
  TCustomHighlighter* h;
};

TEST(ProgHighlighter, LineRuns) {
  struct Case {
    const char* kind;
    const char* text;
    const char* expected;
  } cases[] = {
      {"Pascal", "x := 1..10;", "I'x' -' ' Y':=' -' ' D'1' Y'..' D'10' Y';'"},
      {"Pascal", "s:='it''s'#13#10'next';", "I's' Y':=' S''it''s'#13#10'next'' Y';'"},
      {"Pascal", "c := #$1F# ;", "I'c' -' ' Y':=' -' ' S'#$1F#' -' ' Y';'"},
      {"Pascal", "Begin x:=$FF; End", "K'Begin' -' ' I'x' Y':=' D'$FF' Y';' -' ' K'End'"},
      {"Pascal", "a{b}c(*d*)e//f", "I'a' C'{b}' I'c' C'(*d*)' I'e' C'//f'"},
      {"Pascal", "s := 'open", "I's' -' ' Y':=' -' ' S''open'"},
      {"Pascal", "read x", "I'read' -' ' I'x'"},
      {"Pascal", "property P: T read F write F;",
       "K'property' -' ' I'P' Y':' -' ' I'T' -' ' K'read' -' ' I'F' -' ' K'write' -' ' I'F' Y';'"},
      {"C", "a =/* c */ b", "I'a' -' ' Y'=' C'/* c */' -' ' I'b'"},
      {"C", "x=1;// note", "I'x' Y'=' D'1' Y';' C'// note'"},
      {"C", "#include <x.h>", "K'#include' -' ' Y'<' I'x' Y'.' I'h' Y'>'"},
      {"C", "# define X", "K'#' -' ' I'define' -' ' I'X'"},
      {"C", "a # b", "I'a' -' ' S'#' -' ' I'b'"},
      {"C", "p = \"a\\\"b\" 'c' 0x1F;", "I'p' -' ' Y'=' -' ' S'\"a\\\"b\"' -' ' S''c'' -' ' D'0x1F' Y';'"},
      {"C", "s = \"open", "I's' -' ' Y'=' -' ' S'\"open'"},
      {"C", "if (x) return;", "K'if' -' ' Y'(' I'x' Y')' -' ' K'return' Y';'"},
      {"SQL", "SELECT a FROM t /* c */ WHERE s = 'x'", "K'SELECT' -' ' I'a' -' ' K'FROM' -' ' I't' -' ' C'/* c */' -' ' K'WHERE' -' ' I's' -' ' Y'=' -' ' S''x''"},
      {"DFM", "object Form1: TForm1 Left = $10 Caption = 'Hi'#39", "K'object' -' ' I'Form1' Y':' -' ' I'TForm1' -' ' I'Left' -' ' Y'=' -' ' D'$10' -' ' I'Caption' -' ' Y'=' -' ' S''Hi'#39'"},
  };
  for (const Case& c : cases) {
    Highlighted t(c.kind, c.text);
    EXPECT_EQ(c.expected, t.line(0)) << c.kind << ": " << c.text;
  }
}

TEST(ProgHighlighter, BlockCommentsContinueOnFollowingLinesAfterTextInit) {
  Highlighted t("Pascal", "a { open\nstill 'no string'\nclosed } b\nc (* x\n*)y");
  EXPECT_EQ("I'a' -' ' C'{ open'", t.line(0));
  EXPECT_EQ("C'still 'no string''", t.line(1));
  EXPECT_EQ("C'closed }' -' ' I'b'", t.line(2));
  EXPECT_EQ("I'c' -' ' C'(* x'", t.line(3));
  EXPECT_EQ("C'*)' I'y'", t.line(4));
}

TEST(ProgHighlighter, ALineStartingAtTheClosersLastCharacterIsOutsideTheComment) {
  Highlighted t("Pascal", "(* a\nb *)c");
  EXPECT_EQ("C'b *)' I'c'", t.line(1));
  // Scrolled so that ")" is the first visible character: the closer marker
  // is at it, so the line does not start in the comment.
  EXPECT_EQ("Y')' I'c'", t.line(1, 3));
}

TEST(ProgHighlighter, ASymbolRunSwallowingAnOpenerStillRecordsItForLaterLines) {
  // "=/*" shows the comment at once, and the analysis continues it.
  Highlighted t("C", "a =/* one\ntwo */ b");
  EXPECT_EQ("I'a' -' ' Y'=' C'/* one'", t.line(0));
  EXPECT_EQ("C'two */' -' ' I'b'", t.line(1));
}

TEST(ProgHighlighter, AStrayQuoteColoursOnlyItsLine) {
  Highlighted t("C", "char *s = \"oops;\nint x; /* c */");
  EXPECT_EQ("I'char' -' ' Y'*' I's' -' ' Y'=' -' ' S'\"oops;'", t.line(0));
  EXPECT_EQ("I'int' -' ' I'x' Y';' -' ' C'/* c */'", t.line(1));
}

// Joining runs that look alike changes how many runs the view draws, never
// what any character looks like (blanks show only background and lines).
TEST(ProgHighlighter, MergedRunsLookTheSameCharacterByCharacter) {
  const char* text =
      "  if (FCount > 0) and (Items[I] <> nil) then Inc(Total, $1F); // total\n"
      "property P: T read F write F;  { c }  \t x := 'a''b'#9;\n"
      "unit U;\n";
  Highlighted t("Pascal", text);
  t.h->AttribCount();
  t.h->FindAttrib("Symbol")->SetColor(1, 0x00FFFF);  // a background: blanks must not take it
  for (int64_t line = 0; line < 3; ++line) {
    int splitRuns = 0, mergedRuns = 0;
    t.h->MergeRuns = false;
    const auto split = t.view.PaintLooks(line, splitRuns);
    t.h->MergeRuns = true;
    const auto merged = t.view.PaintLooks(line, mergedRuns);
    ASSERT_EQ(split.size(), merged.size());
    const std::string lineText = t.view.LineText(line);
    for (size_t i = 0; i < split.size(); ++i) {
      EXPECT_EQ(split[i].Background, merged[i].Background) << line << ":" << i;
      EXPECT_EQ(split[i].Style & (fsUnderline | fsStrikeOut), merged[i].Style & (fsUnderline | fsStrikeOut));
      if (static_cast<uint8_t>(lineText[i]) > ' ') {
        EXPECT_EQ(split[i].Color, merged[i].Color) << line << ":" << i;
        EXPECT_EQ(split[i].Style, merged[i].Style) << line << ":" << i;
      }
    }
    EXPECT_LT(mergedRuns, splitRuns) << line;
  }
}

struct Marker {
  int32_t id;
  std::string name;
  bool operator==(const Marker&) const = default;
};

std::vector<Marker> markers(TFakeView& view, std::initializer_list<int32_t> ids) {
  CompleteAnalysis(view);
  std::vector<Marker> out;
  int64_t last = -1;
  for (const TMarker* m = view.ViewMarkers()->First(); m; m = m->Next) {
    EXPECT_LE(last, m->Offset);
    last = m->Offset;
    if (std::find(ids.begin(), ids.end(), m->Id) != ids.end())
      out.push_back({m->Id, view.Text().substr(static_cast<size_t>(m->Offset), static_cast<size_t>(m->Value))});
  }
  return out;
}

void PrintTo(const Marker& m, std::ostream* os) { *os << m.id << ":" << m.name; }

const char kUnit[] =
    "unit Shapes;\n"                                   // 0
    "interface\n"                                      // 1
    "type\n"                                           // 2
    "  TProc = procedure(X: Integer) of object;\n"     // 3
    "  TLater = class;\n"                              // 4
    "  TMeta = class of TShape;\n"                     // 5
    "  TShape = class(TObject)\n"                      // 6
    "    procedure Draw(C: TCanvas);\n"                // 7
    "    class function Make: TShape;\n"               // 8
    "  end;\n"                                         // 9
    "  TPoint = packed record X, Y: Integer; end;\n"   // 10
    "procedure Free(P: Pointer);\n"                    // 11
    "implementation\n"                                 // 12
    "{ Draw (* nothing *) }\n"                         // 13
    "procedure TShape.Draw(C: TCanvas);\n"             // 14
    "begin end;\n"                                     // 15
    "class function TShape.Make: TShape;\n"            // 16
    "begin Result := nil; end;\n"                      // 17
    "procedure Free(P: Pointer);\n"                    // 18
    "begin end;\n"                                     // 19
    "end.\n";

TEST(PascalHighlighter, StructureMarkers) {
  Highlighted t("Pascal", kUnit);
  const std::vector<Marker> expected = {
      {kNameMarker, "Shapes"},       {kNameMarker, "TLater"},  {kNameMarker, "TMeta"},
      {kNameMarker, "TShape"},       {kClassRoutineMarker, "Draw"}, {kClassRoutineMarker, "Make"},
      {kNameMarker, "TPoint"},       {kInterfaceRoutineMarker, "Free"}, {kNameMarker, "TShape.Draw"},
      {kNameMarker, "TShape.Make"},  {kNameMarker, "Free"},
  };
  EXPECT_EQ(expected, markers(t.view, {kNameMarker, kInterfaceRoutineMarker, kClassRoutineMarker}));
  // The comment markers of line 13: one opener, one closer (the inner "(*" is comment text).
  EXPECT_EQ(2u, markers(t.view, {kCommentOpenMarker, kCommentCloseMarker}).size());
  // Names of declarations paint as names.
  EXPECT_EQ("K'unit' -' ' N'Shapes' Y';'", t.line(0));
  EXPECT_EQ("K'procedure' -' ' N'TShape.Draw' Y'(' I'C' Y':' -' ' I'TCanvas' Y');'", t.line(14));
  // Analysing again gives the same markers, not twice as many.
  const size_t count = static_cast<size_t>(t.view.ViewMarkers()->Count());
  t.h->TextInit();
  CompleteAnalysis(t.view);
  EXPECT_EQ(count, static_cast<size_t>(t.view.ViewMarkers()->Count()));
}

// One paint of many lines walks the markers from the top line down; each
// line must come out as when it is painted alone.
TEST(PascalHighlighter, OnePaintOfManyLinesMatchesLinesPaintedAlone) {
  Highlighted t("Pascal", std::string(kUnit) + "{ long\n\n comment (* x *)\n} (* two\n*) done\n");
  for (bool reverse : {false, true}) {  // bottom up: each line is looked up on its own
    for (int64_t first : {0, 3, 12, 19}) {
      const std::vector<TFakeView::TRuns> screen = t.view.PaintScreen(first, 30, reverse);
      ASSERT_FALSE(screen.empty());
      for (size_t i = 0; i < screen.size(); ++i)
        EXPECT_EQ(t.view.PaintLine(first + static_cast<int64_t>(i)), screen[i]) << "line " << first + i;
    }
  }
}

TEST(PascalHighlighter, FindDeclarationJumpsBetweenDeclarationAndImplementation) {
  Highlighted t("Pascal", kUnit);
  const std::string text = kUnit;
  auto at = [&](const char* s, size_t from = 0) { return static_cast<int64_t>(text.find(s, from)); };
  const int64_t implementation = at("implementation");
  // Interface routine to its implementation.
  EXPECT_EQ(at("Free", implementation), t.h->FindDeclaration(1, at("procedure Free")));
  // Method declared in the class body to its implementation, and back.
  EXPECT_EQ(at("TShape.Draw"), t.h->FindDeclaration(1, at("procedure Draw")));
  EXPECT_EQ(at("Draw(C"), t.h->FindDeclaration(-1, at("TShape.Draw") + 3));
  EXPECT_EQ(at("Make:"), t.h->FindDeclaration(-1, at("TShape.Make")));
  // Implementation back to the interface declaration.
  EXPECT_EQ(at("Free"), t.h->FindDeclaration(-1, at("begin end;", at("procedure Free", implementation))));
  // Nothing to find: the offset comes back.
  EXPECT_EQ(3, t.h->FindDeclaration(1, 3));
}

TEST(ProgHighlighter, ADeletionJoiningAnOpenerRecordsIt) {
  Highlighted t("Pascal", "a (x* b\nc *) d");
  EXPECT_EQ("I'c' -' ' Y'*)' -' ' I'd'", t.line(1));
  // "x" deleted: "(*" is joined at offset 2.
  std::string text = t.view.Text();
  text.erase(3, 1);
  t.view.SetText(text);  // the fake view re-analyses; the editor would only call TextChanged
  CompleteAnalysis(t.view);
  t.view.ViewMarkers()->ClearMarkers();
  t.h->TextChanged(3, -1);
  EXPECT_TRUE(t.view.ViewMarkers()->FindMarker(kCommentOpenMarker, 3) == nullptr);
  t.h->TextChanged(2, -1);
  EXPECT_NE(nullptr, t.view.ViewMarkers()->FindMarker(kCommentOpenMarker, 2));
  EXPECT_EQ("C'c *)' -' ' I'd'", t.line(1));
}

TEST(ProgHighlighter, RemovedElementsLeaveNoCachedPointer) {
  Highlighted t("DFM", "object X Caption = 'Hi' end");
  EXPECT_EQ(nullptr, t.h->FindAttrib("Comment"));  // the form-file kind has none
  EXPECT_EQ("K'object' -' ' I'X' -' ' I'Caption' -' ' Y'=' -' ' S''Hi'' -' ' K'end'", t.line(0));
  t.h->RemoveAttrib("String");
  t.h->RemoveAttrib("Keyword");
  EXPECT_EQ("-'object' -' ' I'X' -' ' I'Caption' -' ' Y'=' -' ' -''Hi'' -' ' -'end'", t.line(0));
}

TEST(ProgHighlighter, CreationRunsTheDerivedClassesSetupAndAnalysis) {
  TFakeView view("unit U;\n{ a\n b }");
  TCustomHighlighter* h = CreateHighlighter(nullptr, &view, "Pascal");
  ASSERT_EQ(h, view.Highlighter());
  EXPECT_EQ(1, h->RefCount());
  // Default styles of the Pascal class, and the analysis of the text.
  EXPECT_EQ(fsBold, h->FindAttrib("Keyword")->Style);
  EXPECT_EQ(clBlue, h->FindAttrib("Digit")->Color);
  CompleteAnalysis(view);
  EXPECT_NE(nullptr, view.ViewMarkers()->FindMarker(kCommentOpenMarker, 8));
  EXPECT_NE(nullptr, view.ViewMarkers()->FindMarker(kNameMarker, 5));
  // Detaching removes the markers and frees the highlighter (last use).
  view.SetHighlighter(nullptr);
  EXPECT_EQ(0, view.ViewMarkers()->Count());
}

}  // namespace

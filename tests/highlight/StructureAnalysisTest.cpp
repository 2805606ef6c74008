// The analysis behind the program highlighters reads a text only as far as
// it is needed: a paint reads to the end of the screen, idle time and the
// jump between declarations read the rest. Whatever the order, what it
// records and how lines paint match one pass over the whole text; an edit
// made while it is under way is followed as it would be after that pass.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "highlight/Highlighters.h"
#include "highlight/IdleWork.h"
#include "highlight/ProgHighlighter.h"
#include "tests/highlight/FakeView.h"

namespace {

using TMarkerRow = std::tuple<int32_t, int64_t, int32_t>;  // id, offset, value

std::vector<TMarkerRow> markerRows(TFakeView& view) {
  std::vector<TMarkerRow> rows;
  for (const TMarker* m = view.ViewMarkers()->First(); m; m = m->Next) rows.emplace_back(m->Id, m->Offset, m->Value);
  return rows;
}

// A unit with class declarations, routines and block comments over
// several lines: every kind of marker, all through the text.
std::string bigUnit(int copies) {
  std::string text = "unit Big;\ninterface\ntype\n";
  for (int i = 0; i < copies; ++i) {
    const std::string n = std::to_string(i);
    text += "  TC" + n + " = class(TObject)\n    procedure M" + n + "(A: Integer);\n  end;\n";
  }
  text += "implementation\n";
  for (int i = 0; i < copies; ++i) {
    const std::string n = std::to_string(i);
    text += "{ body " + n + "\n  spans (* two *) lines }\nprocedure TC" + n + ".M" + n + "(A: Integer);\nbegin\n  A := " + n +
            "; // done\nend;\n";
  }
  return text + "end.\n";
}

TProgHighlighter* attach(TFakeView& view) {
  auto* h = dynamic_cast<TProgHighlighter*>(CreateHighlighter(nullptr, &view, "Pascal"));
  EXPECT_NE(nullptr, h);
  MakeElementsDistinct(*h);
  return h;
}

// The markers of one pass over the whole text.
std::vector<TMarkerRow> analysedAtOnce(const std::string& text) {
  TFakeView view(text);
  attach(view);
  CompleteAnalysis(view);
  return markerRows(view);
}

void runIdleUntilDone(std::chrono::steady_clock::time_point deadline) {
  for (int slices = 0; RunIdleWork(deadline); ++slices) ASSERT_LT(slices, 100000) << "idle work never ends";
}

TEST(StructureAnalysis, AScreenIsPaintedBeforeTheTextIsReadAndIdleTimeReadsTheRest) {
  const std::string text = bigUnit(300);
  const std::vector<TMarkerRow> whole = analysedAtOnce(text);
  for (bool sliced : {false, true}) {
    TFakeView view(text);
    TProgHighlighter* h = attach(view);
    EXPECT_EQ(0, view.ViewMarkers()->Count()) << "attaching reads nothing";
    const std::vector<TFakeView::TRuns> top = view.PaintScreen(0, 30);
    EXPECT_FALSE(h->AnalysisDone());
    EXPECT_GT(view.ViewMarkers()->Count(), 0);
    EXPECT_LT(view.ViewMarkers()->Count(), static_cast<int32_t>(whole.size()) / 10) << "read far past the screen";
    ASSERT_TRUE(IdleWorkPending()) << "the paint leaves the rest to idle time";
    // Slices that end at once stop the reading every few hundred tokens.
    runIdleUntilDone(sliced ? std::chrono::steady_clock::time_point{} : std::chrono::steady_clock::time_point::max());
    EXPECT_TRUE(h->AnalysisDone());
    EXPECT_EQ(whole, markerRows(view));
    EXPECT_EQ(top, view.PaintScreen(0, 30));
  }
}

TEST(StructureAnalysis, LinesPaintedDeepInTheTextFirstLookAsAfterTheWholePass) {
  const std::string text = bigUnit(300);
  TFakeView lazy(text), whole(text);
  attach(lazy);
  attach(whole);
  CompleteAnalysis(whole);
  // Inside a comment, on a declaration, near the end, then back up.
  const int64_t last = lazy.LineCount() - 1;
  for (int64_t top : {int64_t{1200}, int64_t{1201}, last - 40, int64_t{900}, int64_t{0}}) {
    EXPECT_EQ(whole.PaintScreen(top, 40), lazy.PaintScreen(top, 40)) << "screen at line " << top + 1;
    EXPECT_EQ(whole.PaintScreen(top, 40, true), lazy.PaintScreen(top, 40, true)) << "bottom up at line " << top + 1;
  }
}

TEST(StructureAnalysis, ANameIsShownWhenTheKeywordThatMakesItOneIsBelowTheScreen) {
  // "TShape =" is a name only because "class" follows, on the next line.
  const std::string text = "unit U;\ninterface\ntype\n  TShape =\n    class(TObject)\n  end;\nimplementation\nend.\n";
  TFakeView lazy(text), whole(text);
  attach(lazy);
  attach(whole);
  CompleteAnalysis(whole);
  EXPECT_EQ(whole.PaintScreen(0, 4), lazy.PaintScreen(0, 4));
}

TEST(StructureAnalysis, EditsWhileTheAnalysisIsUnderWayEndAsAPassOverTheNewText) {
  const std::string text = bigUnit(300);
  // The first paint of 30 lines leaves the analysis holding line 31.
  struct Case {
    const char* what;
    int64_t line;    // 0-based line of the edit
    int32_t column;  // in it
    int32_t deleted;
    const char* inserted;
  } cases[] = {
      {"a statement typed above the line in hand", 5, 0, 0, "  X := 1;\n"},
      {"a class declaration deleted above it", 3, 0, 60, ""},
      {"a character overwritten above it", 4, 15, 1, "Q"},
      {"the line in hand changed", 30, 2, 3, "Other"},
      {"a deletion reaching into it", 29, 3, 20, ""},
      {"a comment opened below it, in the text read ahead", 600, 0, 0, "{ new\n"},
      {"its closer further down", 1400, 0, 0, "}\n"},
      {"a declaration below it deleted", 40, 0, 60, ""},
  };
  for (const Case& c : cases) {
    TFakeView view(text);
    TProgHighlighter* h = attach(view);
    view.PaintScreen(0, 30);
    ASSERT_FALSE(h->AnalysisDone());
    const int64_t at = view.LineStart(c.line) + c.column;
    view.Edit(at, c.deleted, c.inserted);
    view.PaintScreen(0, 30);
    CompleteAnalysis(view);
    EXPECT_EQ(analysedAtOnce(view.Text()), markerRows(view)) << c.what;
  }
}

TEST(StructureAnalysis, ANewTextOrADetachStopsTheWorkLeftForIdleTime) {
  TFakeView view(bigUnit(300));
  TProgHighlighter* h = attach(view);
  view.PaintScreen(0, 30);
  ASSERT_TRUE(IdleWorkPending());
  view.SetText("unit Small;\n{ x }\n");
  EXPECT_FALSE(IdleWorkPending()) << "a new text starts a new analysis, read when painted";
  view.PaintScreen(0, 30);
  EXPECT_TRUE(h->AnalysisDone());
  view.SetText(bigUnit(300));
  view.PaintScreen(0, 30);
  ASSERT_TRUE(IdleWorkPending());
  view.SetHighlighter(nullptr);  // frees the highlighter: its work must go with it
  EXPECT_FALSE(IdleWorkPending());
  EXPECT_FALSE(RunIdleWork(std::chrono::steady_clock::time_point::max()));
}

}  // namespace

/*
 * Checks how the view turns keys, calls and clicks into a selection, a caret and repaints, using
 * views built over in-memory text through the shared test support. Each check sets up a view and a
 * caret or selection, sends keys through KeyDown or calls the selection methods directly, then
 * reads the start, length, caret offset and caret point back. The key tables trace expected
 * offsets through fixed strings, so changing a string means recomputing every expected number in
 * its table. Column selections, word and line selection, numbered bookmarks and scroll-mode keys
 * are covered as well. Repaint regions are gathered by a subclass that records every region it
 * paints.
 */
#include <gtest/gtest.h>

#include "ViewTestSupport.h"

namespace {

// One key press: a virtual key code plus a TShiftState, whose ssShift and ssCtrl bits combine with
// |.
struct Key {
  uint16_t vk;
  TShiftState shift;
};

// Sends the keys in order. KeyDown can write to the code it is given, since the key table below
// expects 0 after a consumed key, so a local copy is passed.
void press(TMemScrivel* v, std::initializer_list<Key> keys) {
  for (Key k : keys) {
    uint16_t vk = k.vk;
    v->KeyDown(vk, k.shift);
  }
}

TEST(Selection, NegativeLengthPutsTheAnchorAtTheEnd) {
  TestMemView v("0123456789abcdef");
  // SetSelection takes the length first and the start second. A length of -3 at 10 covers offsets
  // 7..9 and leaves the anchor at offset 10, the end.
  v->SetSelection(-3, 10);
  EXPECT_EQ(7, v->SelStart());
  EXPECT_EQ(3, v->SelLength());
  EXPECT_EQ(v->SelEndPoint(), v->AnchorPoint());
  // A positive length anchors at the start instead.
  v->SetSelection(3, 7);
  EXPECT_EQ(v->SelStartPoint(), v->AnchorPoint());
}

TEST(Selection, SelectionChangeIsReportedOncePerChange) {
  TestMemView v("0123456789");
  int changes = 0;
  v->OnSelChange = [&](TCustomScrivel*) { ++changes; };
  v->SetSelection(2, 3);
  // Setting the same selection again must not raise OnSelChange a second time.
  v->SetSelection(2, 3);
  EXPECT_EQ(1, changes);
}

TEST(Selection, KeyTable) {
  const std::string text = "foo bar baz\nshort\na much longer line here\n\nend";
  struct Case {
    const char* what;
    int64_t caret;
    std::vector<Key> keys;
    int64_t selStart, selLength, caretAfter;
  };
  // Offsets in the text: "foo bar baz" is 0..10 with its break at 11, "short" is 12..16 with its
  // break at 17, the long line is 18..40 with its break at 41, the empty line is at 42, and "end"
  // is 43..45, for a length of 46. For example, Down, Down, Up, Up from 9 passes 17 (clamped to
  // "short"), 27, 17 and ends at 9.
  const Case cases[] = {
      {"Shift+Right twice, Shift+Left once", 5, {{VK_RIGHT, ssShift}, {VK_RIGHT, ssShift}, {VK_LEFT, ssShift}}, 5, 1, 6},
      {"Shift+Left past the anchor", 5, {{VK_RIGHT, ssShift}, {VK_LEFT, ssShift}, {VK_LEFT, ssShift}}, 4, 1, 4},
      {"Left collapses to the start", 5, {{VK_RIGHT, ssShift}, {VK_RIGHT, ssShift}, {VK_LEFT, 0}}, 5, 0, 5},
      {"Right collapses to the end", 5, {{VK_RIGHT, ssShift}, {VK_RIGHT, ssShift}, {VK_RIGHT, 0}}, 7, 0, 7},
      {"Ctrl+Right stops after the blank", 0, {{VK_RIGHT, ssCtrl}}, 4, 0, 4},
      {"Ctrl+Left returns to the word start", 4, {{VK_LEFT, ssCtrl}}, 0, 0, 0},
      {"Ctrl+Right at the end of a line goes on", 11, {{VK_RIGHT, ssCtrl}}, 12, 0, 12},
      {"Right at the end of a line", 11, {{VK_RIGHT, 0}}, 12, 0, 12},
      {"Left at the start of a line", 12, {{VK_LEFT, 0}}, 11, 0, 11},
      {"Home and Shift+End", 14, {{VK_HOME, 0}, {VK_END, ssShift}}, 12, 5, 17},
      {"Shift+End at the line end takes the line end", 12, {{VK_END, 0}, {VK_END, ssShift}}, 17, 1, 18},
      {"Ctrl+End and Ctrl+Home", 3, {{VK_END, ssCtrl}, {VK_HOME, ssCtrl | ssShift}}, 0, 46, 0},
      {"Down and Up keep the column", 9, {{VK_DOWN, 0}, {VK_DOWN, 0}, {VK_UP, 0}, {VK_UP, 0}}, 9, 0, 9},
      {"Right at the end of the text", 46, {{VK_RIGHT, 0}}, 46, 0, 46},
      {"Shift+Down selects a line", 0, {{VK_DOWN, ssShift}}, 0, 12, 12},
  };
  // Each case gets a fresh view, so no anchor or remembered column leaks from one case into the
  // next.
  for (const Case& c : cases) {
    TestMemView v(text);
    // With caret keys on, the arrows move the caret; without them they scroll, as
    // ScrollModeKeysScroll shows.
    v->SetCaretKeys(true);
    v->SetCaretAndClearSel(c.caret);
    std::vector<Key> keys = c.keys;
    for (Key k : keys) {
      uint16_t vk = k.vk;
      v->KeyDown(vk, k.shift);
      // KeyDown sets the code to 0 when it handles the key.
      EXPECT_EQ(0, vk) << c.what << ": key not consumed";
    }
    EXPECT_EQ(c.selStart, v->SelStart()) << c.what;
    EXPECT_EQ(c.selLength, v->SelLength()) << c.what;
    EXPECT_EQ(c.caretAfter, v->CaretPos()) << c.what;
  }
}

// Lines: "a long first line" is 17 columns (break at 17), "short" is 18..22, "another long line"
// is 24..40, and the empty last line starts at 42. From column 12, Down is clamped to (5, 1) but
// keeps 12 for the next Down.
TEST(Selection, VerticalMovesKeepTheDesiredColumn) {
  TestMemView v("a long first line\nshort\nanother long line\n");
  v->SetCaretKeys(true);
  v->SetCaretAndClearSel(12);
  press(v.view, {{VK_DOWN, 0}});
  EXPECT_EQ((TTextPoint{5, 1}), v->CaretPoint());
  press(v.view, {{VK_DOWN, 0}});
  EXPECT_EQ((TTextPoint{12, 2}), v->CaretPoint());
  press(v.view, {{VK_DOWN, 0}});  // past the last line: the open line after it
  EXPECT_EQ((TTextPoint{0, 3}), v->CaretPoint());
  // A horizontal move drops the column: Left reaches column 17 of line 2,
  // and two lines up that column is kept instead of 12.
  press(v.view, {{VK_LEFT, 0}, {VK_UP, 0}, {VK_UP, 0}});
  EXPECT_EQ((TTextPoint{17, 0}), v->CaretPoint());
  // Ctrl+Page Up is a vertical move as well: the column is kept for the next ones.
  TestMemView w("short\nanother long line\n");
  w->SetCaretKeys(true);
  w->SetCaretAndClearSel(23);  // the end of line 1, column 17
  press(w.view, {{VK_PRIOR, ssCtrl}});
  EXPECT_EQ((TTextPoint{5, 0}), w->CaretPoint());
  press(w.view, {{VK_DOWN, 0}});
  EXPECT_EQ((TTextPoint{17, 1}), w->CaretPoint());
}

TEST(Selection, HorizontalMovesCrossWrapPoints) {
  // Wrapped at 10 columns: display lines "0123456789", "abcdefghij", "KL"
  // (then a line end) and "z". Offsets 10 and 20 are wrap points: the end of
  // one display line and the start of the next.
  TestMemView v("0123456789abcdefghijKL\nz");
  // Widens or narrows the widget by the difference between the text area and 10 character cells,
  // so that the text area holds exactly 10 columns.
  v->resize(v->width() + 10 * v->CharWidth() - v->ClientTextWidth(), v->height());
  v->SetWordWrap(true);
  // Three display lines come from the first text line and one from "z".
  ASSERT_EQ(4, v->DisplayLineCount());
  v->SetCaretKeys(true);
  struct Case {
    const char* what;
    int64_t caret;
    std::vector<Key> keys;
    int64_t offsetAfter;
    TTextPoint pointAfter;
  };
  // The same offset 10 shows as (10, 0) after End and as (0, 1) after Home or Ctrl+Left, so the
  // caret point depends on the move as well as on the offset.
  const Case cases[] = {
      {"Left at the start of a wrapped piece", 10, {{VK_LEFT, 0}}, 9, {9, 0}},
      {"Ctrl+Left at the start of a wrapped piece", 20, {{VK_LEFT, ssCtrl}}, 10, {0, 1}},
      {"End stays on the display line", 5, {{VK_END, 0}}, 10, {10, 0}},
      {"End twice", 5, {{VK_END, 0}, {VK_END, 0}}, 10, {10, 0}},
      {"End, then Right", 5, {{VK_END, 0}, {VK_RIGHT, 0}}, 11, {1, 1}},
      {"End, then Left", 5, {{VK_END, 0}, {VK_LEFT, 0}}, 9, {9, 0}},
      {"Left over a line end", 23, {{VK_LEFT, 0}}, 22, {2, 2}},
      {"Home on a wrapped piece", 15, {{VK_HOME, 0}}, 10, {0, 1}},
  };
  for (const Case& c : cases) {
    // The view is shared by all cases, so each case resets the caret and clears the selection.
    v->SetCaretAndClearSel(c.caret);
    for (Key k : c.keys) {
      uint16_t vk = k.vk;
      v->KeyDown(vk, k.shift);
    }
    EXPECT_EQ(c.offsetAfter, v->CaretPos()) << c.what;
    EXPECT_EQ(c.pointAfter, v->CaretPoint()) << c.what;
  }
  // Shift+Left over a wrap point selects the character before it.
  v->SetCaretAndClearSel(10);
  press(v.view, {{VK_LEFT, ssShift}});
  EXPECT_EQ(9, v->SelStart());
  EXPECT_EQ(1, v->SelLength());
}

TEST(Selection, NumberedBookmarksWithCtrlDigits) {
  TestMemView v("0123456789\nabcdefghij\n");
  v->SetCaretKeys(true);
  v->SetSelection(3, 12);
  // Ctrl+Shift+4 stores the current selection as a numbered marker.
  press(v.view, {{'4', ssCtrl | ssShift}});
  // The marker found under 5 records the selection start 12 as Offset and the length 3 as Value.
  ASSERT_NE(nullptr, v->FindMarker(5, -1));
  EXPECT_EQ(12, v->FindMarker(5, -1)->Offset);
  EXPECT_EQ(3, v->FindMarker(5, -1)->Value);
  v->SetCaretAndClearSel(0);
  // Ctrl+4 restores that selection, with the caret at its end: 12 + 3 = 15.
  press(v.view, {{'4', ssCtrl}});
  EXPECT_EQ(12, v->SelStart());
  EXPECT_EQ(3, v->SelLength());
  EXPECT_EQ(15, v->CaretPos());
}

TEST(Selection, ScrollModeKeysScroll) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += std::string(200, 'a' + i % 26) + "\n";
  // Without SetCaretKeys the navigation keys move the view instead of a caret. There are 300 lines
  // of 200 characters each.
  TestMemView v(text, 300, 150);
  press(v.view, {{VK_NEXT, 0}});
  EXPECT_EQ(v->VisibleLines(), v->TopLine());
  press(v.view, {{VK_END, 0}});
  EXPECT_EQ(300 - v->VisibleLines(), v->TopLine());
  // Up takes one line off the top line. Ctrl+Right and Right together move the left column from 0
  // to 9.
  press(v.view, {{VK_UP, 0}, {VK_RIGHT, ssCtrl}, {VK_RIGHT, 0}});
  EXPECT_EQ(299 - v->VisibleLines(), v->TopLine());
  EXPECT_EQ(9, v->LeftCol());
  uint16_t vk = VK_DOWN;
  v->KeyDown(vk, ssShift);  // Shift: nothing
  EXPECT_EQ(299 - v->VisibleLines(), v->TopLine());
}

TEST(Selection, ColumnSelectionIsARectangle) {
  TestMemView v("abcdef\nabcdef\nabcdef\n");
  // The corners (1, 0) and (3, 2) are given as start column, end column, start line and end line.
  // The end column counts as inside: (3, 2) is in, but (4, 1) is not.
  v->SetColumnSelection(1, 3, 0, 2);
  EXPECT_TRUE(v->ColumnSelection());
  EXPECT_TRUE(v->IsInSelection(2, 1));
  EXPECT_TRUE(v->IsInSelection(3, 2));
  EXPECT_FALSE(v->IsInSelection(4, 1));
  EXPECT_FALSE(v->IsInSelection(0, 0));
  // A zero-width column selection still spans its lines.
  v->SetColumnSelection(2, 2, 0, 2);
  EXPECT_TRUE(v->IsInSelection(2, 1));
  EXPECT_FALSE(v->IsInSelection(1, 1));
  // A stream SetSelection leaves column mode.
  v->SetSelection(2, 1);
  EXPECT_FALSE(v->ColumnSelection());
}

TEST(Selection, ColumnSelectionMadeUpwardsOrLeftwards) {
  TestMemView v("abcdef\nabcdef\nabcdef\n");
  // From (4, 2) up to (1, 0): the same rectangle as from (1, 0) down to (4, 2).
  v->SetColumnSelection(4, 1, 2, 0);
  EXPECT_TRUE(v->IsInSelection(2, 1));
  EXPECT_TRUE(v->IsInSelection(4, 0));
  EXPECT_FALSE(v->IsInSelection(5, 2));
  // The anchor is the first corner given, not the top-left one.
  EXPECT_EQ((TTextPoint{4, 2}), v->AnchorPoint());
  // Start and length are the stream range between the two corners.
  EXPECT_EQ(1, v->SelStart());
  // (1, 0) is offset 1 and (4, 2) is 14 + 4 = 18, so the length is 17.
  EXPECT_EQ(17, v->SelLength());
  // Leftwards on one line.
  v->SetColumnSelection(5, 2, 1, 1);
  EXPECT_EQ(9, v->SelStart());
  EXPECT_EQ(3, v->SelLength());
  std::string text;
  v->GetSelText(text);
  EXPECT_EQ("cde", text);
}

TEST(Selection, StreamSelectionMembership) {
  TestMemView v("abcdef\nabcdef\nabcdef\n");
  v->SetSelection(9, 3);  // (3,0) .. (5,1)
  EXPECT_FALSE(v->IsInSelection(2, 0));
  EXPECT_TRUE(v->IsInSelection(3, 0));
  EXPECT_TRUE(v->IsInSelection(50, 0));
  // The end point (5, 1) counts as inside, matching TSelectionState::Contains.
  EXPECT_TRUE(v->IsInSelection(5, 1));
  EXPECT_FALSE(v->IsInSelection(6, 1));
  EXPECT_FALSE(v->IsInSelection(0, 2));
}

TEST(Selection, WordsAndLines) {
  // "alpha" is 2..6, "beta" 8..11 with the break at 12, and "gamma" starts at 13.
  TestMemView v("  alpha beta\ngamma\n");
  v->SetCaretKeys(true);
  v->SetCaretAndClearSel(4);
  EXPECT_EQ("alpha", v->WordAtCaret());
  v->SelectWord();
  EXPECT_EQ(2, v->SelStart());
  EXPECT_EQ(5, v->SelLength());
  v->SetCaretAndClearSel(7);  // just after "alpha"
  EXPECT_EQ("alpha", v->WordAtCaret());
  v->SetCaretAndClearSel(3);
  // SelectLines(true) runs from the first non-blank column 2 to the line end 12, giving length 10.
  // SelectLines(false), below, takes the whole line with its break: 0..13.
  v->SelectLines(true);
  EXPECT_EQ(2, v->SelStart());
  EXPECT_EQ(10, v->SelLength());
  v->SetSelection(3, 3);
  v->SelectLines(false);
  EXPECT_EQ(0, v->SelStart());
  EXPECT_EQ(13, v->SelLength());
  // After a line selection, the desired column holds 10000.
  EXPECT_EQ(10000, v->DesiredColumn());
  int64_t offset = 10;
  int32_t length = 0;
  // An offset inside "beta" is moved to the word start 8, and the length is set to 4.
  EXPECT_TRUE(v->FindWordAt(offset, 10, false, length, 0));
  EXPECT_EQ(8, offset);
  EXPECT_EQ(4, length);
  offset = 7;
  // Offset 7 sits just after "alpha": it is found only when the third argument is true, and offset
  // then becomes 2.
  EXPECT_FALSE(v->FindWordAt(offset, 7, false, length, 0));
  EXPECT_TRUE(v->FindWordAt(offset, 7, true, length, 0));
  EXPECT_EQ(2, offset);
}

}  // namespace

namespace {

// A stream selection that grows or shrinks repaints the lines between its
// old and new ends, not the whole window.
TEST(Selection, ChangesRepaintTheLinesTheyTouch) {
  // Adds each painted region to painted, so a check can ask which lines a change repainted. The
  // region is cleared before each step.
  struct RegionView : TMemScrivel {
    void Paint(QPainter& painter, const QRegion& region) override {
      painted += region;
      TMemScrivel::Paint(painter, region);
    }
    QRegion painted;
  };
  EnsureQtApp();
  RegionView v;
  v.setAttribute(Qt::WA_DontShowOnScreen);
  v.resize(300, 200);
  v.show();
  std::string text;
  for (int i = 0; i < 10; ++i) text += "line " + std::to_string(i) + "\n";
  v.SetText(text);
  auto lineRect = [&](int line) {
    // A 4×4 square just inside the text area at the top of a line: if it meets the painted region,
    // that line was repainted.
    return QRect(v.TextRect().left() + 1, v.TextRect().top() + line * v.LineHeight() + 1, 4, 4);
  };
  v.SetSelection(2, 1);  // becoming non-empty repaints everything
  QApplication::processEvents();
  v.painted = QRegion();
  v.SetSelection(2 + 7 * 3, 1);  // the end moves from line 0 to line 3
  QApplication::processEvents();
  for (int line = 0; line <= 3; ++line) EXPECT_TRUE(v.painted.intersects(lineRect(line))) << line;
  EXPECT_FALSE(v.painted.intersects(lineRect(6)));
  v.painted = QRegion();
  v.SetSelection(2, 1);  // and back
  QApplication::processEvents();
  for (int line = 0; line <= 3; ++line) EXPECT_TRUE(v.painted.intersects(lineRect(line))) << line;
  EXPECT_FALSE(v.painted.intersects(lineRect(6)));
}

}  // namespace

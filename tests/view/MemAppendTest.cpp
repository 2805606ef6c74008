// Appending to the memory view: the grown view against a view given the
// whole grown text at once, with caret, selection and top line kept.
#include <gtest/gtest.h>

#include <QScrollBar>

#include <string>

#include "ViewTestSupport.h"

namespace {

std::string linesOf(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

void expectSameLayout(TMemScrivel* grown, TMemScrivel* whole) {
  ASSERT_EQ(whole->DisplayLineCount(), grown->DisplayLineCount());
  for (int64_t i = 0; i < whole->DisplayLineCount(); ++i) {
    EXPECT_EQ(whole->Layout().Lines[i].Start, grown->Layout().Lines[i].Start) << "line " << i;
    EXPECT_EQ(whole->Layout().Lines[i].Length, grown->Layout().Lines[i].Length) << "line " << i;
    std::string a, b;
    grown->GetDisplayLine(i, a);
    whole->GetDisplayLine(i, b);
    EXPECT_EQ(b, a) << "line " << i;
  }
  EXPECT_EQ(whole->LineCount(), grown->LineCount());
  EXPECT_EQ(whole->LongestLine(), grown->LongestLine());
  EXPECT_EQ(whole->VisibleColumns(), grown->VisibleColumns());
  EXPECT_EQ(whole->verticalScrollBar()->maximum(), grown->verticalScrollBar()->maximum());
  EXPECT_EQ(whole->verticalScrollBar()->pageStep(), grown->verticalScrollBar()->pageStep());
  if (!whole->WordWrap())
    EXPECT_EQ(whole->horizontalScrollBar()->maximum(), grown->horizontalScrollBar()->maximum());
}

TEST(MemAppend, GrowsAsTheWholeTextKeepingCaretSelectionAndTop) {
  struct Case {
    const char* name;
    std::string old;
    std::string added;
  };
  const Case cases[] = {
      {"inside a line", "abc", "def"},
      {"line and more lines", "abc", "def\nghi\r\njk"},
      {"CR, then LF", "ab\r", "\ncd"},
      {"CR, then only LF", "ab\r", "\n"},
      {"lone CR stays a line end", "ab\r", "cd"},
      {"after a LF", "ab\n", "cd\r\n"},
      {"empty append", "abc", ""},
      {"to empty data", "", "ab\ncd"},
      {"a long line re-wrapped", std::string(23, 'x'), std::string(9, 'y') + "\n" + std::string(12, 'z')},
      {"tabs widen the last line", "a\tb", "\tc\td"},
      {"many lines", "a", linesOf(40)},
  };
  for (const Case& c : cases)
    for (const bool wrap : {false, true})
      for (const std::string& prefix : {std::string(), linesOf(30)}) {
        SCOPED_TRACE(::testing::Message() << c.name << (wrap ? ", wrapped" : "") << ", prefix "
                                          << prefix.size());
        const std::string old = prefix + c.old;
        const std::string all = old + c.added;
        TestMemView grown(old);
        TestMemView whole(all);
        // Both windows as wide as 10 columns of the grown text, so that the long lines wrap.
        whole->resize(whole->width() + 10 * whole->CharWidth() - whole->ClientTextWidth(), whole->height());
        grown->resize(whole->width(), whole->height());
        grown->SetWordWrap(wrap);
        whole->SetWordWrap(wrap);
        const int64_t top = prefix.empty() ? 0 : 3;
        grown->SetTopLine(top);
        // A selection from the line before the last to the old end, the caret at the end.
        const int64_t start = old.size() > 2 ? static_cast<int64_t>(old.size()) - 2 : 0;
        grown->SetSelection(static_cast<int64_t>(old.size()) - start, start);
        grown->SetCaretPos(static_cast<int64_t>(old.size()));

        grown->AppendData(all.data(), static_cast<int64_t>(all.size()));

        ASSERT_EQ(10, whole->VisibleColumns());
        expectSameLayout(grown.view, whole.view);
        EXPECT_EQ(top, grown->TopLine());
        // An end just after a CR that a LF now follows goes past the LF.
        const bool split = !old.empty() && old.back() == '\r' && !c.added.empty() && c.added[0] == '\n';
        const int64_t end = static_cast<int64_t>(old.size()) + (split ? 1 : 0);
        EXPECT_EQ(start, grown->SelStart());
        EXPECT_EQ(end - start, grown->SelLength());
        EXPECT_EQ(end, grown->CaretPos());
        TTextPoint p;
        ASSERT_TRUE(whole->OffsetToPoint(end, p));
        EXPECT_EQ(p, grown->CaretPoint());
        EXPECT_EQ(p, grown->SelEndPoint());
        ASSERT_TRUE(whole->OffsetToPoint(start, p));
        EXPECT_EQ(p, grown->SelStartPoint());
      }
}

// The caller's block may move between ticks (a growing string); a shorter
// block is no append and is shown whole. Line tags stay.
TEST(MemAppend, FollowsTheCallersBlockAndKeepsTags) {
  auto text = std::make_unique<std::string>("one\ntwo\n");
  TestMemView v("");
  v->SetData(text->data(), static_cast<int64_t>(text->size()), false);
  ASSERT_TRUE(v->AddLineTag(1, 0, false, 42, 7));
  auto moved = std::make_unique<std::string>(*text + "three\nfour");
  text.reset();  // the old block is gone
  v->AppendData(moved->data(), static_cast<int64_t>(moved->size()));
  EXPECT_FALSE(v->OwnsData());
  ASSERT_EQ(4, v->DisplayLineCount());
  std::string line;
  v->GetDisplayLine(3, line);
  EXPECT_EQ("four", line);
  int32_t offset = -1;
  EXPECT_EQ(42, v->FindLineTag(1, offset, 7));

  const std::string shorter = "x";
  v->AppendData(shorter.data(), 1);
  EXPECT_EQ(1, v->DisplayLineCount());
  EXPECT_EQ(1, v->TextLength());
  EXPECT_EQ(0, v->FindLineTag(1, offset, 7));
}

}  // namespace

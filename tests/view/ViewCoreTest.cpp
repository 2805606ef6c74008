/*
 * Checks the view core: font metrics, the mapping between pixels and text points, scrolling,
 * scroll bars, clipboard, files, assignment, highlighters, paint locking, the gutter and layout
 * changes. Most checks build views over in-memory text of numbered lines. A bare TCustomScrivel
 * subclass supplies a line count near 2^62 to drive the 64-bit scrolling arithmetic to its limits.
 * Scroll positions are read back through TopLine and LeftCol after ScrollBy, VScroll or scroll-bar
 * actions. A few checks touch the clipboard, temporary files or the diagnostic log stream, and
 * each creates and removes what it uses.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "ViewTestSupport.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "util/DiagLog.h"
#include "view/GutterOptions.h"
#include "view/ScrollFactor.h"

namespace {

std::string numberedLines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

TEST(ViewCore, MetricsComeFromTheFont) {
  TestMemView v("abc");
  const QFontMetrics fm(v->font());
  // CharWidth is the advance of "xXyY" divided by 4 and rounded up: for example, 30 pixels gives
  // (30 + 3) / 4 = 8.
  EXPECT_EQ((fm.horizontalAdvance("xXyY") + 3) / 4, v->CharWidth());
  EXPECT_EQ(fm.height(), v->LineHeight());
  const int before = v->LineHeight();
  QFont bigger = v->font();
  bigger.setPointSize(bigger.pointSize() * 2);
  v->setFont(bigger);
  EXPECT_GT(v->LineHeight(), before);
  // VisibleLines counts only whole lines that fit in the text height.
  EXPECT_EQ(v->ClientTextHeight() / v->LineHeight(), v->VisibleLines());
}

TEST(ViewCore, PixelMappingRoundTrip) {
  TestMemView v("a\tbc\tdefgh\n\nxyz\t\tq\n" + numberedLines(30), 300, 150);
  v->ScrollBy(0, 1);
  v->ScrollBy(2, 0);
  const int cw = v->CharWidth(), lh = v->LineHeight();
  ASSERT_GT(cw, 0);
  int checked = 0;
  for (int64_t line = v->TopLine(); line < v->BottomLine(); ++line) {
    std::string text;
    v->GetDisplayLine(line, text);
    for (int32_t col = 0; col <= static_cast<int32_t>(text.size()); ++col) {
      int x, y;
      // Points outside the visible text have no pixel and are skipped.
      if (!v->PixelAtPoint({col, line}, x, y)) continue;
      TTextPoint back;
      // Anywhere inside the left half of the cell maps back to the character.
      ASSERT_TRUE(v->PointAtPixel(x + cw / 2 - 1, y + lh - 1, back)) << line << ":" << col;
      EXPECT_EQ((TTextPoint{col, line}), back);
      ++checked;
    }
  }
  EXPECT_GT(checked, 20);
  int x, y;
  EXPECT_FALSE(v->PixelAtPoint({0, 0}, x, y));  // above the top line
  TTextPoint p;
  // A pixel left of the text area maps to no point.
  EXPECT_FALSE(v->PointAtPixel(v->TextRect().left() - 3 * cw, v->TextRect().top(), p));
}

TEST(ViewCore, PixelsAboveTheTextMapToTheLinesAboveTheTop) {
  TestMemView v(numberedLines(30), 300, 150);
  v->SetTopLine(5);
  const int top = v->TextRect().top(), lh = v->LineHeight();
  const int x = v->TextRect().left() + 1;
  struct Case {
    int y;
    int64_t line;
  };
  const Case cases[] = {{top, 5}, {top - 1, 4}, {top - lh, 4}, {top - lh - 1, 3}, {top - 2 * lh, 3}};
  for (const Case& c : cases) {
    TTextPoint p;
    ASSERT_TRUE(v->PointAtPixel(x, c.y, p)) << c.y - top;
    EXPECT_EQ(c.line, p.Line) << c.y - top;
  }
}

// A view of 2^62 lines, as a hex dump of a very large device has.
class THugeView : public TCustomScrivel {
public:
  static constexpr int64_t kLines = int64_t{1} << 62;
  void Reformat() override {}
  int64_t DisplayLineCount() override { return kLines; }
  // Every line is the same 16 characters. A line out of range returns false with empty text.
  bool GetDisplayLine(int64_t line, std::string& text) override {
    text.clear();
    if (line < 0 || line >= kLines) return false;
    text = "0123456789ABCDEF";
    return true;
  }
  int64_t TextLength() override { return INT64_MAX; }
};

TEST(ViewCore, ScrollingOverTwoToTheSixtyTwoLines) {
  EnsureQtApp();
  THugeView v;
  v.setAttribute(Qt::WA_DontShowOnScreen);
  v.resize(300, 150);
  v.show();
  // Reformat measures nothing here, so the longest line is set directly. The content width below
  // is 16 × CharWidth.
  v.SetLongestLine(16);
  v.UpdateScrollBars();
  EXPECT_EQ(ScrollFactorFor(THugeView::kLines), v.VScrollFactor());
  // Deltas as large as INT64_MAX or INT64_MIN must clamp to the first line and to the last line,
  // kLines - 1.
  v.ScrollBy(0, THugeView::kLines);
  EXPECT_EQ(THugeView::kLines - 1, v.TopLine());
  v.ScrollBy(0, -THugeView::kLines);
  EXPECT_EQ(0, v.TopLine());
  v.ScrollBy(0, INT64_MAX);
  EXPECT_EQ(THugeView::kLines - 1, v.TopLine());
  v.ScrollBy(0, INT64_MIN);
  EXPECT_EQ(0, v.TopLine());
  v.VScroll(SB_BOTTOM);
  EXPECT_EQ(THugeView::kLines - v.VisibleLines(), v.TopLine());
  // With the scroll factor, half the bar's maximum lands past a quarter of the lines.
  v.VScroll(SB_THUMBTRACK, v.verticalScrollBar()->maximum() / 2);
  EXPECT_GT(v.TopLine(), THugeView::kLines / 4);
  v.ScrollToPoint({0, 12}, true);
  EXPECT_EQ(std::max<int64_t>(12 - v.VisibleLines() / 2, 0), v.TopLine());
  int64_t width = 0, height = 0;
  v.GetContentSize(width, height);
  EXPECT_EQ(16 * v.CharWidth(), width);
  EXPECT_EQ(INT64_MAX, height);  // the pixel height does not fit: as large as it gets
  const QImage img = v.Render();
  EXPECT_FALSE(img.isNull());
}

TEST(ViewCore, ScrollBarsUseTheScrollFactor) {
  TestMemView v(numberedLines(200000), 300, 200);
  // 200000 lines give factor 4, which keeps the bar's range at or below 50000.
  EXPECT_EQ(4, v->VScrollFactor());
  QScrollBar* bar = v->verticalScrollBar();
  EXPECT_TRUE(v->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn);
  EXPECT_LE(bar->maximum(), 50000);
  // Dragging the thumb to the end shows the last lines.
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(200000 - v->VisibleLines(), v->TopLine());
  v->VScroll(SB_THUMBTRACK, 100);
  EXPECT_EQ(400, v->TopLine());
  v->VScroll(SB_TOP);
  EXPECT_EQ(0, v->TopLine());
  v->VScroll(SB_PAGEDOWN);
  EXPECT_EQ(v->VisibleLines(), v->TopLine());
}

TEST(ViewCore, HiddenScrollBarsWhenTheTextFits) {
  TestMemView v("short\ntext\n", 300, 200);
  // The text fits, so with hiding on, both bars are off.
  EXPECT_EQ(Qt::ScrollBarAlwaysOff, v->verticalScrollBarPolicy());
  EXPECT_EQ(Qt::ScrollBarAlwaysOff, v->horizontalScrollBarPolicy());
  // With hiding off, the bar is always shown but stays disabled while nothing scrolls.
  v->SetHideScrollbars(false);
  EXPECT_EQ(Qt::ScrollBarAlwaysOn, v->verticalScrollBarPolicy());
  EXPECT_FALSE(v->verticalScrollBar()->isEnabled());
  // Hidden again, then needed: shown and usable.
  v->SetHideScrollbars(true);
  // Once the text needs the bar again, it is shown and enabled.
  v->SetText(numberedLines(100));
  EXPECT_EQ(Qt::ScrollBarAlwaysOn, v->verticalScrollBarPolicy());
  EXPECT_TRUE(v->verticalScrollBar()->isEnabled());
}

TEST(ViewCore, ScrollByClampsAndReports) {
  TestMemView v(numberedLines(100), 300, 150);
  int scrolls = 0;
  v->OnScroll = [&](TCustomScrivel*) { ++scrolls; };
  // Already at the top: nothing moves and OnScroll is not raised.
  v->ScrollBy(0, -5);
  EXPECT_EQ(0, scrolls);
  v->ScrollBy(0, 1000);
  // The top line clamps to the last line, 99, not to 100 - VisibleLines.
  EXPECT_EQ(99, v->TopLine());
  v->ScrollBy(0, -10);
  EXPECT_EQ(89, v->TopLine());
  EXPECT_EQ(2, scrolls);
  v->ScrollToPoint({0, 10}, true);
  EXPECT_EQ(std::max<int64_t>(10 - v->VisibleLines() / 2, 0), v->TopLine());
  v->ScrollToPoint({0, 60}, false);
  EXPECT_EQ(60 - v->VisibleLines() + 1, v->TopLine());
}

TEST(ViewCore, ANewShorterTextBringsTheViewBack) {
  TestMemView v(numberedLines(100) + std::string(300, 'w'), 300, 150);
  v->SetTopLine(90);
  v->ScrollBy(250, 0);
  ASSERT_EQ(90, v->TopLine());
  ASSERT_EQ(250, v->LeftCol());
  v->SetText("short\ntext");
  // The top line clamps to the new last line, 1, and the left column to 4, one less than the
  // longest line "short".
  EXPECT_EQ(1, v->TopLine());
  EXPECT_EQ(4, v->LeftCol());
  v->SetText("");
  EXPECT_EQ(0, v->TopLine());
  EXPECT_EQ(0, v->LeftCol());
}

TEST(ViewCore, ReadTextNeverPassesTheBuffer) {
  TestMemView v("0123456789");
  char buf[5];
  std::memset(buf, '#', sizeof buf);
  // The size includes the terminating zero: 5 bytes from offset 3 hold "3456" and the zero, and 4
  // is returned.
  EXPECT_EQ(4, v->ReadText(buf, sizeof buf, 3));
  EXPECT_STREQ("3456", buf);
  EXPECT_EQ(2, v->ReadText(buf, sizeof buf, 8));
  EXPECT_STREQ("89", buf);
  // At the end of the text, 0 is returned and an empty string is written.
  EXPECT_EQ(0, v->ReadText(buf, sizeof buf, 10));
  buf[0] = '#';
  EXPECT_EQ(0, v->ReadText(buf, 0, 0));
  EXPECT_EQ('#', buf[0]);  // a zero size writes nothing
}

TEST(ViewCore, MemViewRefusesTwoGigabytes) {
  TestMemView v("kept");
  static const char one = 'x';
  try {
    // A length of 2^31 is rejected with an Exception whose message contains "too large", and the
    // previous text stays.
    v->SetData(&one, int64_t{1} << 31, false);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_NE(std::string::npos, e.Message().find("too large")) << e.Message();
  }
  std::string text;
  v->GetAllText(text);
  EXPECT_EQ("kept", text);
}

TEST(ViewCore, CopyAndCutGoThroughTheClipboard) {
  EnsureQtApp();
  int deletes = 0;
  // Counts DeleteSelection calls instead of deleting.
  struct Counting : TMemScrivel {
    int* deletes;
    void DeleteSelection() override { ++*deletes; }
  };
  Counting c;
  c.deletes = &deletes;
  c.SetText("hello world");
  c.SetSelection(5, 0);
  std::string seen;
  // The handler sees the selected text and replaces it. With handled false, the view puts the
  // replaced text on the clipboard.
  c.OnCopyText = [&](TCustomScrivel*, std::string& text, bool& handled) {
    seen = text;
    text = "changed";
    handled = false;
  };
  // Cut copies first and then calls DeleteSelection once.
  c.Cut();
  EXPECT_EQ("hello", seen);
  EXPECT_EQ(QString("changed"), QGuiApplication::clipboard()->text());
  EXPECT_EQ(1, deletes);
  // A selection too large for the clipboard is neither copied nor deleted.
  std::string big(TCustomScrivel::kMaxSelText + 1, 'x');
  c.SetText(big);
  c.SelectAll();
  seen.clear();
  c.Cut();
  EXPECT_EQ("", seen);
  EXPECT_EQ(1, deletes);
}

TEST(ViewCore, SaveAndLoadThroughFiles) {
  char dir[] = "/tmp/viewfileXXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  const std::string name = std::string(dir) + "/t.txt";
  {
    TestMemView v("one\r\ntwo");
    // The saving view goes out of scope before the file is read back.
    EXPECT_TRUE(v->SaveToFile(name));
  }
  TestMemView w("");
  EXPECT_TRUE(w->LoadFromFile(name));
  std::string text;
  w->GetAllText(text);
  // The CR LF pair is kept byte for byte and still gives two display lines.
  EXPECT_EQ("one\r\ntwo", text);
  EXPECT_EQ(2, w->DisplayLineCount());
  // A missing file on load, or a missing directory on save, throws EStreamError.
  EXPECT_THROW(w->LoadFromFile(std::string(dir) + "/missing.txt"), EStreamError);
  EXPECT_THROW(w->SaveToFile(std::string(dir) + "/no/such/dir/x.txt"), EStreamError);
  unlink(name.c_str());
  rmdir(dir);
}

TEST(ViewCore, AssignCopiesSelectionTopAndCaret) {
  TestMemView a(numberedLines(100), 300, 150);
  TestMemView b(numberedLines(100), 300, 150);
  a->SetCaretKeys(true);
  b->SetCaretKeys(true);
  a->SetTopLine(40);
  // Length 3 at 400 selects 400..403, and the caret sits at its end.
  a->SetSelection(3, 400);
  a->SetCaretPos(403);
  b->Assign(*a.view);
  EXPECT_EQ(40, b->TopLine());
  EXPECT_EQ(400, b->SelStart());
  EXPECT_EQ(3, b->SelLength());
  EXPECT_EQ(403, b->CaretPos());
  // From a view without caret keys whose caret is out of sight: the middle line.
  a->SetCaretKeys(false);
  a->SetCaretPos(0);
  b->Assign(*a.view);
  EXPECT_EQ(40 + b->VisibleLines() / 2, b->CaretPoint().Line);
}

TEST(ViewCore, HighlighterUseFollowsAttachment) {
  TestMemView v("text");
  auto* h = new TFiveRunHighlighter;
  h->AddRef();  // the test's own use
  v->SetHighlighter(h);
  EXPECT_EQ(h, v->Highlighter());
  // Attaching adds one reference, and the highlighter is told about the text once. SetText tells
  // it again.
  EXPECT_EQ(2, h->RefCount());
  EXPECT_EQ(1, h->textInits);
  v->SetText("new text");
  EXPECT_EQ(2, h->textInits);
  v->SetHighlighter(nullptr);
  EXPECT_EQ(nullptr, v->Highlighter());
  // Detaching drops the view's reference.
  EXPECT_EQ(1, h->RefCount());
  v->SetHighlighter(h);
  h->Release();
  EXPECT_EQ(1, h->RefCount());  // the view's use keeps it
}

TEST(ViewCore, PaintLockDefersRepaintsAndScrollBars) {
  TestMemView v("a\n", 300, 150);
  v->BeginPaintLock();
  // Under the paint lock, the scroll bars keep their old state. EndPaintLock applies the change
  // and brings the depth back to 0.
  v->SetText(numberedLines(500));
  EXPECT_EQ(Qt::ScrollBarAlwaysOff, v->verticalScrollBarPolicy());
  v->EndPaintLock();
  EXPECT_EQ(Qt::ScrollBarAlwaysOn, v->verticalScrollBarPolicy());
  EXPECT_EQ(0, v->PaintLockDepth());
}

TEST(ViewCore, CaretIsTracedInTheDiagnosticLog) {
  // The log stream is created and cleared before the view exists, read after ShowCaret, and
  // destroyed at the end.
  CreateLogStream();
  ClearLogStream();
  TestMemView v("abc");
  v->SetCaretKeys(true);
  v->ShowCaret(true, false);
  const std::string log = LogStreamRead();
  EXPECT_NE(std::string::npos, log.find("ShowCaret(1,0)"));
  EXPECT_NE(std::string::npos, log.find("... will create caret:"));
  DestroyLogStream();
}

TEST(ViewCore, GutterClickSelectsTheLine) {
  TestMemView v("first\nsecond\nthird\n");
  // Width 8 with line select on makes a gutter click select the clicked line.
  v->Gutter()->SetWidth(8);
  v->Gutter()->SetLineSelect(true);
  int64_t clickedLine = -1;
  v->OnGutterClick = [&](TCustomScrivel*, Qt::MouseButton, TShiftState, int32_t, int64_t line) {
    clickedLine = line;
  };
  // "second" is offsets 6..11: it is selected without its break, with the caret at the line start
  // and the anchor at the end.
  v->GutterClick(Qt::LeftButton, 0, 0, 1);
  EXPECT_EQ(1, clickedLine);
  EXPECT_EQ(6, v->SelStart());
  EXPECT_EQ(6, v->SelLength());
  EXPECT_EQ((TTextPoint{0, 1}), v->CaretPoint());
  EXPECT_EQ(v->SelEndPoint(), v->AnchorPoint());
  // With Shift, only the event.
  v->SetSelection(0, 0);
  // With Shift, only OnGutterClick is raised and the selection is left alone.
  v->GutterClick(Qt::LeftButton, ssShift, 0, 2);
  EXPECT_EQ(0, v->SelLength());
  EXPECT_EQ(8, v->GutterWidth());
  // A negative width clamps to 0.
  v->Gutter()->SetWidth(-4);
  EXPECT_EQ(0, v->GutterWidth());
}

}  // namespace

namespace {

// Every change of layout keeps the caret and the selection on their text.
TEST(ViewCore, LayoutChangesKeepCaretAndSelectionOnTheirText) {
  std::string text;
  // Every seventh word ends its line, and the others end with a tab, so tab size, font and
  // wrapping all move points around.
  for (int i = 0; i < 40; ++i) text += "word" + std::to_string(i) + (i % 7 == 6 ? "\n" : "\t");
  struct Change {
    const char* name;
    std::function<void(TMemScrivel*)> apply;
  };
  const Change changes[] = {
      {"word wrap on", [](TMemScrivel* v) { v->SetWordWrap(true); }},
      {"narrower window under wrap", [](TMemScrivel* v) { v->resize(v->width() / 2, v->height()); }},
      {"tab size under wrap", [](TMemScrivel* v) { v->SetTabSize(3); }},
      {"bigger font under wrap",
       [](TMemScrivel* v) {
         QFont f = v->font();
         f.setPointSize(f.pointSize() + 4);
         v->setFont(f);
       }},
      {"word wrap off", [](TMemScrivel* v) { v->SetWordWrap(false); }},
  };
  TestMemView v(text, 300, 200);
  v->SetCaretKeys(true);
  // Length 45 from 30 ends at 75, where the caret is placed.
  v->SetSelection(45, 30);
  v->SetCaretPos(75);
  for (const Change& c : changes) {
    c.apply(v.view);
    // Offsets survive each layout change, and points are recomputed from them.
    EXPECT_EQ(75, v->CaretPos()) << c.name;
    EXPECT_EQ(30, v->SelStart()) << c.name;
    TTextPoint p;
    ASSERT_TRUE(v->OffsetToPoint(30, p));
    EXPECT_EQ(p, v->SelStartPoint()) << c.name;
    std::string selected;
    v->GetSelText(selected);
    EXPECT_EQ(text.substr(30, 45), selected) << c.name;
  }
  // A shorter text takes caret and selection back to its end.
  v->SetText("short");
  EXPECT_EQ(5, v->CaretPos());
  EXPECT_LE(v->SelStart() + v->SelLength(), 5);
}

TEST(ViewCore, CaretShowsAgainAfterScrollingOutAndBack) {
  TestMemView v(numberedLines(200), 300, 150);
  QApplication::setActiveWindow(v.view);
  v->setFocus();
  // Caret visibility needs keyboard focus, so the check is skipped where focus cannot be had.
  if (!v->hasFocus()) GTEST_SKIP() << "no focus on this platform";
  v->SetCaretKeys(true);
  v->SetCaretAndClearSel(0);
  ASSERT_TRUE(v->CaretVisible());
  v->ScrollBy(0, 50);
  EXPECT_FALSE(v->CaretVisible());
  v->ScrollBy(0, -50);
  EXPECT_TRUE(v->CaretVisible());
  v->VScroll(SB_PAGEDOWN);
  v->VScroll(SB_TOP);
  EXPECT_TRUE(v->CaretVisible());
}

TEST(ViewCore, SetDataFromTheViewsOwnBlock) {
  TestMemView v("0123456789\nabc\n");
  int64_t length = 0;
  const char* own = v->GetTextBuffer(length);
  ASSERT_EQ(15, length);
  v->SetData(own + 11, 4, false);  // the old block goes; the bytes must not
  std::string all;
  v->GetAllText(all);
  EXPECT_EQ("abc\n", all);
  // Afterwards the view owns its data, even though false was passed.
  EXPECT_TRUE(v->OwnsData());
}

}  // namespace

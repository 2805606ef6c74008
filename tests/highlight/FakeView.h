#pragma once
// A text view without a window for highlighter tests: lines split at CR LF,
// LF or CR, its own marker list, and a way to paint one line through the
// highlighter's run driver and read back the runs with their element names.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "highlight/CustomHighlighter.h"
#include "highlight/HighlightedView.h"
#include "view/BookmarkList.h"

class TFakeView : public THighlightedView, public THighlighterOwner {
public:
  explicit TFakeView(std::string text = {});
  ~TFakeView();

  void SetText(std::string text);
  // Replaces `count` characters at `offset` as an editor does: the markers
  // follow and the highlighter is told of the deletion and the insertion,
  // without analysing the text anew.
  void Edit(int64_t offset, int64_t count, const std::string& insert);
  const std::string& Text() const { return text_; }
  // Attaches (or with none detaches) like the view's own operation.
  void SetHighlighter(TCustomHighlighter* h);
  TCustomHighlighter* Highlighter() const { return highlighter_; }
  int64_t LineStart(int64_t line) const { return lineStarts_[static_cast<size_t>(line)]; }
  int64_t LineCount() const { return static_cast<int64_t>(lineStarts_.size()) - 1; }
  std::string LineText(int64_t line) const;

  // (run text, element name) of a painted line; runs without an element
  // have the name "". Elements are told apart by giving each its own colour.
  using TRuns = std::vector<std::pair<std::string, std::string>>;
  TRuns PaintLine(int64_t line, int32_t cutChars = 0);
  // Paints lines first .. first + count - 1 in one paint, as the view does
  // (one PaintInit, then each line in order; bottom up with `reverse`).
  std::vector<TRuns> PaintScreen(int64_t first, int64_t count, bool reverse = false);
  // Calls back for each run of a painted line with the paint record.
  void PaintRuns(int64_t line, int32_t cutChars,
                 const std::function<void(const std::string& text, const TDrawLineInfo& info)>& onRun);
  // The colours and style of each character of a painted line, and the
  // number of runs it took.
  struct TCharLook {
    TColor Color, Background;
    uint8_t Style;
  };
  std::vector<TCharLook> PaintLooks(int64_t line, int& runCount);
  int64_t TopLine = 0;
  int64_t Visible = 50;

  // THighlightedView
  TColor ViewFontColor() const override { return clWindowText; }
  TColor ViewColor() const override { return clWindow; }
  uint8_t ViewFontStyle() const override { return 0; }
  void UseHighlighter(TCustomHighlighter* highlighter, TCustomHighlighter* former) override;
  bool ShowsBracketMarks() const override { return false; }
  bool ViewOffsetToPoint(int64_t offset, TTextPoint& point) override;
  void InvalidateOffsetLine(int64_t) override {}
  TBookmarkList* ViewMarkers() override { return &markers_; }
  int64_t ViewTextLength() override { return static_cast<int64_t>(text_.size()); }
  int64_t ViewReadText(char* buffer, int64_t size, int64_t offset) override;
  bool ViewPointToOffset(const TTextPoint& point, int64_t& offset) override;
  void ViewVisibleLines(int64_t& first, int64_t& count) override {
    first = TopLine;
    count = Visible;
  }
  THighlightedView* OwnerView() override { return this; }

private:
  void splitLines();
  void paintRuns(TDrawLineInfo& info, const std::string& text,
                 const std::function<void(const std::string& text, const TDrawLineInfo& info)>& onRun);
  static std::string runName(TCustomHighlighter& h, const TDrawLineInfo& info);
  std::string text_;
  std::vector<int64_t> lineStarts_;   // one past the last: the text's length (+ line end)
  std::vector<int32_t> lineLengths_;  // without the line end
  TBookmarkList markers_;
  TCustomHighlighter* highlighter_ = nullptr;
};

// Gives every element of the highlighter a colour of its own, so runs name it.
void MakeElementsDistinct(TCustomHighlighter& h);

// Lets the view's program highlighter read the rest of its text, as idle
// time would, so that every marker is recorded.
void CompleteAnalysis(TFakeView& view);

/*
 * Keeps the text as one string plus per-line start offsets and lengths, rebuilt by splitLines
 * after every change, and serves it to an attached highlighter through ViewReadText and the
 * point/offset conversions. Edits shift the markers and report each deletion and insertion through
 * TextChanged; SetText instead drops the markers and calls TextInit. A paint calls UpdateAttribs
 * and PaintInit, then paintRuns drives LineInit and NextRun across a line, and runName maps each
 * run's colour and style back to an element name, which works once MakeElementsDistinct has given
 * every element its own colour. highlighter_ changes only in UseHighlighter.
 */
#include "tests/highlight/FakeView.h"

#include "highlight/ProgHighlighter.h"

#include <algorithm>
#include <cstring>

TFakeView::TFakeView(std::string text) { SetText(std::move(text)); }

TFakeView::~TFakeView() { SetHighlighter(nullptr); }

void TFakeView::SetText(std::string text) {
  text_ = std::move(text);
  splitLines();
  // Old offsets mean nothing in the new text, so every marker goes and the highlighter starts
  // again through TextInit.
  markers_.ClearMarkers();
  if (highlighter_) highlighter_->TextInit();
}

// Deletion and insertion are two steps, each re-splitting lines before the notices. Example:
// Edit(5, 2, "abc") shifts markers by -2 at 5, reports TextChanged(5, -2), then shifts by 3 and
// reports TextChanged(5, 3); a zero count or empty insert skips its step.
void TFakeView::Edit(int64_t offset, int64_t count, const std::string& insert) {
  text_.erase(static_cast<size_t>(offset), static_cast<size_t>(count));
  splitLines();
  if (count > 0) {
    markers_.ShiftMarkers(-count, offset);
    if (highlighter_) highlighter_->TextChanged(offset, -count);
  }
  text_.insert(static_cast<size_t>(offset), insert);
  splitLines();
  if (!insert.empty()) {
    const auto n = static_cast<int64_t>(insert.size());
    markers_.ShiftMarkers(n, offset);
    if (highlighter_) highlighter_->TextChanged(offset, n);
  }
}

// After the leading 0, each line adds the offset past its line end. Example: "a\r\nb" gives starts
// {0, 3, 4} and lengths {1, 1}; "a\n" gives {0, 2}, so a final line end adds no empty line, and
// empty text gives LineCount 0.
void TFakeView::splitLines() {
  lineStarts_.assign(1, 0);
  lineLengths_.clear();
  size_t i = 0;
  while (i < text_.size()) {
    size_t j = i;
    while (j < text_.size() && text_[j] != '\r' && text_[j] != '\n') ++j;
    lineLengths_.push_back(static_cast<int32_t>(j - i));
    // CR LF is one line end of two characters; a lone CR or LF is one of one.
    if (j < text_.size()) j += (text_[j] == '\r' && j + 1 < text_.size() && text_[j + 1] == '\n') ? 2 : 1;
    lineStarts_.push_back(static_cast<int64_t>(j));
    i = j;
  }
}

std::string TFakeView::LineText(int64_t line) const {
  return text_.substr(static_cast<size_t>(LineStart(line)), static_cast<size_t>(lineLengths_[static_cast<size_t>(line)]));
}

void TFakeView::SetHighlighter(TCustomHighlighter* h) {
  if (h == highlighter_) return;
  if (highlighter_) highlighter_->SetView(nullptr);
  if (h) h->SetView(this);
}

void TFakeView::UseHighlighter(TCustomHighlighter* highlighter, TCustomHighlighter* former) {
  // A null highlighter clears the pointer only when `former` is the one attached, so detaching
  // another one leaves the current in place.
  if (highlighter)
    highlighter_ = highlighter;
  else if (former == highlighter_)
    highlighter_ = nullptr;
}

bool TFakeView::ViewOffsetToPoint(int64_t offset, TTextPoint& point) {
  if (offset < 0 || offset > static_cast<int64_t>(text_.size())) return false;
  auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
  const int64_t line = std::max<int64_t>(0, (it - lineStarts_.begin()) - 1);
  point = {static_cast<int32_t>(offset - lineStarts_[static_cast<size_t>(line)]), line};
  return true;
}

// Copies at most size - 1 bytes and always ends with a NUL; an offset outside the text gives an
// empty string and 0. Example: size 10, offset 8, 12-byte text: n = min(9, 4) = 4.
int64_t TFakeView::ViewReadText(char* buffer, int64_t size, int64_t offset) {
  if (!buffer || size < 1) return 0;
  int64_t n = 0;
  if (offset >= 0 && offset < static_cast<int64_t>(text_.size()))
    n = std::min<int64_t>(size - 1, static_cast<int64_t>(text_.size()) - offset);
  if (n > 0) std::memcpy(buffer, text_.data() + offset, static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

bool TFakeView::ViewPointToOffset(const TTextPoint& point, int64_t& offset) {
  if (point.Line < 0 || point.Line > LineCount() || point.Col < 0) return false;
  offset = lineStarts_[static_cast<size_t>(point.Line)] + point.Col;
  return true;
}

void TFakeView::paintRuns(TDrawLineInfo& info, const std::string& text,
                          const std::function<void(const std::string& text, const TDrawLineInfo& info)>& onRun) {
  info.LineText = text;
  // Text starts at CutChars clipped to the line length; TextLength is what remains of the line
  // after it.
  info.Text = text.data() + std::min<size_t>(static_cast<size_t>(info.CutChars), text.size());
  info.TextLength = static_cast<int32_t>(text.size()) - static_cast<int32_t>(info.Text - text.data());
  highlighter_->LineInit(info);
  int32_t column = info.CutChars;
  info.Resync = true;
  while (column < static_cast<int32_t>(text.size())) {
    int32_t n = highlighter_->NextRun(info, column);
    info.Resync = false;
    // A run of zero or less takes the rest of the line, so the loop always ends; Resync was true
    // only for the first call.
    if (n <= 0) n = static_cast<int32_t>(text.size()) - column;
    onRun(text.substr(static_cast<size_t>(column), static_cast<size_t>(n)), info);
    column += n;
  }
}

void TFakeView::PaintRuns(int64_t line, int32_t cutChars,
                          const std::function<void(const std::string& text, const TDrawLineInfo& info)>& onRun) {
  if (!highlighter_) return;
  TDrawLineInfo info;
  info.View = this;
  highlighter_->UpdateAttribs();
  highlighter_->PaintInit(this, info);
  info.Line = line;
  info.CutChars = cutChars;
  paintRuns(info, LineText(line), onRun);
}

std::string TFakeView::runName(TCustomHighlighter& h, const TDrawLineInfo& info) {
  std::string name;
  // Element 0 is skipped; a match needs the same low seven style bits and the exact colour, a
  // later match replaces an earlier one, and a CurStyle of 0 names none.
  for (int i = 1; i < h.AttribCount(); ++i) {
    THiAttrib* a = h.AttribByIndex(i);
    if (info.CurStyle != 0 && (a->StyleNo & 0x7F) == (info.CurStyle & 0x7F) && a->Color == info.RunColor)
      name = a->Name();
  }
  return name;
}

TFakeView::TRuns TFakeView::PaintLine(int64_t line, int32_t cutChars) {
  TRuns runs;
  PaintRuns(line, cutChars, [&](const std::string& text, const TDrawLineInfo& info) {
    runs.emplace_back(text, runName(*highlighter_, info));
  });
  return runs;
}

std::vector<TFakeView::TRuns> TFakeView::PaintScreen(int64_t first, int64_t count, bool reverse) {
  std::vector<TRuns> screen;
  if (!highlighter_) return screen;
  // TopLine and Visible report the painted range to ViewVisibleLines during the paint and are
  // restored afterwards.
  const int64_t oldTop = TopLine, oldVisible = Visible;
  TopLine = first;
  Visible = count;
  TDrawLineInfo info;
  info.View = this;
  highlighter_->UpdateAttribs();
  highlighter_->PaintInit(this, info);
  // Clipped at LineCount, so fewer rows come back near the end; rows stay in line order even when
  // painted bottom up.
  const int64_t last = std::min(first + count, LineCount()) - 1;
  screen.resize(static_cast<size_t>(std::max<int64_t>(last - first + 1, 0)));
  for (int64_t i = 0; i <= last - first; ++i) {
    const int64_t line = reverse ? last - i : first + i;
    TRuns& runs = screen[static_cast<size_t>(line - first)];
    info.Line = line;
    info.CutChars = 0;
    paintRuns(info, LineText(line), [&](const std::string& text, const TDrawLineInfo& i) {
      runs.emplace_back(text, runName(*highlighter_, i));
    });
  }
  TopLine = oldTop;
  Visible = oldVisible;
  return screen;
}

std::vector<TFakeView::TCharLook> TFakeView::PaintLooks(int64_t line, int& runCount) {
  std::vector<TCharLook> looks;
  runCount = 0;
  PaintRuns(line, 0, [&](const std::string& text, const TDrawLineInfo& info) {
    ++runCount;
    looks.insert(looks.end(), text.size(), TCharLook{info.RunColor, info.RunBackground, info.RunStyle});
  });
  return looks;
}

void MakeElementsDistinct(TCustomHighlighter& h) {
  // Element i gets colour 0x100 + i, distinct for each index; element 0 keeps its own.
  for (int i = 1; i < h.AttribCount(); ++i) h.AttribByIndex(i)->SetColor(0, 0x100 + i);
}

void CompleteAnalysis(TFakeView& view) {
  if (auto* h = dynamic_cast<TProgHighlighter*>(view.Highlighter())) h->CompleteAnalysis();
}

#include "search/ScrivelFind.h"

#include "search/FindReplace.h"

namespace {

std::string_view withoutLineEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

}  // namespace

const char* TScrivelFindSource::TextBlock() {
  if (!view_) return nullptr;
  int64_t length = 0;
  const char* block = view_->GetTextBuffer(length);
  return block && length == view_->TextLength() ? block : nullptr;
}

void TScrivelFindSource::CopyText(std::string& text) {
  text.clear();
  if (view_) view_->GetAllText(text);
}

bool TScrivelFindSource::lineByIndex(int64_t index, TFindLine& line, std::string& scratch) {
  if (!view_ || index < 0 || index >= view_->LineCount()) return false;
  int64_t start = 0, next = 0;
  if (!view_->LineToOffset(0, index, start)) return false;
  if (index + 1 >= view_->LineCount() || !view_->LineToOffset(0, index + 1, next)) next = view_->TextLength();
  std::string_view text;
  // Without word wrap a display line is the logical line, which most views
  // hand out where it lies.
  if (!view_->WordWrap()) {
    view_->GetDisplayLineView(index, text, scratch);
  } else {
    view_->GetLine(index, scratch);
    text = scratch;
  }
  line.Index = index;
  line.Start = start;
  line.Next = next;
  line.Text = withoutLineEnd(text);
  return true;
}

bool TScrivelFindSource::LineAt(int64_t offset, TFindLine& line, std::string& scratch) {
  if (!view_ || offset < 0 || offset > view_->TextLength()) return false;
  int64_t index = 0;
  int32_t column = 0;
  if (!view_->OffsetToLine(offset, index, column)) {
    // Inside a line end: the line it ends.
    if (offset == 0 || !view_->OffsetToLine(offset - 1, index, column)) return false;
  }
  index = std::min(index, view_->LineCount() - 1);
  return lineByIndex(index, line, scratch);
}

bool TScrivelFindSource::NextLine(TFindLine& line, std::string& scratch) {
  return lineByIndex(line.Index + 1, line, scratch);
}

bool TScrivelFindSource::PreviousLine(TFindLine& line, std::string& scratch) {
  return lineByIndex(line.Index - 1, line, scratch);
}

std::string TScrivelSearchTarget::SelText() {
  std::string text;
  if (view_) view_->GetSelText(text);
  return text;
}

bool TScrivelSearchTarget::SelectionVisible() {
  if (!view_) return false;
  // Visible when the start of the selection lies on a line of the window.
  const TTextPoint start = view_->SelStartPoint();
  return start.Line >= view_->TopLine() && start.Line < view_->TopLine() + std::max<int64_t>(view_->VisibleLines(), 1);
}

int64_t TScrivelSearchTarget::TopLineOffset() {
  int64_t offset = -1;
  if (!view_ || !view_->PointToOffset({0, view_->TopLine()}, offset)) return -1;
  return offset;
}

int64_t TScrivelSearchTarget::LineOfOffset(int64_t offset) {
  int64_t line = 0;
  int32_t column = 0;
  if (!view_ || !view_->OffsetToLine(offset, line, column)) return 0;
  return line;
}

void TScrivelSearchTarget::SelectMatch(int64_t pos, int64_t length) {
  if (!view_) return;
  view_->SetSelection(length, pos);
  // The caret goes to the match's end, as after selecting it by keyboard:
  // typing and Shift+arrows then go on from the match, not from where the
  // caret stood before the search.
  view_->SetCaretPos(pos + length);
  view_->ScrollToSelection(false);
  view_->ShowCaret(true);
}

void PrepareFind(TCustomScrivel& view, TTxFindInfo& request) {
  TScrivelSearchTarget target(&view);
  PrepareFind(static_cast<TSearchTarget&>(target), request);
}

bool Find(TCustomScrivel& view, TTxFindInfo& request) {
  TScrivelFindSource source(&view);
  return FindText(source, request);
}

// The view state of an editor that shares its buffer: while it does not
// have the focus, its selection, caret, anchor and top-left position are
// markers in the buffer's marker list, so they follow the edits made
// through other editors, and they come back when the focus returns.
#include <QContextMenuEvent>
#include <QFocusEvent>

#include "textbuf/TextEditor.h"
#include "util/DiagLog.h"

namespace {
enum : int32_t { kSelectionMarker = 0, kCaretMarker = 1, kAnchorMarker = 2, kTopMarker = 3 };
}  // namespace

void TTextEditor::SelectionChanged() {
  caretOffset_ = CaretPos();
  // A selection set anew makes the saved state meaningless.
  if (stateSaved_ && !restoringState_) dropViewState();
  TCustomScrivel::SelectionChanged();
}

void TTextEditor::saveViewState() {
  TBookmarkList* markers = buffer_ ? buffer_->MarkerList() : nullptr;
  if (!markers || Markers() != markers) return;
  const int32_t base = savedStateBase_;
  const int64_t start = SelStart(), end = SelStart() + SelLength();
  markers->SetMarker(base + kSelectionMarker, static_cast<int32_t>(std::min<int64_t>(SelLength(), INT32_MAX)), start);
  markers->SetMarker(base + kCaretMarker, 0, std::max<int64_t>(CaretPos(), 0));
  const bool anchorAtStart = AnchorPoint() == SelStartPoint();
  if (anchorAtStart)
    markers->SetMarker(base + kAnchorMarker, 0, start);
  else if (!SelectionEmpty())
    markers->SetMarker(base + kAnchorMarker, 0, end);
  else
    markers->RemoveMarker(base + kAnchorMarker, -1);
  const int64_t top = GetTopPos();
  if (top >= 0)
    markers->SetMarker(base + kTopMarker, LeftCol(), top);
  else
    markers->RemoveMarker(base + kTopMarker, -1);
  stateSaved_ = true;
}

void TTextEditor::restoreViewState() {
  TBookmarkList* markers = buffer_ ? buffer_->MarkerList() : nullptr;
  if (!markers || !stateSaved_) return;
  const int32_t base = savedStateBase_;
  int64_t start = 0, caret = -1, anchor = -1, top = -1;
  int32_t length = 0, value = 0, left = 0;
  if (!markers->GetMarker(base + kSelectionMarker, start, length)) {
    dropViewState();
    return;
  }
  LogFmt("      ... SelStart=%d,SelLength=%d", start, length);
  markers->GetMarker(base + kCaretMarker, caret, value);
  markers->GetMarker(base + kAnchorMarker, anchor, value);
  markers->GetMarker(base + kTopMarker, top, left);
  restoringState_ = true;
  const bool anchorAtEnd = anchor >= 0 && anchor != start && length > 0;
  SetSelection(anchorAtEnd ? -static_cast<int64_t>(length) : length, anchorAtEnd ? start + length : start);
  if (caret < 0) caret = anchorAtEnd ? start : start + length;
  SetCaretPos(caret);
  if (top >= 0) {
    SetTopPos(top);
    SetLeftCol(left);
  } else {
    ScrollToSelection(false);
  }
  restoringState_ = false;
  dropViewState();
}

void TTextEditor::dropViewState() {
  const bool saved = stateSaved_;
  stateSaved_ = false;
  TBookmarkList* markers = buffer_ ? buffer_->MarkerList() : nullptr;
  if (!saved || !markers) return;
  markers->RemoveMarkers({savedStateBase_ + kSelectionMarker, savedStateBase_ + kCaretMarker,
                          savedStateBase_ + kAnchorMarker, savedStateBase_ + kTopMarker});
}

void TTextEditor::focusOutEvent(QFocusEvent* event) {
  TCustomScrivel::focusOutEvent(event);
  if (!contextMenuActive_) saveViewState();
}

void TTextEditor::focusInEvent(QFocusEvent* event) {
  TCustomScrivel::focusInEvent(event);
  if (stateSaved_) restoreViewState();
}

void TTextEditor::contextMenuEvent(QContextMenuEvent* event) {
  // A context menu takes the focus for a moment: nothing is saved for it.
  contextMenuActive_ = true;
  try {
    TCustomScrivel::contextMenuEvent(event);
  } catch (...) {
    contextMenuActive_ = false;
    throw;
  }
  contextMenuActive_ = false;
  dropViewState();
}

// The editor's buffer: attaching and detaching, the view's text access
// answered from the buffer, and the handling of the buffer's changes.
#include "textbuf/TextEditor.h"

#include <algorithm>

#include "textbuf/EditPos.h"
#include "textbuf/LineChunks.h"
#include "util/DiagLog.h"
#include "view/TabExpansion.h"

namespace {
// After the longest line shrank, the exact width waits for a pause in the
// editing: measuring every line of a large text at each keystroke would cost
// more than a horizontal scroll range that is a little too wide for a moment.
constexpr int kLongestRemeasureDelayMs = 400;
}  // namespace

// Sets up the single-shot timer that gives the exact longest-line width once editing pauses. On
// timeout it measures every line and updates the scroll range. The editor then starts with a
// buffer of its own, so text access never lacks one until SetBuffer(nullptr).
TTextEditor::TTextEditor(QWidget* parent) : TCustomScrivel(parent) {
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setAttribute(Qt::WA_InputMethodEnabled);
  longestTimer_.setSingleShot(true);
  longestTimer_.setInterval(kLongestRemeasureDelayMs);
  // BufferChanged starts this timer whenever the width may be too large. Starting a running QTimer
  // restarts it, so each such change puts the full measurement off by another
  // kLongestRemeasureDelayMs.
  connect(&longestTimer_, &QTimer::timeout, this, [this] {
    rebuildLongest();
    UpdateScrollBars();
  });
  SetCaretKeys(true);
  SetEditable(true);
  ensureBuffer();
}

TTextEditor::~TTextEditor() {
  // A pending remeasure is dropped before the buffer goes, so the timeout cannot measure during or
  // after the detach.
  longestTimer_.stop();
  detachBuffer();
}

// ---------------------------------------------------------------- the buffer

TEditBuffer* TTextEditor::ensureBuffer() {
  if (!buffer_) {
    TEditBuffer* own = new TEditBuffer(this);
    attachBuffer(own);
  }
  return buffer_;
}

void TTextEditor::SetBuffer(TEditBuffer* buffer) {
  if (buffer == buffer_) return;
  // Hold the new buffer while the old one goes: it may be kept alive only
  // through the old one's owner.
  TRefPtr<TEditBuffer> keep(buffer);
  detachBuffer();
  if (buffer) attachBuffer(buffer);
}

void TTextEditor::attachBuffer(TEditBuffer* buffer) {
  // This reference is paired with the Release at the end of detachBuffer.
  buffer->AddRef();
  buffer_ = buffer;
  buffer->AttachEditor(this);
  buffer->AddChangeHandler(this);
  SetMarkerList(buffer->MarkerList());
  // The base of the editor's own state markers in the buffer's marker list; 0 when the buffer has
  // no marker list.
  savedStateBase_ = buffer->MarkerList() ? buffer->MarkerList()->NewSavedStateBase() : 0;
  stateSaved_ = false;
  caretOffset_ = 0;
  // Measured before TextReplaced and Reformat, so the width that Reformat reads belongs to the new
  // buffer and the current tab size.
  rebuildLongest();
  TextReplaced();
  SetCaretAndClearSel(0);
  Reformat();
}

void TTextEditor::detachBuffer() {
  if (!buffer_) return;
  TEditBuffer* buffer = buffer_;
  lastEditPos_ = -1;
  // The undo log belongs to the document, which other editors may still
  // show: detaching one editor leaves the history alone.
  dropViewState();
  // Both positions are tied to the old buffer; caretAt and spareAt create new ones on the next
  // use.
  if (caretPos_) caretPos_->Release();
  if (sparePos_) sparePos_->Release();
  caretPos_ = sparePos_ = nullptr;
  // Change records stop before the editor leaves the buffer, so none arrives for an editor that
  // has already gone.
  buffer->RemoveChangeHandler(this);
  buffer->DetachEditor(this);
  buffer->ForgetOwner(this);
  // The marker list is cleared only while it is still this buffer's, so a list set some other way
  // is kept.
  if (Markers() == buffer->MarkerList()) SetMarkerList(nullptr);
  buffer_ = nullptr;
  // buffer_ is already null, so nothing in the editor reaches the buffer once this reference is
  // given back.
  buffer->Release();
}

bool TTextEditor::Modified() const { return buffer_ && buffer_->Modified(); }

void TTextEditor::SetModified(bool value) {
  if (buffer_) buffer_->SetModified(value);
}

TEditPos* TTextEditor::caretAt(int64_t offset) {
  if (!buffer_) return nullptr;
  if (!caretPos_) {
    caretPos_ = new TEditPos(buffer_, this);
    caretPos_->AddRef();
    // Only the caret position is attached to the buffer's undo log; the spare position is not.
    caretPos_->AttachUndo(buffer_->UndoLog());
  }
  caretPos_->SetPos(offset);
  // When SetPos leaves the position invalid (an offset it rejects), the answer is null, not a
  // misplaced position.
  return caretPos_->Invalid() ? nullptr : caretPos_;
}

TEditPos* TTextEditor::spareAt(int64_t offset) {
  if (!buffer_) return nullptr;
  if (!sparePos_) {
    sparePos_ = new TEditPos(buffer_, this);
    sparePos_->AddRef();
  }
  sparePos_->SetPos(offset);
  return sparePos_->Invalid() ? nullptr : sparePos_;
}

// ---------------------------------------------------------------- text access

void TTextEditor::Reformat() {
  // Display lines are the buffer's lines: the editor does not wrap.
  LayOutLines([this](int32_t) {
    // Widths are in screen columns and depend on the tab size. A tab size changed since the last
    // full measurement makes them wrong, so every line is measured again first.
    if (longestTabSize_ != TabSize()) rebuildLongest();
    return longest_.Width();
  });
}

TLongestLine::TWidest TTextEditor::measureLines(int32_t first, int32_t last) {
  TLongestLine::TWidest widest;
  if (!buffer_) return widest;
  const int32_t tabSize = TabSize();
  std::string scratch;
  int32_t line = std::max(first, 0);
  buffer_->ForEachLine(first, last, [&](const TLineRec* r) {
    // The scratch string holds the text of a line that is not stored in one piece. ScreenWidth
    // expands tabs with the given size.
    const int64_t width = ScreenWidth(linechunks::TextView(r, scratch), tabSize);
    if (width > widest.width) widest = {width, line};
    ++line;
  });
  return widest;
}

void TTextEditor::rebuildLongest() {
  // A full measurement makes the pending one pointless. longestTabSize_ records the tab size these
  // widths belong to.
  longestTimer_.stop();
  longestTabSize_ = TabSize();
  if (!buffer_) {
    // A line count of 0 never calls the empty measure function, and the result is width 0 with no
    // line.
    longest_.Rebuild(0, {});
    SetLongestLine(0);
    return;
  }
  longest_.Rebuild(buffer_->LineCount(), [this](int32_t first, int32_t last) { return measureLines(first, last); });
  SetLongestLine(longest_.Width());
}

int64_t TTextEditor::DisplayLineCount() { return buffer_ ? buffer_->LineCount() : 0; }

int32_t TTextEditor::DisplayLineLength(int64_t line) {
  if (!buffer_ || line < 0 || line >= buffer_->LineCount()) return 0;
  return buffer_->LineTextLength(static_cast<int32_t>(line));
}

bool TTextEditor::GetDisplayLine(int64_t line, std::string& text) {
  text.clear();
  if (!buffer_ || line < 0 || line >= buffer_->LineCount()) return false;
  return buffer_->GetLine(static_cast<int32_t>(line), text, false);
}

bool TTextEditor::GetDisplayLineView(int64_t line, std::string_view& text, std::string& scratch) {
  text = {};
  if (!buffer_ || line < 0 || line >= buffer_->LineCount()) return false;
  // A line held in one text piece is read where it lies.
  text = linechunks::TextView(buffer_->LineRecord(static_cast<int32_t>(line)), scratch);
  return true;
}

void TTextEditor::GetSelText(std::string& text) {
  text.clear();
  // An empty selection, or one longer than kMaxSelText, gives an empty string.
  if (!buffer_ || SelLength() <= 0 || SelLength() > kMaxSelText) return;
  buffer_->GetTextRange(static_cast<int32_t>(SelStart()), static_cast<int32_t>(SelLength()), text);
}

int64_t TTextEditor::LineCount() { return DisplayLineCount(); }

int32_t TTextEditor::LineLength(int64_t line) {
  if (!buffer_ || line < 0 || line >= buffer_->LineCount()) return 0;
  return buffer_->LineLength(static_cast<int32_t>(line));
}

bool TTextEditor::GetLine(int64_t line, std::string& text) {
  text.clear();
  if (!buffer_ || line < 0 || line >= buffer_->LineCount()) return false;
  return buffer_->GetLine(static_cast<int32_t>(line), text, true);
}

int64_t TTextEditor::TextLength() { return buffer_ ? buffer_->TotalLength() : 0; }

void TTextEditor::GetAllText(std::string& text) {
  text.clear();
  if (buffer_) buffer_->GetAllText(text, 0);
}

void TTextEditor::SetText(std::string_view text) {
  TEditBuffer* buffer = ensureBuffer();
  {
    // The change records measure the new lines; the caret is placed below.
    TEditScope scope(*this);
    buffer->SetText(text);
  }
  lastEditPos_ = -1;
  TextReplaced();
  SetCaretAndClearSel(0);
  SetTopLine(0);
  SetLeftCol(0);
  Reformat();
}

int64_t TTextEditor::ReadText(char* buffer, int64_t size, int64_t offset) {
  if (!buffer || size < 1) return 0;
  // Writing the terminator first leaves an empty C string in every early return.
  buffer[0] = 0;
  if (!buffer_ || offset < 0 || offset >= buffer_->TotalLength()) return 0;
  // Keeps one byte for the terminator. Example: size 10 at offset 2 of a 6-byte text gives n = 4,
  // the bytes 2..5, and a 0 at index 4.
  const int64_t n = std::min<int64_t>(size - 1, buffer_->TotalLength() - offset);
  std::string text;
  buffer_->GetTextRange(static_cast<int32_t>(offset), static_cast<int32_t>(n), text);
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return static_cast<int64_t>(text.size());
}

bool TTextEditor::OffsetToPoint(int64_t offset, TTextPoint& point) {
  if (!buffer_ || offset < 0 || offset > buffer_->TotalLength()) return false;
  const int32_t count = buffer_->LineCount();
  // The end of the text is the start of an open line only when the text is empty or ends with a
  // line end. Example: "ab\n", total 3, one line, gives {0, 1}.
  if (offset == buffer_->TotalLength() && (count == 0 || buffer_->EndsWithLineEnd())) {
    point = {0, count};  // the open line after a final line end
    return true;
  }
  int32_t line, column;
  if (!buffer_->FindLine(static_cast<int32_t>(offset), line, column)) return false;
  // An offset between the two characters of a line end is no place in the text.
  if (column > buffer_->LineTextLength(line)) return false;
  point = {column, line};
  return true;
}

bool TTextEditor::PointToOffset(const TTextPoint& point, int64_t& offset) {
  if (!buffer_ || point.Line < 0 || point.Col < 0) return false;
  const int32_t count = buffer_->LineCount();
  if (point.Line < count) {
    const int32_t line = static_cast<int32_t>(point.Line);
    // A column past the line's text is clamped to the end of that text, before its line end.
    offset = static_cast<int64_t>(buffer_->LineStart(line)) + std::min(point.Col, buffer_->LineTextLength(line));
    return true;
  }
  // Mirrors OffsetToPoint: only column 0 of the open line after the last line end, or of an empty
  // text, maps past the lines.
  if (point.Line > count || point.Col != 0) return false;
  if (count > 0 && !buffer_->EndsWithLineEnd()) return false;
  offset = buffer_->TotalLength();
  return true;
}

bool TTextEditor::OffsetToLine(int64_t offset, int64_t& line, int32_t& column) {
  TTextPoint p;
  if (!OffsetToPoint(offset, p)) return false;
  line = p.Line;
  column = p.Col;
  return true;
}

bool TTextEditor::LineToOffset(int32_t column, int64_t line, int64_t& offset) {
  return PointToOffset({column, line}, offset);
}

intptr_t TTextEditor::FindLineTag(int64_t line, int32_t& offset, uint16_t key) {
  if (!buffer_ || line < 0 || line > INT32_MAX) return 0;
  return buffer_->FindLineTag(static_cast<int32_t>(line), offset, key);
}

int64_t TTextEditor::FindTaggedLine(intptr_t value, uint16_t key, int64_t first, int64_t last) {
  if (!buffer_) return -1;
  const int64_t lastLine = buffer_->LineCount() - 1;
  // A negative first searches the whole text, whatever last says.
  if (first < 0) {
    first = 0;
    last = lastLine;
  }
  return buffer_->FindTaggedLine(value, key, static_cast<int32_t>(std::min(first, lastLine)),
                                 static_cast<int32_t>(std::clamp<int64_t>(last, 0, lastLine)));
}

bool TTextEditor::AddLineTag(int64_t line, int32_t offset, bool ownsValue, intptr_t value, uint16_t key) {
  if (!buffer_ || line < 0 || line > INT32_MAX) return false;
  return buffer_->AddLineTag(static_cast<int32_t>(line), offset, ownsValue, value, key);
}

bool TTextEditor::RemoveLineTags(int64_t line, uint16_t key, intptr_t value, int32_t offset) {
  if (!buffer_ || line < 0 || line > INT32_MAX) return false;
  return buffer_->RemoveLineTags(static_cast<int32_t>(line), key, value, offset);
}

// ---------------------------------------------------------------- changes

void TTextEditor::BufferChanged(TEditBuffer* sender, const TChangeInfo* change) {
  if (sender != buffer_) return;
  if (!change) {
    // The end of an update bracket: what was deferred is shown now.
    afterChange(false);
    return;
  }
  notifying_ = change->Deferred;
  // A pure line count change with no change of characters leaves the view's offsets alone.
  if (change->CharDelta != 0) TextChangedAt(change->Position, change->CharDelta);
  if (change->LineDelta != 0 || change->CharDelta != 0) {
    DropCharTypesCache();
    // Only the lines touched by the change are measured here. A true answer means the longest line
    // shrank or went, so the exact width waits for the timer.
    if (longest_.Changed(change->Line, change->LineDelta, sender->LineCount(),
                         [this](int32_t first, int32_t last) { return measureLines(first, last); }))
      longestTimer_.start();
    // The editor's own edits run inside a TEditScope and place the caret themselves. Only changes
    // from elsewhere are followed here.
    if (editDepth_ == 0) followForeignChange(*change);
  }
  notifying_ = false;
  // A deferred record is shown later, by the null record that ends the update bracket.
  if (!change->Deferred) afterChange(true);
}

void TTextEditor::afterChange(bool fromRecord) {
  // Inside an update bracket nothing is shown; the bracket's end calls this again with depth 0.
  if (buffer_ && buffer_->UpdateDepth() > 0) return;
  SetLongestLine(longest_.Width());
  UpdateScrollBars();
  Invalidate();
  notifyChange();
}

void TTextEditor::notifyChange() {
  if (!OnChange) return;
  // An exception from the handler is logged and not passed on into the buffer's notification loop.
  try {
    OnChange(this);
  } catch (...) {
    LogException(nullptr, "TTextEditor.OnChange");
  }
}

void TTextEditor::followForeignChange(const TChangeInfo& change) {
  // The same rule as for edit positions: an offset at or after the change
  // moves with it, one inside a deleted range goes to its start.
  auto shifted = [&change](int64_t offset) {
    // Example: deleting 4 characters at 10 (CharDelta -4) sends 12 to 10, 20 to 16, and leaves 5
    // at 5. Inserting 3 at 10 sends 10 to 13, so an offset at the change moves with it.
    if (offset < change.Position) return offset;
    if (change.CharDelta < 0 && offset < static_cast<int64_t>(change.Position) - change.CharDelta)
      return static_cast<int64_t>(change.Position);
    return offset + change.CharDelta;
  };
  const int64_t total = TextLength();
  const int64_t start = std::clamp<int64_t>(shifted(SelStart()), 0, total);
  // The end is clamped to at least the start, so the selection length is never negative.
  const int64_t end = std::clamp<int64_t>(shifted(SelStart() + SelLength()), start, total);
  const int64_t caret = std::clamp<int64_t>(shifted(caretOffset_), 0, total);
  // Records which end is the anchor, so the rebuilt selection keeps it on the same side.
  const bool anchorAtStart = AnchorPoint() == SelStartPoint();
  // Following is no new selection: a saved view state stays.
  const bool wasRestoring = restoringState_;
  restoringState_ = true;
  // Lines inserted or removed before the top line move the top line by the same count, so the
  // visible text stays in place.
  if (change.LineDelta != 0 && TopLine() > change.Line) SetTopLine(TopLine() + change.LineDelta);
  // With the anchor at the start, a positive length runs from the start. Otherwise a negative
  // length, counted from the end, keeps the anchor at the end.
  SetSelection(anchorAtStart ? end - start : start - end, anchorAtStart ? start : end);
  SetSelectionByPoints(nullptr, nullptr, end - start, start);
  SetCaretPos(caret);
  restoringState_ = wasRestoring;
}

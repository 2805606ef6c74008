/*
 * Each insertion or deletion runs the buffer's private line operations, records the change in the
 * attached undo log or else clears the buffer's log, and reports the change through NotifyChange.
 * The position is itself one of the buffer's change handlers. While it reports, reporting_ makes
 * it skip its own broadcast, since it has already moved itself. Every other position moves in
 * BufferChanged. SetCol and PosToLineCol keep line, column and offset in step, and both admit the
 * open position after a final line end.
 */
#include "textbuf/EditPos.h"

#include <algorithm>

#include "platform/Exceptions.h"
#include "textbuf/TextUndo.h"

TEditPos::TEditPos(TEditBuffer* buffer, TTextEditor* editor) : buffer_(buffer), editor_(editor) {
  if (!buffer_) throw Exception("An edit position needs a buffer");
  buffer_->AddRef();
  buffer_->AddChangeHandler(this);
}

TEditPos::TEditPos(TEditBuffer* buffer, TTextEditor* editor, TBorrowBuffer)
    : buffer_(buffer), editor_(editor), holdsUse_(false) {
  if (!buffer_) throw Exception("An edit position needs a buffer");
  buffer_->AddChangeHandler(this);
}

// The undo log's use goes first; a borrowing position takes no use of the buffer, so it gives none
// back.
TEditPos::~TEditPos() {
  AttachUndo(nullptr);
  buffer_->RemoveChangeHandler(this);
  if (holdsUse_) buffer_->Release();
}

void TEditPos::AttachUndo(TTextUndo* undo) {
  // Attaching the log already held returns here, so it never releases that log's use.
  if (undo == undo_) return;
  if (undo) undo->AddRef();
  TTextUndo* old = undo_;
  undo_ = undo;
  if (old) old->Release();
}

bool TEditPos::isOpenPosition(int32_t line) const {
  const int32_t count = buffer_->LineCount();
  return line == count && (count == 0 || buffer_->EndsWithLineEnd());
}

void TEditPos::SetCol(int32_t column) {
  const int32_t count = buffer_->LineCount();
  if (line_ < 0 || line_ > count || (line_ == count && !isOpenPosition(line_))) {
    invalid_ = true;
    return;
  }
  if (line_ == count) {
    column_ = 0;
    position_ = buffer_->TotalLength();
  } else {
    // The column is clamped to the text, never into the line end: on "abc\r\n" a column of 10
    // becomes 3.
    column_ = std::clamp(column, 0, buffer_->LineTextLength(line_));
    position_ = static_cast<int64_t>(buffer_->LineStart(line_)) + column_;
  }
  invalid_ = false;
}

void TEditPos::SyncLine() { SetCol(column_); }

bool TEditPos::PosToLineCol(int64_t offset, int32_t& line, int32_t& column) {
  const int32_t total = buffer_->TotalLength();
  if (offset < 0 || offset > total) return false;
  // Checked before FindLine, so that the end offset after a final line end maps to line
  // LineCount(), column 0.
  if (offset == total && isOpenPosition(buffer_->LineCount())) {
    line = buffer_->LineCount();
    column = 0;
    return true;
  }
  return buffer_->FindLine(static_cast<int32_t>(offset), line, column);
}

bool TEditPos::LineColToPos(int32_t line, int32_t column, int64_t& offset) {
  const int32_t count = buffer_->LineCount();
  if (line < 0 || line > count) return false;
  if (line == count) {
    // Only the open position after a final line end lies on this line.
    if (column != 0 || !isOpenPosition(line)) return false;
    offset = buffer_->TotalLength();
    return true;
  }
  // Unlike SetCol, this clamps to the whole line, line end included: on "ab\r\n" at offset 0,
  // column 9 gives offset 4.
  offset = static_cast<int64_t>(buffer_->LineStart(line)) + std::clamp(column, 0, buffer_->LineLength(line));
  return true;
}

bool TEditPos::GetText(int32_t count, std::string& text) {
  text.clear();
  if (position_ < 0) return false;
  // A count of 0 succeeds with empty text, without touching the buffer.
  if (count == 0) return true;
  return buffer_->GetTextRange(static_cast<int32_t>(position_), count, text);
}

bool TEditPos::GetLineText(std::string& text) { return buffer_->GetLine(line_, text, true); }

bool TEditPos::PlaceExactly(int64_t offset) {
  SetPos(offset);
  if (invalid_) return false;
  if (position_ == offset) return true;
  int32_t line, column;
  // Only an offset one character into a two-character line end qualifies: for "ab\r\n" the text
  // length is 2 and the length 4, so column 3 is split.
  if (!buffer_->FindLine(static_cast<int32_t>(offset), line, column) ||
      column != buffer_->LineTextLength(line) + 1 || buffer_->LineLength(line) != column + 1)
    return false;
  buffer_->separateLineEnd(line);
  TChangeInfo change;
  change.Position = static_cast<int32_t>(offset);
  change.Line = line;
  change.LineDelta = 1;
  // The text is unchanged (CharDelta 0), but LineDelta 1 keeps NotifyChange from ignoring the
  // report, so other positions re-map their lines.
  report(change);
  SetPos(offset);
  return !invalid_ && position_ == offset;
}

void TEditPos::report(TChangeInfo& change) {
  reporting_ = true;
  // reporting_ is cleared even when a handler throws; otherwise this position would skip every
  // later change.
  try {
    buffer_->NotifyChange(change);
  } catch (...) {
    reporting_ = false;
    throw;
  }
  reporting_ = false;
}

bool TEditPos::InsertText(std::string_view text) {
  if (text.empty()) return true;
  if (invalid_ || position_ < 0) return false;
  const int32_t count = buffer_->LineCount();
  if (line_ < 0 || line_ > count || (line_ == count && !isOpenPosition(line_))) return false;
  // The growth is checked before any line changes.
  buffer_->checkGrowth(static_cast<int64_t>(text.size()));

  const int32_t n = static_cast<int32_t>(text.size());
  const int32_t start = static_cast<int32_t>(position_);
  const int32_t startLine = line_;
  const int32_t linesAdded = buffer_->insertText(line_, column_, text);
  if (linesAdded == 0) {
    column_ += n;
  } else {
    line_ += linesAdded;
    // After a line end, the column counts the characters after the last CR or LF: "x\r\nyz" (n 5,
    // last line end at 2) gives column 2.
    column_ = n - 1 - static_cast<int32_t>(text.find_last_of("\r\n"));
  }
  position_ = static_cast<int64_t>(start) + n;
  invalid_ = false;

  if (undo_) {
    // A single character, or two line-end characters, is logged as typed; anything longer is
    // logged as an insert.
    const bool typed = n == 1 || (n == 2 && (text[0] == '\r' || text[0] == '\n') && (text[1] == '\r' || text[1] == '\n'));
    undo_->Record(typed ? ukTyped : ukInsert, start, {}, text);
  } else {
    buffer_->ClearUndo();
  }
  TChangeInfo change;
  change.Position = start;
  change.Line = startLine;
  change.CharDelta = n;
  change.LineDelta = linesAdded;
  report(change);
  return true;
}

bool TEditPos::DeleteText(int32_t count) {
  if (invalid_ || count <= 0 || position_ < 0) return false;
  const int32_t total = buffer_->TotalLength();
  if (position_ >= total) return false;
  // The count is clipped to the rest of the text: total 10, position 8, count 5 deletes 2.
  count = static_cast<int32_t>(std::min<int64_t>(count, total - position_));
  std::string removed;
  // The log must hold what goes; text that cannot be read is not deleted.
  if (undo_ && !buffer_->GetTextRange(static_cast<int32_t>(position_), count, removed)) return false;

  int32_t linesRemoved = 0;
  const int32_t deleted = buffer_->deleteChars(line_, column_, count, linesRemoved);
  if (deleted == 0 && linesRemoved == 0) return false;
  if (undo_) {
    // The log keeps exactly the characters that went.
    removed.resize(static_cast<size_t>(deleted));
    undo_->Record(ukDelete, static_cast<int32_t>(position_), {}, removed);
  } else {
    buffer_->ClearUndo();
  }
  TChangeInfo change;
  change.Position = static_cast<int32_t>(position_);
  change.Line = line_;
  change.CharDelta = -deleted;
  change.LineDelta = -linesRemoved;
  report(change);
  // The deletion does not move this position's offset; SyncLine recomputes it from the line and
  // column, which may have been clamped.
  SyncLine();
  return true;
}

bool TEditPos::ReplaceText(int32_t count, std::string_view text) {
  if (count == 0 && text.empty()) return true;
  if (invalid_) return false;
  // The bracket makes the deletion and the insertion one update for the handlers. EndUpdate runs
  // on the normal path and on a throw, so the depth never stays raised.
  buffer_->BeginUpdate();
  bool ok = true;
  try {
    const int64_t start = position_;
    if (count > 0) ok = DeleteText(count);
    if (ok && !text.empty()) {
      // The insertion goes back to the offset where the deletion began.
      SetPos(start);
      ok = !invalid_ && InsertText(text);
    }
  } catch (...) {
    buffer_->EndUpdate();
    throw;
  }
  buffer_->EndUpdate();
  return ok;
}

void TEditPos::BufferChanged(TEditBuffer* sender, const TChangeInfo* change) {
  // A null change ends an update bracket and is ignored here.
  if (reporting_ || sender != buffer_ || !change) return;
  // A position at the change offset or after it moves. For a deletion at 10 of 4 characters, 12
  // goes to 10 and 20 to 16. An insertion at the position's own offset pushes it past the text.
  if (change->CharDelta != 0 && position_ >= change->Position) {
    const int64_t deletedEnd = static_cast<int64_t>(change->Position) - change->CharDelta;
    if (change->CharDelta < 0 && position_ < deletedEnd)
      position_ = change->Position;  // inside the deleted range: to its start
    else
      position_ += change->CharDelta;
  }
  position_ = std::clamp<int64_t>(position_, 0, buffer_->TotalLength());
  int32_t line, column;
  if (PosToLineCol(position_, line, column)) {
    line_ = line;
    column_ = column;
  } else if (change->LineDelta != 0 && line_ >= change->Line) {
    line_ = std::max(change->Line, line_ + change->LineDelta);
  }
}

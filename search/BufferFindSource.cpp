/*
 * Hands an edit buffer's lines to the search one TFindLine at a time. The line handed out last is
 * kept with its start and record, so asking again for it, or for an offset inside it, looks
 * nothing up, and NextLine passes the previous line's Next as the next start. Records are fetched
 * up to 256 at a time from the line asked for, as searches mostly move on a line at a time.
 */
#include "search/BufferFindSource.h"

#include "textbuf/EditBuffer.h"

namespace {

// The text of a line without its line end: where it lies when the line is
// one piece of text and its line end, else a copy in scratch.
std::string_view textOf(const TLineRec* record, std::string& scratch) {
  const TLineChunk* first = record->first;
  // Points into the buffer only for a single text chunk, alone or followed by just a line-end
  // chunk; any other shape is assembled in scratch.
  if (first && first->kind == ckText && (!first->next || (first->next->kind == ckLineEnd && !first->next->next)))
    return {first->Text(), first->length};
  return linechunks::TextView(record, scratch);
}

}  // namespace

int64_t TBufferFindSource::TextLength() { return buffer_.TotalLength(); }

void TBufferFindSource::CopyText(std::string& text) { buffer_.GetAllText(text); }

bool TBufferFindSource::lineByIndex(int32_t index, int64_t start, TFindLine& line, std::string& scratch) {
  if (index < 0 || index >= buffer_.LineCount()) return false;
  if (index != lastIndex_) {
    lastRecord_ = recordOf(index);
    lastIndex_ = index;
    // A given start spares the LineStart look-up; for the same index as last time it is ignored.
    lastStart_ = start >= 0 ? start : buffer_.LineStart(index);
  }
  line.Index = index;
  line.Start = lastStart_;
  line.Next = lastStart_ + lastRecord_->length;
  line.Text = textOf(lastRecord_, scratch);
  return true;
}

const TLineRec* TBufferFindSource::recordOf(int32_t index) {
  if (index < aheadFirst_ || index >= aheadFirst_ + aheadCount_) {
    aheadFirst_ = index;
    aheadCount_ = 0;
    buffer_.ForEachLine(index, index + kRecordsAhead - 1,
                        [this](const TLineRec* r) { ahead_[static_cast<size_t>(aheadCount_++)] = r; });
  }
  return ahead_[static_cast<size_t>(index - aheadFirst_)];
}

bool TBufferFindSource::LineAt(int64_t offset, TFindLine& line, std::string& scratch) {
  // The offset equal to TextLength is accepted; an empty buffer has no line to answer.
  if (offset < 0 || offset > TextLength() || buffer_.LineCount() == 0) return false;
  if (lastIndex_ >= 0 && lastIndex_ < buffer_.LineCount() && offset >= lastStart_ &&
      offset < lastStart_ + lastRecord_->length)
    return lineByIndex(lastIndex_, lastStart_, line, scratch);
  int32_t index = 0, column = 0;
  // The text length, after a final line end, belongs to the last line.
  if (!buffer_.FindLine(static_cast<int32_t>(offset), index, column)) index = buffer_.LineCount() - 1;
  return lineByIndex(index, -1, line, scratch);
}

bool TBufferFindSource::NextLine(TFindLine& line, std::string& scratch) {
  return lineByIndex(static_cast<int32_t>(line.Index) + 1, line.Next, line, scratch);
}

int64_t TBufferFindSource::LineOf(int64_t offset) {
  if (lastIndex_ >= 0 && lastIndex_ < buffer_.LineCount() && offset >= lastStart_ &&
      offset < lastStart_ + lastRecord_->length)
    return lastIndex_;
  int32_t index = 0, column = 0;
  return buffer_.FindLine(static_cast<int32_t>(offset), index, column) ? index : 0;
}

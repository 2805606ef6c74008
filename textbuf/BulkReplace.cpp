#include "textbuf/BulkReplace.h"

#include <memory>
#include <vector>

#include "textbuf/EditBuffer.h"
#include "textbuf/EditPos.h"
#include "textbuf/TextUndo.h"
#include "util/DiagLog.h"

namespace lc = linechunks;

namespace {

// Moving every marker at every range costs ranges times markers; beyond this
// the markers move with the stretch as a whole, as after pasting over it.
constexpr int64_t kMarkerShiftBudget = int64_t{1} << 24;
// The longest line end, CR LF or LF CR.
constexpr int32_t kLongestLineEnd = 2;
// An overwrite record keeps its length in 16 bits.
constexpr int32_t kMaxOverwriteRecord = 0xFFFF;

}  // namespace

bool TBulkReplace::Replace(TEditBuffer& buffer, std::span<const TBufferRange> ranges, std::string_view text,
                           TTextUndo* undo) {
  if (ranges.empty()) return true;
  const int64_t total = buffer.TotalLength();
  const auto textLength = static_cast<int64_t>(text.size());
  int64_t previousEnd = 0;
  int64_t growth = 0;
  bool lengthsKept = true;
  for (const TBufferRange& range : ranges) {
    if (range.Length < 0 || range.Start < previousEnd || int64_t{range.Start} + range.Length > total) return false;
    previousEnd = int64_t{range.Start} + range.Length;
    growth += textLength - range.Length;
    lengthsKept = lengthsKept && range.Length == textLength;
  }
  buffer.checkGrowth(growth);

  const bool lineEndsInText = text.find_first_of("\r\n") != std::string_view::npos;
  const size_t inLines = lineEndsInText ? 0 : replaceInLines(buffer, ranges, text, undo);
  if (inLines > 0 && !undo && !lengthsKept) buffer.ClearUndo();
  if (inLines < ranges.size()) {
    // The rest reaches into line ends: one stretch, through an edit position.
    int64_t shift = 0;
    for (size_t i = 0; i < inLines; ++i) shift += textLength - ranges[i].Length;
    std::vector<TBufferRange> rest(ranges.begin() + static_cast<long>(inLines), ranges.end());
    for (TBufferRange& range : rest) range.Start += static_cast<int32_t>(shift);
    const int32_t start = rest.front().Start;
    const auto length = static_cast<int32_t>(int64_t{rest.back().Start} + rest.back().Length - start);
    std::string oldStretch;
    if (length > 0 && !buffer.GetTextRange(start, length, oldStretch)) return inLines > 0;
    if (!replaceStretch(buffer, start, length, newStretch(oldStretch, start, rest, text), undo)) return inLines > 0;
  }
  shiftMarkers(buffer, ranges, static_cast<int32_t>(textLength));
  return true;
}

size_t TBulkReplace::replaceInLines(TEditBuffer& buffer, std::span<const TBufferRange> ranges, std::string_view text,
                                    TTextUndo* undo) {
  if (buffer.LineCount() == 0) return 0;
  const auto n = static_cast<int32_t>(text.size());
  std::string old;  // the characters a range held
  // The index learns the new lengths of the lines once, at the end: each
  // block's starts then move once instead of once per changed line. Until
  // then it holds the offsets of the text before the edit, where the ranges
  // are found.
  std::vector<TLineShift> shifts;
  shifts.reserve(ranges.size());
  TLineIndex<TLineRec*>::TSeek seek(buffer.index_);
  // The line at hand, in the offsets of the text as it is now: the lines
  // before it are done.
  int32_t line = -1;
  TLineRec* r = nullptr;
  int32_t lineStart = 0, lengthBefore = 0;
  // Found out when first needed: both walk the line's chunks.
  int32_t textEnd = -1;
  int onlyText = -1;
  int64_t growth = 0;  // of the ranges done
  int32_t firstLine = -1, lastLine = -1;
  const int32_t start = ranges.front().Start;
  auto finishLine = [&] {
    if (r && r->length != lengthBefore) shifts.push_back({line, r->length - lengthBefore});
    r = nullptr;
  };
  size_t done = 0;
  try {
    for (; done < ranges.size(); ++done) {
      const TBufferRange& range = ranges[done];
      const auto at = static_cast<int32_t>(range.Start + growth);
      if (!r || at >= lineStart + r->length) {
        finishLine();
        // The range's line, sought in the offsets before the edit.
        line = seek.LineOf(range.Start);
        lineStart = static_cast<int32_t>(seek.Start() + growth);
        r = seek.At();
        lengthBefore = r->length;
        textEnd = -1;
        onlyText = -1;
        if (firstLine < 0) firstLine = line;
      }
      // A range reaching into a line end (or lying after a final one) is
      // left to the caller, with those after it. A line end is at most two
      // characters long: a range ending before them needs no look.
      const int64_t rangeEnd = int64_t{at} + range.Length;
      if (rangeEnd > lineStart + r->length - kLongestLineEnd) {
        if (textEnd < 0) textEnd = lineStart + lc::TextLength(r);
        if (rangeEnd > textEnd) break;
      }
      const int32_t column = at - lineStart;
      const int32_t count = range.Length;
      old.resize(static_cast<size_t>(count));
      if (count == n && onlyText < 0) onlyText = lc::OnlyText(r) ? 1 : 0;
      // Each range is recorded as it is made: the log holds the edits as
      // they happened, whatever stops the loop.
      const bool overwrite = count == n && onlyText == 1;
      if (overwrite) {
        lc::OverwriteChars(r, column, text.data(), n, old.data());
      } else {
        lc::ReadRange(r, column, count, old.data());
        // Inserting first: when it fails, the range is still whole.
        lc::InsertChars(*buffer.arena_, r, column, text.data(), n);
        lc::DeleteRange(*buffer.arena_, r, column + n, count);
      }
      if (undo && overwrite && n > 0 && n <= kMaxOverwriteRecord) {
        undo->Record(ukOverwrite, at, old, text);
      } else if (undo) {
        if (count > 0) undo->Record(ukDelete, at, {}, old);
        if (n > 0) undo->Record(ukInsert, at, {}, text);
      }
      if (textEnd >= 0) textEnd += n - count;
      growth += n - count;
      lastLine = line;
    }
  } catch (...) {
    // Out of memory part way: the ranges made so far stay replaced, as the
    // log has them. The index follows them and the handlers read
    // everything again.
    finishLine();
    buffer.index_.ShiftLines(shifts);
    buffer.resetCache();
    buffer.modified_ = true;
    buffer.RaisePendingChars();
    if (buffer.updateDepth_ == 0) buffer.callHandlers(nullptr);
    throw;
  }
  finishLine();
  buffer.index_.ShiftLines(shifts);
  buffer.resetCache();
  if (done == 0) return 0;

  // The handlers hear of the stretch from the first range to the last one
  // done as pasted over: its new text comes, then its old text goes. The
  // lines in it are measured again by those that measure them, and a view
  // whose top line lies in it keeps that line.
  const TBufferRange& last = ranges[done - 1];
  const int32_t length = last.Start + last.Length - start;
  const auto newLength = static_cast<int32_t>(length + growth);
  const int32_t lines = lastLine - firstLine;
  TChangeInfo inserted;
  inserted.Position = start;
  inserted.Line = firstLine;
  inserted.CharDelta = newLength;
  inserted.LineDelta = lines;
  notify(buffer, inserted);
  TChangeInfo removed;
  removed.Position = start + newLength;
  removed.Line = lastLine;
  removed.CharDelta = -length;
  removed.LineDelta = -lines;
  notify(buffer, removed);
  return done;
}

bool TBulkReplace::replaceStretch(TEditBuffer& buffer, int32_t start, int32_t length, std::string_view newText,
                                  TTextUndo* undo) {
  // The markers move per range afterwards, not with the stretch.
  std::unique_ptr<TBookmarkList> markers = std::move(buffer.markers_);
  bool done = false;
  try {
    TEditPos pos(&buffer, nullptr);
    pos.AttachUndo(undo);
    done = pos.PlaceExactly(start) && pos.ReplaceText(length, newText);
  } catch (...) {
    buffer.markers_ = std::move(markers);
    throw;
  }
  buffer.markers_ = std::move(markers);
  return done;
}

std::string TBulkReplace::newStretch(std::string_view oldStretch, int32_t start, std::span<const TBufferRange> ranges,
                                     std::string_view text) {
  std::string fresh;
  size_t size = oldStretch.size();
  for (const TBufferRange& range : ranges) size += text.size() - static_cast<size_t>(range.Length);
  fresh.reserve(size);
  size_t at = 0;
  for (const TBufferRange& range : ranges) {
    const auto from = static_cast<size_t>(range.Start - start);
    fresh.append(oldStretch.substr(at, from - at));
    fresh.append(text);
    at = from + static_cast<size_t>(range.Length);
  }
  fresh.append(oldStretch.substr(at));
  return fresh;
}

void TBulkReplace::shiftMarkers(TEditBuffer& buffer, std::span<const TBufferRange> ranges, int32_t textLength) {
  TBookmarkList* markers = buffer.markers_.get();
  if (!markers || markers->Count() == 0) return;
  try {
    if (static_cast<int64_t>(ranges.size()) * markers->Count() > kMarkerShiftBudget) {
      const int32_t start = ranges.front().Start;
      const int32_t length = ranges.back().Start + ranges.back().Length - start;
      int64_t growth = 0;
      for (const TBufferRange& range : ranges) growth += textLength - range.Length;
      markers->ShiftMarkers(-length, start);
      markers->ShiftMarkers(length + growth, start);
      return;
    }
    int64_t shift = 0;
    for (const TBufferRange& range : ranges) {
      const int64_t at = range.Start + shift;
      if (range.Length > 0) markers->ShiftMarkers(-range.Length, at);
      if (textLength > 0) markers->ShiftMarkers(textLength, at);
      shift += textLength - range.Length;
    }
  } catch (...) {
    LogException(nullptr, "TBulkReplace.ShiftMarkers");
  }
}

void TBulkReplace::notify(TEditBuffer& buffer, TChangeInfo& change) {
  if (change.CharDelta == 0 && change.LineDelta == 0) return;
  buffer.modified_ = true;
  change.Deferred = buffer.updateDepth_ > 0;
  if (change.Deferred) {
    if (change.CharDelta != 0) buffer.pendingChars_ = true;
    if (change.LineDelta != 0) buffer.pendingLines_ = true;
  }
  buffer.callHandlers(&change);
}

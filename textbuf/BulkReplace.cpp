#include "textbuf/BulkReplace.h"

#include <memory>

#include "textbuf/EditBuffer.h"
#include "textbuf/EditPos.h"
#include "textbuf/TextUndo.h"
#include "util/DiagLog.h"

namespace lc = linechunks;

namespace {

// Moving every marker at every range costs ranges times markers; beyond this
// the markers move with the stretch as a whole, as after pasting over it.
constexpr int64_t kMarkerShiftBudget = int64_t{1} << 24;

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
  const int32_t start = ranges.front().Start;
  const auto length = static_cast<int32_t>(previousEnd - start);

  std::vector<TLineEdit> edits;
  const bool inLines = text.find_first_of("\r\n") == std::string_view::npos && planInLines(buffer, ranges, edits);
  std::string oldStretch;
  if ((undo || !inLines) && length > 0 && !buffer.GetTextRange(start, length, oldStretch)) return false;

  if (!inLines) {
    if (!replaceStretch(buffer, start, length, newStretch(oldStretch, start, ranges, text), undo)) return false;
    shiftMarkers(buffer, ranges, static_cast<int32_t>(textLength), start, length);
    return true;
  }

  replaceInLines(buffer, ranges, text, edits);
  const auto newLength = static_cast<int32_t>(length + growth);
  if (undo) {
    if (length > 0) undo->Record(ukDelete, start, {}, oldStretch);
    if (newLength > 0) undo->Record(ukInsert, start, {}, newStretch(oldStretch, start, ranges, text));
  } else if (!lengthsKept) {
    buffer.ClearUndo();
  }
  shiftMarkers(buffer, ranges, static_cast<int32_t>(textLength), start, length);
  // The lines of the stretch are measured again by those that measure them.
  const int32_t lines = edits.back().line - edits.front().line;
  TChangeInfo removed;
  removed.Position = start;
  removed.Line = edits.front().line;
  removed.CharDelta = -length;
  removed.LineDelta = -lines;
  notify(buffer, removed);
  TChangeInfo inserted;
  inserted.Position = start;
  inserted.Line = edits.front().line;
  inserted.CharDelta = newLength;
  inserted.LineDelta = lines;
  notify(buffer, inserted);
  return true;
}

bool TBulkReplace::planInLines(const TEditBuffer& buffer, std::span<const TBufferRange> ranges,
                               std::vector<TLineEdit>& edits) {
  if (buffer.LineCount() == 0) return false;
  int64_t nextStart = -1;
  int64_t textEnd = 0;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const TBufferRange& range = ranges[i];
    if (edits.empty() || range.Start >= nextStart) {
      const int32_t line = buffer.index_.LineOf(range.Start);
      const int32_t lineStart = buffer.index_.Start(line);
      nextStart = buffer.index_.Start(line + 1);
      textEnd = lineStart + lc::TextLength(buffer.rec(line));
      edits.push_back({line, lineStart, i, i});
    }
    if (range.Start < edits.back().start || int64_t{range.Start} + range.Length > textEnd) return false;
    edits.back().last = i + 1;
  }
  return true;
}

void TBulkReplace::replaceInLines(TEditBuffer& buffer, std::span<const TBufferRange> ranges, std::string_view text,
                                  const std::vector<TLineEdit>& edits) {
  const auto n = static_cast<int32_t>(text.size());
  std::string displaced(text.size(), '\0');  // what an overwrite replaces; not needed here
  TLineRec* r = nullptr;
  int32_t lengthBefore = 0;
  size_t done = 0;
  try {
    for (; done < edits.size(); ++done) {
      const TLineEdit& edit = edits[done];
      r = buffer.rec(edit.line);
      lengthBefore = r->length;
      const bool onlyText = lc::OnlyText(r);
      // From the line's last range to its first, so that the columns of
      // those still to come stay where they are.
      for (size_t i = edit.last; i-- > edit.first;) {
        const int32_t column = ranges[i].Start - edit.start;
        if (onlyText && ranges[i].Length == n) {
          lc::OverwriteChars(r, column, text.data(), n, displaced.data());
        } else {
          // Inserting first: when it fails, the range is still whole.
          lc::InsertChars(*buffer.arena_, r, column, text.data(), n);
          lc::DeleteRange(*buffer.arena_, r, column + n, ranges[i].Length);
        }
      }
      if (r->length != lengthBefore) buffer.index_.Shift(edit.line, r->length - lengthBefore);
    }
  } catch (...) {
    // Out of memory part way: the lines done so far, and the ranges done in
    // the line at hand, stay replaced. The index follows them, the log no
    // longer fits the text, and the handlers must read everything again.
    if (done < edits.size() && r->length != lengthBefore)
      buffer.index_.Shift(edits[done].line, r->length - lengthBefore);
    buffer.resetCache();
    buffer.ClearUndo();
    buffer.modified_ = true;
    buffer.RaisePendingChars();
    if (buffer.updateDepth_ == 0) buffer.callHandlers(nullptr);
    throw;
  }
  buffer.resetCache();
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

void TBulkReplace::shiftMarkers(TEditBuffer& buffer, std::span<const TBufferRange> ranges, int32_t textLength,
                                int32_t start, int32_t length) {
  TBookmarkList* markers = buffer.markers_.get();
  if (!markers || markers->Count() == 0) return;
  try {
    if (static_cast<int64_t>(ranges.size()) * markers->Count() > kMarkerShiftBudget) {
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

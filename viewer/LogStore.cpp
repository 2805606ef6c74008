/*
 * Keeps a copy of a growing log together with an index of its lines. Poll decides between
 * appending the new tail and copying everything again, and Append extends the text and the index
 * together. Two states carry over from one append to the next: whether the last line is still
 * open, and whether the text ended in a CR.
 */
#include "viewer/LogStore.h"

#include <algorithm>

void TLogStore::Clear() {
  text_.clear();
  lines_.clear();
  lastComplete_ = true;
  pendingCr_ = false;
  longest_ = 0;
}

bool TLogStore::Poll(const TSizeFn& size, const TReadFn& read) {
  const int64_t have = static_cast<int64_t>(text_.size());
  const int64_t now = size();
  // When the size is unchanged but not zero, the probe below still runs, so a same-size
  // replacement is noticed.
  if (now == have && have == 0) return false;
  if (now >= have) {
    // Example: with 100 bytes held, the read starts at 36, and its first 64 bytes must equal
    // text_[36..100); whatever follows is new.
    const int64_t probeFrom = std::max<int64_t>(0, have - kProbeBytes);
    std::string fresh = read(probeFrom);
    const int64_t probeLength = have - probeFrom;
    if (static_cast<int64_t>(fresh.size()) >= probeLength &&
        std::string_view(fresh).substr(0, static_cast<size_t>(probeLength)) ==
            std::string_view(text_).substr(static_cast<size_t>(probeFrom))) {
      return Append(std::string_view(fresh).substr(static_cast<size_t>(probeLength)));
    }
  }
  // Shorter, or not the text we hold any more: take it again whole.
  const bool hadText = !text_.empty();
  Clear();
  ++rebuilds_;
  // Even when the new read is empty, the answer is true if text was held before, since the shown
  // text vanished.
  return Append(read(0)) || hadText;
}

bool TLogStore::Append(std::string_view bytes) {
  if (bytes.empty()) return false;
  const int64_t start = static_cast<int64_t>(text_.size());
  text_.append(bytes);
  const int64_t end = static_cast<int64_t>(text_.size());
  int64_t p = start;
  if (pendingCr_ && text_[p] == '\n') ++p;  // the LF of a CR LF split across two appends
  pendingCr_ = false;
  if (!lastComplete_ && !lines_.empty() && p == start) {
    // The open last line goes on up to the next line end.
    TLine& last = lines_.back();
    while (p < end && text_[p] != '\r' && text_[p] != '\n') ++p;
    last.Length = p - last.Offset;
    longest_ = std::max(longest_, last.Length);
    if (p == end) return true;
    lastComplete_ = true;
    if (text_[p] == '\r') {
      ++p;
      // A CR that is the last byte sets pendingCr_, so that an LF opening the next append is
      // skipped by the check above.
      if (p == end) pendingCr_ = true;
      else if (text_[p] == '\n') ++p;
    } else {
      ++p;
    }
  }
  while (p < end) {
    int64_t lineStart = p;
    while (p < end && text_[p] != '\r' && text_[p] != '\n') ++p;
    lines_.push_back({lineStart, p - lineStart});
    longest_ = std::max(longest_, p - lineStart);
    if (p == end) {
      // The line stays open, and the next append extends it in place instead of adding an entry.
      lastComplete_ = false;
      break;
    }
    lastComplete_ = true;
    if (text_[p] == '\r') {
      ++p;
      if (p == end) pendingCr_ = true;
      else if (text_[p] == '\n') ++p;
    } else {
      ++p;
    }
  }
  return true;
}

#include "highlight/LineSource.h"

#include <algorithm>
#include <cstring>

TBlockLineSource::TBlockLineSource(TReadFunction read, int64_t length, int64_t blockSize)
    : read_(std::move(read)), length_(std::max<int64_t>(length, 0)), blockSize_(std::max<int64_t>(blockSize, 16)),
      nextBlockSize_(std::min(blockSize_, kFirstBlockSize)) {}

TBlockLineSource* TBlockLineSource::OverText(std::string_view text) {
  return new TBlockLineSource(
      [text](char* buffer, int64_t size, int64_t offset) -> int64_t {
        if (offset < 0 || offset >= static_cast<int64_t>(text.size())) return 0;
        const int64_t n = std::min<int64_t>(size, static_cast<int64_t>(text.size()) - offset);
        std::memcpy(buffer, text.data() + offset, static_cast<size_t>(n));
        return n;
      },
      static_cast<int64_t>(text.size()));
}

void TBlockLineSource::restart() {
  buffer_.clear();
  bufferOffset_ = 0;
  pos_ = 0;
  nextIndex_ = 0;
  lfScan_ = -1;
}

void TBlockLineSource::ShiftForEditBefore(int64_t delta) {
  bufferOffset_ += delta;
  length_ = std::max<int64_t>(length_ + delta, 0);
}

void TBlockLineSource::DropReadAhead(int64_t delta) {
  // Shrinking keeps the storage, so the line handed out last stays where it is.
  buffer_.resize(static_cast<size_t>(pos_));
  lfScan_ = -1;
  length_ = std::max<int64_t>(length_ + delta, ReadOffset());
}

bool TBlockLineSource::fill(int64_t count) {
  const auto have = static_cast<int64_t>(buffer_.size()) - pos_;
  if (have >= count) return true;
  const int64_t textEnd = bufferOffset_ + static_cast<int64_t>(buffer_.size());
  if (textEnd >= length_) return false;
  // Keep the unread part and append the next block after it; a line longer
  // than a block doubles what is read, so a huge line costs linear time.
  buffer_.erase(0, static_cast<size_t>(pos_));
  if (lfScan_ >= 0) lfScan_ -= pos_;
  bufferOffset_ += pos_;
  pos_ = 0;
  const int64_t want = std::min(std::max({nextBlockSize_, count - have, have}), length_ - textEnd);
  nextBlockSize_ = std::min(nextBlockSize_ * 2, blockSize_);
  const size_t old = buffer_.size();
  buffer_.resize(old + static_cast<size_t>(want) + 1);  // room for a reader's zero terminator
  const int64_t got = read_(buffer_.data() + old, want, textEnd);
  buffer_.resize(old + static_cast<size_t>(std::clamp<int64_t>(got, 0, want)));
  if (got <= 0) length_ = textEnd;  // the text ended early: take it as it is
  return static_cast<int64_t>(buffer_.size()) - pos_ >= count;
}

int64_t TBlockLineSource::lineFeedFrom(int64_t from) {
  const auto size = static_cast<int64_t>(buffer_.size());
  // lfScan_ is the first LF at or after an earlier start, or the end of the
  // part already searched: either way no LF lies before it.
  if (lfScan_ >= from && lfScan_ < size && buffer_[static_cast<size_t>(lfScan_)] == '\n') return lfScan_;
  const int64_t start = std::max(from, lfScan_);
  const void* lf = std::memchr(buffer_.data() + start, '\n', static_cast<size_t>(size - start));
  lfScan_ = lf ? static_cast<const char*>(lf) - buffer_.data() : size;
  return lfScan_;
}

bool TBlockLineSource::ReadLine(int64_t index, std::string_view& text, int64_t& offset) {
  if (index < nextIndex_) restart();
  while (true) {
    if (!fill(1)) return false;
    int64_t length;  // of the line from pos_, line end included
    int64_t searched = 0;
    while (true) {
      const int64_t from = pos_ + searched;
      const int64_t lf = lineFeedFrom(from);
      const void* cr = std::memchr(buffer_.data() + from, '\r', static_cast<size_t>(lf - from));
      if (cr) {
        length = static_cast<const char*>(cr) - (buffer_.data() + pos_) + 1;
        // A CR at the end of the buffer may be the first half of CR LF.
        if (pos_ + length == static_cast<int64_t>(buffer_.size())) fill(length + 1);
        if (pos_ + length < static_cast<int64_t>(buffer_.size()) && buffer_[static_cast<size_t>(pos_ + length)] == '\n')
          ++length;
        break;
      }
      if (lf < static_cast<int64_t>(buffer_.size())) {
        length = lf - pos_ + 1;
        break;
      }
      searched = static_cast<int64_t>(buffer_.size()) - pos_;
      if (!fill(searched + 1)) {
        length = searched;  // the last line, without a line end
        break;
      }
    }
    const int64_t start = pos_;
    pos_ += length;
    if (nextIndex_++ == index) {
      text = std::string_view(buffer_.data() + start, static_cast<size_t>(length));
      offset = bufferOffset_ + start;
      return true;
    }
  }
}

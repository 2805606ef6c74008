#pragma once
// Where a tokenizer reads a text line by line: each line with its line end
// and the text offset of its first character. TBlockLineSource reads any text
// in blocks through a read function (a view's ReadText, a string) and splits
// it at CR LF, LF or CR, so a long text is never copied whole.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/RefCounted.h"

class TTokenLineSource : public TRefCounted {
public:
  // Line `index` (0-based) with its line end, and the offset of its first
  // character; false past the end. The text stays valid until the next call.
  virtual bool ReadLine(int64_t index, std::string_view& text, int64_t& offset) = 0;
};

class TBlockLineSource : public TTokenLineSource {
public:
  // Copies up to `size` characters of the text from `offset` to `buffer` and
  // answers how many it copied (0 at the end or on failure); it may write one
  // zero byte after them.
  using TReadFunction = std::function<int64_t(char* buffer, int64_t size, int64_t offset)>;

  TBlockLineSource(TReadFunction read, int64_t length, int64_t blockSize = kDefaultBlockSize);
  // A source over a string the caller keeps alive.
  static TBlockLineSource* OverText(std::string_view text);

  // Lines are best read in order; asking for an earlier line reads again
  // from the start.
  bool ReadLine(int64_t index, std::string_view& text, int64_t& offset) override;

  // Where the next line starts: the text before it has been handed out.
  int64_t ReadOffset() const { return bufferOffset_ + pos_; }
  // Follows an edit of the text (`delta` characters inserted, or deleted
  // when negative, at `offset`) that lies wholly before ReadOffset(): what
  // is handed out and read ahead moves with the text.
  void ShiftForEditBefore(int64_t delta);
  // Follows an edit at or after ReadOffset(): the text read ahead is dropped
  // and read again when asked for. The last line handed out stays valid.
  void DropReadAhead(int64_t delta);

  static constexpr int64_t kDefaultBlockSize = 1 << 20;
  // The first read is this small at most, each next one twice the last up
  // to the block size: a reader that needs only the first lines of a long
  // text reads little more than them.
  static constexpr int64_t kFirstBlockSize = 64 << 10;

private:
  // Makes at least `count` characters from pos_ available, when the text has them.
  bool fill(int64_t count);
  void restart();
  // Index of the first LF in buffer_ at or after `from`, or the buffer's size.
  int64_t lineFeedFrom(int64_t from);

  TReadFunction read_;
  int64_t length_;
  int64_t blockSize_;
  int64_t nextBlockSize_;
  std::string buffer_;
  int64_t bufferOffset_ = 0;  // text offset of buffer_[0]
  int64_t pos_ = 0;           // next line starts at buffer_[pos_]
  int64_t nextIndex_ = 0;
  int64_t lfScan_ = -1;       // see lineFeedFrom
};

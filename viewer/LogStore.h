#pragma once
// TLogStore: the log window's own copy of a growing log and the index of its
// lines. A poll copies only the bytes appended since the last one; a log
// that was emptied, cut at its size limit or cleared and refilled between
// two polls is noticed by the bytes just before the old end, which then
// differ, and is copied again whole. A CR at the end of one poll and the LF
// that starts the next are one line end.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TLogStore {
public:
  struct TLine {
    int64_t Offset = 0;
    int64_t Length = 0;
  };
  // Size of the source, and its bytes from an offset to its end (read under
  // the source's lock, so that a writer on another thread never tears them).
  using TSizeFn = std::function<int64_t()>;
  using TReadFn = std::function<std::string(int64_t offset)>;

  // Bytes compared before the old end to tell a grown log from a new one.
  static constexpr int64_t kProbeBytes = 64;

  // Takes what the source holds now; answers whether the text changed.
  bool Poll(const TSizeFn& size, const TReadFn& read);
  // Appends bytes and extends the index; answers whether any were added.
  bool Append(std::string_view bytes);
  void Clear();

  const std::string& Text() const { return text_; }
  const std::vector<TLine>& Lines() const { return lines_; }
  bool LastLineComplete() const { return lastComplete_; }
  int64_t LongestLine() const { return longest_; }
  // How often the store was copied again whole (tests).
  int64_t Rebuilds() const { return rebuilds_; }

private:
  std::string text_;
  std::vector<TLine> lines_;
  bool lastComplete_ = true;
  bool pendingCr_ = false;  // the text ends with a CR whose LF may follow
  int64_t longest_ = 0;
  int64_t rebuilds_ = 0;
};

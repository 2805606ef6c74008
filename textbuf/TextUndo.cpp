#include "textbuf/TextUndo.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/MessageDialogs.h"
#include "platform/Streams.h"
#include "textbuf/EditBuffer.h"
#include "textbuf/EditPos.h"
#include "util/DiagLog.h"
#include "util/TempFiles.h"

namespace {

// The inverse of every kind, indexed by kind (0, 1 and 6 are never written).
// Group markers are not performed; their direction decides where a group starts.
constexpr uint8_t kInverseKind[10] = {0, 1, 3, 2, 5, 4, 6, 7, 8, 9};

void putInt32(char* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<char>(u);
  p[1] = static_cast<char>(u >> 8);
  p[2] = static_cast<char>(u >> 16);
  p[3] = static_cast<char>(u >> 24);
}

int32_t getInt32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<int32_t>(b[0] | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24));
}

void putInt64(char* p, int64_t v) {
  putInt32(p, static_cast<int32_t>(static_cast<uint64_t>(v)));
  putInt32(p + 4, static_cast<int32_t>(static_cast<uint64_t>(v) >> 32));
}

int64_t getInt64(const char* p) {
  return static_cast<int64_t>(static_cast<uint32_t>(getInt32(p)) |
                              (static_cast<uint64_t>(static_cast<uint32_t>(getInt32(p + 4))) << 32));
}

// A stream over an unlinked temporary file; closing the handle deletes it.
class TCloseHandleStream : public TFileStream {
public:
  explicit TCloseHandleStream(int fd) : TFileStream("undo log", fd) {}
};

}  // namespace

TTextUndo::TTextUndo() : stream_(std::make_unique<TMemoryStream>()) {}

TTextUndo::~TTextUndo() = default;

int64_t TTextUndo::StreamSize() const { return streamSize_; }

bool TTextUndo::CanRedo() const { return cursor_ < streamSize_ - kTrailerSize; }

void TTextUndo::resetToMemory() {
  groupBeginAt_ = -1;
  pendingAt_ = -1;
  pendingSize_ = 0;
  readCacheAt_ = -1;
  readCache_.clear();
  stream_ = std::make_unique<TMemoryStream>();
  streamSize_ = 0;
  spilled_ = false;
  cursor_ = 0;
  lastSize_ = 0;
  hasMergeHeader_ = false;
}

void TTextUndo::failed(const std::string& what) {
  LogFmt("Undo exception: %s", what);
  try {
    resetToMemory();
  } catch (...) {
  }
}

void TTextUndo::ClearUndo() {
  if (replaying_) return;
  try {
    resetToMemory();
    spillFailed_ = false;
  } catch (...) {
  }
}

void TTextUndo::putHeader(char* at, const Header& h) {
  putInt64(at, h.size);
  putInt64(at + 8, h.previousSize);
  putInt32(at + 16, h.position);
  at[20] = static_cast<char>(h.kind);
}

void TTextUndo::putTrailer(char* at, int64_t lastSize) {
  putInt64(at, 0);
  putInt64(at + 8, lastSize);
}

bool TTextUndo::readHeader(int64_t at, Header& h) {
  char bytes[kHeaderSize];
  if (!readAt(at, bytes, kHeaderSize)) return false;
  h.size = getInt64(bytes);
  h.previousSize = getInt64(bytes + 8);
  h.position = getInt32(bytes + 16);
  h.kind = static_cast<uint8_t>(bytes[20]);
  return true;
}

void TTextUndo::Record(TUndoKind kind, int32_t position, std::string_view oldText, std::string_view newText) {
  try {
    recordUndo(kind, position, oldText, newText);
  } catch (...) {
    failed(CurrentExceptionMessage());
  }
}

void TTextUndo::recordUndo(TUndoKind kind, int32_t position, std::string_view oldText, std::string_view newText) {
  if (!stream_) resetToMemory();
  if (cursor_ < streamSize_ - kTrailerSize) {
    // Undone records are dropped; the new record takes their place.
    truncateTo(cursor_);
    streamSize_ = cursor_;
    hasMergeHeader_ = false;
  }
  const int32_t n = static_cast<int32_t>(newText.size());

  if (hasMergeHeader_ && kind == ukTyped && mergeHeader_.kind == ukTyped &&
      static_cast<int64_t>(mergeHeader_.position) + (mergeHeader_.size - kHeaderSize) == position) {
    mergeHeader_.size += n;
    // The character and the trailer go out in one piece: typing records
    // one character at a time.
    std::string bytes;
    bytes.resize(static_cast<size_t>(n) + kTrailerSize);
    std::memcpy(bytes.data(), newText.data(), static_cast<size_t>(n));
    putTrailer(bytes.data() + n, mergeHeader_.size);
    writeAt(cursor_, bytes.data(), static_cast<int64_t>(bytes.size()));
    char header[kHeaderSize];
    putHeader(header, mergeHeader_);
    writeAt(cursor_ - lastSize_, header, kHeaderSize);
    cursor_ += n;
    lastSize_ += n;
  } else {
    Header h;
    h.previousSize = lastSize_;
    h.position = position;
    h.kind = kind;
    // An in-place overwrite keeps the new text's 16-bit length, the new
    // text and the old text; other records keep their characters.
    const size_t payload = oldText.empty() ? newText.size() : 2 + newText.size() + oldText.size();
    h.size = kHeaderSize + static_cast<int64_t>(payload);
    // A record that takes the log past the threshold goes to the file
    // directly, and its text is not copied on the way: a paste of many
    // megabytes is written once.
    if (cursor_ + h.size > kSpillThreshold && !spilled_ && !spillFailed_) spill();
    char head[kHeaderSize + 2];
    putHeader(head, h);
    int64_t headSize = kHeaderSize;
    if (!oldText.empty()) {
      head[headSize++] = static_cast<char>(n & 0xFF);
      head[headSize++] = static_cast<char>((n >> 8) & 0xFF);
    }
    char trailer[kTrailerSize];
    putTrailer(trailer, h.size);
    int64_t at = cursor_;
    writeAt(at, head, headSize);
    at += headSize;
    writeAt(at, newText.data(), static_cast<int64_t>(newText.size()));
    at += static_cast<int64_t>(newText.size());
    writeAt(at, oldText.data(), static_cast<int64_t>(oldText.size()));
    at += static_cast<int64_t>(oldText.size());
    writeAt(at, trailer, kTrailerSize);
    cursor_ += h.size;
    lastSize_ = h.size;
    hasMergeHeader_ = kind == ukTyped || kind == ukTypedDelete;
    if (hasMergeHeader_) mergeHeader_ = h;
  }
  streamSize_ = static_cast<int64_t>(cursor_) + kTrailerSize;
  if (cursor_ > kSpillThreshold && !spilled_ && !spillFailed_) spill();
}

// ---- stream access. In memory every access goes straight to the stream.
// Once the log lives in its file, writes gather in a tail that goes out in
// large pieces, and reads come from a window of the file: a block indent
// records a hundred thousand small records, and its undo reads them back.

void TTextUndo::writeAt(int64_t at, const char* data, int64_t n) {
  if (n <= 0) return;
  if (!spilled_) {
    stream_->SetPosition(at);
    stream_->WriteBuffer(data, n);
    return;
  }
  readCacheAt_ = -1;
  if (n >= static_cast<int64_t>(kWriteBehindLimit)) {
    // Larger than the tail holds: straight to the file, after the tail.
    flushPending();
    stream_->SetPosition(at);
    stream_->WriteBuffer(data, n);
    return;
  }
  const int64_t pendingEnd = pendingAt_ + static_cast<int64_t>(pendingSize_);
  if (pendingAt_ >= 0 && at >= pendingAt_ && at <= pendingEnd &&
      static_cast<size_t>(at - pendingAt_) + static_cast<size_t>(n) <= kWriteBehindLimit) {
    // Into the tail, or right after it (a record's next piece).
    const size_t offset = static_cast<size_t>(at - pendingAt_);
    std::memcpy(pending_.get() + offset, data, static_cast<size_t>(n));
    pendingSize_ = std::max(pendingSize_, offset + static_cast<size_t>(n));
  } else if (pendingAt_ >= 0 && at + n <= pendingAt_) {
    // Before the tail (a merged record's header): straight to the file.
    stream_->SetPosition(at);
    stream_->WriteBuffer(data, n);
  } else {
    // Elsewhere, or past the tail's room: the tail goes out and a new one
    // starts here, in the same memory.
    flushPending();
    if (!pending_) pending_ = std::make_unique_for_overwrite<char[]>(kWriteBehindLimit);
    pendingAt_ = at;
    std::memcpy(pending_.get(), data, static_cast<size_t>(n));
    pendingSize_ = static_cast<size_t>(n);
  }
  if (pendingSize_ >= kWriteBehindLimit) flushPending();
}

void TTextUndo::flushPending() {
  if (pendingAt_ < 0) return;
  const int64_t at = pendingAt_;
  const size_t size = pendingSize_;
  // The tail is given up before the write: a failed write must not be
  // retried over the records that follow.
  pendingAt_ = -1;
  pendingSize_ = 0;
  if (size == 0) return;
  stream_->SetPosition(at);
  stream_->WriteBuffer(pending_.get(), static_cast<int64_t>(size));
}

bool TTextUndo::readAt(int64_t at, char* data, int64_t n) {
  if (n <= 0) return true;
  if (!spilled_) {
    stream_->SetPosition(at);
    return stream_->Read(data, n) == n;
  }
  try {
    flushPending();
  } catch (...) {
    // The records in the tail are lost: the log cannot go on from here.
    failed(CurrentExceptionMessage());
    return false;
  }
  if (n > static_cast<int64_t>(kReadWindow)) {
    stream_->SetPosition(at);
    return stream_->Read(data, n) == n;
  }
  const int64_t cacheEnd = readCacheAt_ + static_cast<int64_t>(readCache_.size());
  if (readCacheAt_ < 0 || at < readCacheAt_ || at + n > cacheEnd) {
    // Undo walks backwards, redo forwards: the window reaches the way the
    // walk goes, and a little the other way, where a record's payload
    // follows the header just read.
    const bool backwards = readCacheAt_ >= 0 && at < readCacheAt_;
    const int64_t slack = static_cast<int64_t>(kReadWindow / 16);
    const int64_t start = backwards ? std::max<int64_t>(at + n + slack - static_cast<int64_t>(kReadWindow), 0)
                                    : std::max<int64_t>(at - slack, 0);
    const int64_t size = std::min<int64_t>(static_cast<int64_t>(kReadWindow), streamSize_ - start);
    if (size < n || start > at) return false;
    readCache_.resize(static_cast<size_t>(size));
    stream_->SetPosition(start);
    if (stream_->Read(readCache_.data(), size) != size) {
      readCacheAt_ = -1;
      return false;
    }
    readCacheAt_ = start;
  }
  std::memcpy(data, readCache_.data() + (at - readCacheAt_), static_cast<size_t>(n));
  return true;
}

void TTextUndo::truncateTo(int64_t size) {
  if (spilled_) {
    readCacheAt_ = -1;
    if (pendingAt_ >= 0 && size < pendingAt_ + static_cast<int64_t>(pendingSize_)) {
      if (size <= pendingAt_) {
        pendingAt_ = -1;
        pendingSize_ = 0;
      } else {
        pendingSize_ = static_cast<size_t>(size - pendingAt_);
      }
    }
    flushPending();
  }
  stream_->SetSize(size);
}

void TTextUndo::spill() {
  std::string name = TempFolder() + "/undXXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    spillFailed_ = true;
    ErrorDlg("Cannot create the undo file in %s: %s", {TempFolder(), SysErrorMessage(error)});
    return;
  }
  // Unlinked at once: the file lives while its handle is open, and a crash
  // leaves nothing behind.
  ::unlink(name.c_str());
  auto file = std::make_unique<TCloseHandleStream>(fd);
  try {
    auto* memory = static_cast<TMemoryStream*>(stream_.get());
    file->WriteBuffer(memory->Memory(), memory->Size());
  } catch (...) {
    spillFailed_ = true;
    ErrorDlg("Cannot write the undo file in %s: %s", {TempFolder(), CurrentExceptionMessage()});
    return;
  }
  stream_ = std::move(file);
  spilled_ = true;
}

bool TTextUndo::nextRecord(int direction, Header& h, int64_t& headerAt, int64_t& newCursor,
                           int64_t& newLastSize, uint8_t& rawKind) {
  if (direction < 0) {
    if (cursor_ < 1) return false;
    headerAt = cursor_ - lastSize_;
    if (headerAt < 0 || !readHeader(headerAt, h) || h.size != lastSize_) return false;
    newCursor = headerAt;
    newLastSize = h.previousSize;
  } else {
    headerAt = cursor_;
    if (!readHeader(headerAt, h) || h.previousSize != lastSize_ || h.size < kHeaderSize) return false;
    newCursor = cursor_ + h.size;
    newLastSize = h.size;
  }
  if (h.size < kHeaderSize || headerAt + h.size > streamSize_ - kTrailerSize) return false;
  rawKind = h.kind;
  if (direction < 0 && h.kind < sizeof(kInverseKind)) h.kind = kInverseKind[h.kind];
  return true;
}

bool TTextUndo::replayOne(TEditPos& pos, int direction, int32_t& start, int32_t& length) {
  Header h;
  int64_t headerAt, newCursor, newLastSize;
  uint8_t rawKind;
  if (!nextRecord(direction, h, headerAt, newCursor, newLastSize, rawKind)) return false;
  if (!perform(pos, h, headerAt + kHeaderSize, direction, start, length)) return false;
  cursor_ = newCursor;
  lastSize_ = newLastSize;
  return true;
}

bool TTextUndo::Replay(TEditPos& pos, int direction, int32_t& start, int32_t& length) {
  if (replaying_ || !stream_) return false;
  replaying_ = true;
  struct ResetReplaying {
    bool& flag;
    ~ResetReplaying() { flag = false; }
  } reset{replaying_};

  try {
    hasMergeHeader_ = false;
    Header h;
    int64_t headerAt, newCursor, newLastSize;
    uint8_t rawKind;
    const uint8_t opening = direction < 0 ? ukGroupEnd : ukGroupBegin;
    const uint8_t closing = direction < 0 ? ukGroupBegin : ukGroupEnd;
    for (;;) {
      if (!nextRecord(direction, h, headerAt, newCursor, newLastSize, rawKind)) return false;
      if (rawKind != closing) break;
      // The other end of a group whose records are gone (or never came): passed over.
      cursor_ = newCursor;
      lastSize_ = newLastSize;
    }
    if (rawKind != opening) return replayOne(pos, direction, start, length);

    // A group: every record up to the matching end, as one step. The text
    // to select afterwards spans what the records touched.
    cursor_ = newCursor;
    lastSize_ = newLastSize;
    int depth = 1;
    int64_t from = INT64_MAX, to = -1;
    while (depth > 0 && nextRecord(direction, h, headerAt, newCursor, newLastSize, rawKind)) {
      if (rawKind == opening || rawKind == closing) {
        depth += rawKind == opening ? 1 : -1;
        cursor_ = newCursor;
        lastSize_ = newLastSize;
        continue;
      }
      int32_t s = 0, l = 0;
      if (!replayOne(pos, direction, s, l)) break;
      from = std::min<int64_t>(from, s);
      to = std::max<int64_t>(to, static_cast<int64_t>(s) + l);
    }
    start = from == INT64_MAX ? 0 : static_cast<int32_t>(from);
    length = to < 0 ? 0 : static_cast<int32_t>(to - from);
    return true;
  } catch (...) {
    LogFmt("Undo exception: %s", CurrentExceptionMessage());
    return false;
  }
}

void TTextUndo::BeginGroup() {
  if (replaying_) return;
  if (groupDepth_++ > 0) return;
  groupBeginAt_ = -1;
  Record(ukGroupBegin, 0, {}, {});
  // A failed record leaves no begin: then no end is written either.
  if (cursor_ >= kHeaderSize && lastSize_ == kHeaderSize) groupBeginAt_ = cursor_ - kHeaderSize;
}

void TTextUndo::EndGroup() {
  if (replaying_ || groupDepth_ <= 0) return;
  if (--groupDepth_ > 0) return;
  const int64_t beginAt = groupBeginAt_;
  groupBeginAt_ = -1;
  if (beginAt < 0) return;  // cleared meanwhile: the begin went with the log
  try {
    if (cursor_ == beginAt + kHeaderSize) {
      // Nothing recorded inside: the begin record goes again.
      Header h;
      if (!readHeader(beginAt, h)) return;
      char trailer[kTrailerSize];
      putTrailer(trailer, h.previousSize);
      writeAt(beginAt, trailer, kTrailerSize);
      truncateTo(beginAt + kTrailerSize);
      cursor_ = beginAt;
      lastSize_ = h.previousSize;
      streamSize_ = cursor_ + kTrailerSize;
      hasMergeHeader_ = false;
      return;
    }
  } catch (...) {
    failed(CurrentExceptionMessage());
    return;
  }
  Record(ukGroupEnd, 0, {}, {});
}

bool TTextUndo::perform(TEditPos& pos, const Header& h, int64_t payloadAt, int direction, int32_t& start,
                        int32_t& length) {
  // The replay must not record itself.
  pos.AttachUndo(nullptr);
  if (h.size - kHeaderSize > INT32_MAX) return false;  // no text holds that much: a damaged record
  const int32_t a = static_cast<int32_t>(h.size - kHeaderSize);
  std::string payload(static_cast<size_t>(a), '\0');
  if (a > 0 && !readAt(payloadAt, payload.data(), a)) return false;

  switch (h.kind) {
    case ukTyped:
    case ukInsert:
      if (!pos.PlaceExactly(h.position) || !pos.InsertText(payload)) return false;
      start = static_cast<int32_t>(pos.Position()) - a;
      length = a;
      return true;
    case ukTypedDelete:
    case ukDelete:
      if (!pos.PlaceExactly(h.position) || !pos.DeleteText(a)) return false;
      start = h.position;
      length = 0;
      return true;
    case ukOverwrite: {
      if (a < 2) return false;
      const int32_t n = static_cast<unsigned char>(payload[0]) | (static_cast<unsigned char>(payload[1]) << 8);
      // The old text has the new text's length; anything else is a damaged record.
      if (a != 2 + 2 * n) return false;
      const std::string_view newText(payload.data() + 2, static_cast<size_t>(n));
      const std::string_view oldText(payload.data() + 2 + n, static_cast<size_t>(n));
      const std::string_view text = direction < 0 ? oldText : newText;
      // The buffer refuses an in-place overwrite of a line that can no longer
      // be rebuilt as one text piece (a long line that gained a tag since):
      // the same characters are then replaced by a deletion and an insertion.
      if (!pos.Buffer()->OverwriteText(h.position, text, false) &&
          (!pos.PlaceExactly(h.position) || !pos.ReplaceText(n, text)))
        return false;
      start = direction < 0 ? h.position : h.position + n;
      length = 0;
      return true;
    }
    default:
      return false;
  }
}

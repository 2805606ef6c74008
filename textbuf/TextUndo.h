#pragma once
// The undo and redo log of an edit buffer: one byte stream of records, one
// per primitive change, with a cursor between the done records (before it)
// and the undone ones (after it). The stream lives in memory until it grows
// past 64 KiB, then in an unlinked temporary file, so the history is limited
// by disk space only and nothing is left behind after a crash.
//
// Record layout (little-endian): size (64-bit, 21 + payload), previous
// record's size (64-bit), text offset (32-bit), kind (8-bit), payload. After
// the last record a 16-byte trailer (0, size of the last record) reads like
// the start of an empty header; the next record is written over it. Sizes
// and the cursor are 64-bit, so the history is limited by the disk alone,
// and one record may hold an insertion as large as the whole text.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/RefCounted.h"

class TStream;
class TEditPos;

// Record kinds; replaying a record in reverse performs its inverse kind.
enum TUndoKind : uint8_t {
  ukTyped = 2,        // a typed character or CR/LF pair; adjacent ones merge
  ukTypedDelete = 3,  // only as the inverse of ukTyped
  ukInsert = 4,
  ukDelete = 5,
  ukOverwrite = 7,    // payload: 16-bit length n, n new characters, n old ones
  ukGroupBegin = 8,   // no payload: the records up to the matching ukGroupEnd
  ukGroupEnd = 9,     // are undone and redone as one step
};

class TTextUndo : public TRefCounted {
public:
  TTextUndo();
  ~TTextUndo() override;

  // Appends a record, dropping undone records first. A stream failure clears
  // the log rather than leaving it out of step with the text.
  void Record(TUndoKind kind, int32_t position, std::string_view oldText, std::string_view newText);
  // Empties the log (ignored while a record is being replayed).
  void ClearUndo();
  // The next typed character starts a record of its own.
  void BreakMerge() { hasMergeHeader_ = false; }
  // The records made between BeginGroup and the matching EndGroup are one
  // step of undo and redo (groups nest; only the outermost one counts). A
  // group without records leaves nothing behind.
  void BeginGroup();
  void EndGroup();
  bool CanUndo() const { return cursor_ > 0; }
  bool CanRedo() const;

  // Replays one record through pos (direction -1 undo, +1 redo). On success,
  // start and length give the text to select afterwards. A failure leaves
  // the cursor where it was.
  bool Replay(TEditPos& pos, int direction, int32_t& start, int32_t& length);

  bool Replaying() const { return replaying_; }
  // The log has moved to its temporary file.
  bool Spilled() const { return spilled_; }
  int64_t StreamSize() const;
  int64_t Cursor() const { return cursor_; }

  static constexpr int32_t kHeaderSize = 21;
  static constexpr int32_t kTrailerSize = 16;
  static constexpr int32_t kSpillThreshold = 0x10000;

private:
  struct Header {
    int64_t size = 0;
    int64_t previousSize = 0;
    int32_t position = 0;
    uint8_t kind = 0;
  };
  void recordUndo(TUndoKind kind, int32_t position, std::string_view oldText, std::string_view newText);
  static void putHeader(char* at, const Header& h);
  static void putTrailer(char* at, int64_t lastSize);
  bool readHeader(int64_t at, Header& h);
  bool perform(TEditPos& pos, const Header& h, int64_t payloadAt, int direction, int32_t& start,
               int32_t& length);
  // Reads the record before (direction < 0) or at the cursor; false when
  // there is none or it is damaged. `kind` is the kind to perform.
  bool nextRecord(int direction, Header& h, int64_t& headerAt, int64_t& newCursor, int64_t& newLastSize,
                  uint8_t& rawKind);
  bool replayOne(TEditPos& pos, int direction, int32_t& start, int32_t& length);
  void spill();
  // Stream access through the write-behind tail and the read window.
  void writeAt(int64_t at, const char* data, int64_t n);
  bool readAt(int64_t at, char* data, int64_t n);
  void truncateTo(int64_t size);
  void flushPending();
  void resetToMemory();
  void failed(const std::string& what);

  std::unique_ptr<TStream> stream_;
  int64_t streamSize_ = 0;  // kept here: asking a file stream costs system calls
  int64_t cursor_ = 0;
  int64_t lastSize_ = 0;
  Header mergeHeader_;
  bool hasMergeHeader_ = false;
  bool replaying_ = false;
  bool spilled_ = false;
  bool spillFailed_ = false;  // shown once; the log then stays in memory
  static constexpr size_t kWriteBehindLimit = 1 << 20;
  static constexpr size_t kReadWindow = 1 << 20;
  // Written, not yet in the file: kWriteBehindLimit bytes, made once the
  // log is in its file and kept until the log goes.
  std::unique_ptr<char[]> pending_;
  size_t pendingSize_ = 0;
  int64_t pendingAt_ = -1;   // its place in the stream, -1 when none
  std::string readCache_;    // a window of the file
  int64_t readCacheAt_ = -1;
  int32_t groupDepth_ = 0;
  int64_t groupBeginAt_ = -1;  // the outermost group's begin record, -1 when it is gone
};

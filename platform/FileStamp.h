#pragma once
// The identity of a file's content as far as the file system tells it:
// device, inode, 64-bit size, and the modification and change times to the
// nanosecond. Two stamps that differ mean the file was written or replaced.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct TFileStamp {
  bool Exists = false;
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Size = 0;
  int64_t MTimeSec = 0;
  int64_t MTimeNsec = 0;
  // The change time too: a new file may get a freed inode number back, with
  // the same size, within one tick of the coarse file-system clock.
  int64_t CTimeSec = 0;
  int64_t CTimeNsec = 0;

  static TFileStamp Of(const std::string& fileName);
  // The stamp of an open file, which matches what is read through it.
  static TFileStamp OfHandle(int fd);
  bool operator==(const TFileStamp&) const = default;
};

// Writes text as the whole new content of fileName through the replace
// stream (beforeReplace, when given, runs after the new file is flushed and
// before it replaces the old one) and answers the stamp of the file it
// wrote, taken from its own descriptor. A stamp taken by name after the
// rename could be that of another program's write that came in between,
// which would then never be noticed. Raises EStreamError on failure.
TFileStamp ReplaceFileContent(const std::string& fileName, std::string_view text,
                              const std::function<void()>& beforeReplace = {});

// For tests: runs after ReplaceFileContent has replaced the file and before
// it takes the stamp, standing in for another program writing just then.
void SetAfterReplaceHook(std::function<void()> hook);

#pragma once
// Reading and storing the viewer's file, without Qt.
//   - Only regular files are read whole; a FIFO or device is refused with a
//     message (opened without waiting for a writer).
//   - A file that only grew is read from its old end, after the bytes just
//     before that end are checked to be the ones already held; a truncated
//     or replaced file is read whole.
//   - Storing first copies the old file into the user's private folder
//     ($XDG_CACHE_HOME/orvel, mode 0700, owned by the user), written without
//     following links, then replaces the file through the replace stream,
//     which keeps its mode.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FileStamp.h"

struct TFileRead {
  bool Ok = false;
  std::string Bytes;
  TFileStamp Stamp;
  std::string Error;  // the message for the user when not Ok
};

TFileRead ReadRegularFile(const std::string& fileName);

enum class TFileChange { None, Grew, Replaced };

// How the file changed since `old`, given the text held from it.
TFileChange CompareFileStamps(const TFileStamp& old, const TFileStamp& now);

// For a file that grew: reads the bytes from `held.size()` on into `tail`
// and answers true when the bytes before that end still match `held`.
bool ReadFileTail(const std::string& fileName, std::string_view held, std::string& tail, TFileStamp& stamp);

// The private folder for backup copies, created when missing. Raises
// EStreamError when it cannot be made, belongs to another user or is a link.
std::string PrivateBackupFolder();

// The backup name of a file: "~" behind the last "." of its name, or ".~"
// appended when the name has none ("a.pas" → "a.~pas", "README" → "README.~").
std::string BackupFileName(const std::string& fileName);

// Copies the file into the backup folder under its backup name and answers
// that path. Raises EStreamError on failure.
std::string WriteBackupCopy(const std::string& fileName);

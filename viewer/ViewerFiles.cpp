/*
 * Reads the viewed file through raw descriptors, rereads only the appended part of a grown file,
 * and makes private backup copies before storing. ReadRegularFile and ReadFileTail both open
 * non-blocking, check the open handle is a regular file, stamp it and read through readAll.
 * CompareFileStamps decides which of the two readers the caller needs. WriteBackupCopy chains
 * ReadRegularFile, PrivateBackupFolder and BackupFileName.
 */
#include "viewer/ViewerFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Exceptions.h"
#include "platform/MemoryAdvice.h"
#include "platform/Streams.h"

namespace {

// With 1000 bytes held, bytes 936 to 999 are reread and compared before the tail is trusted.
constexpr int64_t kTailProbe = 64;

// Closes the descriptor on every return and on thrown EStreamError; copying is deleted so it is
// closed once.
class TFd {
public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

// Reads from `offset` to the end of the file into `out`, straight into a
// block sized for the `expected` bytes; a file that grew meanwhile is read
// on to its new end, one that shrank stops early.
bool readAll(int fd, int64_t offset, int64_t expected, std::string& out, std::string& error) {
  // A negative expected size, as from a shrunken file in ReadFileTail, becomes an empty block.
  const size_t want = static_cast<size_t>(std::max<int64_t>(expected, 0));
  out.clear();
  out.reserve(want);
  AdviseHugePages(out.data(), out.capacity());
  out.resize(want);
  size_t got = 0;
  char more[1 << 16];
  for (;;) {
    // Once the expected bytes are in, the end is probed with a small read,
    // so that the block is not grown for nothing.
    const bool full = got == out.size();
    char* into = full ? more : out.data() + got;
    const size_t room = full ? sizeof more : out.size() - got;
    // pread takes the absolute position each time, so no file offset is shared between calls.
    const ssize_t n = ::pread(fd, into, room, offset + static_cast<int64_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return false;
    }
    // End of file; for a shrunken file got is below out.size() and the resize after the loop trims
    // it.
    if (n == 0) break;
    if (full) out.append(more, static_cast<size_t>(n));
    got += static_cast<size_t>(n);
  }
  // Expected 100 but the file now holds 120: the block takes 100, the probe reads 20 more and
  // appends them. At 80 bytes the result is cut to 80.
  out.resize(got);
  return true;
}

std::string homeCache() {
  // A relative XDG_CACHE_HOME is ignored; without HOME the cache goes under /tmp.
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') return cache;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.cache";
}

}  // namespace

TFileRead ReadRegularFile(const std::string& fileName) {
  TFileRead result;
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  TFd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    result.Error = "Cannot open \"" + fileName + "\": " + std::strerror(errno);
    return result;
  }
  struct stat st;
  // Checking the handle rather than the name means the file read is the one whose type was tested.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    result.Error = "\"" + fileName + "\" is not a regular file (a pipe, device or folder); it cannot be shown.";
    return result;
  }
  // The stamp is taken before reading, so it describes the file as opened.
  result.Stamp = TFileStamp::OfHandle(fd.get());
  std::string error;
  if (!readAll(fd.get(), 0, static_cast<int64_t>(st.st_size), result.Bytes, error)) {
    // A failed read leaves no partial bytes behind.
    result.Bytes.clear();
    result.Error = "Cannot read \"" + fileName + "\": " + error;
    return result;
  }
  result.Ok = true;
  return result;
}

TFileChange CompareFileStamps(const TFileStamp& old, const TFileStamp& now) {
  // Grew needs the same device and inode and a larger size. A shrink, a new inode or a file that
  // appeared or vanished counts as Replaced.
  if (old == now) return TFileChange::None;
  if (old.Exists && now.Exists && old.Device == now.Device && old.Inode == now.Inode && now.Size > old.Size)
    return TFileChange::Grew;
  return TFileChange::Replaced;
}

bool ReadFileTail(const std::string& fileName, std::string_view held, std::string& tail, TFileStamp& stamp) {
  tail.clear();
  TFd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  stamp = TFileStamp::OfHandle(fd.get());
  const int64_t end = static_cast<int64_t>(held.size());
  const int64_t probeFrom = std::max<int64_t>(0, end - kTailProbe);
  std::string bytes, error;
  // Held 1000 and now 1500 bytes: this reads 564 bytes from 936, compares the first 64 with held,
  // and the tail gets 500 bytes.
  if (!readAll(fd.get(), probeFrom, stamp.Size - probeFrom, bytes, error)) return false;
  const size_t probe = static_cast<size_t>(end - probeFrom);
  // A file now shorter than the held end, or with changed bytes before it, fails here so the
  // caller rereads it whole.
  if (bytes.size() < probe || std::string_view(bytes).substr(0, probe) != held.substr(static_cast<size_t>(probeFrom)))
    return false;
  tail = bytes.substr(probe);
  return true;
}

std::string PrivateBackupFolder() {
  const std::string base = homeCache();
  ::mkdir(base.c_str(), 0700);
  const std::string folder = base + "/orvel";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw EStreamError("Cannot create the backup folder \"" + folder + "\": " + std::strerror(errno));
  struct stat st;
  // lstat does not follow a link, so a link in place of the folder fails the directory test.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    throw EStreamError("The backup folder \"" + folder + "\" is not a folder of this user.");
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    throw EStreamError("Cannot make the backup folder \"" + folder + "\" private: " + std::strerror(errno));
  return folder;
}

std::string BackupFileName(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  // Only the last path component is searched for a dot, so dots in folder names do not count;
  // ".bashrc" becomes ".~bashrc".
  std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return name + ".~";
  return name.insert(dot + 1, "~");
}

std::string WriteBackupCopy(const std::string& fileName) {
  TFileRead old = ReadRegularFile(fileName);
  if (!old.Ok) throw EStreamError(old.Error);
  const std::string target = PrivateBackupFolder() + "/" + BackupFileName(fileName);
  // O_TRUNC replaces an older backup of the same name, and O_NOFOLLOW refuses a link planted at
  // the target.
  TFd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) throw EStreamError("Cannot write the backup copy \"" + target + "\": " + std::strerror(errno));
  size_t done = 0;
  // write may store fewer bytes than asked, so the loop continues from done until all are written.
  while (done < old.Bytes.size()) {
    const ssize_t n = ::write(fd.get(), old.Bytes.data() + done, old.Bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EStreamError("Cannot write the backup copy \"" + target + "\": " + std::strerror(errno));
    }
    done += static_cast<size_t>(n);
  }
  return target;
}

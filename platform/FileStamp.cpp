/*
 * Reads file stamps from stat, either by name or by open descriptor, and writes a file's whole
 * content through the replace stream, answering the stamp of what it wrote. ReplaceFileContent
 * keeps a duplicate of the stream's descriptor so the stamp can still be read after Commit closes
 * the stream's own. A process-wide hook, set by SetAfterReplaceHook, runs between the replace and
 * the stamp.
 */
#include "platform/FileStamp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Exceptions.h"
#include "platform/Streams.h"

namespace {

TFileStamp stampOfStat(const struct stat& st) {
  TFileStamp s;
  s.Exists = true;
  s.Device = st.st_dev;
  s.Inode = st.st_ino;
  s.Size = st.st_size;
  s.MTimeSec = st.st_mtim.tv_sec;
  s.MTimeNsec = st.st_mtim.tv_nsec;
  s.CTimeSec = st.st_ctim.tv_sec;
  s.CTimeNsec = st.st_ctim.tv_nsec;
  return s;
}

std::function<void()>& afterReplaceHook() {
  static std::function<void()> hook;
  return hook;
}

// A second descriptor of the file being written, kept open past the replace
// stream's own, which Commit closes.
class KeptDescriptor {
public:
  // dup gives a descriptor that outlives the stream's; a failure raises the same error type as a
  // failed write.
  explicit KeptDescriptor(int fd) : fd_(::dup(fd)) {
    if (fd_ < 0) throw EStreamError("Cannot write the file: " + SysErrorMessage(errno));
  }
  ~KeptDescriptor() { ::close(fd_); }
  KeptDescriptor(const KeptDescriptor&) = delete;
  KeptDescriptor& operator=(const KeptDescriptor&) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

}  // namespace

TFileStamp TFileStamp::Of(const std::string& fileName) {
  struct stat st;
  // Any stat failure, including a missing file, gives the default stamp with Exists false, so two
  // such stamps compare equal.
  if (::stat(fileName.c_str(), &st) != 0) return TFileStamp{};
  return stampOfStat(st);
}

TFileStamp TFileStamp::OfHandle(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return TFileStamp{};
  return stampOfStat(st);
}

TFileStamp ReplaceFileContent(const std::string& fileName, std::string_view text,
                              const std::function<void()>& beforeReplace) {
  TReplaceStream out(fileName);
  // Taken before Commit, which closes the stream's descriptor.
  KeptDescriptor written(out.Handle());
  out.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  if (beforeReplace) {
    // The flush comes first, so beforeReplace runs with the new content already in the file.
    out.Flush();
    beforeReplace();
  }
  out.Commit();
  if (afterReplaceHook()) afterReplaceHook()();
  // fstat of the kept descriptor describes the file this call wrote, even if the hook or another
  // program has replaced the name since.
  return TFileStamp::OfHandle(written.get());
}

void SetAfterReplaceHook(std::function<void()> hook) { afterReplaceHook() = std::move(hook); }

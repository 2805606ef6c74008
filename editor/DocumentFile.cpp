#include "editor/DocumentFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>

#include <cerrno>
#include <cstdint>
#include <limits>

#include "platform/Exceptions.h"
#include "platform/Format.h"
#include "platform/Streams.h"

namespace {

constexpr int64_t kNsPerSecond = 1000000000;
constexpr int64_t kOneMinuteNs = 60 * kNsPerSecond;
// The edit buffer's offsets are 32-bit.
constexpr int64_t kLargestText = std::numeric_limits<int32_t>::max();

class TDescriptor {
public:
  explicit TDescriptor(int fd) : fd_(fd) {}
  ~TDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

int64_t mtimeNs(const TFileStamp& stamp) { return stamp.MTimeSec * kNsPerSecond + stamp.MTimeNsec; }

std::string kindOfNonRegular(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

void TDocumentFile::SetFileName(std::string fileName) {
  if (fileName == fileName_) return;
  fileName_ = std::move(fileName);
  stamp_ = TFileStamp{};
  // The date at loading belongs to the old file; a save under the new name
  // keeps it only for the modes that carry it on, as the old file's date.
}

std::string TDocumentFile::Load() {
  TDescriptor fd(::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT) {
      stamp_ = TFileStamp{};
      loadDateNs_ = 0;
      RememberSavedText({});
      return {};
    }
    throw EStreamError(Format("Cannot open file \"%s\". %s", fileName_, SysErrorMessage(errno)));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0)
    throw EStreamError(Format("Cannot open file \"%s\". %s", fileName_, SysErrorMessage(errno)));
  if (!S_ISREG(st.st_mode))
    throw EStreamError(Format("\"%s\" is %s, not a file that can be edited.", fileName_, kindOfNonRegular(st.st_mode)));
  if (st.st_size > kLargestText)
    throw EStreamError(Format("The file \"%s\" is too large to edit: %d bytes, the editor holds at most %d.",
                              fileName_, static_cast<int64_t>(st.st_size), kLargestText));
  TFileStamp stamp = TFileStamp::OfHandle(fd.get());
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EStreamError(Format("Cannot read file \"%s\". %s", fileName_, SysErrorMessage(errno)));
    if (n == 0) break;  // the file shrank while being read
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  stamp_ = stamp;
  loadDateNs_ = mtimeNs(stamp);
  RememberSavedText(bytes);
  return bytes;
}

bool TDocumentFile::IsReadOnlyFile(const std::string& fileName) {
  return ::access(fileName.c_str(), F_OK) == 0 && ::access(fileName.c_str(), W_OK) != 0;
}

TDiskState TDocumentFile::CheckDisk() const {
  TFileStamp now = TFileStamp::Of(fileName_);
  if (!stamp_.Exists) return TDiskState::Unchanged;
  if (!now.Exists) return TDiskState::Deleted;
  return now == stamp_ ? TDiskState::Unchanged : TDiskState::Changed;
}

void TDocumentFile::AcceptDiskState() { stamp_ = TFileStamp::Of(fileName_); }

void TDocumentFile::Save(std::string_view text, TFileDateMode mode) {
  int64_t dateNs = loadDateNs_;
  if (dateNs != 0 && mode == TFileDateMode::StepOneMinute) dateNs += kOneMinuteNs;

  TReplaceStream out(fileName_);
  TDescriptor written(::dup(out.Handle()));
  if (written.get() < 0) throw EStreamError(Format("Cannot write file \"%s\". %s", fileName_, SysErrorMessage(errno)));
  out.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  if (dateNs != 0 && mode != TFileDateMode::ActualDate) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = dateNs / kNsPerSecond;
    times[1].tv_nsec = dateNs % kNsPerSecond;
    if (::futimens(out.Handle(), times) != 0)
      throw EStreamError(Format("Cannot set the date of file \"%s\". %s", fileName_, SysErrorMessage(errno)));
  }
  out.Commit();
  // The state of the file this save wrote, from its own descriptor: a stamp
  // taken by name could be that of another program's write just after.
  stamp_ = TFileStamp::OfHandle(written.get());
  if (mode == TFileDateMode::StepOneMinute) loadDateNs_ = dateNs;
  RememberSavedText(text);
}

void TDocumentFile::RememberSavedText(std::string_view text) {
  hasDigest_ = true;
  savedLength_ = static_cast<int64_t>(text.size());
  savedDigest_ = TextDigest(text);
}

bool TDocumentFile::MatchesSavedText(std::string_view text) const {
  return hasDigest_ && static_cast<int64_t>(text.size()) == savedLength_ && TextDigest(text) == savedDigest_;
}

std::string WithFinalLineEnd(std::string text) {
  if (text.empty() || text.back() == '\n' || text.back() == '\r') return text;
  size_t last = text.find_last_of("\r\n");
  if (last == std::string::npos) text += "\r\n";
  else if (text[last] == '\r') text += "\r";
  else if (last > 0 && text[last - 1] == '\r') text += "\r\n";
  else text += "\n";
  return text;
}

std::string TextDigest(std::string_view text) {
  QByteArray digest = QCryptographicHash::hash(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
                                               QCryptographicHash::Md5);
  return digest.toStdString();
}

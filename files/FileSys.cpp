/*
 * Models files and folders over POSIX calls. TCustomFile opens, stamps, renames and deletes one
 * file and carries its conversion chain. TCustomFolder holds one use of each listed file and
 * subfolder, and TDiskFolder fills and updates that listing from the directory. Loading runs
 * ReadAll, then the chain's DetectAll and Decode; saving runs Encode, writes to a replace stream,
 * and ends with Close, which commits it and records the written file's stamp. A file inside a
 * folder takes its path and its first chain member from that folder and renames or deletes through
 * it.
 */
#include "files/FileSys.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "files/CustomConvert.h"
#include "files/IniMem.h"
#include "files/TextEncodings.h"
#include "platform/Format.h"
#include "platform/StringList.h"
#include "platform/Streams.h"
#include "util/StrUtils.h"
#include "util/WildMatch.h"

namespace {

// ---- helpers ----------------------------------------------------------------------

std::string describeNonRegular(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

int32_t attributesOf(const std::string& name, const struct stat& st) {
  int32_t a = 0;
  // A file is read-only when access refuses writing with EACCES, for example another user's file,
  // or when it has no write bit at all.
  if (::access(name.c_str(), W_OK) != 0 && errno == EACCES) a |= faReadOnly;
  if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) a |= faReadOnly;
  size_t slash = name.rfind('/');
  std::string_view base = slash == std::string::npos ? std::string_view(name) : std::string_view(name).substr(slash + 1);
  if (!base.empty() && base[0] == '.') a |= faHidden;
  if (S_ISDIR(st.st_mode)) a |= faDirectory;
  struct stat lst;
  // st follows links, so a second lstat of the name is needed to see whether the name itself is a
  // link.
  if (::lstat(name.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) a |= faSymLink;
  return a;
}

// A file stream over a descriptor this file opened itself.
class TOpenedFileStream : public TFileStream {
public:
  TOpenedFileStream(std::string fileName, int fd) : TFileStream(std::move(fileName), fd) {}
};

// Opens a regular file for reading without blocking on a pipe or device:
// the descriptor is checked before anything is read. Answers -1 with errno
// ENOENT for a missing file; raises for anything else that is wrong.
int openRegularForReading(const std::string& name, struct stat& st) {
  int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // ENOTDIR also counts as missing, for example when a component of the path is a regular file.
    if (errno == ENOENT || errno == ENOTDIR) return -1;
    throw EStreamError(Format("Cannot open file \"%s\". %s", name, SysErrorMessage(errno)));
  }
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    throw EStreamError(Format("Cannot open file \"%s\". %s", name, SysErrorMessage(err)));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw EStreamError(Format("\"%s\" is %s, not a file that can be opened as a document", name, describeNonRegular(st.st_mode)));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::mutex& lastErrorLock() {
  static std::mutex m;
  return m;
}

std::string& lastError() {
  static std::string message;
  return message;
}

bool sameContentIdentity(const TFileStamp& a, const TFileStamp& b) {
  // Device and inode are compared as well as size and time to the nanosecond, so a file replaced
  // by a rename counts as changed even with equal size and time.
  return a.Exists == b.Exists && a.Device == b.Device && a.Inode == b.Inode && a.Size == b.Size &&
         a.MTimeSec == b.MTimeSec && a.MTimeNsec == b.MTimeNsec;
}

// The join uses the last separator already in the folder, so "C:\\a" and "b" give "C:\\a\\b",
// "/a/" and "b" give "/a/b", and an empty folder gives the name alone.
std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  char separator = '/';
  size_t slash = folder.find_last_of("/\\");
  if (slash != std::string::npos) separator = folder[slash];
  std::string out = folder;
  if (out.back() != '/' && out.back() != '\\') out += separator;
  return out + name;
}

struct FolderKinds_ {
  std::mutex lock;
  std::vector<TFolderKind> kinds;
};

TCustomFolder* createDisk() { return new TDiskFolder; }
TCustomFolder* createFtp() { return new TFtpFolder; }

FolderKinds_& folderKinds() {
  // Seeded once with the disk kind and then the FTP kind. CreateFolder asks kinds in list order,
  // and RegisterFolderKind appends after these.
  static FolderKinds_* kinds = [] {
    auto* k = new FolderKinds_;
    k->kinds.push_back({"TDiskFolder", TDiskFolder::Accepts, createDisk});
    k->kinds.push_back({"TFtpFolder", TFtpFolder::Accepts, createFtp});
    return k;
  }();
  return *kinds;
}

}  // namespace

// ---- TFileMask ------------------------------------------------------------------------

void TFileMask::SetText(std::string_view text) {
  TStringList parts;
  // Empty parts are dropped, so "*.txt;;*.md" gives two patterns. OnChange fires even when the
  // text is the same as before.
  BreakApart(text, ";", parts);
  patterns_.clear();
  for (int i = 0; i < parts.Count(); ++i)
    if (!parts.Item(i).empty()) patterns_.push_back(parts.Item(i));
  changed();
}

std::string TFileMask::GetText() const {
  std::string out;
  for (const std::string& p : patterns_) {
    if (!out.empty()) out += ';';
    out += p;
  }
  return out;
}

bool TFileMask::Matches(std::string_view name) const {
  for (const std::string& p : patterns_)
    if (IcWildMatch(p, name)) return true;
  // A name without a dot is also tried with a trailing dot, so a pattern such as "*." also matches
  // "Makefile" through "Makefile.".
  if (name.find('.') != std::string_view::npos) return false;
  std::string dotted = std::string(name) + ".";
  for (const std::string& p : patterns_)
    if (IcWildMatch(p, dotted)) return true;
  return false;
}

void TFileMask::SetIncludeFolders(bool value) {
  // Unlike SetText, this fires OnChange only on a real change.
  if (value == includeFolders_) return;
  includeFolders_ = value;
  changed();
}

void TFileMask::changed() {
  if (OnChange) OnChange(*this);
}

// ---- TCustomFile -------------------------------------------------------------------------

TCustomFile::TCustomFile(const std::string& fullPath) {
  size_t slash = fullPath.rfind('/');
  if (slash == std::string::npos) {
    fileName_ = fullPath;
  } else {
    // "/a.txt" gives path "/" and name "a.txt"; a bare name keeps an empty path.
    filePath_ = fullPath.substr(0, slash == 0 ? 1 : slash);
    fileName_ = fullPath.substr(slash + 1);
  }
}

TCustomFile::~TCustomFile() {
  if (converts_) converts_->Release();
}

// A file inside a folder follows the folder's current path rather than its own copy.
std::string TCustomFile::FilePath() const { return folder_ ? folder_->FolderPath() : filePath_; }

std::string TCustomFile::FullName() const { return joinPath(FilePath(), fileName_); }

void TCustomFile::setStamp(const TFileStamp& stamp, int32_t attributes) {
  stamp_ = stamp;
  attributes_ = attributes;
}

std::unique_ptr<TStream> TCustomFile::Open(bool forWriting) {
  const std::string name = FullName();
  // Opening for writing leaves the stamp alone; Close records the stamp after the commit.
  if (forWriting) return std::make_unique<TReplaceStream>(name);
  struct stat st;
  int fd = openRegularForReading(name, st);
  if (fd < 0) {
    stamp_ = TFileStamp{};
    return nullptr;
  }
  // The stamp comes from the open descriptor, so it describes the very file being read, even if
  // the name is replaced later.
  stamp_ = TFileStamp::OfHandle(fd);
  attributes_ = attributesOf(name, st);
  return std::make_unique<TOpenedFileStream>(name, fd);
}

bool TCustomFile::Close(std::unique_ptr<TStream>& stream, bool commit) {
  bool ok = true;
  try {
    auto* replace = dynamic_cast<TReplaceStream*>(stream.get());
    if (commit && replace) {
      // The stamp of what this program wrote, not of whatever the name
      // shows after the rename.
      int kept = ::dup(replace->Handle());
      try {
        replace->Commit();
      } catch (...) {
        if (kept >= 0) ::close(kept);
        throw;
      }
      if (kept >= 0) {
        stamp_ = TFileStamp::OfHandle(kept);
        ::close(kept);
      }
    }
  } catch (const Exception& e) {
    // A failure of type Exception is kept as the last file error and answered as false; the stream
    // is reset either way.
    SetLastFileError(e.Message());
    ok = false;
  }
  stream.reset();
  // The stamp stays the one taken from the stream itself (what was read, or
  // what was written): one taken by name now could be another program's
  // newer file, whose change would then go unnoticed.
  ReadAttributes();
  return ok;
}

void TCustomFile::GetTimes(TStream& stream, int64_t& created, int64_t& written) {
  created = written = 0;
  auto* file = dynamic_cast<TFileStream*>(&stream);
  if (!file) return;
  struct statx sx;
  if (::statx(file->Handle(), "", AT_EMPTY_PATH, STATX_BTIME | STATX_MTIME, &sx) != 0) return;
  // Times are nanoseconds since the epoch. The birth time is filled only when the file system
  // reports it in the mask; otherwise it stays 0.
  written = static_cast<int64_t>(sx.stx_mtime.tv_sec) * 1000000000 + sx.stx_mtime.tv_nsec;
  if (sx.stx_mask & STATX_BTIME) created = static_cast<int64_t>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
}

void TCustomFile::SetTimes(TStream& stream, int64_t written, int64_t) {
  auto* file = dynamic_cast<TFileStream*>(&stream);
  if (!file || written <= 0) return;
  struct timespec times[2];
  // UTIME_OMIT leaves the access time untouched, and the creation time argument is ignored.
  times[0].tv_nsec = UTIME_OMIT;
  times[0].tv_sec = 0;
  times[1].tv_sec = written / 1000000000;
  // For example, 1500000000123 becomes 1500 seconds and 123 nanoseconds.
  times[1].tv_nsec = written % 1000000000;
  if (::futimens(file->Handle(), times) != 0)
    throw EStreamError(Format("Cannot set the time of file \"%s\". %s", file->FileName(), SysErrorMessage(errno)));
}

int32_t TCustomFile::ReadAttributes() {
  struct stat st;
  const std::string name = FullName();
  // The attributes become -1 when the name cannot be stat'ed, for example after a delete.
  attributes_ = ::stat(name.c_str(), &st) == 0 ? attributesOf(name, st) : -1;
  return attributes_;
}

void TCustomFile::WriteAttributes(int32_t attributes) {
  if (attributes == -1) return;
  const std::string name = FullName();
  struct stat st;
  if (::stat(name.c_str(), &st) != 0)
    throw EStreamError(Format("Cannot change file \"%s\". %s", name, SysErrorMessage(errno)));
  mode_t mode = st.st_mode & 07777;
  // Read-only clears all three write bits, so 0644 becomes 0444. Otherwise only the owner's write
  // bit is added, so 0444 becomes 0644.
  mode = (attributes & faReadOnly) ? mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
  // chmod runs only when the mode actually changes.
  if (mode != (st.st_mode & 07777) && ::chmod(name.c_str(), mode) != 0)
    throw EStreamError(Format("Cannot change file \"%s\". %s", name, SysErrorMessage(errno)));
  ReadAttributes();
}

void TCustomFile::Refresh() {
  const std::string name = FullName();
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) {
    stamp_ = TFileStamp{};
    attributes_ = -1;
    return;
  }
  stamp_ = TFileStamp::Of(name);
  attributes_ = attributesOf(name, st);
}

bool TCustomFile::ChangedOnDisk() {
  TFileStamp before = stamp_;
  // Refresh replaces the stamp, so a second call answers false until the file changes again.
  Refresh();
  return !sameContentIdentity(before, stamp_);
}

void TCustomFile::Assign(TCustomFile& other) {
  if (&other == this) return;
  fileName_ = other.fileName_;
  // The resolved path is copied, because this file has no folder_ of its own to follow.
  filePath_ = other.FilePath();
  stamp_ = other.stamp_;
  attributes_ = other.attributes_;
  // The chain is shared, not copied: both files then hold a use of the same TConverts.
  TConverts* shared = &other.Converts();
  shared->AddRef();
  if (converts_) converts_->Release();
  converts_ = shared;
}

TConverts& TCustomFile::Converts() {
  if (!converts_) {
    converts_ = new TConverts;
    converts_->AddRef();
    // The folder's chain becomes the first member, so on load the folder's conversions decode
    // before the file's own and encode after them.
    if (folder_ && folder_->ConvertsOrNone()) converts_->Add(folder_->ConvertsOrNone());
  }
  return *converts_;
}

void TCustomFile::Rename(const std::string& newName) {
  if (folder_) {
    folder_->RenameFile(*this, newName);
    return;
  }
  // Outside a folder, the rename stays in the file's own folder.
  std::string target = joinPath(filePath_, newName);
  if (::rename(FullName().c_str(), target.c_str()) != 0)
    throw EStreamError(Format("Cannot rename \"%s\". %s", FullName(), SysErrorMessage(errno)));
  fileName_ = newName;
}

void TCustomFile::Delete() {
  if (folder_) {
    folder_->DeleteFile(*this);
    return;
  }
  if (::unlink(FullName().c_str()) != 0)
    throw EStreamError(Format("Cannot delete \"%s\". %s", FullName(), SysErrorMessage(errno)));
  // After the unlink, stat fails, so Refresh clears the stamp and sets the attributes to -1.
  Refresh();
}

std::string LastFileError() {
  std::lock_guard guard(lastErrorLock());
  return lastError();
}

void SetLastFileError(const std::string& message) {
  std::lock_guard guard(lastErrorLock());
  lastError() = message;
}

bool ReadPieces(TCustomFile& file, size_t pieceSize, const TFilePieceTaker& take) {
  std::unique_ptr<TStream> stream = file.Open(false);
  if (!stream) {
    SetLastFileError(Format("The file \"%s\" does not exist", file.FullName()));
    return false;
  }
  const int64_t expected = file.Size();
  // A piece size of 0 is treated as 1.
  const auto wanted = static_cast<int64_t>(std::max<size_t>(pieceSize, 1));
  int64_t done = 0;
  while (true) {
    // Pieces are not cleared before the read fills them.
    std::unique_ptr<char[]> piece(new char[static_cast<size_t>(wanted)]);
    int64_t n = 0;
    while (n < wanted) {
      const int64_t got = stream->Read(piece.get() + n, wanted - n);
      if (got <= 0) break;
      n += got;
    }
    if (n == 0) break;
    done += n;
    // When take answers false, reading stops early and the length check is skipped.
    if (!take(std::move(piece), static_cast<size_t>(n))) return true;
    // A short piece means end of file. For example, with pieces of 4 and a 10-byte file, take sees
    // 4, 4 and 2 bytes.
    if (n < wanted) break;
  }
  // A file that yields fewer bytes than the size taken at open raises; one that grew while being
  // read does not.
  if (done < expected)
    throw EStreamError(Format("The file \"%s\" ended after %d of its %d bytes while it was read; it may be "
                              "being written",
                              file.FullName(), done, expected));
  return true;
}

bool ReadAll(TCustomFile& file, std::string& text) {
  text.clear();
  // Pieces that stay in the cache: no pass over fresh memory to clear it first.
  constexpr size_t kPiece = 1 << 20;
  try {
    return ReadPieces(file, kPiece, [&](std::unique_ptr<char[]> piece, size_t size) {
      // Pieces are never empty, so text is empty only before the first piece, and the reserve
      // happens once.
      if (text.empty()) ReserveText(text, static_cast<size_t>(std::max<int64_t>(file.Size(), 0)));
      text.append(piece.get(), size);
      return true;
    });
  } catch (...) {
    // On any failure text is cleared, so a caller never keeps partial content.
    text.clear();
    throw;
  }
}

bool LoadFileText(TCustomFile& file, std::string& text, std::string* notes) {
  if (notes) notes->clear();
  if (!ReadAll(file, text)) return false;
  TConverts& chain = file.Converts();
  // Detection sees the full name and the raw bytes before any member decodes them.
  chain.DetectAll(file.FullName(), text);
  chain.Decode(text, &file);
  if (notes) *notes = chain.DecodeNotes();
  return true;
}

void SaveFileText(TCustomFile& file, std::string text, bool encode) {
  // text is taken by value, so encoding never changes the caller's string. When Encode raises,
  // nothing is opened or written.
  if (encode) file.Converts().Encode(text, &file);
  std::unique_ptr<TStream> out = file.Open(true);
  out->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  if (!file.Close(out, true)) throw EStreamError(LastFileError());
}

// ---- TCustomFolder -------------------------------------------------------------------------

TCustomFolder::TCustomFolder() = default;

TCustomFolder::~TCustomFolder() {
  MarkDestroying();
  clearItems();
  // Each subfolder is detached before it is released, so one that outlives this folder has no
  // parent_ pointing here.
  for (TCustomFolder* sub : subfolders_) {
    sub->parent_ = nullptr;
    sub->Release();
  }
  subfolders_.clear();
  if (mask_) mask_->Release();
  if (converts_) converts_->Release();
}

TRefPtr<TCustomFolder> TCustomFolder::CreateFolder(const std::string& path, TFileMask* mask) {
  for (const TFolderKind& kind : FolderKinds()) {
    if (!kind.Accepts(path)) continue;
    TRefPtr<TCustomFolder> folder(kind.Create());
    // The mask is set before SetPath, because SetPath refreshes the listing and the listing
    // filters by the mask.
    folder->SetMask(mask);
    folder->SetPath(path);
    return folder;
  }
  // When no kind accepts the path, an empty holder is answered.
  return {};
}

void TCustomFolder::SetPath(const std::string& path) {
  // An unchanged path causes no new listing.
  if (path == folderPath_) return;
  clearItems();
  folderPath_ = path;
  std::string_view p = path;
  // A trailing separator is dropped for the name, except for a one-character path: "/a/b/" gives
  // "b", and "/" gives an empty name.
  if (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.remove_suffix(1);
  size_t slash = p.find_last_of("/\\");
  folderName_ = std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
  Refresh();
}

TCustomFile* TCustomFolder::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

TCustomFile* TCustomFolder::FindFile(std::string_view name) const {
  for (TCustomFile* f : items_)
    if (f->FileName() == name) return f;
  return nullptr;
}

TCustomFolder* TCustomFolder::Subfolders(int index) const {
  if (index < 0 || index >= SubfolderCount()) return nullptr;
  return subfolders_[static_cast<size_t>(index)];
}

TCustomFolder* TCustomFolder::FindSubfolder(std::string_view name) const {
  for (TCustomFolder* f : subfolders_)
    if (f->FolderName() == name) return f;
  return nullptr;
}

std::string TCustomFolder::childPath(const std::string& name) const { return joinPath(folderPath_, name); }

TCustomFolder* TCustomFolder::AddSubfolder(const std::string& name) {
  // The new subfolder shares this folder's mask and chain, each with a use taken. Its path is set
  // directly without a Refresh, so it has no listing until it is refreshed.
  TCustomFolder* sub = newOfSameKind();
  sub->AddRef();
  sub->parent_ = this;
  sub->SetMask(mask_);
  if (converts_) {
    converts_->AddRef();
    sub->converts_ = converts_;
  }
  sub->folderPath_ = childPath(name);
  sub->folderName_ = name;
  subfolders_.push_back(sub);
  update();
  return sub;
}

// Without a mask every name matches.
bool TCustomFolder::Matches(std::string_view name) const { return !mask_ || mask_->Matches(name); }

void TCustomFolder::SetMask(TFileMask* mask) {
  if (mask == mask_) return;
  if (mask) mask->AddRef();
  if (mask_) mask_->Release();
  mask_ = mask;
}

TConverts& TCustomFolder::Converts() {
  if (!converts_) {
    converts_ = new TConverts;
    converts_->AddRef();
  }
  return *converts_;
}

TMemoryIniFile& TCustomFolder::Settings() {
  // The settings are created empty on first use.
  if (!settings_) settings_ = std::make_unique<TMemoryIniFile>();
  return *settings_;
}

TCustomFile* TCustomFolder::addItem(const std::string& name) {
  auto* file = new TCustomFile;
  // The folder holds one use of each listed file.
  file->AddRef();
  file->fileName_ = name;
  file->folder_ = this;
  items_.push_back(file);
  return file;
}

void TCustomFolder::removeItem(size_t index) {
  TCustomFile* file = items_[index];
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  // A holder keeps a file that still knows where it was.
  file->filePath_ = folderPath_;
  file->folder_ = nullptr;
  // The file leaves the folder, and it is destroyed here unless another holder keeps it.
  file->Release();
}

void TCustomFolder::removeSubfolder(size_t index) {
  TCustomFolder* sub = subfolders_[index];
  subfolders_.erase(subfolders_.begin() + static_cast<std::ptrdiff_t>(index));
  sub->parent_ = nullptr;
  sub->Release();
}

void TCustomFolder::clearItems() {
  while (!items_.empty()) removeItem(items_.size() - 1);
}

void TCustomFolder::update() {
  // No OnUpdate is sent while the folder is being destroyed.
  if (OnUpdate && !Destroying()) OnUpdate(*this);
}

void TCustomFolder::RenameFile(TCustomFile& file, const std::string& newName) {
  // The new name is placed in this folder, so a rename never moves the file to another folder.
  std::string target = childPath(newName);
  if (::rename(file.FullName().c_str(), target.c_str()) != 0)
    throw EStreamError(Format("Cannot rename \"%s\". %s", file.FullName(), SysErrorMessage(errno)));
  file.fileName_ = newName;
  update();
}

void TCustomFolder::DeleteFile(TCustomFile& file) {
  if (::unlink(file.FullName().c_str()) != 0)
    throw EStreamError(Format("Cannot delete \"%s\". %s", file.FullName(), SysErrorMessage(errno)));
  auto it = std::find(items_.begin(), items_.end(), &file);
  // keep holds the file across removeItem, whose Release could otherwise drop the last use before
  // file.Refresh runs.
  TRefPtr<TCustomFile> keep(&file);
  if (it != items_.end()) removeItem(static_cast<size_t>(it - items_.begin()));
  file.Refresh();
  update();
}

// ---- TDiskFolder -----------------------------------------------------------------------------

bool TDiskFolder::Accepts(const std::string& path) {
  // Only an absolute path that names an existing directory is accepted.
  if (path.empty() || path[0] != '/') return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool TDiskFolder::leadsBackUp(const TFileStamp& directory) const {
  // The device and inode of this folder and of each ancestor are compared with the candidate, so a
  // link to any folder above counts as a loop.
  for (const TCustomFolder* f = this; f; f = f->Parent()) {
    TFileStamp s = TFileStamp::Of(f->FolderPath());
    if (s.Exists && s.Device == directory.Device && s.Inode == directory.Inode) return true;
  }
  return false;
}

// The listing is updated by mark and sweep. Existing entries get a seen flag, and new ones are
// appended together with a true flag so the indexes stay aligned. Unseen entries are then removed
// from the back, so the indexes of those not yet visited stay valid. The answer is whether
// anything changed here or in a refreshed subfolder.
bool TDiskFolder::Refresh() {
  notes_.clear();
  const std::string& path = FolderPath();
  DIR* dir = ::opendir(path.c_str());
  if (!dir) {
    bool had = !items_.empty() || !subfolders_.empty();
    // A missing folder leaves no note; any other error to open it does. The listing is cleared,
    // and an update is sent only if something had been listed.
    if (errno != ENOENT) notes_ = Format("Cannot list \"%s\". %s", path, SysErrorMessage(errno));
    clearItems();
    while (!subfolders_.empty()) removeSubfolder(subfolders_.size() - 1);
    if (had) update();
    return had;
  }
  const TFileMask* mask = Mask();
  const bool listFolders = !mask || mask->IncludeFolders();
  std::vector<bool> itemSeen(items_.size()), folderSeen(subfolders_.size());
  bool changed = false;
  const int fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // fstatat follows links, so a dangling link fails here and is skipped; a loop of links is
    // noted.
    if (::fstatat(fd, name.c_str(), &st, 0) != 0) {
      if (errno == ELOOP) notes_ += Format("\"%s\" is a symbolic-link loop; not followed\n", childPath(name));
      continue;  // a dangling link or an entry gone meanwhile
    }
    if (S_ISDIR(st.st_mode)) {
      if (!listFolders) continue;
      struct stat linkSt;
      // A second stat without following tells whether the folder entry is a link; only links are
      // checked for loops.
      bool isLink = ::fstatat(fd, name.c_str(), &linkSt, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(linkSt.st_mode);
      TFileStamp id = TFileStamp::Of(childPath(name));
      if (isLink && leadsBackUp(id)) {
        notes_ += Format("\"%s\" leads back to a folder above it (a symbolic-link loop); not followed\n", childPath(name));
        continue;
      }
      auto it = std::find_if(subfolders_.begin(), subfolders_.end(), [&](TCustomFolder* f) { return f->FolderName() == name; });
      if (it != subfolders_.end()) {
        folderSeen[static_cast<size_t>(it - subfolders_.begin())] = true;
      } else {
        AddSubfolder(name);
        folderSeen.push_back(true);
        changed = true;
      }
      continue;
    }
    // Pipes, devices and names the mask rejects are skipped; the mask does not filter folders.
    if (!S_ISREG(st.st_mode) || !Matches(name)) continue;
    TFileStamp stamp = TFileStamp::Of(childPath(name));
    // The entry may vanish between the listing and the stat by name; it is then skipped.
    if (!stamp.Exists) continue;
    int32_t attributes = attributesOf(childPath(name), st);
    auto it = std::find_if(items_.begin(), items_.end(), [&](TCustomFile* f) { return f->FileName() == name; });
    TCustomFile* file;
    if (it != items_.end()) {
      file = *it;
      itemSeen[static_cast<size_t>(it - items_.begin())] = true;
      // An existing file counts as changed when its content identity or its attributes differ from
      // what it had.
      if (!sameContentIdentity(file->Stamp(), stamp) || file->Attributes() != attributes) changed = true;
    } else {
      file = addItem(name);
      itemSeen.push_back(true);
      changed = true;
    }
    file->setStamp(stamp, attributes);
  }
  ::closedir(dir);
  for (size_t i = items_.size(); i-- > 0;)
    if (!itemSeen[i]) {
      removeItem(i);
      changed = true;
    }
  for (size_t i = subfolders_.size(); i-- > 0;)
    if (!folderSeen[i]) {
      removeSubfolder(i);
      changed = true;
    }
  for (TCustomFolder* sub : std::vector<TCustomFolder*>(subfolders_))
    if (sub->Count() > 0 || sub->SubfolderCount() > 0) changed |= sub->Refresh();
  if (changed) update();
  return changed;
}

// ---- TFtpFolder ------------------------------------------------------------------------------

bool TFtpFolder::Accepts(const std::string& path) {
  return path.size() >= 6 && AnsiSameText(std::string_view(path).substr(0, 6), "ftp://");
}

// ---- kinds --------------------------------------------------------------------------------------

void RegisterFolderKind(const TFolderKind& kind) {
  FolderKinds_& k = folderKinds();
  std::lock_guard guard(k.lock);
  // New kinds go after the built-in ones, so the built-in kinds win for a path that more than one
  // kind accepts.
  k.kinds.push_back(kind);
}

std::vector<TFolderKind> FolderKinds() {
  FolderKinds_& k = folderKinds();
  std::lock_guard guard(k.lock);
  // A copy is taken under the lock, so CreateFolder can walk it while other code registers kinds.
  return k.kinds;
}

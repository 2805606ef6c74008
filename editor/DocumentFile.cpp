/*
 * Binds a file name to a TCustomFile and its conversion chain, and remembers the stamp, the load
 * date and the length and MD5 of the text last loaded or saved. LoadText and LoadInPieces read the
 * file and set that state; Save encodes and writes, sets the date, then takes the new stamp.
 * CheckDisk compares the stamp on disk with the one remembered. MatchesSavedText compares a text
 * with the remembered one, whose digest may still be computing on another thread. SetFileName and
 * forgetLoad clear the stamp, so the name counts as never having been on disk.
 */
#include "editor/DocumentFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <system_error>

#include "platform/Exceptions.h"
#include "platform/Format.h"
#include "files/CustomConvert.h"
#include "files/FileSys.h"
#include "files/TextEncodings.h"
#include "platform/Streams.h"

namespace {

constexpr int64_t kNsPerSecond = 1000000000;
constexpr int64_t kOneMinuteNs = 60 * kNsPerSecond;
// The edit buffer's offsets are 32-bit.
constexpr int64_t kLargestText = std::numeric_limits<int32_t>::max();

// For example, MTimeSec 2 and MTimeNsec 5 give 2000000005.
int64_t mtimeNs(const TFileStamp& stamp) { return stamp.MTimeSec * kNsPerSecond + stamp.MTimeNsec; }

std::string tooLarge(const std::string& fileName, int64_t size) {
  return Format("The file \"%s\" is too large to edit: %d bytes, the editor holds at most %d.", fileName, size,
                kLargestText);
}

std::string kindOfNonRegular(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

TDocumentFile::TDocumentFile() = default;
TDocumentFile::TDocumentFile(std::string fileName) : fileName_(std::move(fileName)) {}
TDocumentFile::~TDocumentFile() = default;
TDocumentFile::TDocumentFile(TDocumentFile&&) noexcept = default;
TDocumentFile& TDocumentFile::operator=(TDocumentFile&&) noexcept = default;

TCustomFile& TDocumentFile::File() {
  // A fresh file object is made when there is none or the name changed.
  if (!file_ || file_->FullName() != fileName_) {
    TRefPtr<TCustomFile> file(new TCustomFile(fileName_));
    // A new name keeps the conversions the text was loaded with.
    if (file_ && file_->HasConverts()) {
      TConverts& from = file_->Converts();
      for (int i = 0; i < from.Count(); ++i) file->Converts().Add(from.Items(i));
    }
    file_ = file;
  }
  return *file_;
}

void TDocumentFile::SetFileName(std::string fileName) {
  if (fileName == fileName_) return;
  fileName_ = std::move(fileName);
  // The file there is not the one that was loaded or saved.
  stamp_ = TFileStamp{};
}

int64_t TDocumentFile::loadableSize() const {
  struct stat st {};
  if (::stat(fileName_.c_str(), &st) != 0) {
    // A missing file is no error: it answers -1 and loads as an empty text.
    if (errno == ENOENT) return -1;
    throw EStreamError(Format("Cannot open file \"%s\". %s", fileName_, SysErrorMessage(errno)));
  }
  if (!S_ISREG(st.st_mode))
    throw EStreamError(Format("\"%s\" is %s, not a file that can be edited.", fileName_, kindOfNonRegular(st.st_mode)));
  if (st.st_size > kLargestText) throw EStreamError(tooLarge(fileName_, st.st_size));
  return st.st_size;
}

void TDocumentFile::forgetLoad() {
  stamp_ = TFileStamp{};
  loadDateNs_ = 0;
  RememberSavedText(std::string_view());
}

std::shared_ptr<const std::string> TDocumentFile::LoadText(std::string* notes) {
  // Called only for its raises; a missing file gets through.
  loadableSize();
  // Clearing file_ first makes File() build a new object without copying the old conversions.
  file_ = nullptr;
  TCustomFile& file = File();
  auto text = std::make_shared<std::string>();
  if (!LoadFileText(file, *text, notes)) {
    forgetLoad();
    return text;
  }
  // The decoded text can be longer than the file, so it is checked again.
  if (static_cast<int64_t>(text->size()) > kLargestText)
    throw EStreamError(tooLarge(fileName_, static_cast<int64_t>(text->size())));
  stamp_ = file.Stamp();
  loadDateNs_ = mtimeNs(stamp_);
  RememberSavedText(std::shared_ptr<const std::string>(text));
  return text;
}

void TDocumentFile::LoadInPieces(const TTextPieceTaker& take, std::string* notes) {
  // A missing file (-1) is below kPiecesFrom and goes through LoadText.
  if (loadableSize() < kPiecesFrom) {
    take(*LoadText(notes), true);
    return;
  }
  file_ = nullptr;
  TCustomFile& file = File();
  if (notes) notes->clear();
  // When conversions are already set, ReadPieces is never called and exists stays false.
  bool decoded = file.Converts().Count() > 0;  // the folder's conversions always apply
  bool first = true;
  int64_t length = 0;
  TUtf8Check utf8;
  TPieceDigest digest;
  const bool exists = !decoded && ReadPieces(file, kPieceSize, [&](std::unique_ptr<char[]> data, size_t size) {
    const std::string_view piece(data.get(), size);
    // Each registered conversion sees the first piece; if any accepts it, reading stops before any
    // piece is taken.
    if (first) {
      for (const TConvertRegistration& kind : ConvertRegister())
        if (kind.Class->Accepts(file.FullName(), piece)) decoded = true;
      if (decoded) return false;
    }
    length += static_cast<int64_t>(size);
    // The running total is checked because the file may have grown since it was measured.
    if (length > kLargestText) throw EStreamError(tooLarge(fileName_, length));
    utf8.Add(piece);
    take(piece, first);
    first = false;
    digest.Add(std::move(data), size);
    return true;
  });
  if (!decoded) {
    const TUtf8Scan scan = utf8.Result();
    // The pieces already taken are replaced: LoadText delivers the whole decoded text as a new
    // first piece.
    decoded = scan.valid && scan.multiByte;  // a UTF-8 text, converted when that loses nothing
  }
  if (decoded) {
    take(*LoadText(notes), true);
    return;
  }
  if (!exists) {
    forgetLoad();
    take({}, true);
    return;
  }
  // No piece arrived, so the taker still gets an empty first piece to start its text.
  if (first) take({}, true);  // emptied since it was looked at
  stamp_ = file.Stamp();
  loadDateNs_ = mtimeNs(stamp_);
  // The digest comes from the pieces, so the text is never hashed as a whole.
  hasDigest_ = true;
  savedLength_ = length;
  savedDigest_ = digest.Finish();
}

bool TDocumentFile::IsReadOnlyFile(const std::string& fileName) {
  // A missing file is not counted as read-only.
  return ::access(fileName.c_str(), F_OK) == 0 && ::access(fileName.c_str(), W_OK) != 0;
}

TDiskState TDocumentFile::CheckDisk() const {
  TFileStamp now = TFileStamp::Of(fileName_);
  // A document never stamped is Unchanged whatever exists under its name.
  if (!stamp_.Exists) return TDiskState::Unchanged;
  if (!now.Exists) return TDiskState::Deleted;
  return now == stamp_ ? TDiskState::Unchanged : TDiskState::Changed;
}

void TDocumentFile::AcceptDiskState() { stamp_ = TFileStamp::Of(fileName_); }

void TDocumentFile::Save(std::string_view text, TFileDateMode mode, bool encode) {
  int64_t dateNs = loadDateNs_;
  // Each StepOneMinute save adds 60 s to the last date. A load at T gives T+60 s, then T+120 s.
  if (dateNs != 0 && mode == TFileDateMode::StepOneMinute) dateNs += kOneMinuteNs;

  TCustomFile& file = File();
  // The text is copied only when there are conversions to rewrite it.
  std::string encoded;
  std::string_view bytes = text;
  if (encode && file.Converts().Count() > 0) {
    encoded.assign(text);
    file.Converts().Encode(encoded, &file);
    bytes = encoded;
  }
  std::unique_ptr<TStream> out = file.Open(true);
  out->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // A load date of 0 (no file at load) leaves the system's time of the write.
  if (dateNs != 0 && mode != TFileDateMode::ActualDate) file.SetTimes(*out, dateNs, 0);
  // The file object takes the stamp of what it wrote from the written file
  // itself: one taken by name could be another program's write just after.
  if (!file.Close(out, true)) throw EStreamError(LastFileError());
  stamp_ = file.Stamp();
  // Reached only after Close succeeded, so a failed save does not advance the date.
  if (mode == TFileDateMode::StepOneMinute) loadDateNs_ = dateNs;
  RememberSavedText(text);
}

void TDocumentFile::RememberSavedText(std::string_view text) {
  hasDigest_ = true;
  savedLength_ = static_cast<int64_t>(text.size());
  std::promise<TMd5Digest> digest;
  // Setting the promise at once gives a ready shared_future, of the same kind the background path
  // stores.
  digest.set_value(Md5Of(text));
  savedDigest_ = digest.get_future().share();
}

void TDocumentFile::RememberSavedText(std::shared_ptr<const std::string> text) {
  // A null text is remembered as an empty one.
  if (!text || text->size() < kBackgroundDigestFrom) {
    RememberSavedText(text ? std::string_view(*text) : std::string_view());
    return;
  }
  hasDigest_ = true;
  savedLength_ = static_cast<int64_t>(text->size());
  try {
    // Taken while the editor takes the text in; the thread's hold on the
    // text ends with it.
    savedDigest_ = std::async(std::launch::async, [text]() mutable {
                     TMd5Digest digest = Md5Of(*text);
                     // Releasing the copy inside the thread frees the text once it is hashed, not
                     // when the future goes.
                     text.reset();
                     return digest;
                   }).share();
  } catch (const std::system_error&) {
    RememberSavedText(std::string_view(*text));  // no thread to be had
  }
}

bool TDocumentFile::MatchesSavedText(std::string_view text) const {
  // The digest is computed only when the lengths agree, and get() waits for a background digest.
  return hasDigest_ && static_cast<int64_t>(text.size()) == savedLength_ && savedDigest_.valid() &&
         Md5Of(text) == savedDigest_.get();
}

std::string WithFinalLineEnd(std::string text) {
  if (text.empty() || text.back() == '\n' || text.back() == '\r') return text;
  size_t last = text.find_last_of("\r\n");
  // "ab" gets CR LF. "a\rb" gets CR, "a\r\nb" gets CR LF and "a\nb" gets LF, each from the nearest
  // line end before it.
  if (last == std::string::npos) text += "\r\n";
  else if (text[last] == '\r') text += "\r";
  else if (last > 0 && text[last - 1] == '\r') text += "\r\n";
  else text += "\n";
  return text;
}

#pragma once
// The file side of one document: its name, what the file was when it was
// loaded or last saved (identity and dates), and the digest of the text as
// loaded or saved, so that undoing back to it clears the modified state and
// an outside change or deletion is noticed before it is overwritten or lost.
//
// No widgets: the text itself lives in the editor. The bytes go through
// the file layer's file object (TCustomFile) and its conversion chain, so a
// UTF-8, UTF-16 or form file is edited as text and saved back in its form.
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "editor/TextDigest.h"

#include "platform/FileStamp.h"
#include "platform/RefCounted.h"

class TCustomFile;

// How the modification time of a saved file is set.
enum class TFileDateMode : uint8_t {
  ActualDate = 0,    // the system's time of the write
  StepOneMinute = 1, // the date at loading plus one minute per save
  PreserveOld = 2,   // the date at loading
};

// What the file on disk is compared with what was loaded or last saved.
enum class TDiskState { Unchanged, Changed, Deleted };

class TDocumentFile {
public:
  TDocumentFile();
  explicit TDocumentFile(std::string fileName);
  ~TDocumentFile();
  TDocumentFile(TDocumentFile&&) noexcept;
  TDocumentFile& operator=(TDocumentFile&&) noexcept;

  const std::string& FileName() const { return fileName_; }
  // A new name (Save As): the file there is not the one that was loaded.
  void SetFileName(std::string fileName);

  // Reads the whole file, decodes it through its conversions and remembers
  // its identity, its date and the digest of the text. A file that does not
  // exist reads as an empty text (a new document bound to the name). Only
  // regular files are read: a folder, pipe or device raises EStreamError
  // with a message saying so, as does a file too large for the edit buffer.
  // notes (when given) receives what the conversions tell the user.
  // The digest of a large text is taken on another thread, which holds the
  // text until it is done, so the caller may hand the text on at once.
  std::shared_ptr<const std::string> LoadText(std::string* notes = nullptr);
  // The same, the text as a string of its own.
  std::string Load(std::string* notes = nullptr) { return *LoadText(notes); }

  // Takes a piece of the text; `first` begins the text anew, dropping what
  // was taken before.
  using TTextPieceTaker = std::function<void(std::string_view piece, bool first)>;
  // Like LoadText, but a file of kPiecesFrom bytes or more is handed over
  // piece by piece as it is read and digested beside it, so no copy of the
  // whole text is made on the way. A text that its conversions decode (as
  // found at its start, or UTF-8 found through it) comes whole instead, as
  // a new first piece. When it raises, the pieces taken are no text.
  void LoadInPieces(const TTextPieceTaker& take, std::string* notes = nullptr);
  static constexpr int64_t kPiecesFrom = int64_t(4) << 20;
  static constexpr size_t kPieceSize = size_t(1) << 20;
  // The file object, with its conversion chain.
  TCustomFile& File();

  // The file carries no write permission for this user.
  static bool IsReadOnlyFile(const std::string& fileName);

  // The file's state on disk against the one loaded or last saved. A
  // document never bound to a file on disk is Unchanged while the name
  // does not exist.
  TDiskState CheckDisk() const;
  // Takes the file as it is now as the known state (after the user chose to
  // keep the document's text), so the same change is not reported again.
  void AcceptDiskState();
  // The file existed when it was loaded or last saved.
  bool WasOnDisk() const { return stamp_.Exists; }

  // Encodes text through the conversions (unless encode is false), writes
  // it through the replace stream and sets its date by mode. The date of
  // mode 1 advances only when the write succeeded. Raises EFileConvertError
  // when a conversion would lose characters (nothing written), EStreamError
  // when writing fails, leaving the file and the remembered state as they were.
  void Save(std::string_view text, TFileDateMode mode, bool encode = true);

  // The modification time at loading (0 when the file did not exist), in
  // nanoseconds since the epoch, as later saves in modes 1 and 2 use it.
  int64_t LoadDateNs() const { return loadDateNs_; }

  // Remembers text as the saved text (after a load or save).
  void RememberSavedText(std::string_view text);
  // The same for a text that is not changed while the digest is taken:
  // from kBackgroundDigestFrom bytes on, it is taken on another thread.
  void RememberSavedText(std::shared_ptr<const std::string> text);
  bool HasSavedDigest() const { return hasDigest_; }
  // The text is the saved one: same length, then same MD5 digest (waiting
  // for it when it is still being taken).
  bool MatchesSavedText(std::string_view text) const;

  static constexpr size_t kBackgroundDigestFrom = size_t(1) << 20;

private:
  // Raises when the name is no regular file or one too large to edit;
  // answers its size, -1 when it does not exist.
  int64_t loadableSize() const;
  void forgetLoad();

  std::string fileName_;
  TRefPtr<TCustomFile> file_;
  TFileStamp stamp_;
  int64_t loadDateNs_ = 0;
  bool hasDigest_ = false;
  int64_t savedLength_ = 0;
  std::shared_future<TMd5Digest> savedDigest_;
};

// The text with a line end after its last line when that line has none and
// the text is not empty: the line end of the line before it, CR LF when the
// text has none at all.
std::string WithFinalLineEnd(std::string text);

#pragma once
// File objects, folders and masks.
//
// A document refers to a file object (TCustomFile): it knows its folder and
// name, opens a stream for reading or for safe replacement, notices changes
// other programs make (by device, inode, 64-bit size and nanosecond
// modification time) and carries the document's conversion chain. Folder
// objects list the files of a directory through a mask (TFileMask) and hold
// their subfolders; a folder is made from a path by the first registered
// folder kind that accepts it.
//
// Port decisions for Linux: paths are POSIX paths ("/" separates, a disk
// folder's path is absolute); names are compared exactly, so two files whose
// names differ only in case are two files (masks still match without regard
// to case); read-only means no write permission and hidden means a name
// starting with "."; only regular files are listed and read.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileStamp.h"
#include "platform/RefCounted.h"

class TConverts;
class TCustomFolder;
class TMemoryIniFile;
class TStream;

// File attributes: the ones Linux has.
enum : int32_t {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faDirectory = 0x10,
  faSymLink = 0x400,
};

// The wildcard patterns of a folder listing ("*.pas;*.inc").
class TFileMask : public TRefCounted {
public:
  TFileMask() = default;
  explicit TFileMask(std::string_view text) { SetText(text); }

  // The patterns are the text split at ";".
  void SetText(std::string_view text);
  std::string GetText() const;
  int Count() const { return static_cast<int>(patterns_.size()); }
  const std::string& Pattern(int index) const { return patterns_.at(static_cast<size_t>(index)); }

  // A pattern matches the name without regard to case; a name without "."
  // is tried once more with "." appended, so "*." and "*.*" match "Makefile".
  bool Matches(std::string_view name) const;

  bool IncludeFolders() const { return includeFolders_; }
  void SetIncludeFolders(bool value);
  std::function<void(TFileMask&)> OnChange;

private:
  void changed();
  std::vector<std::string> patterns_;
  bool includeFolders_ = true;
};

class TCustomFile : public TRefCounted {
public:
  // Splits a full path into FilePath and FileName.
  explicit TCustomFile(const std::string& fullPath = "");
  ~TCustomFile() override;

  const std::string& FileName() const { return fileName_; }
  // The folder's path when the file is in a folder, else its own.
  std::string FilePath() const;
  // The path, a separator when it does not end in one (the kind that occurs
  // last in it, "/" when none does), and the name.
  std::string FullName() const;
  TCustomFolder* Folder() const { return folder_; }

  // What was seen at the last open, commit or refresh.
  const TFileStamp& Stamp() const { return stamp_; }
  bool Exists() const { return stamp_.Exists; }
  // Modification time in whole seconds since 1970, -1 when the file does not exist.
  int64_t Age() const { return stamp_.Exists ? stamp_.MTimeSec : -1; }
  int64_t Size() const { return stamp_.Size; }
  // fa* flags, -1 when unknown.
  int32_t Attributes() const { return attributes_; }

  // For reading: none when the file does not exist; raises EStreamError for
  // anything but a regular file (a pipe or device would block or never
  // end). For writing: a replace stream, which replaces the file only when
  // Close commits it.
  virtual std::unique_ptr<TStream> Open(bool forWriting);
  // Commits a replace stream when commit is set and frees the stream; the
  // stamp is then that of the file written (or read), the attributes are
  // read anew. Never raises: a failure answers false and its message
  // becomes LastFileError().
  virtual bool Close(std::unique_ptr<TStream>& stream, bool commit);

  // Times of an open file in nanoseconds since 1970: the birth time (0 where
  // the file system keeps none) and the modification time. Setting uses
  // values above 0; a birth time cannot be set on Linux.
  virtual void GetTimes(TStream& stream, int64_t& created, int64_t& written);
  virtual void SetTimes(TStream& stream, int64_t written, int64_t created);

  virtual int32_t ReadAttributes();
  // faReadOnly takes the write permission away or gives the owner's back;
  // -1 does nothing. Raises EStreamError when the file cannot be changed.
  virtual void WriteAttributes(int32_t attributes);

  // Reads the file's stamp and attributes anew.
  virtual void Refresh();
  // Refresh, and whether the file's identity, size or modification time
  // differs from before.
  virtual bool ChangedOnDisk();

  // Copies name, path, stamp and attributes and shares the other's chain.
  void Assign(TCustomFile& other);

  // The conversion chain, created on first use (with the folder's chain as
  // its first member when the folder has one).
  TConverts& Converts();
  bool HasConverts() const { return converts_ != nullptr; }

  // Through the folder when the file is in one, else on disk. Raise
  // EStreamError on failure.
  void Rename(const std::string& newName);
  void Delete();

private:
  friend class TCustomFolder;
  friend class TDiskFolder;
  void setStamp(const TFileStamp& stamp, int32_t attributes);

  std::string fileName_;
  std::string filePath_;
  TCustomFolder* folder_ = nullptr;
  TFileStamp stamp_;
  int32_t attributes_ = -1;
  TConverts* converts_ = nullptr;
};

// The message of the last failed Close, process-wide.
std::string LastFileError();
void SetLastFileError(const std::string& message);

// Reads every byte of the file into text. Answers false when the file does
// not exist (LastFileError says so); raises EStreamError when it is not a
// regular file, cannot be read, or ends before the size it had when opened:
// a text cut short is never answered as the file's content.
bool ReadAll(TCustomFile& file, std::string& text);
// The same in pieces of at most pieceSize bytes, each handed to take as it
// is read (the piece is take's to keep); take answers false to stop reading.
// Nothing of the whole file is held at once.
using TFilePieceTaker = std::function<bool(std::unique_ptr<char[]> piece, size_t size)>;
bool ReadPieces(TCustomFile& file, size_t pieceSize, const TFilePieceTaker& take);

// Loads a document's text: every byte of the file, then the kinds of
// conversion the content shows are added to the file's chain and the chain
// decodes. Answers false when the file does not exist; raises like ReadAll.
// notes (when given) receives what the conversions tell the user (characters
// a code page lacks, a form that could not be read), "" when nothing.
bool LoadFileText(TCustomFile& file, std::string& text, std::string* notes = nullptr);
// Saves a document's text: the chain encodes it (raising EFileConvertError
// when a conversion would lose data; the caller asks the user and then calls
// the chain's AcceptLoss, or saves without the chain) and the result replaces
// the file on commit. Raises EStreamError when the file cannot be written;
// the old file then stays as it was.
void SaveFileText(TCustomFile& file, std::string text, bool encode = true);

class TCustomFolder : public TRefCounted {
public:
  ~TCustomFolder() override;

  // The folder of the first registered kind that accepts the path, with a
  // use of mask, listed; none when no kind accepts it.
  static TRefPtr<TCustomFolder> CreateFolder(const std::string& path, TFileMask* mask);

  const std::string& FolderPath() const { return folderPath_; }
  const std::string& FolderName() const { return folderName_; }
  // A different path clears the items, sets the path and name, and refreshes.
  void SetPath(const std::string& path);
  // Re-reads the listing; answers whether anything changed.
  virtual bool Refresh() { return false; }

  int Count() const { return static_cast<int>(items_.size()); }
  // The folder holds one use of each item; a holder that keeps an item
  // past a refresh that drops it takes a use of its own.
  TCustomFile* Items(int index) const;
  TCustomFile* FindFile(std::string_view name) const;
  int SubfolderCount() const { return static_cast<int>(subfolders_.size()); }
  TCustomFolder* Subfolders(int index) const;
  TCustomFolder* FindSubfolder(std::string_view name) const;
  TCustomFolder* Parent() const { return parent_; }

  // A folder of the same kind for FolderPath/name, with this folder's mask
  // and chain, listed among the subfolders. Not refreshed.
  TCustomFolder* AddSubfolder(const std::string& name);
  bool Matches(std::string_view name) const;

  TFileMask* Mask() const { return mask_; }
  void SetMask(TFileMask* mask);
  TConverts& Converts();
  TConverts* ConvertsOrNone() const { return converts_; }
  // The folder's own settings (the file browser keeps its "QuillPath.cfg" here).
  TMemoryIniFile& Settings();

  // Problems of the last refresh that did not stop it (a symbolic-link loop
  // not followed, an entry that could not be read), one per line.
  const std::string& Notes() const { return notes_; }

  // Raised by each change of the items or subfolders.
  std::function<void(TCustomFolder&)> OnUpdate;

  virtual void RenameFile(TCustomFile& file, const std::string& newName);
  virtual void DeleteFile(TCustomFile& file);

protected:
  TCustomFolder();
  virtual TCustomFolder* newOfSameKind() const = 0;
  // Adds or removes items; the folder keeps a use of each item it lists.
  TCustomFile* addItem(const std::string& name);
  void removeItem(size_t index);
  void removeSubfolder(size_t index);
  void clearItems();
  void update();
  std::string childPath(const std::string& name) const;

  std::vector<TCustomFile*> items_;
  std::vector<TCustomFolder*> subfolders_;
  std::string notes_;

private:
  std::string folderPath_;
  std::string folderName_;
  TCustomFolder* parent_ = nullptr;  // not counted: a parent outlives no child's holders
  TFileMask* mask_ = nullptr;
  TConverts* converts_ = nullptr;
  std::unique_ptr<TMemoryIniFile> settings_;
};

// A directory on a local file system, given by an absolute path.
class TDiskFolder : public TCustomFolder {
public:
  static bool Accepts(const std::string& path);
  // Lists the regular files that match the mask and, without a mask or
  // with one that includes folders, the subfolders; items and subfolders
  // keep their objects by name. Subfolders that hold a listing are
  // refreshed too. A subfolder that is the same directory as this folder
  // or one above it (a symbolic-link loop) is not listed, with a note.
  bool Refresh() override;

protected:
  TCustomFolder* newOfSameKind() const override { return new TDiskFolder; }

private:
  bool leadsBackUp(const TFileStamp& directory) const;
};

// Paths starting with "ftp://": accepted, listed as empty.
class TFtpFolder : public TCustomFolder {
public:
  static bool Accepts(const std::string& path);

protected:
  TCustomFolder* newOfSameKind() const override { return new TFtpFolder; }
};

struct TFolderKind {
  const char* Name;
  bool (*Accepts)(const std::string& path);
  TCustomFolder* (*Create)();
};
// Registered kinds in registration order; TDiskFolder and TFtpFolder first.
void RegisterFolderKind(const TFolderKind& kind);
std::vector<TFolderKind> FolderKinds();

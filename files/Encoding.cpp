/*
 * Reads the list of character sets from an INI file once per process and keeps it behind a mutex.
 * Each entry is a reference-counted TEncodingInfo that builds its 256-byte load and save tables
 * lazily, from files or by inverting the other direction's table, and caches them under its own
 * lock. TEncoding holds one use of an info and sends every byte of the text through the load table
 * on Decode and through the save table on Encode. LoadEncodingList swaps in a new list at any
 * time.
 */
#include "files/Encoding.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "files/IniMem.h"
#include "platform/Registry.h"
#include "platform/StringList.h"

namespace {

constexpr const char* kConfigFileName = "QuillConvert.cfg";

TByteTable identity() {
  TByteTable t;
  for (size_t i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  return t;
}

// The first 256 bytes of the file, or none when it is missing or shorter.
std::optional<TByteTable> readTable(const std::string& path) {
  if (path.empty()) return std::nullopt;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  TByteTable t;
  size_t done = 0;
  while (done < t.size()) {
    ssize_t n = ::read(fd, t.data() + done, t.size() - done);
    // An interrupted read is retried. End of file or an error stops the loop, and the length check
    // below then answers none.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (done < t.size()) return std::nullopt;
  return t;
}

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // Examples: "/x.cfg" gives "/", "a/x.cfg" gives "a", and "x.cfg" gives ".".
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string resolve(const std::string& path, const std::string& folder) {
  // An empty or absolute path stays as it is, so "x.tbl" with folder "/etc" gives "/etc/x.tbl",
  // while an empty path stays empty and readTable then finds no table.
  if (path.empty() || path[0] == '/') return path;
  return folder + "/" + path;
}

struct EncodingList_ {
  std::mutex lock;
  bool loaded = false;
  std::vector<TRefPtr<TEncodingInfo>> infos;
};

EncodingList_& encodings() {
  // Never deleted, so the list outlives the other statics of the process.
  static EncodingList_* list = new EncodingList_;
  return *list;
}

std::vector<TRefPtr<TEncodingInfo>> readList(const std::string& fileName) {
  std::vector<TRefPtr<TEncodingInfo>> infos;
  if (fileName.empty()) return infos;
  try {
    TMemoryIniFile ini(fileName);
    const std::string folder = folderOf(fileName);
    TStringList sections;
    ini.ReadSections(sections);
    for (int i = 0; i < sections.Count(); ++i) {
      const std::string& name = sections.Item(i);
      int charset = ini.ReadInteger(name, "Charset", -1);
      if (charset < 0) continue;
      // Encodings keep the order of their sections in the file.
      infos.emplace_back(new TEncodingInfo(name, charset, resolve(ini.ReadString(name, "Load", ""), folder),
                                           resolve(ini.ReadString(name, "Save", ""), folder)));
    }
  } catch (const Exception&) {
    // An unreadable list is an empty one: the menu simply has no encodings.
  }
  return infos;
}

EncodingList_& loadedEncodings() {
  EncodingList_& list = encodings();
  std::lock_guard guard(list.lock);
  // The file is read under the list lock, so two first callers read it only once. The lock is
  // released on return, and callers lock again to read infos.
  if (!list.loaded) {
    list.infos = readList(FindConfigFile(kConfigFileName));
    list.loaded = true;
  }
  return list;
}

bool accepts(const std::string&, std::string_view) { return false; }
TCustomConvert* create() { return new TEncoding; }

}  // namespace

// ---- TEncodingInfo ------------------------------------------------------------

TEncodingInfo::TEncodingInfo(std::string name, int charset, std::string loadPath, std::string savePath)
    : name_(std::move(name)), charset_(charset), paths_{std::move(loadPath), std::move(savePath)} {}

std::string TEncodingInfo::LoadPath() const {
  std::lock_guard guard(lock_);
  return paths_[kLoad];
}

std::string TEncodingInfo::SavePath() const {
  std::lock_guard guard(lock_);
  return paths_[kSave];
}

void TEncodingInfo::SetLoadPath(const std::string& path) {
  std::lock_guard guard(lock_);
  // The cached table is dropped only when the path really changes, so setting the same path keeps
  // it.
  if (path != paths_[kLoad]) tables_[kLoad].reset();
  paths_[kLoad] = path;
}

void TEncodingInfo::SetSavePath(const std::string& path) {
  std::lock_guard guard(lock_);
  if (path != paths_[kSave]) tables_[kSave].reset();
  paths_[kSave] = path;
}

TByteTable TEncodingInfo::LoadTable() { return table(kLoad); }
TByteTable TEncodingInfo::SaveTable() { return table(kSave); }

TByteTable TEncodingInfo::table(Direction d) {
  std::lock_guard guard(lock_);
  // A cached table is answered as a copy, taken under the lock.
  if (tables_[d]) return *tables_[d];
  std::optional<TByteTable> own = readTable(paths_[d]);
  if (!own) {
    own = identity();
    // 1 - d picks the other direction.
    if (std::optional<TByteTable> other = readTable(paths_[1 - d])) {
      // Walking from 255 down lets smaller bytes overwrite larger ones. If the other table maps
      // both 65 and 97 to 65, own[65] becomes 97 and then 65. Bytes that nothing maps to keep
      // their identity value.
      for (int n = 255; n >= 0; --n) (*own)[(*other)[static_cast<size_t>(n)]] = static_cast<unsigned char>(n);
    }
  }
  // The result is cached even when it is the identity, so a table file that appears later is read
  // only after the path is set again.
  tables_[d] = own;
  return *own;
}

// ---- the list -------------------------------------------------------------------

bool EncodingList(TStrings& names) {
  EncodingList_& list = loadedEncodings();
  std::lock_guard guard(list.lock);
  names.BeginUpdate();
  // The objects are plain pointers; the process list keeps holding each info.
  for (const auto& info : list.infos) names.AddObject(info->Name(), info.get());
  names.EndUpdate();
  return !list.infos.empty();
}

TEncodingInfo* FindEncoding(std::string_view name) {
  EncodingList_& list = loadedEncodings();
  std::lock_guard guard(list.lock);
  for (const auto& info : list.infos)
    if (info->Name() == name) return info.get();
  return nullptr;
}

void LoadEncodingList(const std::string& fileName) {
  // The file is read before the lock is taken, so readers are blocked only for the swap.
  auto infos = readList(fileName.empty() ? FindConfigFile(kConfigFileName) : fileName);
  EncodingList_& list = encodings();
  std::lock_guard guard(list.lock);
  list.infos = std::move(infos);
  list.loaded = true;
}

// ---- TEncoding --------------------------------------------------------------------

const TConvertClass& TEncoding::StaticClass() {
  static const TConvertClass cls{"TEncoding", accepts, create};
  return cls;
}

TEncoding::~TEncoding() {
  // Gives back the use taken by Select.
  if (info_) info_->Release();
}

// An unknown name gives null, which drops the current encoding.
void TEncoding::Select(std::string_view name) { Select(FindEncoding(name)); }

void TEncoding::Select(TEncodingInfo* info) {
  if (info == info_) return;
  // The new info's use is taken before the old one is released.
  if (info) info->AddRef();
  if (info_) info_->Release();
  info_ = info;
}

void TEncoding::Decode(std::string& text, TCustomFile*) {
  if (!info_) return;
  // The table is copied once per call, so the byte loop runs without holding the info's lock.
  const TByteTable t = info_->LoadTable();
  // Each byte is cast through unsigned char, so bytes above 127 index 128 to 255 rather than
  // negative positions.
  for (char& c : text) c = static_cast<char>(t[static_cast<unsigned char>(c)]);
}

void TEncoding::Encode(std::string& text, TCustomFile*) {
  if (!info_) return;
  const TByteTable t = info_->SaveTable();
  for (char& c : text) c = static_cast<char>(t[static_cast<unsigned char>(c)]);
}

/*
 * Reads an image's resource directory: directory headers with their entry arrays, data entries and
 * entry names. Their offsets are relative to the resource root, and FileOffset turns them into
 * file offsets. TResourceTree keeps the directories on the current path through Enter and Leave to
 * reject loops and excessive depth. It also counts the entries read over its whole life against
 * kMaxEntries. CollectResourceDataEntries walks the whole tree once and returns the file offsets
 * of the distinct data entries in the order they are first reached.
 */
#include "imagetool/ResourceTree.h"

#include <algorithm>
#include <set>

#include "platform/CodePage.h"
#include "platform/Format.h"

namespace {

// The named and ID entry counts sit at bytes 12 and 14 of this header, and the 8-byte entries
// follow it.
constexpr uint32_t kDirectoryHeaderSize = 16;
constexpr uint32_t kEntrySize = 8;
constexpr uint32_t kDataEntrySize = 16;

}  // namespace

TResourceTree::TResourceTree(const ExeImage& image) : image_(image) {
  // present_ is set only when the image reports a resource directory.
  if (auto root = image.ResourceDirectory()) {
    present_ = true;
    rootOffset_ = *root;
    rootRva_ = image.DirectoryRva(diResources);
  }
}

TResourceTree::TResourceTree(const ExeImage& image, uint32_t rootOffset, uint32_t rootRva)
    : image_(image), present_(true), rootOffset_(rootOffset), rootRva_(rootRva) {}

TResourceDirectory TResourceTree::Directory(uint32_t offset) {
  TResourceDirectory dir;
  dir.offset = offset;
  uint64_t at = FileOffset(offset);
  // The header is checked before its counts are read, and the entry array is fetched with its full
  // length at once.
  image_.Check(at, kDirectoryHeaderSize);
  dir.namedCount = image_.U16(at + 12);
  dir.idCount = image_.U16(at + 14);
  uint64_t count = uint64_t(dir.namedCount) + dir.idCount;
  const uint8_t* entries = image_.Bytes(at + kDirectoryHeaderSize, count * kEntrySize);
  // The count accumulates over every Directory call on this tree, so a directory read twice counts
  // twice.
  entriesRead_ += count;
  if (entriesRead_ > kMaxEntries) throw EImageFormat("The resource tree has too many entries");
  dir.entries.resize(count);
  for (uint64_t i = 0; i < count; ++i) {
    dir.entries[i].name = TBoundedReader::Load32(entries + i * kEntrySize);
    dir.entries[i].target = TBoundedReader::Load32(entries + i * kEntrySize + 4);
  }
  return dir;
}

TResourceData TResourceTree::Data(uint32_t offset) const {
  uint64_t at = FileOffset(offset);
  const uint8_t* p = image_.Bytes(at, kDataEntrySize);
  return {offset, TBoundedReader::Load32(p), TBoundedReader::Load32(p + 4), TBoundedReader::Load32(p + 8),
          TBoundedReader::Load32(p + 12)};
}

std::string TResourceTree::EntryName(const TResourceEntry& entry) const {
  // ID entries give "#5"; named ones read a 16-bit length followed by that many UTF-16 units.
  if (!entry.IsNamed()) return Format("#%d", entry.Id());
  uint64_t at = FileOffset(entry.NameOffset());
  // A name lying outside the file gives "?" plus the raw name field in hex, the form typeText
  // looks for.
  if (!image_.InFile(at, 2)) return Format("?%x", entry.name);
  uint64_t length = image_.U16(at);
  if (!image_.InFile(at + 2, length * 2)) return Format("?%x", entry.name);
  const uint8_t* p = image_.Bytes(at + 2, length * 2);
  std::u16string name(length, u'\0');
  for (uint64_t i = 0; i < length; ++i) name[i] = char16_t(TBoundedReader::Load16(p + 2 * i));
  return Utf16ToAnsi(name);
}

void TResourceTree::Enter(uint32_t offset, int depth) {
  if (depth > kMaxDepth) throw EImageFormat("The resource tree is nested too deeply");
  if (std::find(path_.begin(), path_.end(), offset) != path_.end())
    throw EImageFormat(Format("The resource tree loops: the directory at RVA $%.8x contains itself", Rva(offset)));
  path_.push_back(offset);
}

void TResourceTree::Leave(uint32_t offset) {
  // Pops only a matching top, so a Leave without its Enter is ignored.
  if (!path_.empty() && path_.back() == offset) path_.pop_back();
}

const char* ResourceTypeName(uint32_t id) {
  static const char* const kNames[] = {
      "",           "RT_CURSOR",       "RT_BITMAP",       "RT_ICON",  "RT_MENU",       "RT_DIALOG",
      "RT_STRING",  "RT_FONTDIR",      "RT_FONT",         "RT_ACCELERATOR", "RT_RCDATA", "RT_MESSAGETABLE",
      "RT_GROUP_CURSOR", "",           "RT_GROUP_ICON",   "",         "RT_VERSION",    "RT_DLGINCLUDE",
      "",           "RT_PLUGPLAY",     "RT_VXD",          "RT_ANICURSOR", "RT_ANIICON",
  };
  // Gaps in the table and IDs past its end give an empty name.
  return id < std::size(kNames) ? kNames[id] : "";
}

std::vector<uint32_t> CollectResourceDataEntries(const ExeImage& image, uint32_t rootOffset) {
  TResourceTree tree(image, rootOffset, image.DirectoryRva(diResources));
  std::set<uint32_t> directories, dataEntries;
  std::vector<uint32_t> ordered;
  auto walk = [&](auto& self, uint32_t offset, int depth) -> void {
    if (depth > TResourceTree::kMaxDepth) throw EImageFormat("The resource tree is nested too deeply");
    // A directory reached a second time is skipped, so loops end here without an error.
    if (!directories.insert(offset).second) return;
    for (const TResourceEntry& entry : tree.Directory(offset).entries) {
      if (entry.IsDirectory()) {
        self(self, entry.TargetOffset(), depth + 1);
      } else {
        uint64_t at = tree.FileOffset(entry.TargetOffset());
        image.Check(at, kDataEntrySize);
        // Data entries are deduplicated by file offset, so one shared by several directories
        // appears once.
        if (dataEntries.insert(uint32_t(at)).second) ordered.push_back(uint32_t(at));
      }
    }
  };
  walk(walk, 0, 0);
  return ordered;
}

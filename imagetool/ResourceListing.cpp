/*
 * Lists and collects an image's resource tree. walk resets the collected state and descends
 * depth-first through walkDirectory and dataEntry. The TWalk flags decide whether lines are
 * written (line() drops them otherwise) and what collect gathers: size rows, string-table strings,
 * form streams and the version data entry. type_, nameEntry_ and name_ follow the level-0 and
 * level-1 entries on the current path, and collect uses them to classify each data entry. The
 * public listings each set up a walk and write what it gathered. versionSearched_ lets
 * ListResources and ListVersion share one search for the version.
 */
#include "imagetool/ResourceListing.h"

#include <algorithm>

#include "imagetool/VersionInfo.h"
#include "platform/CodePage.h"
#include "platform/Format.h"
#include "util/BoundedReader.h"

namespace {

// Indentation is two spaces per level up to this cap: level 15 gives 30, and every deeper level
// gives 31.
constexpr int kMaxIndent = 31;
constexpr uint32_t kTypeString = 6;
constexpr uint32_t kTypeRcData = 10;
constexpr uint32_t kTypeVersion = 16;
// Type IDs up to this one show their type name in the by-size table.
constexpr uint32_t kLastNamedSizeType = 20;
// Block ID n holds string numbers (n-1)*16 to (n-1)*16+15.
constexpr int kStringsPerBlock = 16;

// The version strings are written in this order, and absent or empty ones are skipped.
const char* const kVersionNames[] = {"CompanyName",    "FileDescription",  "FileVersion", "InternalName",
                                     "LegalCopyright", "LegalTradeMarks",  "OriginalFilename",
                                     "ProductName",    "ProductVersion",   "Comments"};

std::string trimmed(std::string_view text) {
  size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
  return std::string(text.substr(first, last - first));
}

std::string versionText(uint32_t ms, uint32_t ls) {
  return Format("%d.%d.%d.%d", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
}

}  // namespace

std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      default:
        // Since '"' (0x22) is handled above, every byte from space up passes through, including
        // bytes from 0x80 up.
        if (c == ' ' || c == '!' || c >= 0x23) {
          out += ch;
        } else {
          // Three octal digits from the top bits down: byte 1 gives "\001", byte 0x1B gives
          // "\033".
          out += '\\';
          out += char('0' + (c >> 6));
          out += char('0' + ((c >> 3) & 7));
          out += char('0' + (c & 7));
        }
    }
  }
  return out;
}

std::string TResourceLister::indent(int level) const { return std::string(size_t(std::min(2 * level, kMaxIndent)), ' '); }

std::string_view TResourceLister::dataBytes(const TResourceData& data) const {
  auto offset = image_.RvaToPointer(data.rva);
  if (!offset) return {};
  // The length is clipped to what RvaSpan reports from the RVA, so an oversized size field yields
  // a shorter view.
  uint32_t length = std::min(data.size, image_.RvaSpan(data.rva));
  return {reinterpret_cast<const char*>(image_.Bytes(*offset, length)), length};
}

void TResourceLister::walk(const TWalk& what) {
  TResourceTree tree(image_);
  // With no resource tree the previous walk's collections are left as they were.
  if (!tree.Present()) return;
  walk_ = what;
  sizes_.clear();
  stringsRow_.reset();
  strings_.clear();
  forms_.clear();
  type_ = nameEntry_ = TResourceEntry{};
  name_.clear();
  walkDirectory(tree, 0, 0);
  // Set only after the walk finishes, so a walk that throws leaves the version still unsearched.
  if (what.version) versionSearched_ = true;
}

void TResourceLister::walkDirectory(TResourceTree& tree, uint32_t offset, int level) {
  // Enter throws on excessive depth or on a directory already on the current path, before anything
  // is read.
  tree.Enter(offset, level);
  TResourceDirectory dir = tree.Directory(offset);
  std::string ind = indent(level);
  bool ini = options_.ini;
  // A language level holding one data entry is written as one line.
  if (level == 2 && dir.namedCount == 0 && dir.idCount == 1 && !dir.entries[0].IsDirectory()) {
    line(Format(ini ? "%s;Lang=%x" : "%sLang: %x", ind, dir.entries[0].Id()));
    dataEntry(tree, dir.entries[0], level);
    tree.Leave(offset);
    return;
  }
  line(Format(ini ? "%s;%d named entries, %d ID entries" : "%s[%d named entries, %d ID entries]", ind,
              dir.namedCount, dir.idCount));
  if (options_.dump) line(Format("%s;%s", ind, lister_.FormatRva(tree.Rva(offset))));
  for (const TResourceEntry& entry : dir.entries) {
    // Set before descending, so collect sees the type of every data entry below this entry.
    if (level == 0) type_ = entry;
    if (options_.dump && entry.IsNamed())
      line(Format("%s;NameRva=%s", ind, lister_.FormatRva(tree.Rva(entry.NameOffset()))));
    std::string name = tree.EntryName(entry);
    if (walk_.write) {
      if (ini && level == 0) {
        if (entry.IsNamed()) {
          line(Format("[Resources:%s]", name));
        } else {
          const char* typeName = ResourceTypeName(entry.Id());
          // Unknown type IDs fall back to the number: ID 24 gives "[Resources:24]".
          line(Format("[Resources:%s]", *typeName ? std::string(typeName) : std::to_string(entry.Id())));
          line(Format(";Type=%d", entry.Id()));
        }
      } else {
        const char* prefix = ini && level == 1 ? (entry.IsNamed() ? "Name=" : "ID=") : "";
        // In INI output, ID names lose the "#" that EntryName puts in front ("#5" becomes "5").
        line(ind + prefix + (ini && !entry.IsNamed() ? name.substr(1) : name));
      }
    }
    if (level == 1) {
      nameEntry_ = entry;
      name_ = name;
    }
    if (entry.IsDirectory()) walkDirectory(tree, entry.TargetOffset(), level + 1);
    else dataEntry(tree, entry, level);
  }
  tree.Leave(offset);
}

void TResourceLister::dataEntry(TResourceTree& tree, const TResourceEntry& entry, int level) {
  // collect runs before the write check, so silent walks still gather their data.
  TResourceData data = tree.Data(entry.TargetOffset());
  collect(tree, data);
  if (!walk_.write) return;
  std::string ind = indent(level);
  // An RVA with no file location gives offset 0, so End shows just the size.
  uint64_t offset = image_.RvaToOffset(data.rva).value_or(0);
  if (options_.ini) {
    line(Format("%s  RVA =$%1:.8x, Offs=$%2:.8x, End=$%3:.8x", ind, data.rva, offset, offset + data.size));
    line(Format("%s  Size=%d", ind, data.size));
    if (data.codePage) line(Format("%s  CodePage=%.8x", ind, data.codePage));
    if (data.reserved) line(Format("%s  Reserved=%.8x", ind, data.reserved));
  } else {
    line(Format("%s  RVA:  $%1:.8x, Offs: $%2:.8x, End: $%3:.8x", ind, data.rva, offset, offset + data.size));
    line(Format("%s  Size: %d", ind, data.size));
    if (data.codePage) line(Format("%s  CodePage: $%.8x", ind, data.codePage));
    if (data.reserved) line(Format("%s  Reserved: $%.8x", ind, data.reserved));
  }
  line("");
}

// Only known IDs up to 20 get their type name: 13 has no name and gives "#13", and 21 gives "#21"
// although it has a name. A named type whose name cannot be read shows "?", matching EntryName's
// fallback form.
std::string TResourceLister::typeText(TResourceTree& tree) const {
  if (!type_.IsNamed()) {
    const char* typeName = ResourceTypeName(type_.Id());
    return type_.Id() <= kLastNamedSizeType && *typeName ? typeName : Format("#%d", type_.Id());
  }
  std::string name = tree.EntryName(type_);
  return name == Format("?%x", type_.name) ? "?" : name;
}

void TResourceLister::collect(TResourceTree& tree, const TResourceData& data) {
  // Named types count as type 0, so they never match the string, form or version cases.
  uint32_t type = type_.IsNamed() ? 0 : type_.Id();
  if (walk_.sizes) {
    if (type == kTypeString) {
      if (!stringsRow_) {
        // All string blocks share one row, placed where the first block appeared, and their sizes
        // are summed.
        stringsRow_ = sizes_.size();
        sizes_.push_back({0, "(Strings)", ""});
      }
      sizes_[*stringsRow_].size += data.size;
    } else {
      sizes_.push_back({data.size, name_, typeText(tree)});
    }
  }
  if (type == kTypeString && walk_.strings) collectStrings(data, dataBytes(data));
  if (type == kTypeRcData && walk_.forms && nameEntry_.IsNamed()) {
    std::string_view bytes = dataBytes(data);
    // Only named RCDATA entries whose data starts with "TPF0" are kept; the view points into the
    // image's bytes.
    if (bytes.substr(0, 4) == "TPF0") forms_.push_back({name_, bytes});
  }
  // Only the first version entry met is kept.
  if (type == kTypeVersion && walk_.version && !version_) version_ = data;
}

// A named level-1 entry numbers its strings from 0, and ID 7 numbers them 96 to 111.
void TResourceLister::collectStrings(const TResourceData& data, std::string_view bytes) {
  uint64_t first = 0;
  if (!nameEntry_.IsNamed()) {
    if (nameEntry_.Id() == 0) {
      console_.ErrorLine("Note: a string table block with ID 0 is skipped (block IDs start at 1)");
      return;
    }
    first = uint64_t(nameEntry_.Id() - 1) * kStringsPerBlock;
  }
  TBoundedReader block(bytes);
  uint64_t at = 0;
  // A block shorter than 16 slots just ends early when fewer than 2 bytes remain.
  for (int i = 0; i < kStringsPerBlock && at + 2 <= bytes.size(); ++i) {
    uint64_t length = block.U16(at);
    at += 2;
    // Compared against the bytes still left after the length word, so a length running past the
    // block throws before anything is read.
    if (length * 2 > bytes.size() - at)
      throw EImageFormat(Format("String %d of the string table at RVA $%.8x runs past its %d bytes", first + i,
                                data.rva, bytes.size()));
    const uint8_t* p = block.Bytes(at, length * 2);
    std::u16string text(length, u'\0');
    for (uint64_t k = 0; k < length; ++k) text[k] = char16_t(TBoundedReader::Load16(p + 2 * k));
    at += length * 2;
    uint64_t number = first + uint64_t(i);
    // An empty string is dropped only in a block's first slot (a number divisible by 16), and
    // empty strings in other slots are kept.
    if (length != 0 || number % kStringsPerBlock != 0) strings_.push_back({uint32_t(number), Utf16ToAnsi(text)});
  }
}

void TResourceLister::writeSizes() {
  console_.Line(Format("%-10s %-20s  (%s)", "Size", "Name", "Type"));
  console_.Line(Format("%-10s %-20s  (%s)", "-------", "-------", "-------"));
  // The stable sort keeps walk order among rows of equal size, biggest first.
  std::stable_sort(sizes_.begin(), sizes_.end(), [](const TSizeRow& a, const TSizeRow& b) { return a.size > b.size; });
  for (const TSizeRow& row : sizes_) console_.Line(Format("%-10d %-20s  (%s)", row.size, row.name, row.type));
}

void TResourceLister::writeStrings() {
  console_.Line(options_.ini ? "[Strings]" : "Strings:");
  for (const TResourceString& s : strings_) console_.Line(Format("%d=\"%s\"", s.number, EscapeText(s.text)));
}

void TResourceLister::ListResources() {
  if (!TResourceTree(image_).Present()) return;
  console_.Line(options_.ini ? "[Resources]" : "Resources:");
  TWalk what;
  what.write = true;
  what.sizes = options_.resourcesBySize;
  what.strings = options_.strings;
  // The version is gathered in this same walk only if no earlier walk searched for it.
  what.version = options_.version && !versionSearched_;
  walk(what);
  console_.Line("");
  if (options_.resourcesBySize) {
    writeSizes();
    console_.Line("");
  }
  if (options_.strings) {
    writeStrings();
    console_.Line("");
  }
}

void TResourceLister::ListStrings() {
  TWalk what;
  what.strings = true;
  walk(what);
  writeStrings();
  console_.Line("");
}

void TResourceLister::CollectLocalizable(std::vector<TResourceString>& strings, std::vector<TResourceForm>& forms) {
  TWalk what;
  what.strings = what.forms = true;
  walk(what);
  // The copied forms still view the image's bytes, so the image must outlive them.
  strings = strings_;
  forms = forms_;
}

void TResourceLister::ListVersion() {
  bool ini = options_.ini;
  if (!versionSearched_) {
    try {
      TWalk what;
      what.version = true;
      walk(what);
    } catch (const Exception& e) {
      failed_ = true;
      WriteExceptionLines(console_, ini, "Error while loading resources:", e.Message());
    }
  }
  if (ini) console_.Line("[Version]");
  if (!version_) {
    if (ini) console_.Line(";No version information!");
    return;
  }
  if (!ini) console_.Line("Version info:");
  try {
    TVersionInfo info(dataBytes(*version_));
    if (auto fixed = info.Fixed()) {
      // A version pair whose two words are both zero is not written.
      if (fixed->fileMS || fixed->fileLS)
        console_.Line((ini ? "Version=" : "Version:          ") + versionText(fixed->fileMS, fixed->fileLS));
      if (fixed->productMS || fixed->productLS)
        console_.Line((ini ? "ProductVersion=" : "Product Version:  ") +
                      versionText(fixed->productMS, fixed->productLS));
    }
    auto translation = info.Value("\\VarFileInfo\\Translation");
    if (translation && translation->size() >= 4) {
      TBoundedReader pair(*translation);
      // Only the first language and code page pair is used, written as eight lowercase hex digits
      // to name the string table.
      std::string table = Format("%.4x%.4x", pair.U16(0), pair.U16(2));
      for (const char* name : kVersionNames) {
        auto value = info.Text(Format("\\StringFileInfo\\%s\\%s", table, name));
        if (!value || value->empty()) continue;
        // In INI form the whole "name=value" line is trimmed, and the other form pads the label to
        // 16 columns.
        console_.Line(ini ? trimmed(std::string(name) + "=" + *value) : Format("%-16s  %s", std::string(name) + ":", *value));
      }
    }
    console_.Line("");
  } catch (const Exception& e) {
    failed_ = true;
    console_.Line(";Incorrect version info!");
    console_.Line(e.Message());
  }
}

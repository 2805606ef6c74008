/*
 * Parses a version resource into a tree of blocks when constructed, then answers lookups from that
 * tree. The constructor calls parse on the whole resource. parse reads each block's length, value
 * length and type through a reader that throws EImageFormat on any read past the bytes, then
 * recurses into the children, capped in depth and in total block count. find walks a backslash
 * path through the children, and Value and Text build on it. Values are views into data_, so the
 * input bytes must outlive the object.
 */
#include "imagetool/VersionInfo.h"

#include "imagetool/UPeFile.h"
#include "platform/CodePage.h"
#include "platform/Format.h"
#include "util/BoundedReader.h"

namespace {

// The root is depth 0, so at most nine levels of nesting are accepted.
constexpr int kMaxDepth = 8;
// Counted across the whole tree through blocks_, not per parent.
constexpr size_t kMaxBlocks = 65536;
constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr size_t kFixedSize = 52;

// Version blocks whose lengths do not fit the resource.
class TVersionBytes : public TBoundedReader {
public:
  using TBoundedReader::TBoundedReader;

protected:
  [[noreturn]] void Outside(uint64_t offset, uint64_t length) const override {
    throw EImageFormat(Format("Version block at offset %d (%d bytes) runs past the resource's %d bytes", offset,
                              length, Size()));
  }
};

// Rounds up to a multiple of four: 13 becomes 16, and 16 stays 16.
uint64_t align4(uint64_t value) { return (value + 3) & ~uint64_t(3); }

// Reads count 16-bit units, two bytes each, so p must hold 2 * count bytes.
std::u16string units(const uint8_t* p, uint64_t count) {
  std::u16string text(count, u'\0');
  for (uint64_t i = 0; i < count; ++i) text[i] = char16_t(TBoundedReader::Load16(p + 2 * i));
  return text;
}

}  // namespace

TVersionInfo::TVersionInfo(std::string_view data) : data_(data) {
  root_ = parse(0, data.size(), 0);
}

TVersionInfo::TBlock TVersionInfo::parse(uint64_t offset, uint64_t end, int depth) {
  if (depth > kMaxDepth) throw EImageFormat("Version blocks are nested too deeply");
  if (++blocks_ > kMaxBlocks) throw EImageFormat("The version resource has too many blocks");
  TVersionBytes bytes(data_);
  uint16_t length = bytes.U16(offset), valueLength = bytes.U16(offset + 2);
  TBlock block;
  block.type = bytes.U16(offset + 4);
  // A block ends at its length, and never past its parent.
  uint64_t blockEnd = std::min<uint64_t>(offset + length, end);
  // A length under 6 leaves no room for the three 16-bit header fields.
  if (length < 6 || offset + length > end)
    throw EImageFormat(Format("Version block at offset %d has a bad length %d", offset, length));
  uint64_t key = offset + 6, keyEnd = key;
  while (keyEnd + 2 <= blockEnd && bytes.U16(keyEnd) != 0) keyEnd += 2;
  if (keyEnd + 2 > blockEnd) throw EImageFormat(Format("Version block at offset %d has no key", offset));
  block.key = Utf16ToAnsi(units(bytes.Bytes(key, keyEnd - key), (keyEnd - key) / 2));
  // The value starts four-aligned after the key's zero unit: a one-unit key at 6..8 ends at 10, so
  // the value starts at 12.
  uint64_t value = align4(keyEnd + 2);
  // Text values count their length in characters, binary ones in bytes.
  uint64_t valueBytes = block.type == 1 ? uint64_t(valueLength) * 2 : valueLength;
  // Values running past the block are clamped rather than rejected.
  if (value > blockEnd) value = blockEnd;
  valueBytes = std::min(valueBytes, blockEnd - value);
  block.value = data_.substr(size_t(value), size_t(valueBytes));
  for (uint64_t child = align4(value + valueBytes); child + 6 <= blockEnd;) {
    uint16_t childLength = bytes.U16(child);
    // Without this stop, a zero length would leave child unchanged and loop forever.
    if (childLength == 0) break;  // padding up to the parent's end
    block.children.push_back(parse(child, blockEnd, depth + 1));
    child = align4(child + childLength);
  }
  return block;
}

const TVersionInfo::TBlock* TVersionInfo::find(std::string_view path) const {
  const TBlock* block = &root_;
  size_t at = 0;
  while (at < path.size()) {
    // Leading and repeated backslashes are skipped, so both "\" and "" resolve to the root.
    if (path[at] == '\\') {
      ++at;
      continue;
    }
    size_t next = path.find('\\', at);
    std::string_view key = path.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
    const TBlock* found = nullptr;
    for (const TBlock& child : block->children)
      if (AnsiSameText(child.key, key)) {
        found = &child;
        break;
      }
    if (!found) return nullptr;
    block = found;
    at = next == std::string_view::npos ? path.size() : next;
  }
  return block;
}

std::optional<std::string_view> TVersionInfo::Value(std::string_view path) const {
  const TBlock* block = find(path);
  if (!block) return std::nullopt;
  return block->value;
}

std::optional<std::string> TVersionInfo::Text(std::string_view path) const {
  auto value = Value(path);
  if (!value) return std::nullopt;
  // An odd trailing byte is dropped by the halving.
  std::string text = Utf16ToAnsi(units(reinterpret_cast<const uint8_t*>(value->data()), value->size() / 2));
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

std::optional<TFixedVersion> TVersionInfo::Fixed() const {
  std::string_view value = root_.value;
  if (value.size() < kFixedSize) return std::nullopt;
  TBoundedReader fixed(value);
  // A wrong signature yields nullopt rather than an exception.
  if (fixed.U32(0) != kFixedSignature) return std::nullopt;
  return TFixedVersion{fixed.U32(8), fixed.U32(12), fixed.U32(16), fixed.U32(20)};
}

#pragma once
// Bounded reading of an image's resource directory tree: directories, their
// entries, entry names and data entries, each checked against the file, and
// the limits every walk of the tree keeps (depth, entries visited, loops).
// Offsets inside the tree count from the root directory, which lies at a
// file offset and a virtual address.
#include <cstdint>
#include <string>
#include <vector>

#include "imagetool/UPeFile.h"

struct TResourceEntry {
  uint32_t name = 0;    // an ID, or with the high bit the offset of a length-prefixed UTF-16 name
  uint32_t target = 0;  // with the high bit the offset of a subdirectory, else of a data entry

  static constexpr uint32_t kHighBit = 0x80000000;
  bool IsNamed() const { return name & kHighBit; }
  uint32_t Id() const { return name; }
  uint32_t NameOffset() const { return name & ~kHighBit; }
  bool IsDirectory() const { return target & kHighBit; }
  uint32_t TargetOffset() const { return target & ~kHighBit; }
};

struct TResourceDirectory {
  uint32_t offset = 0;  // from the root
  uint16_t namedCount = 0;
  uint16_t idCount = 0;
  std::vector<TResourceEntry> entries;  // named ones first, as the table holds them
};

struct TResourceData {
  uint32_t offset = 0;  // of the data entry, from the root
  uint32_t rva = 0;
  uint32_t size = 0;
  uint32_t codePage = 0;
  uint32_t reserved = 0;
};

class TResourceTree {
public:
  // Type, name and language make three levels; a few more are tolerated.
  static constexpr int kMaxDepth = 8;
  // Directories may share entries, so the entries visited are counted too.
  static constexpr uint64_t kMaxEntries = 1000000;

  // The tree of the image's resource directory; Present() is false without one.
  explicit TResourceTree(const ExeImage& image);
  TResourceTree(const ExeImage& image, uint32_t rootOffset, uint32_t rootRva);

  bool Present() const { return present_; }
  uint32_t RootOffset() const { return rootOffset_; }
  uint32_t RootRva() const { return rootRva_; }
  uint64_t FileOffset(uint32_t offset) const { return uint64_t(rootOffset_) + offset; }
  uint32_t Rva(uint32_t offset) const { return rootRva_ + offset; }

  // Raise EImageFormat when the structure lies outside the file, or when the
  // entries read so far pass kMaxEntries.
  TResourceDirectory Directory(uint32_t offset);
  TResourceData Data(uint32_t offset) const;
  // "#%d" for an ID; the UTF-16 name in the ANSI code page for a named entry,
  // "?%x" with the raw value when the name lies outside the file.
  std::string EntryName(const TResourceEntry& entry) const;

  // Keeps walks finite: call Enter before walking a directory at a depth and
  // Leave after it. Enter raises EImageFormat for a directory nested too
  // deeply or one that contains itself.
  void Enter(uint32_t offset, int depth);
  void Leave(uint32_t offset);

private:
  const ExeImage& image_;
  bool present_ = false;
  uint32_t rootOffset_ = 0;
  uint32_t rootRva_ = 0;
  uint64_t entriesRead_ = 0;
  std::vector<uint32_t> path_;
};

// The name of a resource type ID ("RT_ICON"), or empty for an ID without one.
const char* ResourceTypeName(uint32_t id);

// The file offsets of every distinct data entry below the resource directory
// at rootOffset. Raises EImageFormat when a directory or entry lies outside
// the file; the depth is limited and a directory met twice is walked once, so
// a looping tree ends.
std::vector<uint32_t> CollectResourceDataEntries(const ExeImage& image, uint32_t rootOffset);

#pragma once
// The version resource of an image: a tree of blocks, each with a UTF-16
// key, an optional value and child blocks, read with every length checked
// against the resource's bytes. Values are looked up by a path of keys
// ("\VarFileInfo\Translation"), the keys compared without regard to case.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TFixedVersion {
  uint32_t fileMS = 0, fileLS = 0, productMS = 0, productLS = 0;
};

class TVersionInfo {
public:
  // Reads the blocks of the resource; raises EImageFormat for damaged ones.
  explicit TVersionInfo(std::string_view data);

  // The value bytes of the block at the path; "\" is the root block.
  std::optional<std::string_view> Value(std::string_view path) const;
  // A text value in the ANSI code page, trailing zero characters removed.
  std::optional<std::string> Text(std::string_view path) const;
  // The fixed block of the root, when it has the fixed block's signature.
  std::optional<TFixedVersion> Fixed() const;

private:
  struct TBlock {
    std::string key;  // ANSI
    uint16_t type = 0;  // 1: text
    std::string_view value;
    std::vector<TBlock> children;
  };
  TBlock parse(uint64_t offset, uint64_t end, int depth);
  const TBlock* find(std::string_view path) const;

  std::string_view data_;
  TBlock root_;
  size_t blocks_ = 0;
};

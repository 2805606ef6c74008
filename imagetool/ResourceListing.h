#pragma once
// The listings that walk the image's resource tree: the resources ("-lr")
// with the by-size table ("-rsz") and the string tables ("-str"), and the
// version information ("-ver"). The walk can also run silently, only
// collecting what another listing needs (strings, forms, the version).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imagetool/CommandLine.h"
#include "imagetool/ConsoleOutput.h"
#include "imagetool/Listings.h"
#include "imagetool/ResourceTree.h"

// TAB, LF and CR as "\t", "\n", "\r", the double quote as "\"", blanks, "!"
// and bytes from 23 hexadecimal up as they are, others as "\" and three octal digits.
std::string EscapeText(std::string_view text);

struct TResourceString {
  uint32_t number = 0;
  std::string text;  // ANSI
};

struct TResourceForm {
  std::string name;
  std::string_view data;  // the form stream, from "TPF0"
};

class TResourceLister {
public:
  TResourceLister(const ExeImage& image, const TImagorOptions& options, TConsole& console, TImageLister& lister)
      : image_(image), options_(options), console_(console), lister_(lister) {}

  void ListResources();
  // The string tables alone: the tree is walked silently to collect them.
  void ListStrings();
  void ListVersion();

  // A silent walk collecting the string tables and the forms (named RCDATA
  // entries holding a form stream).
  void CollectLocalizable(std::vector<TResourceString>& strings, std::vector<TResourceForm>& forms);

  // True when a listing met a damaged structure it reported in its own lines.
  bool Failed() const { return failed_; }

private:
  struct TSizeRow {
    uint64_t size = 0;
    std::string name;
    std::string type;
  };
  struct TWalk {
    bool write = false;
    bool sizes = false;
    bool strings = false;
    bool forms = false;
    bool version = false;
  };

  void walk(const TWalk& what);
  void walkDirectory(TResourceTree& tree, uint32_t offset, int level);
  void dataEntry(TResourceTree& tree, const TResourceEntry& entry, int level);
  void collect(TResourceTree& tree, const TResourceData& data);
  void collectStrings(const TResourceData& data, std::string_view bytes);
  std::string typeText(TResourceTree& tree) const;
  std::string indent(int level) const;
  void line(std::string_view text) {
    if (walk_.write) console_.Line(text);
  }
  void writeSizes();
  void writeStrings();
  // The data of a data entry, or empty when it lies outside the file.
  std::string_view dataBytes(const TResourceData& data) const;

  const ExeImage& image_;
  const TImagorOptions& options_;
  TConsole& console_;
  TImageLister& lister_;

  TWalk walk_;
  TResourceEntry type_{};       // the level-0 entry being walked
  TResourceEntry nameEntry_{};  // the level-1 entry being walked
  std::string name_;            // its text
  std::vector<TSizeRow> sizes_;
  std::optional<size_t> stringsRow_;
  std::vector<TResourceString> strings_;
  std::vector<TResourceForm> forms_;
  std::optional<TResourceData> version_;
  bool versionSearched_ = false;
  bool failed_ = false;
};

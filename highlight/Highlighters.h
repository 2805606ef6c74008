#pragma once
// The register of highlighter kinds and the colour configuration.
//
// Each kind has a name ("Pascal"), a class, the file extensions it serves
// (";.pas;.dpr;.dpk;") and optionally a content test (sniffer) and a factory.
// Lookups see the newest registration first. The suite's own kinds are
// registered on first use of the register.
//
// The configuration "QuillHighlight.cfg" is an INI file with one section per
// element, "[<highlighter>:<element>]", holding "Color", "Background" and
// "Style". A section "[<highlighter>]" may redirect with "Source=<other>".
// It is read from the user's settings folder, or, until the user saved one,
// from the program's data folder; it is written to the user's folder.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

#include "highlight/CustomHighlighter.h"

class TMemoryIniFile;
class TStrings;

// A highlighter class as the register knows it.
struct THighlighterClass {
  const char* ClassName;
  const std::type_info& Type;
  // Constructs an instance (the first phase: the caller runs Setup).
  TCustomHighlighter* (*Construct)();
  // The highlighter is of this class or a descendant.
  bool (*IsA)(const TCustomHighlighter* highlighter);
};

template <class T>
const THighlighterClass& HighlighterClassOf() {
  static const THighlighterClass cls{
      T::kClassName, typeid(T), []() -> TCustomHighlighter* { return new T; },
      [](const TCustomHighlighter* h) { return dynamic_cast<const T*>(h) != nullptr; }};
  return cls;
}

// (file name, first text of the file) → whether the text is of the kind.
using THighlighterSniffer = bool (*)(const std::string& fileName, std::string_view firstText);
// Makes (or finds among the owner's) a highlighter of the kind, set up.
using THighlighterFactory = TCustomHighlighter* (*)(THighlighterOwner* owner);

void RegisterHighlighter(const THighlighterClass& cls, std::string_view name, std::string_view extensions,
                         THighlighterSniffer sniffer = nullptr, THighlighterFactory factory = nullptr);
// The name of the newest registration of the class, or empty.
std::string HighlighterNameOf(const THighlighterClass& cls);
// Adds every named kind, newest first, as (name, class); without a list,
// answers whether there is any.
bool EnumHighlighters(TStrings* list);
// The kind for a file: with a first text, kinds with a sniffer decide by
// content alone; otherwise (and for kinds without sniffer) by extension.
bool FindHighlighterName(const std::string& fileName, std::optional<std::string_view> firstText,
                         std::string& name);
// A highlighter of the named kind, or of the class when no kind has that
// name (none: TCustomHighlighter's class counts as no class). A given
// highlighter of exactly that kind is answered as it is.
TCustomHighlighter* CreateHighlighter(const THighlighterClass* cls, THighlighterOwner* owner, std::string_view name,
                                      TCustomHighlighter* reuse = nullptr);
// The owner's last highlighter of the class (or a descendant) with the tag
// (tag 0: any).
TCustomHighlighter* FindOwnedHighlighter(const THighlighterClass& cls, THighlighterOwner* owner, intptr_t tag);

// ---- configuration
constexpr const char kHighlightConfigName[] = "QuillHighlight.cfg";
// Where the user may name another configuration file.
constexpr const char kHighlightRegKey[] = "Software\\Orvel\\Quillon\\Highlight";
constexpr const char kHighlightRegValue[] = "QuillHightlight.cfg";
constexpr const char kCustomColorsSection[] = "CustomColors";

// The file the configuration is written to (and read from once it exists).
std::string HighlightConfigPath();
std::unique_ptr<TMemoryIniFile> OpenHighlightConfig();
// Reads the elements of the highlighter from the sections of `name` (empty:
// its HighlighterName), following a "Source" redirection. Without a
// configuration the file is opened for the call.
void LoadHighlighterAttribs(TMemoryIniFile* config, TCustomHighlighter& highlighter, std::string_view name = {});
// Writes every element into the sections of `name` and removes its "Source".
void SaveHighlighterAttribs(TMemoryIniFile& config, TCustomHighlighter& highlighter, std::string_view name);

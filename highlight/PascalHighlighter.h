#pragma once
// Pascal: "{ }" and "(* *)" block comments, "//" line comments, '...' strings
// with #nn character codes, $hex numbers; property directives ("read",
// "write" ...) are keywords on lines holding "property". TextInit records
// units, types, classes and routines as name markers, which also serve the
// jump between a routine's declaration and its implementation.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "highlight/ProgHighlighter.h"

class TPascalHighlighter : public TProgHighlighter {
public:
  static constexpr const char kClassName[] = "TPascalHighlighter";

  TPascalHighlighter();
  ~TPascalHighlighter() override;

  void InitHighlighter() override;
  void PaintInit(THighlightedView* view, TDrawLineInfo& info) override;
  void LineInit(TDrawLineInfo& info) override;
  // From a routine's declaration (direction > 0) to its implementation, or
  // back (direction < 0); the offset of the name found, else the one given.
  int64_t FindDeclaration(int direction, int64_t offset) override;
  bool IsKeyword(const char* p, int32_t n, int32_t& wordLength) override;
  std::span<const TStructureRow> StructureTable() const override;

private:
  TKeywordList* propertyWords_ = nullptr;
  int64_t propertyLine_ = -1;
};

extern const char kPascalKeywords[];
extern const char kPascalStructureKeywords[];
extern const char kPascalPropertyKeywords[];
constexpr intptr_t kPascalHighlighterTag = static_cast<intptr_t>(0x8BE2B941u);

// The register's factory: the owner's Pascal highlighter, or a new one.
TCustomHighlighter* CreatePascalHighlighter(THighlighterOwner* owner);
// The text starts with "unit", "program", "package" or "library", a name and ";".
bool IsPascalText(const std::string& fileName, std::string_view text);

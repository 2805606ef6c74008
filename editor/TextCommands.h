#pragma once
// The text transformations behind the frame's commands, apart from any
// window: case changes, wrapping a selection in brackets or tags, HTML
// entities, the numbers of the go-to dialog and generated identifiers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "editor/TextDigest.h"

// Case through the ANSI code page's tables. Toggling swaps the case of each
// letter ("aB1" gives "Ab1").
std::string UpperCaseText(std::string_view text);
std::string LowerCaseText(std::string_view text);
std::string ToggleCaseText(std::string_view text);

// One "&Paranthesise" item: what goes before and after the selection, and
// where the caret goes, counted from the start of the former selection
// (kEditorWrapCaret: where the editor's enclose leaves it, after the suffix,
// or between the two strings when nothing was selected).
struct TWrapCommand {
  const char* Caption;
  const char* Before;
  const char* After;
  int CaretOffset;
  bool UsesPair;  // wrapped with the editor's EnclosePair
};
constexpr int kEditorWrapCaret = -1;
// The bracket items (tags 1 to 8) and the HTML tag items (tags 1 to 7).
const TWrapCommand& BracketWrapCommand(int tag);
const TWrapCommand& HtmlWrapCommand(int tag);
constexpr int kBracketWrapCount = 8;
constexpr int kHtmlWrapCount = 7;
// The tag of "<!--Sel-->", which without a selection inserts two blanks.
constexpr int kHtmlCommentTag = 6;

// "&&Sel;": the entity replacing a selected "<", ">", "&", quote or "'", or
// one "&nbsp;" per character of a selection of blanks; none otherwise.
std::optional<std::string> HtmlEntityFor(std::string_view selection);

// "Ask html &tag...": the answer "table border=1" gives "<table border=1>"
// before and "</table>" after. A "|" in the answer is removed and marks
// where the caret goes inside the opening tag ("||" keeps one "|" and the
// caret goes after the opening tag, as it does without "|").
struct THtmlTagWrap {
  std::string Before;
  std::string After;
  int CaretOffset;  // from the start of Before
};
THtmlTagWrap HtmlTagWrap(std::string_view answer);

// The decimal digits of a go-to entry as a 64-bit number, saturating at the
// largest one; none when there is no digit.
std::optional<int64_t> ParseGotoNumber(std::string_view digits);

// Identifiers from a digest: "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" with the
// first three fields read little-endian, and two hex digits of the first byte.
std::string FormatGuid(const TMd5Digest& digest);
std::string FormatRandomByte(const TMd5Digest& digest);
// The digest of this machine's name, the time and the processor's counter.
TMd5Digest FreshDigest();

#pragma once
// Which outline a shown text gets, decided on loading from the file's
// extension and the text's start. No Qt.
#include <cstdint>
#include <string>
#include <string_view>

enum : int32_t {
  nkNone = 0,
  nkPascal = 256,
  nkMap = 257,
  nkForm = 258,
  nkIni = 259,
  nkXml = 260,
  nkRtf = 261,
};

// The extension of a file name, lower-cased, without its dot and without a
// "~" right after the dot (backup files: "a.~pas" → "pas").
std::string ViewerExtension(const std::string& fileName);

// The text is a form text: its first word (after blanks, at most 15
// characters) is "object", "inline" or "inherited", in any case.
bool IsFormText(std::string_view text);
// An INI file: after blanks, a "REGEDIT" line and comment lines ("#", ";"),
// the next character is "[".
bool IsIniText(std::string_view text);
// XML: the first non-blank character is "<" followed by "!", "?", "_", a
// digit or an ASCII letter.
bool IsXmlText(std::string_view text);

// The kind for a text in the Text presentation with that extension
// (ViewerExtension); a ".map" without the map test's start is nkNone.
int32_t NavigationKindOf(const std::string& extension, std::string_view text);

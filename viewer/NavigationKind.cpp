/*
 * Picks the outline kind for a shown text. ViewerExtension normalizes the extension, and
 * NavigationKindOf tries the kinds bound to an extension first, then the INI, XML and RTF content
 * tests in that order. Every content test looks only at the start of the text, where any byte of
 * code 32 or less counts as blank.
 */
#include "viewer/NavigationKind.h"

#include <algorithm>
#include <cctype>

#include "util/StrUtils.h"
#include "viewer/MapAddresses.h"

namespace {

constexpr size_t kMaxFirstWord = 15;

bool isBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

size_t skipBlanks(std::string_view text, size_t i) {
  while (i < text.size() && isBlank(text[i])) ++i;
  return i;
}

}  // namespace

std::string ViewerExtension(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  const size_t dot = fileName.rfind('.');
  // A dot before the last slash belongs to a directory name: "dir.x/file" gives "".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = fileName.substr(dot + 1);
  // "a.~PAS" becomes "~PAS", then "PAS", then "pas" below.
  if (!extension.empty() && extension[0] == '~') extension.erase(0, 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

bool IsFormText(std::string_view text) {
  const size_t start = skipBlanks(text, 0);
  size_t end = start;
  while (end < text.size() && end - start <= kMaxFirstWord && !isBlank(text[end])) ++end;
  const std::string_view word = text.substr(start, end - start);
  const auto is = [word](std::string_view keyword) { return liComp(word, keyword, std::max(word.size(), keyword.size())); };
  return is("object") || is("inline") || is("inherited");
}

bool IsIniText(std::string_view text) {
  size_t i = skipBlanks(text, 0);
  auto skipLine = [&] {
    const size_t eol = text.find_first_of("\r\n", i);
    // The skip to the line end also passes the line break and any blank lines after it, because
    // those bytes count as blanks.
    i = skipBlanks(text, eol == std::string_view::npos ? text.size() : eol);
  };
  // Only a first line starting with "REGEDIT" in these exact capitals is passed over, and only
  // once.
  if (text.substr(i, 7) == "REGEDIT") skipLine();
  while (i < text.size() && (text[i] == '#' || text[i] == ';')) skipLine();
  return i < text.size() && text[i] == '[';
}

bool IsXmlText(std::string_view text) {
  const size_t i = skipBlanks(text, 0);
  // Two characters are needed from "<" on, so a lone "<" at the end is not XML.
  if (i + 1 >= text.size() || text[i] != '<') return false;
  const unsigned char next = static_cast<unsigned char>(text[i + 1]);
  // The check below 0x80 keeps high bytes out of isalnum, so only ASCII letters and digits count.
  return next == '!' || next == '?' || next == '_' || (next < 0x80 && std::isalnum(next));
}

int32_t NavigationKindOf(const std::string& extension, std::string_view text) {
  // A ".map" or ".dfm" that fails its own test answers nkNone at once, without trying the INI and
  // XML tests.
  if (extension == "map") return IsMapText(text) ? nkMap : nkNone;
  if (extension == "dfm") return IsFormText(text) ? nkForm : nkNone;
  if (extension == "pas" || extension == "inc" || extension == "int" || extension == "dpr" || extension == "dpk")
    return nkPascal;
  if (IsIniText(text)) return nkIni;
  if (IsXmlText(text)) return nkXml;
  if (text.substr(0, 6) == "{\\rtf1") return nkRtf;
  return nkNone;
}

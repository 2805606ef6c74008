/*
 * Sets up the program highlighter for C and decides whether a text is C. The constructor sets
 * comment markers, string rules and keywords. LineInit notes whether the line starts with "#", and
 * the next GetToken call takes that word as one keyword token before handing over to the base
 * tokenizer.
 */
#include "highlight/CHighlighter.h"

#include <strings.h>

#include <cstring>

#include "util/StrUtils.h"

const char kCKeywords[] = "static;typedef;struct;union;return;switch;case;for;while;break;do;void;if;else;";

TCHighlighter::TCHighlighter() {
  PascalStrings = true;
  DoubleQuote = true;
  DollarHex = false;
  SymbolSet.reset('"');
  SymbolSet.reset('#');
  SymbolSet.reset('\'');
  BlockOpen1 = "/*";
  BlockClose1 = "*/";
  LineComment = "//";
  SetKeywords(kCKeywords);
}

bool TCHighlighter::GetToken(const char* text, int32_t length, int32_t& tokenLength, THiAttrib*& attrib) {
  if (hashLine_ && length > 0 && text[0] == '#') {
    int32_t n = 1;
    while (n < length && static_cast<uint8_t>(text[n]) >= '!') ++n;
    tokenLength = n;
    attrib = Attr(rKeyword);
    // Cleared so that only the first token of the line is read this way.
    hashLine_ = false;
    return true;
  }
  return TProgHighlighter::GetToken(text, length, tokenLength, attrib);
}

void TCHighlighter::LineInit(TDrawLineInfo& info) {
  TProgHighlighter::LineInit(info);
  hashLine_ = info.Text && info.TextLength > 0 && info.Text[0] == '#';
}

bool IsCText(const std::string& fileName, std::string_view text) {
  size_t i = 0;
  // Leading "//" lines, and the line breaks after them, are skipped before the content checks.
  while (text.substr(i).starts_with("//")) {
    const size_t eol = text.find_first_of("\r\n", i);
    if (eol == std::string_view::npos) {
      i = text.size();
      break;
    }
    i = text.find_first_not_of("\r\n", eol);
    if (i == std::string_view::npos) i = text.size();
  }
  const std::string_view rest = text.substr(i);
  if (rest.starts_with("/*")) return true;
  if (rest.size() >= 8 && rest[0] == '#' && strncasecmp(rest.data() + 1, "include", 7) == 0) return true;
  if (rest.size() >= 7 && rest[0] == '#' && strncasecmp(rest.data() + 1, "define", 6) == 0) return true;

  const size_t slash = fileName.rfind('/');
  const size_t dot = fileName.rfind('.');
  // A dot inside a folder name is not an extension: "src.d/file" gives false.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const std::string_view ext = std::string_view(fileName).substr(dot);
  for (const char* e : {".h", ".hpp", ".js"})
    if (ext.size() == std::strlen(e) && strncasecmp(ext.data(), e, ext.size()) == 0) return true;
  if (AnsiFind(ext, "awk")) return true;
  // An extension starting with "c" or "C" and followed only by c, C, p, P, + or # counts, such as
  // ".cpp", ".c++" or ".cc"; the zero check is needed because strchr also finds the terminating
  // zero.
  if (ext.size() >= 2 && (ext[1] == 'c' || ext[1] == 'C')) {
    for (char c : ext.substr(1))
      if (c == '\0' || !std::strchr("cCpP+#", c)) return false;
    return true;
  }
  return false;
}

/*
 * Colours diff output line by line: LineInit picks the element from the line's first character,
 * and GetToken then returns the whole rest of the line as one token of that element. IsDiffText
 * tells such text apart by its first lines.
 */
#include "highlight/DiffHighlighter.h"

#include "highlight/DrawLineInfo.h"
#include "highlight/HiAttrib.h"

namespace {
constexpr const char kAdd[] = "Add";
constexpr const char kDel[] = "Del";
constexpr const char kCurrent[] = "Current";
}  // namespace

void TDiffHighlighter::InitAttributes() {
  TCustomHighlighter::InitAttributes();
  for (const char* name : {kAdd, kDel, kCurrent}) AddAttrib(name);
}

void TDiffHighlighter::InitHighlighter() {
  THiAttrib* add = AddAttrib(kAdd);
  add->SetStyle(fsBold);
  add->SetColor(0, clNavy);
  AddAttrib(kDel)->SetColor(0, clRed);
  AddAttrib(kCurrent)->SetColor(1, clInfoBk);
}

void TDiffHighlighter::LineInit(TDrawLineInfo& info) {
  const std::string_view line = info.LineText;
  // '<' gives "Del" and '>' gives "Add"; an empty line or any other first character gives null, so
  // GetToken declines and the view's own colours apply.
  lineElement_ = line.empty() ? nullptr : line[0] == '<' ? kDel : line[0] == '>' ? kAdd : nullptr;
}

bool TDiffHighlighter::GetToken(const char*, int32_t length, int32_t& tokenLength, THiAttrib*& attrib) {
  // The whole line takes the look of its first character.
  if (!lineElement_) return false;
  tokenLength = length;
  attrib = FindAttrib(lineElement_);
  return true;
}

bool IsDiffText(const std::string&, std::string_view text) {
  if (text.empty() || text[0] == '<') return false;
  size_t start = 0;
  for (int line = 0; line < 4 && start <= text.size(); ++line) {
    if (start < text.size() && (text[start] == '<' || text[start] == '>')) return true;
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) break;
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return false;
}

#pragma once
// C and its relatives: "/* */" and "//" comments, "..." strings with
// backslash escapes, '...' characters; a line starting with "#" begins with
// its preprocessor word as a keyword.
#include <string>
#include <string_view>

#include "highlight/ProgHighlighter.h"

class TCHighlighter : public TProgHighlighter {
public:
  static constexpr const char kClassName[] = "TCHighlighter";

  TCHighlighter();

  bool GetToken(const char* text, int32_t length, int32_t& tokenLength, THiAttrib*& attrib) override;
  void LineInit(TDrawLineInfo& info) override;

private:
  bool hashLine_ = false;  // the painted line starts with "#" and its word is still to come
};

extern const char kCKeywords[];

// C by its first text ("/*", "#include", "#define" after any "//" lines) or
// by its file extension.
bool IsCText(const std::string& fileName, std::string_view text);

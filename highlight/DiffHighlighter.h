#pragma once
// Line-oriented diff output, such as the merged text of the viewer's file
// comparison: a line starting with "<" shows as deleted ("Del"), one
// starting with ">" as added ("Add"); other lines keep the view's colours.
#include <string>
#include <string_view>

#include "highlight/CustomHighlighter.h"

class TDiffHighlighter : public TCustomHighlighter {
public:
  static constexpr const char kClassName[] = "TDiffHighlighter";

  void InitAttributes() override;
  bool GetToken(const char* text, int32_t length, int32_t& tokenLength, THiAttrib*& attrib) override;
  void LineInit(TDrawLineInfo& info) override;
  void InitHighlighter() override;

private:
  // The element of the painted line ("Add", "Del"), or null for a plain line.
  const char* lineElement_ = nullptr;
};

// Diff output by its first text: it does not start with "<", and one of its
// first four lines starts with "<" or ">" (a CR LF ends one line).
bool IsDiffText(const std::string& fileName, std::string_view text);

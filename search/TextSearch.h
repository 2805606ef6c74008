#pragma once
// TTextSearch: performs a search request (TTxFindInfo) over a text source.
//
// Plain text is searched in the source's block when it has one (line mode
// and block mode then agree: a find text without a line break never matches
// across one), else line by line, or over one copy of the text in block
// mode. A regular expression is always matched line by line against the
// line without its line end, from the column where the range starts ("^"
// still means the line start); upwards it takes the last match that starts
// at or before the column. Whole words are decided by the source's word
// characters. An empty find text finds nothing.
//
// The object keeps the compiled expression between searches, so a replace
// loop does not compile it for every match.
#include <cstdint>
#include <string>
#include <string_view>

#include "search/FindInfo.h"
#include "search/FindPatterns.h"
#include "search/FindSource.h"
#include "search/RegExpr.h"

class TTextSearch {
public:
  // Fills FoundPos and FoundLen and answers true on success. Clears
  // ffRestart; clears ffWrap when it had to wrap to find the match. Raises
  // ERegExpr for a bad expression.
  bool Find(TFindSource& source, TTxFindInfo& request);

private:
  bool findPlain(TFindSource& source, const TTxFindInfo& request, int64_t lo, int64_t hi, int64_t& pos,
                 int32_t& length);
  bool findRegExp(TFindSource& source, const TTxFindInfo& request, int64_t lo, int64_t hi, int64_t& pos,
                  int32_t& length);
  // The match in one line whose start lies in [firstCol, lastCol]: the first
  // (down) or the last (up).
  bool matchInLine(std::string_view text, int64_t firstCol, int64_t lastCol, bool down, int64_t noEmptyAt,
                   int64_t& col, int32_t& length);
  bool wholeWordAt(std::string_view text, int64_t pos, int64_t length) const;
  bool lineMayMatch(std::string_view text) const;
  void prepareRequiredLiteral();

  TFindSource* source_ = nullptr;
  bool wholeWords_ = false;
  TFindPatterns patterns_;
  // What patterns_ was built from.
  std::string builtText_;
  bool builtMatchCase_ = false;
  bool builtUnicode_ = false;
  bool builtOnce_ = false;
  TRegExpr regExpr_;
  // A literal every match of the expression contains, as a scan variant
  // (both cases when ignoring case); empty when there is none or when the
  // case folding does not allow a quick scan.
  TFindVariant required_;
};

// One search with a fresh search object.
bool FindText(TFindSource& source, TTxFindInfo& request);

#include "highlight/Tokenizer.h"

#include "highlight/CharClass.h"
#include "util/StrUtils.h"

using charclass::is;

// For "1..9" the digits stop at the first ".", so only "1" is taken; for "2.5E-3x" the scan stops
// at the "x".
const char* ScanDecimalNumber(const char* p, const char* end) {
  while (p < end && is(*p, charclass::ccDigit)) ++p;
  // A "." starts a fraction unless another "." follows (1..9 is a range).
  if (p < end && *p == '.' && !(p + 1 < end && p[1] == '.')) {
    for (++p; p < end && is(*p, charclass::ccDigit); ++p) {
    }
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    while (p < end && is(*p, charclass::ccDigit)) ++p;
  }
  return p;
}

TTokenizer::TTokenizer(TTokenLineSource* source) {
  // The tokenizer starts with an empty keyword list of its own and holds one use of it, which
  // SetKeywords gives back.
  keywords_ = new TKeywordList;
  keywords_->AddRef();
  if (source) {
    source->AddRef();
    source_ = source;
  }
  Reset();
}

TTokenizer::~TTokenizer() {
  if (source_) source_->Release();
  if (keywords_) keywords_->Release();
}

void TTokenizer::SetSource(TTokenLineSource* source) {
  // The new source gains its use before the old one is released, so setting the current source
  // again does not free it.
  if (source) source->AddRef();
  if (source_) source_->Release();
  source_ = source;
  Reset();
}

void TTokenizer::SetText(std::string_view text) {
  text_ = text;
  Reset();
}

void TTokenizer::Reset() {
  prevStart_ = -1;
  prevLength_ = 0;
  start_ = -1;
  awaitedCloser_ = nullptr;
  nextLineIndex_ = 0;
  lineNo_ = 0;
  textDelivered_ = false;
  line_ = {};
  lineOffset_ = 0;
  cur_ = end_ = nullptr;
  token_ = nullptr;
  length_ = 0;
  kind_ = tkNone;
  keywordValue_ = 0;
}

void TTokenizer::SetLineComment(std::string_view opener) { lineComment_ = opener; }

void TTokenizer::SetBlockComments(std::string_view opener1, std::string_view closer1, std::string_view opener2,
                                  std::string_view closer2) {
  opener1_ = opener1;
  closer1_ = closer1;
  opener2_ = opener2;
  closer2_ = closer2;
  awaitedCloser_ = nullptr;
}

void TTokenizer::SetKeywords(TKeywordList* list) {
  // The new list is taken before the old one is released, so passing the current list again keeps
  // it alive.
  if (list) list->AddRef();
  if (keywords_) keywords_->Release();
  keywords_ = list;
}

bool TTokenizer::TokenIs(std::string_view s) const {
  return static_cast<size_t>(length_) == s.size() && AnsiCmp(TokenView(), s) == 0;
}

namespace {

// Example: deleting 5 characters at 10 (delta -5) maps 8 to 8, 12 to 10 and 20 to 15; inserting 3
// at 10 maps 10 to 13.
int64_t shifted(int64_t at, int64_t offset, int64_t delta) {
  if (at < offset) return at;
  if (delta < 0 && at < offset - delta) return offset;
  return at + delta;
}

}  // namespace

void TTokenizer::ShiftOffsets(int64_t offset, int64_t delta) {
  lineOffset_ = shifted(lineOffset_, offset, delta);
  if (start_ >= 0) start_ = shifted(start_, offset, delta);
  if (prevStart_ >= 0) prevStart_ = shifted(prevStart_, offset, delta);
}

bool TTokenizer::ReadLine(std::string_view& text, int64_t index, int64_t& offset) {
  if (!source_) {
    if (textDelivered_ || index > 0) return false;
    textDelivered_ = true;
    text = text_;
    offset = 0;
    return true;
  }
  return source_->ReadLine(index, text, offset);
}

bool TTokenizer::nextLine() {
  std::string_view text;
  int64_t offset = 0;
  while (true) {
    const int64_t index = nextLineIndex_;
    if (!ReadLine(text, index, offset)) {
      line_ = {};
      cur_ = end_ = nullptr;
      return false;
    }
    ++nextLineIndex_;
    // Only a line source numbers lines by index; a single text counts its line ends while blanks
    // and comments are skipped.
    if (source_) lineNo_ = static_cast<int32_t>(index);
    if (!text.empty()) break;  // empty lines are counted and skipped
  }
  line_ = text;
  lineOffset_ = offset;
  cur_ = line_.data();
  end_ = cur_ + line_.size();
  return true;
}

void TTokenizer::countLineEnds(const char* p, const char* end) {
  while (p < end) {
    const char c = *p++;
    if (c != '\r' && c != '\n') continue;
    ++lineNo_;
    // CR LF and LF CR count as one line end, while CR CR counts as two.
    if (p < end && (*p == '\r' || *p == '\n') && *p != c) ++p;
  }
}

void TTokenizer::CommentEvent(int64_t offset, int kind) {
  if (OnComment) OnComment(offset, kind);
}

void TTokenizer::ScanString() {
  const char quote = *cur_;
  const char* p = cur_ + 1;
  while (p < end_) {
    const char c = *p;
    if (c == '\r' || c == '\n') break;
    ++p;
    if (c == quote) {
      // Doubling applies only to single quotes. A string missing its closing quote stops before
      // the line end.
      if (quote == '\'' && p < end_ && *p == '\'') {
        ++p;  // '' stands for one quote
        continue;
      }
      break;
    }
    // A backslash never takes a line end with it, so the string cannot run on to the next line.
    if (c == '\\' && quote == '"' && p < end_ && *p != '\r' && *p != '\n') ++p;
  }
  cur_ = p;
  kind_ = tkString;
}

void TTokenizer::ScanNumber() {
  const char* p = cur_;
  kind_ = tkNumber;
  // Next dispatches "$" here only when DollarHex is set and a hex digit follows it.
  if (*p == '$') {
    for (++p; p < end_ && is(*p, charclass::ccHex); ++p) {
    }
    cur_ = p;
    return;
  }
  if (ZeroXHex && *p == '0' && p + 1 < end_ && (p[1] == 'x' || p[1] == 'X')) {
    for (p += 2; p < end_ && is(*p, charclass::ccHex); ++p) {
    }
    cur_ = p;
    return;
  }
  cur_ = ScanDecimalNumber(p, end_);
}

void TTokenizer::ScanIdent() {
  const char* p = cur_ + 1;
  while (p < end_ && is(*p, charclass::ccIdent)) ++p;
  kind_ = tkIdent;
  if (keywords_) {
    // The whole identifier is looked up, and a value of 0 means it is not a keyword.
    if (const uint8_t v = keywords_->KeywordValue(cur_, static_cast<int32_t>(p - cur_))) {
      kind_ = tkKeyword;
      keywordValue_ = v;
    }
  }
  cur_ = p;
}

void TTokenizer::ScanSymbol() {
  static constexpr char kPairs[][3] = {"&&", "..", "||", "*=", "+=", "-=", "/=", ":=",
                                       "<<", "<=", "<>", ">=", ">>"};
  kind_ = tkSymbol;
  // Both characters must be on the line: ":=" is one token, while ":" at the line end is one
  // character.
  if (cur_ + 1 < end_) {
    for (const char* pair : kPairs) {
      if (cur_[0] == pair[0] && cur_[1] == pair[1]) {
        cur_ += 2;
        return;
      }
    }
  }
  ++cur_;
}

bool TTokenizer::Next() {
  // The finished token becomes the previous one, which PrevStart and PrevLength report, for
  // example the name before "=".
  prevStart_ = start_;
  prevLength_ = length_;
  start_ = -1;
  token_ = nullptr;
  length_ = 0;
  kind_ = tkNone;
  keywordValue_ = 0;
  while (true) {
    if (awaitedCloser_) {
      const std::string& closer = *awaitedCloser_;
      const char* found = nullptr;
      // The closer is looked for only in the rest of the current line; a comment spanning lines
      // moves on line by line until it is found.
      if (cur_ && static_cast<size_t>(end_ - cur_) >= closer.size()) {
        const std::string_view rest(cur_, static_cast<size_t>(end_ - cur_));
        const size_t at = rest.find(closer);
        if (at != std::string_view::npos) found = cur_ + at;
      }
      if (!found) {
        if (!source_) countLineEnds(cur_, end_);
        if (!nextLine()) return false;
        continue;
      }
      // A single text keeps counting its lines through the comment; a line
      // source numbers each line it reads.
      if (!source_) countLineEnds(cur_, found);
      cur_ = found + closer.size();
      awaitedCloser_ = nullptr;
      // The event offset is just past the closer, one beyond its last character.
      CommentEvent(offsetOf(cur_), ceBlockClosed);
    }
    // Blanks; CR LF and LF CR count as one line end.
    while (cur_ < end_ && is(*cur_, charclass::ccBlank)) {
      const char c = *cur_++;
      if (c == '\r' || c == '\n') {
        ++lineNo_;
        if (cur_ < end_ && (*cur_ == '\r' || *cur_ == '\n') && *cur_ != c) ++cur_;
      }
    }
    // At the line end, reading goes on with the next line, and Next answers false only once no
    // line is left.
    if (cur_ >= end_) {
      if (!nextLine()) return false;
      continue;
    }
    const char c = *cur_;
    const char* start = cur_;
    start_ = offsetOf(start);
    token_ = start;
    if ((c == '"' && DoubleQuote) || (c == '\'' && SingleQuote)) {
      ScanString();
    } else if (is(c, charclass::ccDigit) ||
               (c == '$' && DollarHex && cur_ + 1 < end_ && is(cur_[1], charclass::ccHex))) {
      ScanNumber();
    } else if (is(c, charclass::ccIdentStart)) {
      ScanIdent();
    } else if (startsWith(cur_, lineComment_)) {
      // With a single text this stops at the first line end, which the blank skipping then counts
      // as a line.
      CommentEvent(start_, ceLineComment);
      // To the line end; with a line source never beyond the current line.
      while (cur_ < end_ && *cur_ != '\r' && *cur_ != '\n') ++cur_;
      start_ = -1;
      token_ = nullptr;
      continue;
    } else if (startsWith(cur_, opener1_) || startsWith(cur_, opener2_)) {
      const bool first = startsWith(cur_, opener1_);
      CommentEvent(start_, ceBlockOpened);
      // When both openers match here, the first one wins.
      cur_ += first ? opener1_.size() : opener2_.size();
      awaitedCloser_ = first ? &closer1_ : &closer2_;
      if (awaitedCloser_->empty()) awaitedCloser_ = nullptr;  // an opener without closer comments nothing out
      start_ = -1;
      token_ = nullptr;
      continue;
    } else {
      ScanSymbol();
    }
    length_ = static_cast<int32_t>(cur_ - start);
    if (length_ <= 0) {
      kind_ = tkNone;
      return false;
    }
    return true;
  }
}

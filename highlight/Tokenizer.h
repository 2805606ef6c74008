#pragma once
// Reads program text token by token: identifiers, keywords, strings,
// numbers and symbols, skipping blanks and comments and reporting where
// comments are. The input is one string (SetText) or the lines of a line
// source (SetSource). Strings, numbers and identifiers are recognised before
// comment openers, so an opener starting with a letter, a digit or an
// enabled quote is never seen as one.
//
// A string without its closing quote ends at the line end, and with a line
// source a line comment ends with its line, so one stray quote or "//" never
// swallows the text after it.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "highlight/KeywordList.h"
#include "highlight/LineSource.h"

enum TTokenKind : uint8_t {
  tkNone = 0,
  tkIdent = 1,
  tkString = 2,
  tkNumber = 3,
  tkKeyword = 4,
  tkSymbol = 5,
};

// Kinds of the comment event.
enum TCommentEventKind : int {
  ceLineComment = 0,
  ceBlockOpened = 1,  // offset of the opener's first character
  ceBlockClosed = 2,  // offset just after the closer
};

// The end of the decimal number starting at p (digits, a fraction unless
// ".." follows, an exponent with optional sign), as the tokenizer reads it.
const char* ScanDecimalNumber(const char* p, const char* end);

class TTokenizer {
public:
  using TCommentEvent = std::function<void(int64_t offset, int kind)>;

  explicit TTokenizer(TTokenLineSource* source = nullptr);
  virtual ~TTokenizer();
  TTokenizer(const TTokenizer&) = delete;
  TTokenizer& operator=(const TTokenizer&) = delete;

  // ---- virtual operations, in their fixed order
  virtual void SetSource(TTokenLineSource* source);
  // Reads line `index` of the input; false past its end.
  virtual bool ReadLine(std::string_view& text, int64_t index, int64_t& offset);
  virtual void ScanIdent();
  virtual void ScanNumber();
  virtual void ScanString();
  virtual void CommentEvent(int64_t offset, int kind);
  virtual void ScanSymbol();
  virtual void Reset();
  // Reads the next token; false at the end of the input.
  virtual bool Next();

  // The whole input as one string (kept by the tokenizer).
  void SetText(std::string_view text);
  void SetLineComment(std::string_view opener);
  void SetBlockComments(std::string_view opener1, std::string_view closer1, std::string_view opener2,
                        std::string_view closer2);
  // Takes a use of the list and gives back the use of the former one.
  void SetKeywords(TKeywordList* list);
  TKeywordList* Keywords() const { return keywords_; }

  bool DollarHex = false;   // "$" and hexadecimal digits is a number
  bool ZeroXHex = false;    // "0x" and hexadecimal digits is a number
  bool SingleQuote = false; // '...' strings, '' inside for one quote
  bool DoubleQuote = false; // "..." strings, backslash escapes the next character
  TCommentEvent OnComment;

  // ---- the current token
  TTokenKind Kind() const { return kind_; }
  bool IsKind(TTokenKind kind) const { return kind_ == kind; }
  uint8_t KeywordValue() const { return keywordValue_; }
  int32_t Length() const { return length_; }
  const char* TokenPtr() const { return token_; }
  std::string_view TokenView() const { return {token_, static_cast<size_t>(length_)}; }
  int64_t TokenStart() const { return start_; }
  int64_t PrevStart() const { return prevStart_; }
  int32_t PrevLength() const { return prevLength_; }
  // Same length and equal ignoring case.
  bool TokenIs(std::string_view s) const;
  bool TokenIsZ(const char* s) const { return TokenIs(std::string_view(s)); }
  std::string TokenText() const { return std::string(TokenView()); }
  // The line the current token is in, and the token's place in it.
  std::string_view LineText() const { return line_; }
  const char* LineEnd() const { return end_; }
  int32_t LineNo() const { return lineNo_; }
  // The text offset of LineText's first character.
  int64_t LineOffset() const { return lineOffset_; }

  // Follows an edit of the text before the current line (`delta` characters
  // inserted, or deleted when negative, at `offset`): the offsets kept move
  // with the text; one inside a deleted range goes to its start.
  void ShiftOffsets(int64_t offset, int64_t delta);

protected:
  // Scanning state, for the scan operations of descendants.
  const char* cur_ = nullptr;  // next character to read
  const char* end_ = nullptr;  // end of the current line text
  const char* token_ = nullptr;
  int32_t length_ = 0;
  TTokenKind kind_ = tkNone;
  uint8_t keywordValue_ = 0;

private:
  bool nextLine();
  void countLineEnds(const char* p, const char* end);
  int64_t offsetOf(const char* p) const { return lineOffset_ + (p - line_.data()); }
  bool startsWith(const char* p, const std::string& s) const {
    return !s.empty() && static_cast<size_t>(end_ - p) >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
  }

  std::string text_;
  TTokenLineSource* source_ = nullptr;
  TKeywordList* keywords_ = nullptr;
  std::string lineComment_;
  std::string opener1_, closer1_, opener2_, closer2_;
  const std::string* awaitedCloser_ = nullptr;

  std::string_view line_;
  int64_t lineOffset_ = 0;
  int64_t nextLineIndex_ = 0;
  bool textDelivered_ = false;
  int32_t lineNo_ = 0;
  int64_t start_ = -1;
  int64_t prevStart_ = -1;
  int32_t prevLength_ = 0;
};

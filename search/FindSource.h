#pragma once
// What a search reads: a text of TextLength bytes, as one block when it is
// held in one piece, and line by line. A line ends at CR, LF or CR LF; its
// text never includes the line end.
//
// TBlockFindSource serves a byte block (a file read into memory, a view's
// contiguous storage) and finds lines by scanning, so nothing is copied and
// no line table is built; views whose text is not one block supply their
// own source.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct TFindLine {
  int64_t Index = 0;  // line number, for sources that count lines
  int64_t Start = 0;  // offset of the line's first character
  int64_t Next = 0;   // offset of the following line (the text length after the last)
  std::string_view Text;
};

class TFindSource {
public:
  virtual ~TFindSource() = default;
  virtual int64_t TextLength() = 0;
  // The whole text when it is held in one piece, else nullptr.
  virtual const char* TextBlock() { return nullptr; }
  // A copy of the whole text (block searches of sources without a block).
  virtual void CopyText(std::string& text) = 0;
  // The line holding offset (an offset inside a line end belongs to the line
  // it ends; the text length to the last line). scratch may receive the
  // text; the line stays valid until the next call. False when out of range.
  virtual bool LineAt(int64_t offset, TFindLine& line, std::string& scratch) = 0;
  // The line after / before `line`; false at the end / start of the text.
  virtual bool NextLine(TFindLine& line, std::string& scratch);
  virtual bool PreviousLine(TFindLine& line, std::string& scratch);
  // The character classes deciding whole words.
  virtual bool IsWordByte(unsigned char c) const;
};

class TBlockFindSource : public TFindSource {
public:
  TBlockFindSource(const char* data, int64_t size) : data_(data), size_(size) {}
  explicit TBlockFindSource(std::string_view text) : data_(text.data()), size_(static_cast<int64_t>(text.size())) {}

  int64_t TextLength() override { return size_; }
  const char* TextBlock() override { return data_; }
  void CopyText(std::string& text) override { text.assign(data_, static_cast<size_t>(size_)); }
  bool LineAt(int64_t offset, TFindLine& line, std::string& scratch) override;
  bool NextLine(TFindLine& line, std::string& scratch) override;

private:
  // The end of the line starting at start (its first CR or LF, or the text end).
  int64_t lineEnd(int64_t start) const;
  int64_t afterLineEnd(int64_t end) const;

  const char* data_;
  int64_t size_;
};

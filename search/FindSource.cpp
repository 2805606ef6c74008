#include "search/FindSource.h"

#include <cstring>

#include "view/LineCharTypes.h"

bool TFindSource::NextLine(TFindLine& line, std::string& scratch) {
  if (line.Next >= TextLength()) return false;
  return LineAt(line.Next, line, scratch);
}

bool TFindSource::PreviousLine(TFindLine& line, std::string& scratch) {
  if (line.Start <= 0) return false;
  return LineAt(line.Start - 1, line, scratch);
}

bool TFindSource::IsWordByte(unsigned char c) const { return IsWordClass(CharClassOf(c)); }

int64_t TBlockFindSource::lineEnd(int64_t start) const {
  const char* p = data_ + start;
  const size_t rest = static_cast<size_t>(size_ - start);
  const char* lf = static_cast<const char*>(std::memchr(p, '\n', rest));
  const size_t span = lf ? static_cast<size_t>(lf - p) : rest;
  const char* cr = static_cast<const char*>(std::memchr(p, '\r', span));
  const char* end = cr ? cr : (lf ? lf : data_ + size_);
  return end - data_;
}

int64_t TBlockFindSource::afterLineEnd(int64_t end) const {
  if (end >= size_) return size_;
  if (data_[end] == '\r' && end + 1 < size_ && data_[end + 1] == '\n') return end + 2;
  return end + 1;
}

bool TBlockFindSource::LineAt(int64_t offset, TFindLine& line, std::string& scratch) {
  if (offset < 0 || offset > size_) return false;
  // Inside a CR LF the offset belongs to the line that the CR ends.
  if (offset > 0 && offset < size_ && data_[offset] == '\n' && data_[offset - 1] == '\r') --offset;
  // Back to the character after the previous line end.
  int64_t start = offset;
  if (start > 0) {
    const void* lf = memrchr(data_, '\n', static_cast<size_t>(start));
    const int64_t afterLf = lf ? static_cast<const char*>(lf) - data_ + 1 : 0;
    const void* cr = memrchr(data_ + afterLf, '\r', static_cast<size_t>(start - afterLf));
    start = cr ? static_cast<const char*>(cr) - data_ + 1 : afterLf;
  }
  // A text that ends with a line end has no empty line after it: the text
  // length then maps to the last line.
  if (start == size_ && start > 0) return LineAt(size_ - 1, line, scratch);
  const int64_t end = lineEnd(start);
  line.Index = -1;
  line.Start = start;
  line.Next = afterLineEnd(end);
  line.Text = std::string_view(data_ + start, static_cast<size_t>(end - start));
  return true;
}

bool TBlockFindSource::NextLine(TFindLine& line, std::string&) {
  if (line.Next >= size_) return false;
  const int64_t start = line.Next;
  const int64_t end = lineEnd(start);
  line.Start = start;
  line.Next = afterLineEnd(end);
  line.Text = std::string_view(data_ + start, static_cast<size_t>(end - start));
  return true;
}

#pragma once
// An edit buffer as a search source: its lines as the buffer holds them, a
// line held in one piece read where it lies. Replace all searches the buffer
// through it; the line found last is kept, so the searches that go on in the
// same line or the next one look nothing up.
#include <cstdint>
#include <string>

#include "search/FindSource.h"

class TEditBuffer;
struct TLineRec;

class TBufferFindSource : public TFindSource {
public:
  // The buffer must outlive the source and not change while it is searched.
  explicit TBufferFindSource(const TEditBuffer& buffer) : buffer_(buffer) {}

  int64_t TextLength() override;
  void CopyText(std::string& text) override;
  bool LineAt(int64_t offset, TFindLine& line, std::string& scratch) override;
  bool NextLine(TFindLine& line, std::string& scratch) override;
  // The 0-based line holding offset; the line handed out last answers
  // without a look-up.
  int64_t LineOf(int64_t offset);

private:
  bool lineByIndex(int32_t index, int64_t start, TFindLine& line, std::string& scratch);

  const TEditBuffer& buffer_;
  // The line handed out last.
  int32_t lastIndex_ = -1;
  int64_t lastStart_ = 0;
  const TLineRec* lastRecord_ = nullptr;
};

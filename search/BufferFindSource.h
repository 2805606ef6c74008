#pragma once
// An edit buffer as a search source: its lines as the buffer holds them, a
// line held in one piece read where it lies. Replace all searches the buffer
// through it; the line found last is kept, so the searches that go on in the
// same line or the next one look nothing up.
#include <array>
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

  // The record of a line: from the records of the lines after the one
  // asked for last, fetched together, as the search mostly moves on a line
  // at a time and a single look-up searches the buffer's index.
  const TLineRec* recordOf(int32_t index);

  const TEditBuffer& buffer_;
  static constexpr int32_t kRecordsAhead = 256;
  std::array<const TLineRec*, kRecordsAhead> ahead_{};
  int32_t aheadFirst_ = 0;
  int32_t aheadCount_ = 0;
  // The line handed out last.
  int32_t lastIndex_ = -1;
  int64_t lastStart_ = 0;
  const TLineRec* lastRecord_ = nullptr;
};

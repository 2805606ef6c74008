#pragma once
// Replaces many ranges of an edit buffer by one text as a single edit, the
// way replace all changes a document: the lines change in place, and the
// change handlers hear of it once instead of twice per range.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class TEditBuffer;
class TTextUndo;
struct TChangeInfo;

struct TBufferRange {
  int32_t Start = 0;
  int32_t Length = 0;
};

class TBulkReplace {
public:
  // Replaces every range by text. The ranges ascend and do not overlap (an
  // empty range may share its offset with the next one's start); their
  // offsets are those of the text before the edit. Answers false, changing
  // nothing, when they do not.
  //
  // The handlers hear of it as of pasting over the stretch from the first
  // range's start to the last range's end: a position inside it moves to
  // its new end, and a view keeps its top line. The buffer's
  // markers move with every range, as they would with separate edits, so a
  // bookmark stays on its line.
  //
  // With a log, every range is recorded as the separate edits would record
  // it (the caller groups the records into one step); from the first range
  // that involves a line end on, the stretch's deletion and insertion are.
  // Without a log, the log is kept when every range keeps its length and no
  // line end is involved, and cleared otherwise, so that it never goes out
  // of step.
  static bool Replace(TEditBuffer& buffer, std::span<const TBufferRange> ranges, std::string_view text,
                      TTextUndo* undo);

private:
  // Makes the ranges line by line, from the first on, while they lie inside
  // the text of a line (no line comes or goes), recording each in the log
  // as a deletion and an insertion (an overwrite when it keeps its length);
  // tells the handlers. Answers how many were made: the rest reach into a
  // line end.
  static size_t replaceInLines(TEditBuffer& buffer, std::span<const TBufferRange> ranges, std::string_view text,
                               TTextUndo* undo);
  // Replaces a stretch through an edit position (line ends involved).
  static bool replaceStretch(TEditBuffer& buffer, int32_t start, int32_t length, std::string_view newText,
                             TTextUndo* undo);
  static std::string newStretch(std::string_view oldStretch, int32_t start, std::span<const TBufferRange> ranges,
                                std::string_view text);
  static void shiftMarkers(TEditBuffer& buffer, std::span<const TBufferRange> ranges, int32_t textLength);
  // Tells the handlers, without moving the markers (done per range).
  static void notify(TEditBuffer& buffer, TChangeInfo& change);
};

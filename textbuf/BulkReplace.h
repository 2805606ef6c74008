#pragma once
// Replaces many ranges of an edit buffer by one text as a single edit, the
// way replace all changes a document: the lines change in place, the line
// index and the change handlers hear of it once, and the undo log gets one
// deletion and one insertion of the stretch from the first range to the
// last instead of two records per range.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
  // range's start to the last range's end: its old text goes and its new
  // text comes, so a position inside it moves to its new end. The buffer's
  // markers move with every range, as they would with separate edits, so a
  // bookmark stays on its line.
  //
  // With a log, the stretch's deletion and insertion are recorded (the
  // caller groups them with whatever else makes the step). Without one, the
  // log is kept when every range keeps its length and no line end is
  // involved, and cleared otherwise, so that it never goes out of step.
  static bool Replace(TEditBuffer& buffer, std::span<const TBufferRange> ranges, std::string_view text,
                      TTextUndo* undo);

private:
  // The ranges of one line, all inside its text: [first, last) of the ranges.
  struct TLineEdit {
    int32_t line;
    int32_t start;  // the line's offset
    size_t first;
    size_t last;
  };

  // The ranges grouped by line; false when a range reaches into a line end
  // or lies on the open line after a final line end, which the line-wise
  // edit cannot take.
  static bool planInLines(const TEditBuffer& buffer, std::span<const TBufferRange> ranges,
                          std::vector<TLineEdit>& edits);
  // Makes the edits line by line: no line comes or goes.
  static void replaceInLines(TEditBuffer& buffer, std::span<const TBufferRange> ranges, std::string_view text,
                             const std::vector<TLineEdit>& edits);
  // Replaces the whole stretch through an edit position (line ends involved).
  static bool replaceStretch(TEditBuffer& buffer, int32_t start, int32_t length, std::string_view newText,
                             TTextUndo* undo);
  static std::string newStretch(std::string_view oldStretch, int32_t start, std::span<const TBufferRange> ranges,
                                std::string_view text);
  static void shiftMarkers(TEditBuffer& buffer, std::span<const TBufferRange> ranges, int32_t textLength,
                           int32_t start, int32_t length);
  // Tells the handlers, without moving the markers (done per range).
  static void notify(TEditBuffer& buffer, TChangeInfo& change);
};

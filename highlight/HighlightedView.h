#pragma once
// What a highlighter needs from the text view it colours. The view
// implements it; keeping it here lets the highlighters work without the
// window toolkit.
#include <cstdint>
#include <string>

#include "platform/Colors.h"
#include "view/TextPoint.h"

class TBookmarkList;
class TCustomHighlighter;

class THighlightedView {
public:
  virtual TColor ViewFontColor() const = 0;
  virtual TColor ViewColor() const = 0;
  virtual uint8_t ViewFontStyle() const = 0;
  // The view now uses this highlighter (none = drop `former` if it is the one in use).
  virtual void UseHighlighter(TCustomHighlighter* highlighter, TCustomHighlighter* former) = 0;
  // Bracket marks are shown only without a selection and with the focus.
  virtual bool ShowsBracketMarks() const = 0;
  virtual bool ViewOffsetToPoint(int64_t offset, TTextPoint& point) = 0;
  virtual void InvalidateOffsetLine(int64_t offset) = 0;
  // The marker list highlighters record their analysis in.
  virtual TBookmarkList* ViewMarkers() = 0;

  // The text for analysis. ViewReadText copies at most size - 1 characters
  // from the offset and a zero after them, answering how many it copied.
  // A view that cannot give its text keeps these defaults and is coloured
  // line by line without the whole-text analysis.
  virtual int64_t ViewTextLength() { return 0; }
  virtual int64_t ViewReadText(char* buffer, int64_t size, int64_t offset) {
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  // The offset of a point (column, display line); the point one line past
  // the last gives the text's length.
  virtual bool ViewPointToOffset(const TTextPoint& point, int64_t& offset) { return false; }
  // The first display line shown and how many fit.
  virtual void ViewVisibleLines(int64_t& first, int64_t& count) {
    first = 0;
    count = 0;
  }

protected:
  ~THighlightedView() = default;
};

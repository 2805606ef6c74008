#include "textbuf/LongestLine.h"

#include <algorithm>

void TLongestLine::Rebuild(int32_t lineCount, const TMeasure& measure) {
  const TWidest widest = lineCount > 0 ? measure(0, lineCount - 1) : TWidest{};
  width_ = std::max<int64_t>(widest.width, 0);
  line_ = widest.line;
  stale_ = false;
}

bool TLongestLine::Changed(int32_t line, int32_t lineDelta, int32_t lineCount, const TMeasure& measure) {
  line = std::max(line, 0);
  // Lines line .. line + removed held the old text; line .. line + added hold the new one.
  const int32_t removed = lineDelta < 0 ? -lineDelta : 0;
  const int32_t last = std::min(line + std::max(lineDelta, 0), lineCount - 1);
  bool longestTouched = false;
  if (line_ >= 0) {
    if (line_ > line + removed)
      line_ += lineDelta;
    else if (line_ >= line)
      longestTouched = true;
  }
  if (line_ >= lineCount) {
    // Every line went (the text was cleared): nothing is measured any more.
    width_ = 0;
    line_ = -1;
    longestTouched = false;
    stale_ = false;
  }
  const TWidest touched = line <= last ? measure(line, last) : TWidest{};
  const int64_t touchedMax = touched.width;
  const int32_t touchedLine = touched.line;
  if (longestTouched) {
    if (touchedMax >= width_) {
      width_ = touchedMax;
      line_ = touchedLine;
    } else {
      // The longest line shrank: the width is now an upper bound.
      line_ = touchedLine;
      stale_ = true;
    }
  } else if (touchedMax > width_ || (line_ < 0 && touchedLine >= 0)) {
    width_ = std::max<int64_t>(touchedMax, 0);
    line_ = touchedLine;
  }
  return stale_;
}

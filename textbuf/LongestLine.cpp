#include "textbuf/LongestLine.h"

#include <algorithm>

void TLongestLine::Rebuild(int32_t lineCount, const TMeasure& measure) {
  width_ = 0;
  line_ = -1;
  for (int32_t i = 0; i < lineCount; ++i) {
    const int64_t w = measure(i);
    if (w > width_ || line_ < 0) {
      width_ = w;
      line_ = i;
    }
  }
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
  int64_t touchedMax = -1;
  int32_t touchedLine = -1;
  for (int32_t i = line; i <= last; ++i) {
    const int64_t w = measure(i);
    if (w > touchedMax) {
      touchedMax = w;
      touchedLine = i;
    }
  }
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

#pragma once
// The width of the longest line of a text, kept up to date from the change
// records of its buffer: a change measures only the lines it touched. Only
// when the line that was the longest gets shorter or goes does the width
// need a new measurement of every line, which the owner schedules. Lines
// are measured a range at a time, so that the owner can walk the lines of a
// large insertion (or a whole text) in order instead of looking each one up.
#include <cstdint>
#include <functional>

class TLongestLine {
public:
  // The widest of some lines: its width in screen columns and the first
  // line of that width (-1 and -1 for no lines).
  struct TWidest {
    int64_t width = -1;
    int32_t line = -1;
  };
  // Measures the lines first .. last.
  using TMeasure = std::function<TWidest(int32_t first, int32_t last)>;

  // Measures every line.
  void Rebuild(int32_t lineCount, const TMeasure& measure);
  // After a change that starts in line `line` and adds `lineDelta` lines
  // (negative: removes): measures the lines that now hold the changed text.
  // Answers true when the width may be too large now (the longest line
  // shrank or went) and a Rebuild would make it exact.
  bool Changed(int32_t line, int32_t lineDelta, int32_t lineCount, const TMeasure& measure);

  int64_t Width() const { return width_; }
  int32_t Line() const { return line_; }
  bool Stale() const { return stale_; }

private:
  int64_t width_ = 0;
  int32_t line_ = -1;  // a line of that width, -1 when none
  bool stale_ = false;
};

#pragma once
// The analysis of a program text behind TProgHighlighter: it reads the text
// from the top with the tokenizer and records in the view's marker list
// where block comments open and close and where declarations are named.
//
// It runs only as far as it is asked to (the lines a paint shows, a time
// slice while the program is idle), so a large text is shown before it has
// been read through; read to the end, it has recorded exactly what one pass
// over the whole text records. Between runs it keeps its place, and edits
// before that place only move it; an edit of the text it holds in hand
// makes it start again from the top.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "highlight/ProgHighlighter.h"
#include "platform/RefCounted.h"

class TBlockLineSource;
class TBookmarkList;
class THighlightedView;
class TTokenizer;

class TStructureAnalysis {
public:
  using TClock = std::chrono::steady_clock;

  // Reads the view's text with the language of `language` (comments,
  // strings, numbers, structure keywords and table) and records into
  // `markers`. Nothing is read before the first RunTo.
  TStructureAnalysis(const TProgHighlighter& language, THighlightedView& view, TBookmarkList& markers);
  ~TStructureAnalysis();
  TStructureAnalysis(const TStructureAnalysis&) = delete;
  TStructureAnalysis& operator=(const TStructureAnalysis&) = delete;

  TBookmarkList* Markers() const { return markers_; }

  // Reads on until every marker at an offset up to `offset` is recorded,
  // the text ends or the deadline passes; answers Done().
  bool RunTo(int64_t offset, TClock::time_point deadline = TClock::time_point::max());
  // The whole text has been read.
  bool Done() const { return done_; }
  // Every marker at an offset below this one is recorded.
  int64_t Covered() const;
  // The time spent reading so far, over all runs.
  TClock::duration TimeSpent() const { return spent_; }

  // Follows an edit of the text. False when the edit touched the text the
  // analysis holds in hand (or ahead of it in a way it cannot follow): it
  // then has to start again from the top.
  bool TextChanged(int64_t offset, int64_t delta);
  // Stops reading (after a failure): what was recorded stays.
  void Abandon() { finish(); }

private:
  // One turn of the reading loop: the current token and whatever it reads on.
  void step();
  void finish();

  const std::span<const TStructureRow> rows_;
  TBookmarkList* markers_;
  TRefPtr<TBlockLineSource> source_;
  std::unique_ptr<TTokenizer> tok_;
  bool started_ = false;
  bool have_ = false;  // the tokenizer holds a token not yet looked at
  bool done_ = false;
  TClock::duration spent_{};

  // The state of the structure walk: see step().
  int state_ = 1, saved_ = 1;
  const char* awaited_ = nullptr;
  int64_t eqNameStart_ = -1;
  int32_t eqNameLength_ = 0;
  struct TUndo {
    int State, Saved;
    const char* Awaited;
    bool AfterParens;
  };
  std::optional<TUndo> beforeClass_;
};

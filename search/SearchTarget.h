#pragma once
// What the find and replace commands work on: a text (as a search source),
// its selection and, for replacing, its editing. The text views and the
// editing control implement it in the Qt library; tests implement it over a
// plain string.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "search/FindSource.h"

class TSearchTarget {
public:
  virtual ~TSearchTarget() = default;
  // The text; the source stays valid while the target lives and follows
  // its edits.
  virtual TFindSource& Source() = 0;
  virtual int64_t SelStart() = 0;
  virtual int64_t SelLength() = 0;
  virtual std::string SelText() = 0;
  // The caret keys are on: the search starts at the caret.
  virtual bool CaretKeys() = 0;
  // The selection can be seen in the window.
  virtual bool SelectionVisible() = 0;
  // Offset of the first character of the top visible line; -1 when unknown.
  virtual int64_t TopLineOffset() = 0;
  // The 0-based line holding the offset (progress messages).
  virtual int64_t LineOfOffset(int64_t offset) = 0;
  // Selects the text, scrolls it into view and shows the caret.
  virtual void SelectMatch(int64_t pos, int64_t length) = 0;
};

class TReplaceTarget : public virtual TSearchTarget {
public:
  // The bracket around one replace command: one update of the buffer, and
  // no user input into the document while it lasts. EndUpdate repaints.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  // Replaces the text at pos. Recorded: as an ordinary insertion of the
  // editor, so that it undoes. Not recorded ("Allow Undo" off): without an
  // undo record; a replacement of equal length keeps the undo history.
  virtual void ReplaceRange(int64_t pos, int64_t length, std::string_view text, bool record) = 0;
  virtual void ClearUndoHistory() = 0;
  // Replace all detaches the selection-change handler while it runs;
  // reattaching calls it once.
  virtual void DetachSelChange() {}
  virtual void ReattachSelChange() {}
  // Progress of replace all: the status text ("R %d") and the position
  // (0 to 1000) shown as the thumb of the vertical scroll bar.
  virtual void ShowStatus(const std::string& text) {}
  virtual void ShowProgress(int permille) {}
  // Lets pending window messages run; the document or the dialog may close.
  // Replace all does so at most once per MessageInterval, since painting
  // the document after every replacement would cost far more than the
  // replacements; it asks ReplaceAborted after every replacement.
  virtual void ProcessMessages() {}
  virtual std::chrono::milliseconds MessageInterval() const { return std::chrono::milliseconds(40); }
  // The dialog was closed or the document went away: replace all stops.
  // Once the document is gone, the target ignores every further call.
  virtual bool ReplaceAborted() { return false; }
  // One replace command at a time per document: EnterReplace answers false
  // while one is running.
  virtual bool EnterReplace() {
    if (replacing_) return false;
    replacing_ = true;
    return true;
  }
  virtual void LeaveReplace() { replacing_ = false; }

private:
  bool replacing_ = false;
};

#pragma once
// What the find and replace commands work on: a text (as a search source),
// its selection and, for replacing, its editing. The text views and the
// editing control implement it in the Qt library; tests implement it over a
// plain string.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "search/FindSource.h"

// A stretch of the text that replace all replaces.
struct TReplaceSpan {
  int64_t Pos = 0;
  int64_t Length = 0;
  bool operator==(const TReplaceSpan&) const = default;
};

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
  // Replace all finds every match before it replaces any, in the text as it
  // stands when the bracket opens; a target may hand out a copy of it that
  // is quicker to search than Source(). Valid until EndUpdate.
  virtual TFindSource& ReplaceAllSource() { return Source(); }
  // Replace all: replaces every span by text, recorded (one step) or not as
  // ReplaceRange. The spans ascend and do not overlap (an empty span may
  // share its offset with the next span's start); their offsets are those of
  // the text before any of them is replaced. The caret goes to caretAfter,
  // an offset of the new text. False when the text could not be changed
  // (the document went, or changed meanwhile). By default the spans are
  // replaced one by one, from the last to the first so that the offsets
  // stay valid.
  virtual bool ReplaceSpans(std::span<const TReplaceSpan> spans, std::string_view text, bool record,
                            int64_t caretAfter) {
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) ReplaceRange(it->Pos, it->Length, text, record);
    return true;
  }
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
  // Replace all does so at most once per MessageInterval while it looks
  // for the matches, since painting the document after every match would
  // cost far more than the search. After each call that may run other code
  // (ProcessMessages, ShowStatus, ShowProgress) it asks ReplaceAborted, and
  // replaces the matches found until then.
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

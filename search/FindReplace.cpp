#include "search/FindReplace.h"

#include <algorithm>
#include <chrono>

#include "platform/MessageDialogs.h"

namespace {

// Holds a target's replace slot for one command.
class TReplaceSlot {
public:
  explicit TReplaceSlot(TReplaceTarget& target) : target_(target), entered_(target.EnterReplace()) {}
  ~TReplaceSlot() {
    if (entered_) target_.LeaveReplace();
  }
  TReplaceSlot(const TReplaceSlot&) = delete;
  TReplaceSlot& operator=(const TReplaceSlot&) = delete;
  bool Entered() const { return entered_; }

private:
  TReplaceTarget& target_;
  bool entered_;
};

}  // namespace

bool SelectionIsMatch(TSearchTarget& target, const TTxFindInfo& request) {
  const int64_t length = target.SelLength();
  if (length <= 0) return false;
  if (request.RegExp()) return true;
  const int64_t textLength = static_cast<int64_t>(request.FindText.size());
  if (length != textLength && !((request.Flags & ffUnicode) && length == 2 * textLength)) return false;
  TFindPatterns patterns;
  patterns.Build(request.FindText, request.MatchCase(), request.Flags & ffUnicode);
  return patterns.MatchAt(target.SelText(), 0) == length;
}

namespace {

// stepFromCaret: a regular-expression search from a bare caret takes no
// empty match there (find next would select the same empty match again).
void prepareRange(TSearchTarget& target, TTxFindInfo& request, bool stepFromCaret) {
  const int64_t length = target.Source().TextLength();
  const bool down = request.Down();
  request.AfterMatch = false;
  if (!(request.Flags & ffRestart)) {
    const bool isMatch = !(request.Flags & ffNoSelMatch) && SelectionIsMatch(target, request);
    const int64_t selStart = target.SelStart();
    if (target.CaretKeys() || (isMatch && target.SelectionVisible())) {
      // After a match, a regular expression goes on where the match ended.
      const int64_t selLength = target.SelLength();
      const bool regExpAfterMatch = request.RegExp() && (isMatch || (stepFromCaret && selLength == 0));
      if (down && regExpAfterMatch) {
        request.From = selStart + selLength;
        request.AfterMatch = true;
      } else if (down) {
        request.From = selStart + (isMatch ? 1 : 0);
      } else {
        request.From = selStart - (isMatch || regExpAfterMatch ? 1 : 0);
      }
      request.To = down ? length : 0;
      return;
    }
    const int64_t top = target.TopLineOffset();
    if (top >= 0) {
      request.From = top;
      request.To = down ? length : 0;
      return;
    }
  }
  request.From = down ? 0 : length;
  request.To = down ? length : 0;
}

}  // namespace

void PrepareFind(TSearchTarget& target, TTxFindInfo& request) { prepareRange(target, request, false); }

namespace {

// Find with the request; tells whether this search had to wrap.
bool findAndTellWrap(TTextSearch& search, TFindSource& source, TTxFindInfo& request, bool& wrapped) {
  const bool mayWrap = request.Flags & ffWrap;
  const bool found = search.Find(source, request);
  wrapped = mayWrap && !(request.Flags & ffWrap);
  return found;
}

bool confirmRestart(const TTxFindInfo& request) {
  return YesNoDlg(kRestartQuestion, {request.FindText, request.Down() ? "beginning" : "end"}) == mrYes;
}

}  // namespace

bool FindNext(TSearchTarget& target, TTextSearch& search, TTxFindInfo& request) {
  prepareRange(target, request, true);
  const bool down = request.Down();
  TFindSource& source = target.Source();
  // Where the selected match starts, when something is selected.
  int64_t current = -1;
  if (target.SelLength() > 0)
    current = down || request.RegExp()
                  ? target.SelStart()
                  : target.SelStart() + target.SelLength() - static_cast<int64_t>(request.FindText.size());

  bool wrapped = false;
  if (!findAndTellWrap(search, source, request, wrapped)) {
    WarnDlg(kNotFoundMessage, {request.FindText});
    return false;
  }
  if (request.FoundPos == current) {
    TTxFindInfo beyond = request;
    beyond.From = down ? current + 1 : current - 1;
    beyond.To = down ? source.TextLength() : 0;
    beyond.AfterMatch = false;
    bool wrappedAgain = false;
    // Nothing else, or only the selected match again: it stays selected.
    if (!findAndTellWrap(search, source, beyond, wrappedAgain) || beyond.FoundPos == current) return true;
    request = beyond;
    wrapped = wrapped || wrappedAgain;
  }
  if (wrapped && !confirmRestart(request)) return false;
  target.SelectMatch(request.FoundPos, request.FoundLen);
  return true;
}

int ReplaceText(TReplaceTarget& target, TTextSearch& search, TTxFindInfo& request, std::string_view replaceText,
                bool all) {
  TReplaceSlot slot(target);
  if (!slot.Entered()) return 0;
  TFindSource& source = target.Source();
  const bool down = request.Down();
  const bool wrapWanted = request.Flags & ffWrap;
  const bool noUndo = request.Flags & ffNoUndo;
  const int64_t replaceLength = static_cast<int64_t>(replaceText.size());
  PrepareFind(target, request);
  // Replace all goes over the text once: the first pass runs from where the
  // search starts to the end of the text in its direction, the second (after
  // wrapping) from the other end back to where the first began. `limit` is
  // that place, moved by the replacements made before it.
  request.Flags &= static_cast<uint8_t>(~ffWrap);
  const int64_t origin = std::clamp<int64_t>(request.From, 0, source.TextLength());
  int64_t limit = origin;
  bool secondPass = false;

  int count = 0;
  bool silent = false;  // the user declined or the run was aborted: no closing message
  bool historyCleared = false;
  int64_t statusBlock = -1;
  int progress = -1;

  auto lastMessages = std::chrono::steady_clock::now();
  target.BeginUpdate();
  if (all) target.DetachSelChange();
  auto finish = [&] {
    target.EndUpdate();
    if (all) target.ReattachSelChange();
  };
  try {
    for (;;) {
      // Window messages run a few dozen times a second, not after every
      // replacement: painting the document each time would cost more than
      // the replacements.
      if (all && count > 0) {
        if (std::chrono::steady_clock::now() - lastMessages >= target.MessageInterval()) {
          target.ProcessMessages();
          lastMessages = std::chrono::steady_clock::now();
        }
        if (target.ReplaceAborted()) {
          silent = true;
          finish();
          WarnDlg(kReplaceAbortedMessage);
          return count;
        }
      }
      if (down) request.To = source.TextLength();
      bool found = search.Find(source, request);
      if (found && secondPass && (down ? request.FoundPos >= limit : request.FoundPos <= limit)) found = false;
      if (!found) {
        const bool atEdge = down ? origin == 0 : origin >= source.TextLength();
        if (secondPass || !wrapWanted || atEdge) break;
        secondPass = true;
        request.From = down ? 0 : source.TextLength();
        request.To = down ? source.TextLength() : 0;
        request.AfterMatch = false;
        continue;
      }
      if (count == 0 && secondPass && !confirmRestart(request)) {
        silent = true;
        break;
      }
      const int64_t pos = request.FoundPos;
      const int64_t matchLength = request.FoundLen;
      if (noUndo && matchLength != replaceLength && !historyCleared) {
        // Unrecorded changes of length would leave the recorded steps
        // pointing at the wrong places.
        target.ClearUndoHistory();
        historyCleared = true;
      }
      target.ReplaceRange(pos, matchLength, replaceText, !noUndo);
      ++count;
      const int64_t delta = replaceLength - matchLength;
      if (down ? (secondPass && pos < limit) : (!secondPass && pos <= limit)) limit += delta;
      if (down) {
        request.From = pos + replaceLength;
        request.AfterMatch = true;
      } else {
        request.From = pos - std::max<int64_t>(matchLength, 1);
        request.To = 0;
        if (request.From < 0 && secondPass) break;
      }
      if (!all) break;

      const int64_t line = target.LineOfOffset(pos);
      if (line / 100 != statusBlock) {
        statusBlock = line / 100;
        target.ShowStatus(Format(kReplaceProgressStatus, line + 1));
      }
      const int64_t textLength = std::max<int64_t>(source.TextLength(), 1);
      const int permille = static_cast<int>(std::clamp<int64_t>(pos * 1000 / textLength, 0, 1000));
      if (permille > progress) {
        progress = permille;
        target.ShowProgress(permille);
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  if (all && count > 0)
    InfoDlg(kReplacedMessage, {request.FindText, count});
  else if (count == 0 && !silent)
    WarnDlg(kNotFoundMessage, {request.FindText});
  return count;
}

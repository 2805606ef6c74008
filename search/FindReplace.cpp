#include "search/FindReplace.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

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

namespace {

// The matches of one replace command, walked in the text as it stands before
// any replacement: from where the search starts to the end of the text in
// its direction and, after wrapping, from the other end back to where it
// began. A match is never taken when it overlaps one taken before, so the
// spans can be replaced in any order.
class TMatchWalk {
public:
  TMatchWalk(TTextSearch& search, TFindSource& source, TTxFindInfo& request, bool wrapWanted)
      : search_(search),
        source_(source),
        request_(request),
        down_(request.Down()),
        wrapWanted_(wrapWanted),
        origin_(std::clamp<int64_t>(request.From, 0, source.TextLength())) {
    request_.Flags &= static_cast<uint8_t>(~ffWrap);
  }

  // The next match; false when there is none, or when the user declined
  // the question before the first match that needs a wrap (Declined).
  bool Next(TReplaceSpan& match) {
    const int64_t length = source_.TextLength();
    for (;;) {
      if (down_) request_.To = length;
      bool found = search_.Find(source_, request_);
      match = {request_.FoundPos, request_.FoundLen};
      if (found && secondPass_ && backAtTheStart(match)) found = false;
      if (found && !down_ && match.Pos + match.Length > ceiling_) {
        // Going up, the matches of a line are those found going down, so
        // none reaches into the one taken before it; should one do so, it
        // is left and the search goes on before it.
        request_.From = match.Pos - 1;
        request_.To = 0;
        request_.AfterMatch = false;
        continue;
      }
      if (!found) {
        const bool atEdge = down_ ? origin_ == 0 : origin_ >= length;
        if (secondPass_ || !wrapWanted_ || atEdge) return false;
        secondPass_ = true;
        ceiling_ = INT64_MAX;
        request_.From = down_ ? 0 : length;
        request_.To = down_ ? length : 0;
        request_.AfterMatch = false;
        continue;
      }
      if (taken_ == 0 && secondPass_ && !confirmRestart(request_)) {
        declined_ = true;
        return false;
      }
      if (taken_++ == 0 && !secondPass_) firstOfFirstPass_ = match;
      if (down_) {
        request_.From = match.Pos + match.Length;
        request_.AfterMatch = true;
      } else {
        ceiling_ = match.Pos;
        request_.From = match.Pos - std::max<int64_t>(match.Length, 1);
        request_.To = 0;
      }
      return true;
    }
  }

  bool Declined() const { return declined_; }

private:
  // After wrapping, the walk ends where the first pass began.
  bool backAtTheStart(const TReplaceSpan& match) const {
    const bool firstPassTook = firstOfFirstPass_.Pos >= 0;
    if (down_) return match.Pos >= origin_ || (firstPassTook && match.Pos + match.Length > firstOfFirstPass_.Pos);
    return match.Pos <= origin_ || (firstPassTook && match.Pos < firstOfFirstPass_.Pos + firstOfFirstPass_.Length);
  }

  TTextSearch& search_;
  TFindSource& source_;
  TTxFindInfo& request_;
  const bool down_;
  const bool wrapWanted_;
  const int64_t origin_;
  bool secondPass_ = false;
  bool declined_ = false;
  int64_t taken_ = 0;
  TReplaceSpan firstOfFirstPass_{-1, 0};
  int64_t ceiling_ = INT64_MAX;  // going up: where the match taken last starts
};

// Replace all reads the clock for the message interval after this many matches.
constexpr size_t kMatchesPerClockRead = 16;

// How a replace command ended.
struct TReplaceOutcome {
  int count = 0;
  bool declined = false;  // the user declined the wrap: no closing message
  bool aborted = false;
};

TReplaceOutcome replaceNext(TReplaceTarget& target, TTextSearch& search, TTxFindInfo& request,
                            std::string_view replaceText, bool wrapWanted) {
  TMatchWalk walk(search, target.Source(), request, wrapWanted);
  TReplaceOutcome outcome;
  TReplaceSpan match;
  if (!walk.Next(match)) {
    outcome.declined = walk.Declined();
    return outcome;
  }
  const bool noUndo = request.Flags & ffNoUndo;
  // An unrecorded change of length would leave the recorded steps pointing
  // at the wrong places.
  if (noUndo && match.Length != static_cast<int64_t>(replaceText.size())) target.ClearUndoHistory();
  target.ReplaceRange(match.Pos, match.Length, replaceText, !noUndo);
  outcome.count = 1;
  return outcome;
}

// Where the replacement of `last` ends in the text after every span of
// `sorted` (ascending) was replaced.
int64_t endOfReplacement(std::span<const TReplaceSpan> sorted, const TReplaceSpan& last, int64_t replaceLength) {
  int64_t shift = 0;
  for (const TReplaceSpan& span : sorted) {
    if (span == last) break;
    shift += replaceLength - span.Length;
  }
  return last.Pos + shift + replaceLength;
}

// Replace all finds every match first and then replaces them all in one edit:
// the text is searched once, unchanged, as s///g searches a line, and the
// document changes (and records undo) once instead of once per match.
TReplaceOutcome replaceAll(TReplaceTarget& target, TTextSearch& search, TTxFindInfo& request,
                           std::string_view replaceText, bool wrapWanted) {
  TFindSource& source = target.ReplaceAllSource();
  TMatchWalk walk(search, source, request, wrapWanted);
  TReplaceOutcome outcome;
  std::vector<TReplaceSpan> spans;
  int64_t statusBlock = -1;
  int progress = -1;
  const int64_t textLength = std::max<int64_t>(source.TextLength(), 1);
  auto lastMessages = std::chrono::steady_clock::now();
  // Whether the dialog or the document may have gone: only the target's
  // calls that run other code can close them.
  bool mayBeAborted = false;
  TReplaceSpan match;
  for (;;) {
    // Window messages run a few dozen times a second, not after every
    // match: painting the document each time would cost more than the
    // search. Even the clock is read only every few matches.
    if (!spans.empty()) {
      const auto interval = target.MessageInterval();
      if (interval.count() == 0 || (spans.size() % kMatchesPerClockRead == 0 &&
                                    std::chrono::steady_clock::now() - lastMessages >= interval)) {
        target.ProcessMessages();
        lastMessages = std::chrono::steady_clock::now();
        mayBeAborted = true;
      }
      if (mayBeAborted && target.ReplaceAborted()) {
        outcome.aborted = true;
        break;
      }
      mayBeAborted = false;
    }
    if (!walk.Next(match)) break;
    spans.push_back(match);

    const int64_t line = target.LineOfOffset(match.Pos);
    if (line / 100 != statusBlock) {
      statusBlock = line / 100;
      target.ShowStatus(Format(kReplaceProgressStatus, line + 1));
      mayBeAborted = true;
    }
    const int permille = static_cast<int>(std::clamp<int64_t>(match.Pos * 1000 / textLength, 0, 1000));
    if (permille > progress) {
      progress = permille;
      target.ShowProgress(permille);
      mayBeAborted = true;
    }
  }
  outcome.declined = walk.Declined();
  outcome.count = static_cast<int>(spans.size());
  if (spans.empty()) return outcome;

  const int64_t replaceLength = static_cast<int64_t>(replaceText.size());
  const bool noUndo = request.Flags & ffNoUndo;
  if (noUndo && std::any_of(spans.begin(), spans.end(),
                            [&](const TReplaceSpan& span) { return span.Length != replaceLength; }))
    target.ClearUndoHistory();
  const TReplaceSpan last = spans.back();
  // An empty match sorts before a match that starts where it is. Going
  // down without wrapping, the matches come in order.
  const auto before = [](const TReplaceSpan& a, const TReplaceSpan& b) {
    return a.Pos != b.Pos ? a.Pos < b.Pos : a.Length < b.Length;
  };
  if (!std::is_sorted(spans.begin(), spans.end(), before)) std::sort(spans.begin(), spans.end(), before);
  if (!target.ReplaceSpans(spans, replaceText, !noUndo, endOfReplacement(spans, last, replaceLength)))
    outcome.count = 0;
  return outcome;
}

}  // namespace

int ReplaceText(TReplaceTarget& target, TTextSearch& search, TTxFindInfo& request, std::string_view replaceText,
                bool all) {
  TReplaceSlot slot(target);
  if (!slot.Entered()) return 0;
  const bool wrapWanted = request.Flags & ffWrap;
  PrepareFind(target, request);
  target.BeginUpdate();
  if (all) target.DetachSelChange();
  auto finish = [&] {
    target.EndUpdate();
    if (all) target.ReattachSelChange();
  };
  TReplaceOutcome outcome;
  try {
    outcome = all ? replaceAll(target, search, request, replaceText, wrapWanted)
                  : replaceNext(target, search, request, replaceText, wrapWanted);
  } catch (...) {
    finish();
    throw;
  }
  finish();
  if (outcome.aborted)
    WarnDlg(kReplaceAbortedMessage);
  else if (all && outcome.count > 0)
    InfoDlg(kReplacedMessage, {request.FindText, outcome.count});
  else if (outcome.count == 0 && !outcome.declined)
    WarnDlg(kNotFoundMessage, {request.FindText});
  return outcome.count;
}

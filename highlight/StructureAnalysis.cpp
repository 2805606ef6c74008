#include "highlight/StructureAnalysis.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "highlight/HighlightedView.h"
#include "highlight/KeywordList.h"
#include "highlight/LineSource.h"
#include "highlight/Tokenizer.h"
#include "view/BookmarkList.h"

namespace {

// Keyword values of the structure lists that the analysis itself looks at.
constexpr uint8_t kClassKeyword = 5;
constexpr uint8_t kOfKeyword = 16;
constexpr uint8_t kLastRoutineKeyword = 4;  // procedure, function, constructor, destructor

// The clock is read once per this many turns of the reading loop.
constexpr int kTurnsPerClockRead = 512;

bool isSymbol(const TTokenizer& tok, char c) {
  return tok.IsKind(tkSymbol) && tok.Length() == 1 && *tok.TokenPtr() == c;
}

}  // namespace

TStructureAnalysis::TStructureAnalysis(const TProgHighlighter& language, THighlightedView& view,
                                       TBookmarkList& markers)
    : rows_(language.StructureTable()), markers_(&markers) {
  THighlightedView* v = &view;
  source_ = TRefPtr<TBlockLineSource>(new TBlockLineSource(
      // The source leaves room for the zero the view writes after the text.
      [v](char* buffer, int64_t size, int64_t offset) { return v->ViewReadText(buffer, size + 1, offset); },
      view.ViewTextLength()));
  tok_ = std::make_unique<TTokenizer>(source_.get());
  TTokenizer& tok = *tok_;
  tok.SingleQuote = language.PascalStrings;
  tok.DoubleQuote = language.DoubleQuote;
  tok.DollarHex = language.DollarHex;
  tok.ZeroXHex = language.ZeroXHex;
  tok.SetLineComment(language.LineComment);
  tok.SetBlockComments(language.BlockOpen1, language.BlockClose1, language.BlockOpen2, language.BlockClose2);
  TBookmarkList* list = markers_;
  tok.OnComment = [list](int64_t offset, int kind) {
    if (kind == ceBlockOpened)
      list->SetMarker(kCommentOpenMarker, 0, offset);
    else if (kind == ceBlockClosed)
      list->SetMarker(kCommentCloseMarker, 0, offset - 1);
  };
  TKeywordList* structure = TKeywordList::AcquireShared(language.StructureKeywords);
  tok.SetKeywords(structure);
  structure->Release();
}

TStructureAnalysis::~TStructureAnalysis() = default;

int64_t TStructureAnalysis::Covered() const {
  if (done_) return std::numeric_limits<int64_t>::max();
  if (!started_) return 0;
  // The token in hand is not looked at yet; a name before "=" is recorded
  // only when the keyword after the "=" comes.
  int64_t covered = tok_->TokenStart();
  if (eqNameStart_ >= 0) covered = std::min(covered, eqNameStart_);
  return covered;
}

bool TStructureAnalysis::RunTo(int64_t offset, TClock::time_point deadline) {
  if (done_ || Covered() > offset) return done_;
  const TClock::time_point began = TClock::now();
  int turns = 0;
  while (!done_ && Covered() <= offset) {
    step();
    if (++turns == kTurnsPerClockRead) {
      turns = 0;
      if (TClock::now() >= deadline) break;
    }
  }
  spent_ += TClock::now() - began;
  return done_;
}

void TStructureAnalysis::finish() {
  done_ = true;
  have_ = false;
  // What the reading needed is not needed any more.
  tok_.reset();
  source_ = {};
}

bool TStructureAnalysis::TextChanged(int64_t offset, int64_t delta) {
  if (done_) return true;
  if (!started_) {
    source_->DropReadAhead(delta);
    return true;
  }
  const int64_t lineStart = tok_->LineOffset();
  const int64_t readOffset = source_->ReadOffset();
  const int64_t editEnd = delta < 0 ? offset - delta : offset;
  if (editEnd <= lineStart && !(delta == 0 && offset == lineStart)) {
    // Before the line in hand: what was read moves with the text, as the
    // markers recorded from it do.
    if (delta == 0) return true;
    tok_->ShiftOffsets(offset, delta);
    source_->ShiftForEditBefore(delta);
    if (eqNameStart_ >= offset) eqNameStart_ = delta < 0 && eqNameStart_ < editEnd ? -1 : eqNameStart_ + delta;
    return true;
  }
  if (offset >= readOffset) {
    // After it: the text is read when it is reached.
    source_->DropReadAhead(delta);
    return true;
  }
  return false;
}

void TStructureAnalysis::step() {
  TTokenizer& tok = *tok_;
  if (!started_) {
    started_ = true;
    have_ = tok.Next();
    if (!have_) finish();
    return;
  }
  bool have = have_;
  bool readNext = true;
  if (beforeClass_ && !isSymbol(tok, '(')) {
    // "class" opens a class body only when more than a forward declaration
    // ("class;"), a class reference type ("class of") or a class method
    // ("class procedure") follows; otherwise the state before it comes back.
    const TUndo undo = *beforeClass_;
    beforeClass_.reset();
    const uint8_t v = tok.IsKind(tkKeyword) ? tok.KeywordValue() : 0;
    if (isSymbol(tok, ';') || (!undo.AfterParens && (v == kOfKeyword || (v >= 1 && v <= kLastRoutineKeyword)))) {
      state_ = undo.State;
      saved_ = undo.Saved;
      awaited_ = undo.Awaited;
    }
  }
  if (awaited_ && tok.TokenIs(awaited_)) {
    state_ = saved_;
    awaited_ = nullptr;
  }
  if (tok.IsKind(tkSymbol)) {
    if (isSymbol(tok, '=')) {
      eqNameStart_ = tok.PrevStart();
      eqNameLength_ = tok.PrevLength();
    } else {
      eqNameStart_ = -1;
    }
    if (isSymbol(tok, '(')) {
      if (beforeClass_) beforeClass_->AfterParens = true;
      // A parameter or ancestor list; it ends with the line at the latest.
      const int32_t line = tok.LineNo();
      int depth = 1;
      while ((have = tok.Next())) {
        if (tok.LineNo() != line) {
          readNext = false;
          break;
        }
        if (isSymbol(tok, '('))
          ++depth;
        else if (isSymbol(tok, ')') && --depth == 0)
          break;
      }
    }
  } else if (tok.IsKind(tkKeyword) && !rows_.empty()) {
    const uint8_t value = tok.KeywordValue();
    const TStructureRow* row = nullptr;
    for (const TStructureRow& r : rows_) {
      if (r.Keyword == value && (r.RequiredState == TStructureRow::kAnyState || r.RequiredState == state_)) {
        row = &r;
        break;
      }
    }
    if (row) {
      int64_t nameStart = -1;
      int32_t nameLength = 0;
      if (row->NameBeforeEquals) {
        nameStart = eqNameStart_;
        nameLength = eqNameStart_ >= 0 ? eqNameLength_ : 0;
      } else if (row->NameTerminators) {
        have = tok.Next();
        if (have) {
          const char* p = tok.TokenPtr();
          const char* end = tok.LineEnd();
          const size_t termCount = std::strlen(row->NameTerminators);
          const char* q = p;
          while (q < end && !std::memchr(row->NameTerminators, *q, termCount)) ++q;
          while (q > p && static_cast<uint8_t>(q[-1]) <= ' ') --q;
          nameStart = tok.TokenStart();
          nameLength = static_cast<int32_t>(q - p);
        }
      }
      if (have) {
        if (row->Marker && nameStart >= 0 && nameLength > 0) markers_->SetMarker(row->Marker, nameLength, nameStart);
        if (row->Keyword == kClassKeyword && row->NewState != TStructureRow::kNoState)
          beforeClass_ = TUndo{state_, saved_, awaited_, false};
        if (row->Awaits) {
          if (awaited_) state_ = saved_;
          saved_ = state_;
        }
        if (row->NewState != TStructureRow::kNoState) {
          if (awaited_) state_ = saved_;
          state_ = row->NewState;
          awaited_ = nullptr;
        }
        if (row->Awaits) {
          if (state_ == saved_) state_ = 0;
          awaited_ = row->Awaits;
        }
      }
    }
  }
  if (have && readNext) have = tok.Next();
  have_ = have;
  if (!have_) finish();
}

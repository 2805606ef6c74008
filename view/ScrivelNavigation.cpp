// Where the user is in a view's text: the selection model (stream and column
// selections, anchor, caret), keyboard navigation in caret and scroll mode,
// and word movement.
#include <QKeyEvent>

#include <algorithm>

#include "view/CustomScrivel.h"

// ---------------------------------------------------------------- selection model

bool TCustomScrivel::SelectionEmpty() const { return sel_.Empty(); }

// Normalises the request before storing it. A negative length selects backwards from start, with
// the anchor at the far end: length -3 at start 10 becomes start 7, length 3, anchor at the end. A
// start before the text is cut to 0 and shortens the length: start -2, length 5 becomes start 0,
// length 3.
void TCustomScrivel::SetSelection(int64_t length, int64_t start) {
  bool anchorAtStart = true;
  if (length < 0) {
    start += length;
    length = -length;
    anchorAtStart = false;
  }
  if (start < 0) {
    length += start;
    start = 0;
  }
  // An unchanged stream selection returns here, so no SelectionChanged notification and no repaint
  // follow.
  if (!sel_.Column && start == sel_.Start && length == sel_.Length && anchorAtStart == sel_.AnchorAtStart) return;
  sel_.Column = false;
  sel_.AnchorAtStart = anchorAtStart;
  // The length can still be negative if the range lay wholly before the text; it is then stored as
  // an empty selection at 0.
  SetSelectionByPoints(nullptr, nullptr, std::max<int64_t>(length, 0), start);
}

// Builds the selection either from two points or from an offset and a length. Callers set
// sel_.Column and sel_.AnchorAtStart beforehand, because the anchor point is taken from
// AnchorAtStart once the new points are stored. Afterwards it notifies the view and repaints
// against a copy of the old state.
void TCustomScrivel::SetSelectionByPoints(const TTextPoint* start, const TTextPoint* end, int64_t length,
                                          int64_t startOffset) {
  // The copy lets invalidateSelectionChange repaint only what differs from the old state.
  const TSelectionState before = sel_;
  TTextPoint s, e;
  if (start && end) {
    s = *start;
    e = *end;
    if (PointBefore(e, s)) std::swap(s, e);
    // If the offsets must be derived from the points and a point does not convert, the start falls
    // back to 0. The end falls back to the start, which gives a length of 0.
    if (startOffset < 0 || length < 0) {
      int64_t so = 0, eo = 0;
      if (!PointToOffset(s, so)) so = 0;
      if (!PointToOffset(e, eo)) eo = so;
      startOffset = so;
      length = std::max<int64_t>(eo - so, 0);
    }
  } else {
    // A negative offset or length keeps the stored Start and Length, so only the points are
    // computed again from them.
    if (startOffset < 0 || length < 0) {
      startOffset = sel_.Start;
      length = sel_.Length;
    }
    if (!OffsetToPoint(startOffset, s)) s = {0, 0};
    if (length == 0) {
      e = s;
    } else if (!OffsetToPoint(startOffset + length, e)) {
      // A range ending inside a line end stops at that line's end.
      TTextPoint probe;
      // The probe is the last character inside the range. If even that does not convert, the end
      // collapses onto the start point.
      if (OffsetToPoint(startOffset + length - 1, probe))
        e = {DisplayLineLength(probe.Line), probe.Line};
      else
        e = s;
    }
  }
  SetSelectionPoints(s, e, length, startOffset);
  sel_.AnchorPt = sel_.AnchorAtStart ? sel_.StartPt : sel_.EndPt;
  SelectionChanged();
  invalidateSelectionChange(before);
}

// Repaints only what a selection change needs. paintedColumnSel_ remembers whether a column
// selection was last painted, so a switch from a column selection back to a stream selection still
// repaints the whole window.
void TCustomScrivel::invalidateSelectionChange(const TSelectionState& before) {
  const bool wasColumn = paintedColumnSel_;
  paintedColumnSel_ = sel_.Column;
  // Emptiness changes the current-line colour and the bracket marks of
  // every line; a column selection covers its lines whole.
  if (before.Empty() != sel_.Empty() || wasColumn || sel_.Column) {
    Invalidate();
    return;
  }
  // A stream selection changes only between its old and new ends: a drag
  // repaints the lines it passed, not the window.
  auto lines = [this](const TTextPoint& a, const TTextPoint& b) {
    if (a != b) InvalidateLines(std::min(a.Line, b.Line), std::max(a.Line, b.Line));
  };
  lines(before.StartPt, sel_.StartPt);
  lines(before.EndPt, sel_.EndPt);
}

void TCustomScrivel::recomputeSelectionPoints() { SetSelectionByPoints(nullptr, nullptr); }

// Offsets are still computed for a column selection: Start and Length run from the first corner to
// the second corner in text order. A column selection always repaints the whole window.
void TCustomScrivel::SetColumnSelection(int32_t startCol, int32_t endCol, int64_t startLine, int64_t endLine) {
  // The anchor is the given start; the stored points are the two corners in
  // text order, also for a selection made upwards or leftwards.
  const TTextPoint anchor{startCol, startLine};
  TTextPoint s = anchor;
  TTextPoint e{endCol, endLine};
  if (PointBefore(e, s)) std::swap(s, e);
  // An identical column selection with the same anchor returns early, with no notification and no
  // repaint.
  if (sel_.Column && sel_.StartPt == s && sel_.EndPt == e && sel_.AnchorPt == anchor) return;
  sel_.Column = true;
  // For example, start (5,10) and end (2,3): the end lies before the start, so the points are
  // swapped. The anchor (5,10) is now the second point, and AnchorAtStart becomes false.
  sel_.AnchorAtStart = s == anchor;
  int64_t so = 0, eo = 0;
  if (!PointToOffset(s, so)) so = 0;
  if (!PointToOffset(e, eo)) eo = so;
  SetSelectionPoints(s, e, std::max<int64_t>(eo - so, 0), so);
  sel_.AnchorPt = anchor;
  SelectionChanged();
  paintedColumnSel_ = true;
  Invalidate();
}

// Only moves the anchor to the other end. It sends no notification and does no repaint.
void TCustomScrivel::SetAnchorSide(bool atStart) {
  sel_.AnchorAtStart = atStart;
  sel_.AnchorPt = atStart ? sel_.StartPt : sel_.EndPt;
}

// Returns -1 when the caret point does not map to an offset.
int64_t TCustomScrivel::CaretPos() {
  int64_t offset;
  return PointToOffset(caret_, offset) ? offset : -1;
}

void TCustomScrivel::SetCaretPos(int64_t offset) {
  TTextPoint p;
  if (OffsetToPoint(offset, p)) SetCaretPoint(p);
}

// A negative column or line keeps the caret's current value. The only position allowed at or past
// the line count is column 0 of the line just after the last. Anything further is pulled back
// there: with 10 lines, (3,10) and (2,12) both become (0,10), while (0,10) stays.
void TCustomScrivel::SetCaretPoint(TTextPoint point) {
  if (point.Col < 0) point.Col = caret_.Col;
  if (point.Line < 0) point.Line = caret_.Line;
  const int64_t count = DisplayLineCount();
  if (point.Line >= count && !(point.Line == count && point.Col == 0)) point = {0, count};
  const bool shown = caretFlags_ & cfShown;
  // The caret is painted by inverting its cell, so it is hidden before caret_ changes. It is shown
  // again afterwards if it was shown before, or if the view is in caret mode and has focus.
  if (shown) ShowCaret(false);
  const int64_t oldLine = caret_.Line;
  caret_ = point;
  if (shown || (caretKeys_ && hasFocus())) ShowCaret(true);
  // The current-line colour marks the caret's line while nothing is
  // selected: the line it leaves and the one it comes to change. (A change of
  // the selection's emptiness repaints every line.)
  if (curLineColor_ != color_ && SelectionEmpty() && oldLine != point.Line) {
    InvalidateLines(oldLine, oldLine);
    InvalidateLines(point.Line, point.Line);
  }
  SelectionChanged();
}

// SetSelection does not move the caret, so the caret is placed separately at the same offset.
void TCustomScrivel::SetCaretAndClearSel(int64_t offset) {
  SetSelection(0, offset);
  SetCaretPos(offset);
}

// Moves the caret to offset. With extend, the selection stretches from the anchor to offset:
// anchor 20 and offset 12 give start 12, length 8, with the anchor at the end. If the anchor point
// does not convert, the selection is empty. Without extend, the selection collapses at offset.
// desiredCol_ becomes the caret's new column.
void TCustomScrivel::ExtendSelection(bool extend, int64_t offset) {
  if (extend) {
    int64_t anchor;
    if (!PointToOffset(sel_.AnchorPt, anchor)) anchor = offset;
    sel_.Column = false;
    if (offset < anchor) {
      sel_.AnchorAtStart = false;
      SetSelectionByPoints(nullptr, nullptr, anchor - offset, offset);
    } else {
      sel_.AnchorAtStart = true;
      SetSelectionByPoints(nullptr, nullptr, offset - anchor, anchor);
    }
  } else {
    sel_.Column = false;
    sel_.AnchorAtStart = true;
    SetSelectionByPoints(nullptr, nullptr, 0, offset);
  }
  ScrollToSelection(false);
  TTextPoint p;
  if (OffsetToPoint(offset, p)) {
    SetCaretPoint(p);
    desiredCol_ = p.Col;
  } else {
    // The caret cannot be placed, but listeners are still told about the new selection.
    SelectionChanged();
  }
}

// leftCol_ is saved and put back around the call, so selecting everything leaves the horizontal
// scroll where it was.
void TCustomScrivel::SelectAll() {
  const int32_t left = leftCol_;
  SetSelection(TextLength(), 0);
  leftCol_ = left;
}

// Brings the moving end (the end opposite the anchor) into view. With centre, the anchor must be
// visible too, and it is scrolled to first. A point counts as visible when its line is inside the
// window. Without word wrap, its screen column (tabs expanded by CharToScreenCol) must also lie
// inside the window.
void TCustomScrivel::ScrollToSelection(bool centre) {
  const bool anchorIsStart = sel_.AnchorPt == sel_.StartPt;
  const TTextPoint moving = anchorIsStart ? sel_.EndPt : sel_.StartPt;
  const TTextPoint anchor = anchorIsStart ? sel_.StartPt : sel_.EndPt;
  auto visible = [&](const TTextPoint& p) {
    // max(...,1) keeps one line and one column visible even in a window too small to show any.
    if (p.Line < topLine_ || p.Line >= topLine_ + std::max<int64_t>(VisibleLines(), 1)) return false;
    if (wordWrap_) return true;
    int32_t screen = p.Col;
    CharToScreenCol(screen, p.Line);
    return screen >= leftCol_ && screen < leftCol_ + std::max(VisibleColumns(), 1);
  };
  if (visible(moving) && (!centre || visible(anchor))) return;
  if (centre) ScrollToPoint(anchor, true);
  TTextPoint target = moving;
  if (selUnit_ == 3) target.Col = 0;
  ScrollToPoint(target, false);
}

bool TCustomScrivel::IsInSelection(int32_t column, int64_t line) const { return sel_.Contains(column, line); }

// ---------------------------------------------------------------- words

const TLineCharTypes& TCustomScrivel::LineCharTypes(int64_t line) {
  if (line != charTypesLine_) {
    std::string text;
    if (!GetDisplayLine(line, text)) text.clear();
    charTypes_.Assign(text);
    charTypesLine_ = line;
  }
  return charTypes_;
}

bool TCustomScrivel::IsWordChar(int32_t column, int64_t line) { return LineCharTypes(line).IsWordAt(column); }

// Columns outside the line are not blank. Class ccOther is what counts as blank here.
bool TCustomScrivel::IsBlankChar(int32_t column, int64_t line) {
  const TLineCharTypes& t = LineCharTypes(line);
  return column >= 0 && column < t.Length() && t.ClassAt(column) == ccOther;
}

namespace {
// Applies a column move of the line's classes to (offset, column).
template <class Move>
bool moveWord(const TLineCharTypes& types, int64_t& offset, int32_t& column, Move move) {
  int32_t c = column;
  if (!move(types, c)) return false;
  offset += c - column;
  column = c;
  return true;
}
}  // namespace

bool TCustomScrivel::WordStartBackward(int64_t& offset, int32_t& column, int64_t line) {
  return moveWord(LineCharTypes(line), offset, column,
                  [](const TLineCharTypes& t, int32_t& c) { return t.WordStartBackward(c); });
}
bool TCustomScrivel::WordEndBackward(int64_t& offset, int32_t& column, int64_t line) {
  return moveWord(LineCharTypes(line), offset, column,
                  [](const TLineCharTypes& t, int32_t& c) { return t.WordEndBackward(c); });
}
bool TCustomScrivel::WordStartForward(int64_t& offset, int32_t& column, int64_t line) {
  return moveWord(LineCharTypes(line), offset, column,
                  [](const TLineCharTypes& t, int32_t& c) { return t.WordStartForward(c); });
}
bool TCustomScrivel::WordEndForward(int64_t& offset, int32_t& column, int64_t line) {
  return moveWord(LineCharTypes(line), offset, column,
                  [](const TLineCharTypes& t, int32_t& c) { return t.WordEndForward(c); });
}

// Finds the word containing column and moves offset to its start. When there is no word there and
// forward is true, the word found by stepping back with WordStartBackward is used instead.
// Example: column 7, word at 4 with length 5, offset 207 becomes 204 and length becomes 5.
bool TCustomScrivel::FindWordAt(int64_t& offset, int32_t column, bool forward, int32_t& length, int64_t line) {
  const TLineCharTypes& t = LineCharTypes(line);
  int32_t start, len;
  if (t.WordAt(column, start, len)) {
    offset += start - column;
    length = len;
    return true;
  }
  if (!forward) return false;
  int32_t c = column;
  if (!t.WordStartBackward(c) || !t.WordAt(c, start, len)) return false;
  offset += start - column;
  length = len;
  return true;
}

// A non-empty stream selection grows at both ends to whole words. Otherwise the word under the
// caret is selected; forward is false there, so a caret between words selects nothing. The caret
// ends at the selection's end.
void TCustomScrivel::SelectWord() {
  if (!SelectionEmpty() && !sel_.Column) {
    TTextPoint s = sel_.StartPt, e = sel_.EndPt;
    int64_t so = sel_.Start, eo = sel_.Start + sel_.Length;
    // ts and te are the same cached object: ts must be used before te is fetched, or it would show
    // the end line's classes.
    const TLineCharTypes& ts = LineCharTypes(s.Line);
    int32_t start, len;
    if (ts.WordAt(s.Col, start, len)) so -= s.Col - start;
    const TLineCharTypes& te = LineCharTypes(e.Line);
    // The end is exclusive, so the character before it decides. Example: end column 6, word at 3
    // with length 5, so eo grows by 3+5-6 = 2.
    if (e.Col > 0 && te.WordAt(e.Col - 1, start, len)) eo += start + len - e.Col;
    sel_.AnchorAtStart = true;
    SetSelectionByPoints(nullptr, nullptr, eo - so, so);
  } else {
    int64_t offset = CaretPos();
    int32_t length;
    if (offset < 0 || !FindWordAt(offset, caret_.Col, false, length, caret_.Line)) return;
    sel_.AnchorAtStart = true;
    SetSelectionByPoints(nullptr, nullptr, length, offset);
  }
  ScrollToSelection(false);
  SetCaretPoint(sel_.EndPt);
}

// Selects whole display lines, including the line end, from the selection's first line to its
// last. A non-empty selection ending at column 0 of a later line leaves that line out. On the last
// line the range stops at the line's end, or at the end of the text.
void TCustomScrivel::SelectLines(bool trim) {
  const bool empty = SelectionEmpty();
  const int64_t first = sel_.StartPt.Line;
  int64_t last = sel_.EndPt.Line;
  if (!empty && sel_.EndPt.Col == 0 && last > first) --last;
  int64_t from, to;
  if (!PointToOffset({0, first}, from)) return;
  const int64_t count = DisplayLineCount();
  if (last + 1 < count) {
    if (!PointToOffset({0, last + 1}, to)) return;
  } else if (!PointToOffset({DisplayLineLength(last), last}, to)) {
    to = TextLength();
  }
  // Trimming applies only with no selection. Bytes below 33 (controls and space) are stripped from
  // both sides of the first line, and the line end is dropped. For "  foo ", a=2 and b=5 select
  // the 3 letters.
  if (trim && empty) {
    std::string text;
    GetDisplayLine(first, text);
    size_t a = 0, b = text.size();
    while (a < b && static_cast<unsigned char>(text[a]) < 33) ++a;
    while (b > a && static_cast<unsigned char>(text[b - 1]) < 33) --b;
    to = from + static_cast<int64_t>(b);
    from += static_cast<int64_t>(a);
  }
  sel_.AnchorAtStart = true;
  sel_.Column = false;
  SetSelectionByPoints(nullptr, nullptr, to - from, from);
  ScrollToSelection(false);
  SetCaretPoint({DisplayLineLength(last), last});
  desiredCol_ = 10000;
}

std::string TCustomScrivel::WordAtCaret() {
  std::string text;
  if (!SelectionEmpty()) {
    GetSelText(text);
    return text;
  }
  const TLineCharTypes& t = LineCharTypes(caret_.Line);
  int32_t start, len;
  if (!t.WordAt(caret_.Col, start, len) && !(caret_.Col > 0 && t.WordAt(caret_.Col - 1, start, len)))
    return text;
  std::string line;
  GetDisplayLine(caret_.Line, line);
  return line.substr(static_cast<size_t>(start), static_cast<size_t>(len));
}

// ---------------------------------------------------------------- caret moves

int64_t TCustomScrivel::lineStartOffset(int64_t line) {
  int64_t offset;
  return PointToOffset({0, line}, offset) ? offset : -1;
}

// Returns -1 when the line's end does not convert to an offset.
int64_t TCustomScrivel::lineEndOffset(int64_t line) {
  int64_t offset;
  return PointToOffset({DisplayLineLength(line), line}, offset) ? offset : -1;
}

bool TCustomScrivel::MoveCaretLines(int64_t delta, bool extend) {
  const int64_t count = DisplayLineCount();
  int64_t line = caret_.Line + delta;
  int32_t col = desiredCol_ >= 0 ? desiredCol_ : caret_.Col;
  if (line >= count) {
    line = count;
    col = 0;
  }
  if (line < 0) line = 0;
  if (line < count) col = std::min(col, DisplayLineLength(line));
  TTextPoint target{col, line};
  int64_t offset;
  // A target that does not convert falls back to the end of the text. The move fails only if that
  // also has no point.
  if (!PointToOffset(target, offset)) {
    offset = TextLength();
    if (!OffsetToPoint(offset, target)) return false;
  }
  if (extend) {
    int64_t anchor;
    // If the anchor point does not convert, the stored Start serves as the anchor.
    if (!PointToOffset(sel_.AnchorPt, anchor)) anchor = sel_.Start;
    sel_.Column = false;
    sel_.AnchorAtStart = anchor <= offset;
    SetSelectionByPoints(nullptr, nullptr, std::abs(offset - anchor), std::min(anchor, offset));
  } else {
    sel_.Column = false;
    sel_.AnchorAtStart = true;
    SetSelectionByPoints(nullptr, nullptr, 0, offset);
  }
  ScrollToSelection(false);
  // When no sticky column is set yet, the column the caret had before the move becomes the sticky
  // column.
  const int32_t keep = desiredCol_ >= 0 ? desiredCol_ : caret_.Col;
  SetCaretPoint(target);
  desiredCol_ = keep;
  return true;
}

// True when a display line ends at the same offset where the next line starts, so no line-end
// characters lie between them. This is the case for a line split by word wrap. The last line never
// wraps.
bool TCustomScrivel::wrapsIntoNextLine(int64_t line) {
  if (line < 0 || line + 1 >= DisplayLineCount()) return false;
  const int64_t end = lineEndOffset(line);
  return end >= 0 && end == lineStartOffset(line + 1);
}

// Handles Left and Right, with Ctrl moving by words and Shift extending the selection. desiredCol_
// is reset so the next vertical move starts from the new column.
void TCustomScrivel::moveCaretHorizontally(uint16_t key, TShiftState shift) {
  const bool ext = shift & ssShift;
  const bool ctrl = shift & ssCtrl;
  const int64_t count = DisplayLineCount();
  TTextPoint c = caret_;
  // A wrap point is both the end of one display line and the start of the
  // next: the move goes on from the side it leaves by.
  if (key == VK_LEFT && c.Col == 0 && wrapsIntoNextLine(c.Line - 1))
    c = {DisplayLineLength(c.Line - 1), c.Line - 1};
  else if (key == VK_RIGHT && c.Line < count && c.Col >= DisplayLineLength(c.Line) && wrapsIntoNextLine(c.Line))
    c = {0, c.Line + 1};
  int64_t target = -1;
  if (key == VK_LEFT) {
    if (!ctrl) {
      if (c.Col > 0) {
        PointToOffset({c.Col - 1, c.Line}, target);
      } else if (c.Line > 0) {
        target = lineEndOffset(c.Line - 1);
      } else {
        target = 0;
      }
    } else {
      // Ctrl+Left at column 0 goes to the end of the previous line. On the first line it goes to
      // offset 0.
      if (c.Col == 0) {
        target = c.Line > 0 ? lineEndOffset(c.Line - 1) : 0;
      } else {
        const TLineCharTypes& t = LineCharTypes(c.Line);
        // Starts on the character before the caret, clamped to the line length. With no selection,
        // ccOther characters are skipped backwards first.
        int32_t col = std::min(c.Col, t.Length()) - 1;
        if (SelectionEmpty())
          while (col > 0 && t.ClassAt(col) == ccOther) --col;
        if (t.IsWordAt(col)) {
          while (col > 0 && t.IsWordAt(col - 1)) --col;
        } else if (!t.WordEndBackward(col)) {
          col = 0;
        }
        PointToOffset({col, c.Line}, target);
      }
    }
  } else {  // VK_RIGHT
    // Right at or past the end of a line goes to the start of the next line. Past the last line,
    // it goes to the end of the text.
    const int32_t len = c.Line < count ? DisplayLineLength(c.Line) : 0;
    if (c.Line >= count) {
      target = TextLength();
    } else if (c.Col >= len) {
      target = c.Line + 1 < count ? lineStartOffset(c.Line + 1) : TextLength();
      if (target < 0) target = TextLength();
    } else if (!ctrl) {
      PointToOffset({c.Col + 1, c.Line}, target);
    } else {
      // Ctrl+Right inside a word goes to the word's end. Without a selection and without Shift, it
      // then skips the following ccOther characters. Outside a word it goes to the next word
      // start, or to the line end if there is none.
      const TLineCharTypes& t = LineCharTypes(c.Line);
      int32_t col = c.Col;
      if (t.IsWordAt(col)) {
        t.WordEndForward(col);
        if (SelectionEmpty() && !ext)
          while (col < t.Length() && t.ClassAt(col) == ccOther) ++col;
      } else if (!t.WordStartForward(col)) {
        col = t.Length();
      }
      PointToOffset({col, c.Line}, target);
    }
  }
  if (target < 0) return;
  // The target is clamped to the text length, because a point past the end can map beyond it.
  ExtendSelection(ext, std::min(target, TextLength()));
  desiredCol_ = -1;
}

// Handles keys in caret mode. Setting key to 0 marks a key as handled; unhandled keys return with
// key unchanged, so KeyDown can try them. Alt combinations are ignored entirely.
void TCustomScrivel::CaretModeKey(uint16_t& key, TShiftState shift) {
  const bool ext = shift & ssShift;
  const bool ctrl = shift & ssCtrl;
  if (shift & ssAlt) return;
  const bool empty = SelectionEmpty();
  // A selection collapses without Shift: Left or Up (also with Ctrl) go to its start, plain Right
  // or Down go to its end. The caret does not move one step further.
  if (!empty && !ext) {
    if (key == VK_LEFT || key == VK_UP) {
      const int64_t s = sel_.Start;
      ExtendSelection(false, s);
      desiredCol_ = -1;
      key = 0;
      return;
    }
    if ((key == VK_RIGHT || key == VK_DOWN) && !ctrl) {
      const int64_t e = sel_.Start + sel_.Length;
      ExtendSelection(false, e);
      desiredCol_ = -1;
      key = 0;
      return;
    }
  }
  switch (key) {
    case VK_PRIOR:
    case VK_NEXT: {
      const int64_t page = PageLines();
      if (ctrl) {
        // Ctrl+PageUp goes to the top visible line. Ctrl+PageDown goes to the line before
        // BottomLine(), but never above the top line. Plain PageUp and PageDown scroll a page
        // first, then move the caret by PageLines().
        const int64_t line = key == VK_PRIOR ? topLine_ : std::max<int64_t>(BottomLine() - 1, topLine_);
        MoveCaretLines(line - caret_.Line, ext);
      } else {
        VScroll(key == VK_PRIOR ? SB_PAGEUP : SB_PAGEDOWN);
        MoveCaretLines(key == VK_PRIOR ? -page : page, ext);
      }
      break;
    }
    case VK_HOME: {
      const int64_t target = ctrl ? 0 : lineStartOffset(caret_.Line);
      if (target >= 0) ExtendSelection(ext, target);
      desiredCol_ = -1;
      break;
    }
    case VK_END: {
      const int64_t line = caret_.Line;
      int64_t target;
      if (ctrl) {
        target = TextLength();
      } else {
        target = lineEndOffset(caret_.Line);
        // The condition caret_.Line < DisplayLineCount() keeps this off the empty position after
        // the last line.
        if (ext && caret_.Col >= DisplayLineLength(caret_.Line) && caret_.Line < DisplayLineCount()) {
          // Shift+End at the end of a line takes in the line end.
          const int64_t next = lineStartOffset(caret_.Line + 1);
          target = next >= 0 ? std::min(next, TextLength()) : TextLength();
        }
        if (target < 0) target = TextLength();
      }
      ExtendSelection(ext, target);
      // The end of a wrapped display line is also the start of the next one:
      // the caret stays on its own line.
      if (!ctrl && caret_ == TTextPoint{0, line + 1} && wrapsIntoNextLine(line))
        SetCaretPoint({DisplayLineLength(line), line});
      desiredCol_ = -1;
      break;
    }
    case VK_LEFT:
    case VK_RIGHT: moveCaretHorizontally(key, shift); break;
    case VK_UP:
    case VK_DOWN:
      if (ctrl)
        ScrollBy(0, key == VK_UP ? -1 : 1);
      else
        MoveCaretLines(key == VK_UP ? -1 : 1, ext);
      break;
    default:
      // Ctrl+digit works with marker id digit+1, so Ctrl+0 uses marker 1. With Shift, it stores
      // the selection (its length capped to int32) as that marker. Without Shift, it selects the
      // stored range, centres it and puts the caret at its end. A missing marker still consumes
      // the key.
      if (ctrl && key >= '0' && key <= '9') {
        const int32_t id = key - '0' + 1;
        if (ext) {
          SetMarker(id, static_cast<int32_t>(std::min<int64_t>(sel_.Length, INT32_MAX)), sel_.Start);
        } else {
          int64_t offset = -1;
          int32_t value = 0;
          if (!markers_ || !markers_->GetMarker(id, offset, value)) {
            key = 0;
            return;
          }
          sel_.AnchorAtStart = true;
          sel_.Column = false;
          SetSelectionByPoints(nullptr, nullptr, std::max(value, 0), offset);
          ScrollToSelection(true);
          SetCaretPos(offset + std::max(value, 0));
        }
        break;
      }
      return;
  }
  key = 0;
}

// Scroll mode: a key that maps to an action is consumed even when the matching scroll bar is
// hidden and nothing scrolls. Horizontal scrolling is skipped under word wrap.
void TCustomScrivel::ScrollModeKey(uint16_t& key, TShiftState shift) {
  TScrollKeyAction action;
  if (!ScrollModeKeyAction(key, shift, action)) return;
  if (action.Vertical) {
    if (vbarShown_) VScroll(action.Code);
  } else if (hbarShown_ && !wordWrap_) {
    ScrollBy(action.Columns, 0);
  }
  key = 0;
}

// The mode handler runs first. Clipboard and edit shortcuts then work in both modes for keys it
// left.
void TCustomScrivel::KeyDown(uint16_t& key, TShiftState shift) {
  if (caretKeys_)
    CaretModeKey(key, shift);
  else
    ScrollModeKey(key, shift);
  if (!key) return;
  const bool ctrl = shift & ssCtrl;
  const bool sh = shift & ssShift;
  const bool alt = shift & ssAlt;
  if (alt) return;
  if ((ctrl && !sh && key == 'C') || (ctrl && !sh && key == VK_INSERT)) {
    CopyToClipboard();
  } else if ((ctrl && !sh && key == 'V') || (sh && !ctrl && key == VK_INSERT)) {
    PasteFromClipboard();
  } else if ((ctrl && !sh && key == 'X') || (sh && !ctrl && key == VK_DELETE)) {
    Cut();
  } else if (ctrl && !sh && key == 'A') {
    // Selecting everything may scroll; the top line is put back afterwards.
    const int64_t top = topLine_;
    SelectAll();
    SetTopLine(top);
  } else if (key == VK_DELETE && !sh && !SelectionEmpty()) {
    DeleteSelection();
  } else {
    return;
  }
  key = 0;
}

// The event is accepted only when the key translated to a virtual key and KeyDown consumed it.
void TCustomScrivel::keyPressEvent(QKeyEvent* event) {
  const uint16_t vk = VirtualKeyOf(*event);
  uint16_t key = vk;
  if (key) KeyDown(key, ShiftStateOf(*event));
  if (vk != 0 && key == 0) {
    event->accept();
    return;
  }
  // Keys the view leaves go to the parent; the scroll area's own arrow-key
  // scrolling would bypass the view's modes.
  QWidget::keyPressEvent(event);
}

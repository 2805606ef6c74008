/*
 * Lets a mouse mode take over a scrivel's four mouse handlers for as long as it is hooked, and
 * builds three modes on that: a selection drag by characters, words or lines, a column selection
 * drag, and panning. Hooking saves the control's handlers and installs thunks that call the mode's
 * methods. The base methods pass each event on to the saved handlers, so a mode answers only the
 * events it overrides. Unhooking puts a saved handler back only where the control still holds this
 * mode's thunk. The drags end the mode when the control loses mouse capture, and panning scrolls
 * from a 30 ms timer at a speed set by the pointer's distance from its starting point.
 */
#include "view/MouseMode.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <algorithm>

#include "util/DiagLog.h"
#include "view/LineCharTypes.h"
#include "view/WinTimer.h"

// ---------------------------------------------------------------- TMouseMode

namespace {

// The mode's handlers installed in a control; the type tells them apart
// from other handlers when the mode unhooks.
struct DownThunk {
  // The mode the thunk calls; restore compares it with the mode that unhooks.
  TMouseMode* mode;
  void operator()(TCustomScrivel* s, Qt::MouseButton b, TShiftState sh, int x, int y) const {
    mode->MouseDown(s, b, sh, x, y);
  }
};
struct MoveThunk {
  TMouseMode* mode;
  void operator()(TCustomScrivel* s, TShiftState sh, int x, int y) const { mode->MouseMove(s, sh, x, y); }
};
struct UpThunk {
  TMouseMode* mode;
  void operator()(TCustomScrivel* s, Qt::MouseButton b, TShiftState sh, int x, int y) const {
    mode->MouseUp(s, b, sh, x, y);
  }
};
struct WheelThunk {
  TMouseMode* mode;
  void operator()(TCustomScrivel* s, TShiftState sh, int d, QPoint p, bool& h) const {
    mode->MouseWheel(s, sh, d, p, h);
  }
};

// Puts the saved handler back when the control still holds the mode's own.
template <class Thunk, class Handler>
void restore(Handler& current, Handler& saved, const TMouseMode* mode) {
  // target<Thunk>() is null when the handler holds something other than that thunk type, such as a
  // handler installed after the mode hooked, and that handler is then left in place.
  const Thunk* thunk = current.template target<Thunk>();
  if (thunk && thunk->mode == mode) current = std::move(saved);
  // The saved copy is dropped in both cases, so a later unhook cannot put it back.
  saved = nullptr;
}

}  // namespace

TMouseMode::TMouseMode(TCustomScrivel* control) : control_(control) {}

TMouseMode::~TMouseMode() { SetHooked(false); }

bool TMouseMode::SetHooked(bool flag) {
  const bool previous = hooked_;
  // Returns the former state. Hooking twice would save the mode's own thunks as the previous
  // handlers, so an unchanged flag or a missing control does nothing.
  if (flag == hooked_ || !control_) return previous;
  if (flag) {
    // The control's current handlers are saved first, because the base event methods call them.
    saved_ = {control_->OnMouseDown, control_->OnMouseMove, control_->OnMouseUp, control_->OnMouseWheel};
    THandlers own;
    GetHandlers(own);
    control_->OnMouseDown = own.MouseDown;
    control_->OnMouseMove = own.MouseMove;
    control_->OnMouseUp = own.MouseUp;
    control_->OnMouseWheel = own.MouseWheel;
  } else {
    restore<DownThunk>(control_->OnMouseDown, saved_.MouseDown, this);
    restore<MoveThunk>(control_->OnMouseMove, saved_.MouseMove, this);
    restore<UpThunk>(control_->OnMouseUp, saved_.MouseUp, this);
    restore<WheelThunk>(control_->OnMouseWheel, saved_.MouseWheel, this);
  }
  hooked_ = flag;
  return previous;
}

void TMouseMode::GetHandlers(THandlers& handlers) {
  handlers.MouseDown = DownThunk{this};
  handlers.MouseMove = MoveThunk{this};
  handlers.MouseUp = UpThunk{this};
  handlers.MouseWheel = WheelThunk{this};
}

void TMouseMode::MouseDown(TCustomScrivel* sender, Qt::MouseButton button, TShiftState shift, int x, int y) {
  // Forwarding to the saved handler keeps the control's former behaviour for every event a mode
  // does not override.
  if (saved_.MouseDown) saved_.MouseDown(sender, button, shift, x, y);
}

void TMouseMode::MouseMove(TCustomScrivel* sender, TShiftState shift, int x, int y) {
  if (saved_.MouseMove) saved_.MouseMove(sender, shift, x, y);
}

void TMouseMode::MouseUp(TCustomScrivel* sender, Qt::MouseButton button, TShiftState shift, int x, int y) {
  if (saved_.MouseUp) saved_.MouseUp(sender, button, shift, x, y);
}

void TMouseMode::MouseWheel(TCustomScrivel* sender, TShiftState shift, int delta, QPoint point, bool& handled) {
  if (saved_.MouseWheel) saved_.MouseWheel(sender, shift, delta, point, handled);
}

int TMouseMode::GetCursor(int) { return crNoPreference; }

// ---------------------------------------------------------------- selection drag

TSelectMouseMode::TSelectMouseMode(TCustomScrivel* control, int64_t initStart, int64_t initLength,
                                   TSelectUnit unit)
    : TMouseMode(control), initStart_(initStart), initLength_(std::max<int64_t>(initLength, 0)), unit_(unit) {}

// Builds the selection from the drag's start range [initStart_, initStart_ + initLength_) and the
// point under the mouse. The result always covers the whole start range, and caretAtStart tells
// whether the caret goes before it.
bool TSelectMouseMode::rangeFor(const TTextPoint& point, int64_t& start, int64_t& end, bool& caretAtStart) {
  TCustomScrivel& v = *control_;
  const int64_t count = v.DisplayLineCount();
  const int64_t initEnd = initStart_ + initLength_;
  if (unit_ == suLines) {
    TTextPoint a, b;
    if (!v.OffsetToPoint(initStart_, a)) return false;
    // When the end of the start range has no point, it is taken as the line after the last.
    if (!v.OffsetToPoint(initEnd, b)) b = {0, count};
    int64_t lastAnchorLine = b.Line;
    if (b.Col == 0 && b.Line > a.Line) --lastAnchorLine;
    // Clamped to the last line, or to 0 in an empty view.
    const int64_t pointLine = std::min(point.Line, std::max<int64_t>(count - 1, 0));
    const int64_t first = std::min(pointLine, a.Line);
    const int64_t last = std::max(pointLine, lastAnchorLine);
    if (!v.PointToOffset({0, first}, start)) return false;
    if (last + 1 >= count || !v.PointToOffset({0, last + 1}, end)) end = v.TextLength();
    caretAtStart = pointLine < a.Line;
    return true;
  }
  if (point.Line >= count) {
    // Below the last line: the end of the text.
    start = end = v.TextLength();
  } else {
    int64_t pointOffset;
    // A column past the line's characters is brought back to the line's end.
    const TTextPoint limited{std::min(point.Col, v.DisplayLineLength(point.Line)), point.Line};
    if (!v.PointToOffset(limited, pointOffset)) return false;
    start = end = pointOffset;
    if (unit_ == suWords) {
      // The word span under the column widens both ends; a span that ends the line reaches the
      // next line's start, which takes the line end into the selection.
      const TLineCharTypes::TSpan span = v.LineCharTypes(point.Line).SpanAt(limited.Col);
      start = pointOffset - (limited.Col - span.Start);
      end = pointOffset + (span.End - limited.Col);
      if (span.LastInLine && point.Line + 1 < count) v.PointToOffset({0, point.Line + 1}, end);
    }
  }
  // Example: a start word at [10,15) and a point at offset 12 give start 10 and end max(12,15) =
  // 15, so the first word never shrinks.
  caretAtStart = start < initStart_;
  if (caretAtStart)
    end = initEnd;
  else
    start = initStart_;
  end = std::max(end, initEnd);
  return true;
}

void TSelectMouseMode::MouseMove(TCustomScrivel* sender, TShiftState shift, int x, int y) {
  TCustomScrivel& v = *control_;
  // Without capture the drag is over, and nothing of the mode may be touched after EndMouseMode.
  if (!v.MouseCaptured()) {
    v.EndMouseMode();  // frees this mode
    return;
  }
  TTextPoint point;
  if (!v.PointAtPixel(x, y, point)) {
    // Below the last line a line drag still takes the last line.
    if (unit_ != suLines || y < v.TextRect().top()) return;
    // rangeFor clamps this line to the last one.
    point = {0, v.DisplayLineCount()};
  }
  int64_t start, end;
  bool caretAtStart;
  if (!rangeFor(point, start, end, caretAtStart)) return;
  const int64_t oldStart = v.SelStart();
  const int64_t oldEnd = v.SelStart() + v.SelLength();
  // The caret sat at the start when the anchor is not the start point of a non-empty selection.
  const bool oldCaretAtStart = v.AnchorPoint() != v.SelStartPoint() && v.SelLength() > 0;
  // An unchanged range skips the selection call and scrolling; a column selection is always
  // replaced by a stream one.
  if (start == oldStart && end == oldEnd && !v.ColumnSelection() && caretAtStart == oldCaretAtStart) return;
  // With the caret at the start, the length is passed negated and `end` is given as the origin.
  v.SetSelection(caretAtStart ? -(end - start) : end - start, caretAtStart ? end : start);
  v.ScrollToSelection(false);
  TTextPoint caret = caretAtStart ? v.SelStartPoint() : v.SelEndPoint();
  if (unit_ == suLines) {
    // Lines: column 0 going up, the end of the last selected line going down.
    if (caretAtStart) {
      caret.Col = 0;
    } else if (caret.Col == 0 && caret.Line > v.SelStartPoint().Line) {
      caret.Line -= 1;
      caret.Col = v.DisplayLineLength(caret.Line);
    }
  }
  v.SetCaretPoint(caret);
  v.SetDesiredColumn(caret.Col);
}

// ---------------------------------------------------------------- column selection drag

void TRectSelMouseMode::MouseMove(TCustomScrivel* sender, TShiftState shift, int x, int y) {
  TCustomScrivel& v = *control_;
  if (!v.MouseCaptured()) {
    v.EndMouseMode();
    return;
  }
  TTextPoint point;
  if (!v.PointAtPixel(x, y, point)) return;
  // Clamped to the last line, or to 0 in an empty view; the anchor corner stays and the other
  // corner follows the mouse.
  point.Line = std::min(point.Line, std::max<int64_t>(v.DisplayLineCount() - 1, 0));
  const TTextPoint anchor = v.AnchorPoint();
  v.SetColumnSelection(anchor.Col, point.Col, anchor.Line, point.Line);
  v.ScrollToPoint(point, false);
  v.SetCaretPoint(point);
  v.SetDesiredColumn(point.Col);
}

// ---------------------------------------------------------------- panning

TViewMoveMouseMode::TViewMoveMouseMode(TCustomScrivel* control, QPoint origin)
    : TMouseMode(control), origin_(origin), startTime_(control->MessageTime()) {
  // Capture is taken at once; the timer calls Step every 30 ms until end stops it.
  control_->SetMouseCapture(true);
  control_->Timer()->StartTimer(kPanStepTimer, 30, false, [this](void*, TWinTimer*, uint32_t) { Step(); });
  control_->ShowPanIcon(origin);
}

TViewMoveMouseMode::~TViewMoveMouseMode() {
  LogLine("MoveMode.Destroy!");
  // end() acts only once, and calling it here also covers a mode freed without a mouse up.
  end();
}

TPanSpeed TViewMoveMouseMode::EffectiveSpeed() const {
  const TCustomScrivel& v = *control_;
  return PanStep(speed_, v.TextRect().right(), v.TextRect().bottom(), v.CharWidth(), v.LineHeight());
}

void TViewMoveMouseMode::MouseMove(TCustomScrivel* sender, TShiftState shift, int x, int y) {
  TCustomScrivel& v = *control_;
  if (!v.MouseCaptured()) {
    LogLine("MoveMode.Move -> Capture lost!");
    // After a click that left panning on, capture may be lost once: it is taken again, and
    // continuing_ is cleared so that a second loss ends the mode.
    if (!continuing_) {
      v.EndMouseMode();
      return;
    }
    continuing_ = false;
    v.SetMouseCapture(true);
    if (!v.MouseCaptured()) {
      v.EndMouseMode();
      return;
    }
  }
  // PanSpeedAt derives the speed from the pointer's position relative to the origin, together with
  // the character width and line height.
  speed_ = PanSpeedAt(x, y, origin_.x(), origin_.y(), v.CharWidth(), v.LineHeight());
}

void TViewMoveMouseMode::Step() {
  TCustomScrivel& v = *control_;
  const TPanSpeed step = EffectiveSpeed();
  // A zero step keeps startTime_, so a quick release without any movement can still leave panning
  // on.
  if (step.Columns == 0 && step.Lines == 0) return;
  // Once the view has scrolled, startTime_ 0 makes the next mouse up end the mode.
  startTime_ = 0;
  if (!v.MouseCaptured()) return;
  // The icon is drawn over the text: it leaves before the pixels move.
  const bool icon = v.PanIconShown();
  if (icon) v.HidePanIcon();
  v.ScrollBy(step.Columns, step.Lines);
  if (icon) v.ShowPanIcon(origin_);
}

void TViewMoveMouseMode::MouseUp(TCustomScrivel* sender, Qt::MouseButton button, TShiftState shift, int x, int y) {
  TCustomScrivel& v = *control_;
  const int doubleClick = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  // The first test keeps the unsigned subtraction from wrapping. Example: a double-click interval
  // of 500 ms, a start at 1000 and a release at 1300 give 300 < 500, so panning continues.
  if (startTime_ != 0 && v.MessageTime() >= startTime_ && v.MessageTime() - startTime_ < uint64_t(doubleClick)) {
    // A click without scrolling: panning goes on until the next click.
    v.SetMouseCapture(true);
    continuing_ = true;
    LogFmt("MoveMode.MouseUp -> Continuing, Capture=%d!", v.MouseCaptured() ? 1 : 0);
    return;
  }
  end();
}

void TViewMoveMouseMode::end() {
  // Called from the destructor and from MouseUp; the flag makes a second call do nothing.
  // Exceptions are logged, not thrown, because the destructor must not throw.
  if (ended_) return;
  ended_ = true;
  try {
    control_->HidePanIcon();
    control_->Timer()->StopTimer(kPanStepTimer);
    control_->SetMouseCapture(false);
    control_->viewport()->update();
  } catch (const std::exception& e) {
    LogFmt("ViewMoveMM.DoDoneMode - exc: \"%s\"", e.what());
  }
}

int TViewMoveMouseMode::GetCursor(int) {
  // The cursor shows the current direction of travel; with no movement it falls back to crIBeam.
  switch (PanDirectionOf(EffectiveSpeed())) {
    case pdLeft: return crPanLeft;
    case pdRight: return crPanRight;
    case pdUp: return crPanUp;
    case pdDown: return crPanDown;
    case pdUpLeft: return crPanUpLeft;
    case pdDownLeft: return crPanDownLeft;
    case pdUpRight: return crPanUpRight;
    case pdDownRight: return crPanDownRight;
    case pdNone: break;
  }
  return crIBeam;
}

// The view and the mouse: presses counted into clicks that select
// characters, words or lines, selection drags with automatic scrolling,
// column selection with Alt, text drags from inside the selection (as source
// and, through hooks, as target), panning with the middle button, the wheel
// and the cursor.
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

#include "util/DiagLog.h"
#include "view/MouseMode.h"
#include "view/PanIcon.h"
#include "view/TextDragObject.h"
#include "view/WinTimer.h"

namespace {

constexpr TShiftState kModifiers = ssShift | ssCtrl | ssAlt;
// Angle delta of one wheel notch (eighths of a degree).
constexpr int kWheelNotch = 120;

int doubleClickTime() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }

TShiftState shiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  return ShiftStateFromQt(modifiers.toInt(), buttons.toInt());
}

}  // namespace

// ---------------------------------------------------------------- Qt events

void TCustomScrivel::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  messageTime_ = event->timestamp();
  lastMousePos_ = pos;
  MouseDown(event->button(), shiftOf(event->modifiers(), event->buttons()), pos.x(), pos.y());
  event->accept();
}

// Qt reports the second press of a double click apart; the view counts its
// clicks itself.
void TCustomScrivel::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void TCustomScrivel::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  messageTime_ = event->timestamp();
  MouseMove(shiftOf(event->modifiers(), event->buttons()), pos.x(), pos.y());
  event->accept();
}

void TCustomScrivel::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  messageTime_ = event->timestamp();
  lastMousePos_ = pos;
  MouseUp(event->button(), shiftOf(event->modifiers(), event->buttons()), pos.x(), pos.y());
  event->accept();
}

// ---------------------------------------------------------------- press

void TCustomScrivel::MouseDown(Qt::MouseButton button, TShiftState shift, int x, int y) {
  dragPending_ = false;
  dragArmed_ = false;
  const bool wasPanning = dynamic_cast<TViewMoveMouseMode*>(mouseMode_.get()) != nullptr;
  EndMouseMode();

  QStyleHints* hints = QGuiApplication::styleHints();
  const int distance = hints->mouseDoubleClickDistance();
  clicks_.Press(messageTime_, x, y, doubleClickTime(), distance, distance);
  timer_->StopTimer(kDelayedClickTimer);
  timer_->StopTimer(kDragStartTimer);
  pressTime_ = messageTime_;
  pressPos_ = QPoint(x, y);
  if (!delayedClick_) pressShift_ = shift;

  TTextPoint point;
  int64_t offset = -1;
  if (PointAtPixel(x, y, point) && PointToOffset(point, offset)) OffsetToPoint(offset, point);
  lastDownPoint_ = point;
  lastDownOffset_ = offset;

  if (!delayedClick_) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
    if (isEnabled() && isVisible() && !hasFocus()) setFocus(Qt::MouseFocusReason);
  }
  captured_ = true;  // the press holds the mouse until its release

  if (x < textRect_.left() && x >= textRect_.left() - gutterWidth_) {
    if (lineHeight_ > 0 && y >= textRect_.top()) {
      const int64_t line = (y - textRect_.top()) / lineHeight_ + topLine_;
      if (line < DisplayLineCount()) GutterClick(button, shift, 0, line);
    }
    return;
  }

  const TShiftState mods = shift & kModifiers;
  const bool selects = button == Qt::LeftButton || (button == Qt::RightButton && rightSelect_);
  const bool pans = button == Qt::MiddleButton || (button == Qt::LeftButton && mods == (ssShift | ssAlt));
  if (selects && !pans) {
    if (offset < 0) return;
    const bool inSelection = !delayedClick_ && sel_.HoldsPress(offset, point);
    const int clicks = clicks_.Count;
    if (clicks == 2 && mods != ssCtrl) {
      selectWordAt(point, offset, mods & ssShift);
    } else if ((clicks == 2 && mods == ssCtrl) || clicks == 3) {
      selectLineAt(point, mods & ssShift);
    } else if (clicks >= 4) {
      // Four clicks and more select nothing new.
    } else if (mods == 0 || mods == ssCtrl) {
      if (inSelection) {
        // Pressed inside the selection: a drag may follow; a click without
        // one places the caret once the double-click time has passed.
        dragPending_ = true;
        startTimerOf(kDragStartTimer, mods == ssCtrl ? 10 : doubleClickTime(), true,
                     &TCustomScrivel::dragStartStep);
      } else if (mods == ssCtrl) {
        selectWordAt(point, offset, false);
      } else {
        SetCaretAndClearSel(offset);
        desiredCol_ = caret_.Col;
        startSelectMode(suChars, offset, 0);
      }
    } else if (mods == ssShift) {
      int64_t anchor;
      if (!PointToOffset(sel_.AnchorPt, anchor)) anchor = sel_.Start;
      ExtendSelection(true, offset);
      startSelectMode(static_cast<TSelectUnit>(selUnit_), anchor, 0);
    } else if (mods == ssAlt) {
      SetColumnSelection(point.Col, point.Col, point.Line, point.Line);
      SetCaretPoint(point);
      desiredCol_ = point.Col;
      mouseMode_ = std::make_unique<TRectSelMouseMode>(this);
      selecting_ = true;
      ShowCaret(false);
      startTimerOf(kAutoScrollTimer, 100, false, &TCustomScrivel::autoScrollStep);
    }
    return;
  }
  if (pans && !middleSuppressed_ && !wasPanning && CanShowPanIcon()) {
    mouseMode_ = std::make_unique<TViewMoveMouseMode>(this, QPoint(x, y));
    updateMouseCursor();
  }
}

void TCustomScrivel::startSelectMode(int unit, int64_t start, int64_t length) {
  selUnit_ = unit;
  mouseMode_ = std::make_unique<TSelectMouseMode>(this, start, length, static_cast<TSelectUnit>(unit));
  selecting_ = true;
  ShowCaret(false);
  startTimerOf(kAutoScrollTimer, 100, false, &TCustomScrivel::autoScrollStep);
}

void TCustomScrivel::mergeIntoSelection(int64_t start, int64_t end) {
  const int64_t oldStart = sel_.Start;
  const int64_t oldEnd = sel_.Start + sel_.Length;
  const int64_t from = std::min(start, oldStart);
  const int64_t to = std::max(end, oldEnd);
  // The caret goes to the end that moved.
  const bool startMoved = from < oldStart;
  SetSelection(startMoved ? -(to - from) : to - from, startMoved ? to : from);
  ScrollToSelection(false);
  SetCaretPoint(startMoved ? sel_.StartPt : sel_.EndPt);
  desiredCol_ = caret_.Col;
}

void TCustomScrivel::selectWordAt(const TTextPoint& point, int64_t offset, bool merge) {
  int64_t start = offset;
  int32_t length = 0;
  if (point.Line >= DisplayLineCount() || !FindWordAt(start, point.Col, true, length, point.Line)) {
    start = offset;
    length = 0;
  }
  if (merge) {
    mergeIntoSelection(start, start + length);
  } else {
    SetSelection(length, start);
    ScrollToSelection(false);
    SetCaretPoint(sel_.EndPt);
    desiredCol_ = caret_.Col;
  }
  startSelectMode(suWords, start, length);
}

void TCustomScrivel::selectLineAt(const TTextPoint& point, bool merge) {
  const int64_t count = DisplayLineCount();
  const int64_t line = std::min(point.Line, std::max<int64_t>(count - 1, 0));
  int64_t start, end;
  if (!PointToOffset({0, line}, start)) return;
  if (line + 1 >= count || !PointToOffset({0, line + 1}, end)) end = TextLength();
  if (merge) {
    mergeIntoSelection(start, end);
  } else {
    SetSelection(end - start, start);
    ScrollToSelection(false);
    SetCaretPoint({DisplayLineLength(line), line});
    desiredCol_ = caret_.Col;
  }
  startSelectMode(suLines, start, end - start);
}

void TCustomScrivel::GutterClick(Qt::MouseButton button, TShiftState shift, int32_t column, int64_t line) {
  if (OnGutterClick) OnGutterClick(this, button, shift, column, line);
  if (button != Qt::LeftButton || (shift & kModifiers)) return;
  if (!(gutterFlags_ & gfLineSelect) || line < 0 || line >= DisplayLineCount()) return;
  const int64_t start = lineStartOffset(line);
  if (start < 0) return;
  sel_.AnchorAtStart = false;
  sel_.Column = false;
  const int32_t length = DisplayLineLength(line);
  SetSelectionByPoints(nullptr, nullptr, length, start);
  selUnit_ = suLines;
  ScrollToSelection(false);
  SetCaretPoint({0, line});
  // Dragging goes on line by line from this line, up or down.
  startSelectMode(suLines, start, length);
}

// ---------------------------------------------------------------- move and release

void TCustomScrivel::MouseMove(TShiftState shift, int x, int y) {
  lastMousePos_ = QPoint(x, y);
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
  if (dragArmed_ && captured_) {
    const QPoint moved = QPoint(x, y) - pressPos_;
    if (moved.manhattanLength() >= QGuiApplication::styleHints()->startDragDistance()) startTextDrag();
    return;
  }
  if (TMouseMode* mode = mouseMode_.get()) mode->MouseMove(this, shift, x, y);
  updateMouseCursor();
}

void TCustomScrivel::MouseUp(Qt::MouseButton button, TShiftState shift, int x, int y) {
  const bool delayed = delayedClick_;
  delayedClick_ = false;
  timer_->StopTimer(kDragStartTimer);
  dragArmed_ = false;
  // The release ends the press's hold on the mouse; a panning mode that goes
  // on takes it again.
  captured_ = false;
  if (TMouseMode* mode = mouseMode_.get()) {
    mode->MouseUp(this, button, shift, x, y);
    auto* pan = dynamic_cast<TViewMoveMouseMode*>(mouseMode_.get());
    if (!pan || pan->Ended()) EndMouseMode();
  }
  if (!mouseMode_) timer_->StopTimer(kAutoScrollTimer);
  selecting_ = false;
  if (caretKeys_ && !captured_) ShowCaret(true);
  if (!delayed && OnMouseUp) OnMouseUp(this, button, shift, x, y);
  updateMouseCursor();
  if (dragPending_) {
    // Released inside the selection without a drag: the click places the
    // caret, once it cannot be the first half of a double click.
    if (messageTime_ >= pressTime_ && messageTime_ - pressTime_ < uint64_t(doubleClickTime()))
      startTimerOf(kDelayedClickTimer, doubleClickTime() + 2, true, &TCustomScrivel::delayedClick);
    else
      delayedClick();
  }
}

void TCustomScrivel::EndMouseMode() {
  // Taken out first: a mode's destructor may call back into the view.
  std::unique_ptr<TMouseMode> mode = std::move(mouseMode_);
  mode.reset();
}

void TCustomScrivel::SetMouseCapture(bool capture) {
  captured_ = capture;
  // Between presses the hold is an explicit grab (panning after a click).
  if (capture && QGuiApplication::mouseButtons() == Qt::NoButton && viewport()->isVisible())
    viewport()->grabMouse();
  else if (!capture && QWidget::mouseGrabber() == viewport())
    viewport()->releaseMouse();
}

// ---------------------------------------------------------------- timers

void TCustomScrivel::startTimerOf(uint32_t id, int32_t interval, bool oneShot, void (TCustomScrivel::*step)()) {
  timer_->StartTimer(id, interval, oneShot, [this, step](void*, TWinTimer*, uint32_t) { (this->*step)(); });
}

// While a selection is dragged with the mouse held outside the window, the
// drag is run again at the last mouse position: the selection's own
// scrolling moves the view a step each time. (The last position the view
// saw rather than the cursor's: not every display server tells a window
// where the pointer is.)
void TCustomScrivel::autoScrollStep() {
  if (!captured_ || !mouseMode_) {
    timer_->StopTimer(kAutoScrollTimer);
    return;
  }
  const TShiftState shift = shiftOf(QGuiApplication::queryKeyboardModifiers(), QGuiApplication::mouseButtons());
  MouseMove(shift, lastMousePos_.x(), lastMousePos_.y());
}

void TCustomScrivel::delayedClick() {
  if (!dragPending_ || captured_ || !CanStartDrag()) {
    dragPending_ = false;
    return;
  }
  clicks_.Forget();
  delayedClick_ = true;
  const QPoint at = pressPos_;
  // The press's shift state: the one the user clicked with.
  MouseDown(Qt::LeftButton, pressShift_, at.x(), at.y());
  MouseUp(Qt::LeftButton, pressShift_, at.x(), at.y());
}

void TCustomScrivel::dragStartStep() { BeginDrag(false); }

void TCustomScrivel::SuppressMiddleButton(int milliseconds) {
  middleSuppressed_ = true;
  timer_->StartTimer(kMiddleButtonTimer, milliseconds, true,
                     [this](void*, TWinTimer*, uint32_t) { middleSuppressed_ = false; });
}

// ---------------------------------------------------------------- text drag source

void TCustomScrivel::BeginDrag(bool immediate) {
  if (!captured_) return;
  if (immediate)
    startTextDrag();
  else
    dragArmed_ = true;
}

void TCustomScrivel::startTextDrag() {
  dragArmed_ = false;
  TTextDragObject* given = nullptr;
  DoStartDrag(given);
  std::unique_ptr<TTextDragObject> drag(given);
  if (!drag) return;  // nothing to drag: a release still places the caret
  dragPending_ = false;
  timer_->StopTimer(kAutoScrollTimer);
  const QPointer<TCustomScrivel> alive(this);
  const Qt::DropAction action = RunDrag(*drag);
  if (!alive) return;
  // The platform's drag took the release.
  captured_ = false;
  selecting_ = false;
  if (caretKeys_) ShowCaret(true);
  EndDrag(*drag, action);
}

void TCustomScrivel::DoStartDrag(TTextDragObject*& dragObject) {
  LogFmt("DoStartDrag, DragObject=%p", static_cast<const void*>(dragObject));
  if (dragObject) return;
  if (sel_.Length <= 0 || sel_.Length > kMaxSelText) return;
  std::string text;
  GetSelText(text);
  // A text that cannot be read in full is not dragged: a move would lose the rest.
  if (static_cast<int64_t>(text.size()) != sel_.Length) return;
  dragObject = new TTextDragObject(this, sel_.Start, std::move(text));
  const std::string& dragged = dragObject->Text();
  LogFmt("Created DragObject %p,%s", static_cast<const void*>(dragObject),
         std::string_view(dragged).substr(0, kLogFmtMaxLength));
}

Qt::DropAction TCustomScrivel::RunDrag(TTextDragObject& drag) {
  auto* mime = new TTextMimeData(&drag);
  const QPointer<TTextMimeData> data(mime);
  auto* qdrag = new QDrag(viewport());
  qdrag->setMimeData(mime);
  const Qt::DropAction action = qdrag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
  // The mime data may outlive the drag object (Qt deletes it later).
  if (data) data->Detach();
  return action;
}

void TCustomScrivel::EndDrag(TTextDragObject&, Qt::DropAction) {}

// ---------------------------------------------------------------- drop target

TTextDrop TCustomScrivel::dropOf(const QDropEvent& event) const {
  TTextDrop drop;
  drop.Data = event.mimeData();
  drop.Source = TextDragObjectOf(drop.Data);
  drop.Pos = event.position().toPoint();
  drop.Shift = shiftOf(event.modifiers(), event.buttons());
  const bool copy = (drop.Shift & ssCtrl) || !(event.possibleActions() & Qt::MoveAction);
  drop.Action = copy ? Qt::CopyAction : Qt::MoveAction;
  return drop;
}

bool TCustomScrivel::DragOver(TTextDrop&, TDragState) { return false; }

void TCustomScrivel::DragDrop(TTextDrop& drop) { drop.Action = Qt::IgnoreAction; }

void TCustomScrivel::dragEnterEvent(QDragEnterEvent* event) {
  TTextDrop drop = dropOf(*event);
  dropAccepted_ = DragOver(drop, dsDragEnter);
  if (dropAccepted_) {
    event->setDropAction(drop.Action);
    event->accept();
  } else {
    event->ignore();
  }
}

void TCustomScrivel::dragMoveEvent(QDragMoveEvent* event) {
  TTextDrop drop = dropOf(*event);
  dropAccepted_ = DragOver(drop, dsDragMove);
  if (dropAccepted_) {
    event->setDropAction(drop.Action);
    event->accept();
  } else {
    event->ignore();
  }
}

void TCustomScrivel::dragLeaveEvent(QDragLeaveEvent* event) {
  TTextDrop drop;
  DragOver(drop, dsDragLeave);
  dropAccepted_ = false;
  ShowDropCaret(nullptr);
  event->accept();
}

void TCustomScrivel::dropEvent(QDropEvent* event) {
  TTextDrop drop = dropOf(*event);
  if (dropAccepted_) DragDrop(drop);
  else drop.Action = Qt::IgnoreAction;
  dropAccepted_ = false;
  ShowDropCaret(nullptr);
  if (drop.Action == Qt::IgnoreAction) {
    event->ignore();
    return;
  }
  event->setDropAction(drop.Action);
  event->accept();
}

void TCustomScrivel::ShowDropCaret(const TTextPoint* point) {
  auto barRect = [this]() {
    int x, y;
    if (!dropCaretShown_ || !PixelAtPoint(dropCaret_, x, y)) return QRect();
    return QRect(x - 1, y, 2, lineHeight_);
  };
  const QRect before = barRect();
  dropCaretShown_ = point != nullptr;
  if (point) dropCaret_ = *point;
  const QRect after = barRect();
  if (before == after) return;
  if (before.isValid()) viewport()->update(before);
  if (after.isValid()) viewport()->update(after);
}

// ---------------------------------------------------------------- panning icon

void TCustomScrivel::ShowPanIcon(QPoint origin) {
  if (panIconShown_ && origin == panOrigin_) return;
  if (panIconShown_) HidePanIcon();
  panOrigin_ = origin;
  panIconShown_ = true;
  ShowCaret(false, true);
  viewport()->update(PanIconRect(origin));
}

void TCustomScrivel::HidePanIcon() {
  if (!panIconShown_) return;
  panIconShown_ = false;
  viewport()->update(PanIconRect(panOrigin_));
  if (caretKeys_ && !mouseMode_) ShowCaret(true);
}

void TCustomScrivel::paintOverlays(QPainter& painter) {
  if (dropCaretShown_) {
    int x, y;
    if (PixelAtPoint(dropCaret_, x, y)) painter.fillRect(QRect(x - 1, y, 2, lineHeight_), qcolor(fontColor_));
  }
  if (panIconShown_) painter.drawImage(PanIconRect(panOrigin_).topLeft(), PanIconImage());
}

// ---------------------------------------------------------------- wheel and cursor

void TCustomScrivel::wheelEvent(QWheelEvent* event) {
  messageTime_ = event->timestamp();
  EndMouseMode();
  const int delta = event->angleDelta().y();
  if (delta == 0) {
    QAbstractScrollArea::wheelEvent(event);
    return;
  }
  event->accept();
  const TShiftState shift = shiftOf(event->modifiers(), event->buttons());
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, shift, delta, event->position().toPoint(), handled);
  if (handled) return;
  // Small deltas (touchpads, fine wheels) add up to whole notches; a turn
  // the other way starts counting again.
  if ((wheelRemainder_ < 0) != (delta < 0)) wheelRemainder_ = 0;
  wheelRemainder_ += delta;
  const int notches = wheelRemainder_ / kWheelNotch;
  wheelRemainder_ -= notches * kWheelNotch;
  if (notches == 0) return;
  const int64_t down = -notches;  // positive: towards the end of the text
  const TShiftState mods = shift & kModifiers;
  if (mods & ssCtrl) {
    for (int64_t i = 0; i < std::abs(down); ++i) VScroll(down > 0 ? SB_PAGEDOWN : SB_PAGEUP);
  } else if (mods == ssShift) {
    ScrollBy(0, down);
  } else {
    const int lines = std::max(QGuiApplication::styleHints()->wheelScrollLines(), 1);
    ScrollBy(0, down * lines);
  }
}

void TCustomScrivel::updateMouseCursor() {
  int id = mouseMode_ ? mouseMode_->GetCursor(0) : crNoPreference;
  if (id == crNoPreference) {
    const QPoint p = lastMousePos_;
    if (textRect_.contains(p))
      id = crIBeam;
    else if (p.x() < textRect_.left() && p.x() >= textRect_.left() - gutterWidth_)
      id = crArrow;
    else
      id = crPlatformDefault;
  }
  applyCursor(id);
}

void TCustomScrivel::applyCursor(int cursorId) {
  if (cursorId == cursorId_) return;
  cursorId_ = cursorId;
  if (cursorId == crIBeam)
    viewport()->setCursor(Qt::IBeamCursor);
  else if (cursorId == crArrow)
    viewport()->setCursor(Qt::ArrowCursor);
  else if (cursorId == crPlatformDefault)
    viewport()->unsetCursor();
  else
    viewport()->setCursor(PanCursor(cursorId));
}

// The view's mouse: clicks, selection drags, the delayed click, text drags,
// panning, the wheel and the timers, driven by synthetic Qt events with set
// timestamps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QStyleHints>
#include <QWheelEvent>

#include <memory>

#include "ViewTestSupport.h"
#include "util/DiagLog.h"
#include "view/GutterOptions.h"
#include "view/MouseMode.h"
#include "view/PanIcon.h"
#include "view/TextDragObject.h"
#include "view/WinTimer.h"

namespace {

// Builds one pointing device on the first call, with the object EnsureQtApp returns as its Qt
// parent, and hands the same device out afterwards; every synthetic mouse and wheel event below
// names it as its source.
const QPointingDevice& mouse() {
  static const QPointingDevice* device = new QPointingDevice(
      "mouse test mouse", 3, QInputDevice::DeviceType::Mouse, QPointingDevice::PointerType::Generic,
      QInputDevice::Capability::Position, 1, 3, QString(), QPointingDeviceUniqueId(), &EnsureQtApp());
  return *device;
}

// Tests step the fake clock by this platform interval instead of a fixed number, so "too late for
// a double click" holds whatever the style hints say.
int doubleClickTime() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }

// Sends mouse events to a view's viewport with a clock the test moves.
struct Mouse {
  explicit Mouse(TCustomScrivel* view) : v(view) {}
  // Aims one pixel right of the cell's left edge and half a line down, so the view's hit test
  // lands inside the wanted cell and not on a border; e.g. TextRect left 4 and CharWidth 8 give x
  // = 4 + 3·8 + 1 = 29 for column 3.
  QPoint cell(int col, int line) const {
    return QPoint(v->TextRect().left() + col * v->CharWidth() + 1,
                  v->TextRect().top() + line * v->LineHeight() + v->LineHeight() / 2);
  }
  // Stamps the event with the test's own clock and delivers it synchronously, so click counting,
  // double-click time and drag timing all see exactly the times the test sets.
  void send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
            Qt::KeyboardModifiers mods) {
    QMouseEvent e(type, pos, v->viewport()->mapToGlobal(pos), button, buttons, mods, &mouse());
    e.setTimestamp(time);
    QApplication::sendEvent(v->viewport(), &e);
  }
  // The button is remembered so that later moves report it as held and the release can say which
  // button went up.
  void press(QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton) {
    held = button;
    send(QEvent::MouseButtonPress, pos, button, button, mods);
  }
  void move(QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    send(QEvent::MouseMove, pos, Qt::NoButton, held, mods);
  }
  // held is cleared before sending, so the release reports the button that went up while its
  // buttons state is already empty.
  void release(QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const Qt::MouseButton b = held;
    held = Qt::NoButton;
    send(QEvent::MouseButtonRelease, pos, b, Qt::NoButton, mods);
  }
  // Only 10 ms pass inside a click; the time between clicks is left to the caller, and that gap
  // decides whether the next click counts as a double or triple click.
  void click(QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    press(pos, mods);
    time += 10;
    release(pos, mods);
  }
  TCustomScrivel* v;
  // Starts well above zero so that a test can move the unsigned clock back, as by 5000 below,
  // without wrapping.
  uint64_t time = 100000;
  Qt::MouseButton held = Qt::NoButton;
};

const char kText[] = "alpha beta gamma\nsecond line here\nthird\n";

TEST(Mouse, ClickSequencesSelect) {
  // (clicks at one point, modifiers, then a drag to) → selection and caret.
  struct Case {
    const char* name;
    int clicks;
    Qt::KeyboardModifiers mods;
    TTextPoint at;
    // A negative Line means the last click is a plain click with no drag.
    TTextPoint dragTo;  // Line < 0: no drag
    int64_t selStart, selLength;
    TTextPoint caret;
  };
  const Case cases[] = {
      {"single click", 1, Qt::NoModifier, {3, 0}, {0, -1}, 3, 0, {3, 0}},
      {"double click selects the word", 2, Qt::NoModifier, {7, 0}, {0, -1}, 6, 4, {10, 0}},
      {"triple click selects the line", 3, Qt::NoModifier, {7, 0}, {0, -1}, 0, 17, {16, 0}},
      {"a fourth click changes nothing", 4, Qt::NoModifier, {7, 0}, {0, -1}, 0, 17, {16, 0}},
      {"Ctrl+double click selects the line", 2, Qt::ControlModifier, {7, 1}, {0, -1}, 17, 17, {16, 1}},
      {"Ctrl+click selects the word", 1, Qt::ControlModifier, {8, 1}, {0, -1}, 24, 4, {11, 1}},
      {"drag by characters", 1, Qt::NoModifier, {3, 0}, {2, 1}, 3, 16, {2, 1}},
      {"drag by characters backwards", 1, Qt::NoModifier, {3, 1}, {14, 0}, 14, 6, {14, 0}},
      {"double click and drag grows by words", 2, Qt::NoModifier, {7, 0}, {2, 1}, 6, 17, {6, 1}},
      {"double click and drag back takes the earlier word", 2, Qt::NoModifier, {12, 0}, {1, 0}, 0, 16, {0, 0}},
      {"triple click and drag grows by lines", 3, Qt::NoModifier, {2, 0}, {1, 2}, 0, 40, {5, 2}},
      {"triple click and drag up starts at column 0", 3, Qt::NoModifier, {2, 2}, {4, 1}, 17, 23, {0, 1}},
  };
  for (const Case& c : cases) {
    TestMemView v(kText, 400, 200);
    v->SetCaretKeys(true);
    Mouse m(v.view);
    // Each press comes 50 ms after the last, well inside the double-click time, so the presses add
    // up; only the final one turns into a drag when dragTo is given.
    for (int i = 0; i < c.clicks; ++i) {
      m.time += 50;
      if (i + 1 < c.clicks || c.dragTo.Line < 0) {
        m.click(m.cell(c.at.Col, int(c.at.Line)), c.mods);
      } else {
        m.press(m.cell(c.at.Col, int(c.at.Line)), c.mods);
        m.move(m.cell(c.dragTo.Col, int(c.dragTo.Line)), c.mods);
        m.release(m.cell(c.dragTo.Col, int(c.dragTo.Line)), c.mods);
      }
    }
    EXPECT_EQ(c.selStart, v->SelStart()) << c.name;
    EXPECT_EQ(c.selLength, v->SelLength()) << c.name;
    EXPECT_EQ(c.caret, v->CaretPoint()) << c.name;
    // Once the button is up, no mouse mode may be left active.
    EXPECT_EQ(nullptr, v->MouseMode()) << c.name;
  }
}

// The first pair is too far apart in time, the third click is on another line and so too far in
// place; only the fourth counts as a double click.
TEST(Mouse, ClicksCountOnlyWhenSoonAndNear) {
  TestMemView v(kText);
  Mouse m(v.view);
  m.click(m.cell(7, 0));
  m.time += doubleClickTime() + 1;
  m.click(m.cell(7, 0));
  EXPECT_EQ(1, v->ClickCount());
  m.time += 50;
  m.click(m.cell(7, 1));
  EXPECT_EQ(1, v->ClickCount());
  m.time += 50;
  m.click(m.cell(7, 1));
  EXPECT_EQ(2, v->ClickCount());
  m.time -= 5000;  // a clock that went back counts as a long pause
  m.click(m.cell(7, 1));
  EXPECT_EQ(1, v->ClickCount());
}

// The plain click sets the anchor at offset 3, and the pause of 1000 ms keeps the Shift press from
// counting as a second click.
TEST(Mouse, ShiftClickExtendsFromTheAnchor) {
  TestMemView v(kText);
  Mouse m(v.view);
  m.click(m.cell(3, 0));
  m.time += 1000;
  m.press(m.cell(2, 1), Qt::ShiftModifier);
  m.move(m.cell(4, 1), Qt::ShiftModifier);
  m.release(m.cell(4, 1), Qt::ShiftModifier);
  EXPECT_EQ(3, v->SelStart());
  EXPECT_EQ(18, v->SelLength());  // to (4, 1) = 21
}

// SetSelection takes the length first, then the start, so offsets 2 to 12 are selected and the
// click at offset 5 lies inside them.
TEST(Mouse, ClickInsideTheSelectionPlacesTheCaretAfterTheDoubleClickTime) {
  TestMemView v(kText);
  v->SetCaretKeys(true);
  Mouse m(v.view);
  v->SetSelection(10, 2);
  m.click(m.cell(5, 0));
  // Nothing yet: it could be the first half of a double click, or a drag.
  EXPECT_EQ(10, v->SelLength());
  EXPECT_TRUE(v->DragPending());
  ASSERT_TRUE(v->Timer()->IsActive(kDelayedClickTimer));
  // The timer is fired by hand, as if the double-click time had run out without a second click or
  // a drag.
  v->Timer()->TimerMessage(kDelayedClickTimer);
  EXPECT_EQ(0, v->SelLength());
  EXPECT_EQ(5, v->CaretPos());
  EXPECT_FALSE(v->Timer()->IsActive(kDelayedClickTimer));  // one-shot
}

// Offsets 0 to 16 are selected. The drag-start timer fires first, then the delayed click, which
// replays the Ctrl+click at "beta" and so selects offsets 6 to 10.
TEST(Mouse, DelayedClickUsesTheShiftStateOfThePress) {
  TestMemView v(kText);
  Mouse m(v.view);
  v->SetSelection(16, 0);
  // Ctrl+click inside the selection, released without a drag: once replayed
  // it is a Ctrl+click outside a selection, which selects the word.
  m.click(m.cell(7, 0), Qt::ControlModifier);
  v->Timer()->TimerMessage(kDragStartTimer);
  v->Timer()->TimerMessage(kDelayedClickTimer);
  EXPECT_EQ(6, v->SelStart());
  EXPECT_EQ(4, v->SelLength());
}

// A view that records its text drags instead of running the platform's.
class DragRecordingView : public TMemScrivel {
public:
  // Records the drag instead of running one: the plain text, the exact bytes, and whether the mime
  // data leads back to this very drag object whose source is this view; returning MoveAction makes
  // the view finish as after a move, which EndDrag records.
  Qt::DropAction RunDrag(TTextDragObject& drag) override {
    ++drags;
    dragged = drag.Text();
    TTextMimeData mime(&drag);
    plain = mime.text();
    ExactTextOf(&mime, exact);
    fromThisProcess = TextDragObjectOf(&mime) == &drag && drag.Source() == this;
    return Qt::MoveAction;
  }
  void EndDrag(TTextDragObject& drag, Qt::DropAction action) override { endedWith = action; }
  int drags = 0;
  std::string dragged, exact;
  QString plain;
  bool fromThisProcess = false;
  Qt::DropAction endedWith = Qt::IgnoreAction;
};

struct DragView {
  // Set up by hand because the view has to be a DragRecordingView; it is kept off screen, given a
  // fixed size and shown before the text is set.
  explicit DragView(const std::string& text) {
    EnsureQtApp();
    view = std::make_unique<DragRecordingView>();
    view->setFont(PinnedTestFont(view->font()));
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(400, 200);
    view->show();
    view->SetText(text);
  }
  std::unique_ptr<DragRecordingView> view;
};

TEST(Mouse, PressingInsideTheSelectionAndMovingDragsItsExactBytes) {
  CreateLogStream();
  ClearLogStream();
  DragView d("caf\xE9 au lait\n");
  DragRecordingView* v = d.view.get();
  Mouse m(v);
  // Selects the four bytes "caf\xE9"; the press at column 1 lies inside them, and the move goes
  // one pixel past the platform's drag distance.
  v->SetSelection(4, 0);
  m.press(m.cell(1, 0));
  v->Timer()->TimerMessage(kDragStartTimer);
  m.move(m.cell(1, 0) + QPoint(QGuiApplication::styleHints()->startDragDistance() + 1, 0));
  ASSERT_EQ(1, v->drags);
  EXPECT_EQ("caf\xE9", v->dragged);
  EXPECT_EQ("caf\xE9", v->exact);
  // The byte 0xE9 still makes one character of the plain QString, so its length is 4.
  EXPECT_EQ(4, v->plain.size());
  EXPECT_TRUE(v->fromThisProcess);
  EXPECT_EQ(Qt::MoveAction, v->endedWith);
  EXPECT_FALSE(v->DragPending());  // no delayed click after a drag
  const std::string log = LogStreamRead();
  EXPECT_NE(std::string::npos, log.find("DoStartDrag, DragObject=")) << log;
  EXPECT_NE(std::string::npos, log.find("Created DragObject ")) << log;
  DestroyLogStream();
}

// The text is longer than the view's selection limit, so select-all plus a drag must not start a
// drag; firing the delayed-click timer then shows that the press still acts as a click.
TEST(Mouse, TextOverTheSelectionLimitIsNotDragged) {
  CreateLogStream();
  ClearLogStream();
  DragView d(std::string(TCustomScrivel::kMaxSelText + 10, 'x'));
  DragRecordingView* v = d.view.get();
  Mouse m(v);
  v->SelectAll();
  m.press(m.cell(1, 0));
  v->Timer()->TimerMessage(kDragStartTimer);
  m.move(m.cell(8, 0));
  m.release(m.cell(8, 0));
  EXPECT_EQ(0, v->drags);
  // The click still places the caret.
  v->Timer()->TimerMessage(kDelayedClickTimer);
  EXPECT_EQ(0, v->SelLength());
  DestroyLogStream();
}

TEST(Mouse, DragObjectLogLineIsBounded) {
  CreateLogStream();
  ClearLogStream();
  DragView d(std::string(100000, 'y') + "\n");
  DragRecordingView* v = d.view.get();
  Mouse m(v);
  v->SetSelection(100000, 0);
  m.press(m.cell(1, 0));
  v->Timer()->TimerMessage(kDragStartTimer);
  m.move(m.cell(9, 0));
  ASSERT_EQ(1, v->drags);
  const std::string log = LogStreamRead();
  const size_t at = log.find("Created DragObject ");
  ASSERT_NE(std::string::npos, at);
  // The log line for the drag object must end within the log format limit, even though the
  // selection is 100000 bytes long.
  EXPECT_LE(log.find("\r\n", at) - at, kLogFmtMaxLength);
  DestroyLogStream();
}

// A view that takes every text drop and shows where it would land.
class DropTargetView : public TMemScrivel {
public:
  // Records every state. Unless the drag is leaving, it shows the drop caret at the text point
  // under the pointer, and it accepts only drops that carry a drag object.
  bool DragOver(TTextDrop& drop, TDragState state) override {
    states.push_back(state);
    TTextPoint p;
    if (state != dsDragLeave && PointAtPixel(drop.Pos.x(), drop.Pos.y(), p)) ShowDropCaret(&p);
    return drop.Source != nullptr;
  }
  // Takes the exact bytes, tells the drag object that the drop was handled, and answers with a
  // copy.
  void DragDrop(TTextDrop& drop) override {
    ExactTextOf(drop.Data, dropped);
    drop.Source->SetSourceHandled();
    drop.Action = Qt::CopyAction;
  }
  std::vector<TDragState> states;
  std::string dropped;
};

TEST(Mouse, DropTargetHooksSeeTheDragObject) {
  EnsureQtApp();
  DropTargetView target;
  target.setAttribute(Qt::WA_DontShowOnScreen);
  target.resize(300, 150);
  target.show();
  target.SetText("one two\n");
  TTextDragObject drag(nullptr, 0, "dropped \xE9");
  TTextMimeData mime(&drag);
  // Three cells right and two pixels below the top of the text area, which maps to point (3, 0).
  const QPoint at(target.TextRect().left() + 3 * target.CharWidth(), target.TextRect().top() + 2);
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target.viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_TRUE(target.DropCaretShown());
  EXPECT_EQ((TTextPoint{3, 0}), target.DropCaretPoint());
  QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target.viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(Qt::CopyAction, drop.dropAction());
  EXPECT_EQ("dropped \xE9", target.dropped);
  EXPECT_TRUE(drag.SourceHandled());
  EXPECT_FALSE(target.DropCaretShown());
  // A plain view refuses drops.
  TestMemView plain("x\n");
  QDragEnterEvent refused(QPoint(20, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(plain->viewport(), &refused);
  EXPECT_FALSE(refused.isAccepted());
}

// Two hundred lines do not fit in 150 pixels. Holding the button 20 pixels below the viewport arms
// the auto-scroll timer; each firing scrolls by the same step, and the selection end follows the
// bottom line.
TEST(Mouse, HoldingTheButtonBelowTheWindowScrollsEveryStep) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\n";
  TestMemView v(text, 300, 150);
  Mouse m(v.view);
  m.press(m.cell(2, 0));
  const QPoint below(30, v->viewport()->height() + 20);
  m.move(below);
  const int64_t top = v->TopLine();
  ASSERT_TRUE(v->Timer()->IsActive(kAutoScrollTimer));
  v->Timer()->TimerMessage(kAutoScrollTimer);
  const int64_t step = v->TopLine() - top;
  EXPECT_GT(step, 0);
  v->Timer()->TimerMessage(kAutoScrollTimer);
  EXPECT_EQ(top + 2 * step, v->TopLine());
  EXPECT_EQ(v->BottomLine(), v->SelEndPoint().Line + 1);
  m.release(below);
  EXPECT_FALSE(v->Timer()->IsActive(kAutoScrollTimer));
}

TEST(Mouse, AltDragMakesAColumnSelection) {
  TestMemView v("0123456789\nabcdefghij\nABCDEFGHIJ\nklmnopqrst\n", 300, 150);
  Mouse m(v.view);
  m.press(m.cell(2, 0), Qt::AltModifier);
  EXPECT_TRUE(v->ColumnSelection());
  m.move(m.cell(5, 2), Qt::AltModifier);
  m.release(m.cell(5, 2), Qt::AltModifier);
  EXPECT_TRUE(v->ColumnSelection());
  EXPECT_EQ((TTextPoint{2, 0}), v->SelStartPoint());
  EXPECT_EQ((TTextPoint{5, 2}), v->SelEndPoint());
  const QImage img = v->Render();
  SaveScreenshot(img, "column-selection-alt-drag");
  // The highlight colour is looked up the way the view paints it, and the helper below scans the
  // rows of a cell's middle column for it.
  const QColor sel = QColor::fromRgb(ColorToQColor(clHighlight, v->palette()).rgb());
  auto selected = [&](int col, int line) {
    const QPoint c = m.cell(col, line) + QPoint(v->CharWidth() / 2 - 1, 0);
    for (int dy = -v->LineHeight() / 2 + 1; dy < v->LineHeight() / 2; ++dy)
      if (img.pixelColor(c + QPoint(0, dy)) == sel) return true;
    return false;
  };
  for (int line = 0; line < 3; ++line) {
    EXPECT_FALSE(selected(1, line)) << line;
    EXPECT_TRUE(selected(2, line)) << line;
    EXPECT_TRUE(selected(4, line)) << line;
    EXPECT_FALSE(selected(5, line)) << line;
  }
  EXPECT_FALSE(selected(3, 3));
}

TEST(Mouse, GutterDragUpwardsKeepsItsLine) {
  TestMemView v("l0\nl1\nl2\nl3\nl4\n", 300, 150);
  v->Gutter()->SetWidth(10);
  v->Gutter()->SetLineSelect(true);
  Mouse m(v.view);
  const QPoint gutter(v->TextRect().left() - 5, m.cell(0, 3).y());
  m.press(gutter);
  m.move(m.cell(1, 1));
  m.release(m.cell(1, 1));
  EXPECT_EQ(3, v->SelStart());   // line 1
  EXPECT_EQ(9, v->SelLength());  // to the start of line 4
}

TEST(Mouse, MiddleClickPansUntilTheNextClick) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += std::string(300, 'a' + i % 26) + "\n";
  TestMemView v(text, 400, 300);
  Mouse m(v.view);
  const QPoint origin(150, 100);
  // A middle press enters the panning mode and shows the pan icon at once.
  m.press(origin, Qt::NoModifier, Qt::MiddleButton);
  auto* pan = dynamic_cast<TViewMoveMouseMode*>(v->MouseMode());
  ASSERT_NE(nullptr, pan);
  EXPECT_TRUE(v->PanIconShown());
  m.time += 50;
  m.release(origin);
  // Released after only 50 ms and without scrolling, the press counts as a click, so panning goes
  // on without the button.
  ASSERT_EQ(pan, v->MouseMode());  // a quick click: panning goes on
  EXPECT_TRUE(pan->Continuing());
  // Three columns right is inside the dead zone; six scroll two per step.
  m.move(origin + QPoint(3 * v->CharWidth(), 0));
  v->Timer()->TimerMessage(kPanStepTimer);
  EXPECT_EQ(0, v->LeftCol());
  EXPECT_EQ(crIBeam, pan->GetCursor(0));
  // Six columns from the origin gives two columns a step; three lines down gives three lines a
  // step, and the cursor turns to show the direction.
  m.move(origin + QPoint(6 * v->CharWidth(), 0));
  v->Timer()->TimerMessage(kPanStepTimer);
  EXPECT_EQ(2, v->LeftCol());
  EXPECT_EQ(crPanRight, pan->GetCursor(0));
  m.move(origin + QPoint(0, 3 * v->LineHeight()));
  v->Timer()->TimerMessage(kPanStepTimer);
  EXPECT_EQ(3, v->TopLine());
  EXPECT_EQ(crPanDown, pan->GetCursor(0));
  // The next click ends it.
  m.time += 1000;
  m.press(origin, Qt::NoModifier, Qt::MiddleButton);
  EXPECT_EQ(nullptr, v->MouseMode());
  EXPECT_FALSE(v->PanIconShown());
  m.release(origin);
  EXPECT_EQ(nullptr, v->MouseMode());
}

// The pan step scrolled before the release, so even a 10 ms release ends panning and stops the
// step timer.
TEST(Mouse, PressMoveReleasePansOnlyWhileHeld) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "line\n";
  TestMemView v(text, 400, 300);
  Mouse m(v.view);
  const QPoint origin(150, 100);
  m.press(origin, Qt::NoModifier, Qt::MiddleButton);
  m.move(origin + QPoint(0, 2 * v->LineHeight()));
  v->Timer()->TimerMessage(kPanStepTimer);
  m.time += 10;  // quick, but it scrolled: no longer a click
  m.release(origin + QPoint(0, 2 * v->LineHeight()));
  EXPECT_EQ(nullptr, v->MouseMode());
  EXPECT_EQ(2, v->TopLine());
  EXPECT_FALSE(v->Timer()->IsActive(kPanStepTimer));
}

TEST(Mouse, PanIconIsDrawnAtTheOrigin) {
  TestMemView v("text\n", 300, 150);
  Mouse m(v.view);
  const QPoint origin(120, 70);
  const QImage before = v->Render();
  m.press(origin, Qt::NoModifier, Qt::MiddleButton);
  const QImage shown = v->Render();
  SaveScreenshot(shown, "pan-icon");
  // The pixel at the origin is the icon's black centre dot; a release 1000 ms later is no click,
  // so panning ends and the image is the same as before.
  EXPECT_EQ(QColor(Qt::black), shown.pixelColor(origin));  // the centre dot
  EXPECT_NE(before.pixelColor(origin), shown.pixelColor(origin));
  m.time += 1000;
  m.release(origin);
  EXPECT_EQ(before, v->Render());
}

TEST(Mouse, SuppressedMiddleButtonDoesNotPan) {
  TestMemView v("text\n");
  Mouse m(v.view);
  // Middle presses are ignored until the middle-button timer fires; after that, a middle press
  // starts panning again.
  v->SuppressMiddleButton(200);
  m.press(QPoint(50, 20), Qt::NoModifier, Qt::MiddleButton);
  EXPECT_EQ(nullptr, v->MouseMode());
  m.release(QPoint(50, 20));
  v->Timer()->TimerMessage(kMiddleButtonTimer);
  m.time += 1000;
  m.press(QPoint(50, 20), Qt::NoModifier, Qt::MiddleButton);
  EXPECT_NE(nullptr, v->MouseMode());
}

TEST(Mouse, SmallWheelDeltasAddUpToOneStep) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line\n";
  TestMemView v(text, 300, 150);
  // Each event reports a vertical delta; a negative delta scrolls down.
  auto wheel = [&](int delta) {
    QWheelEvent e(QPointF(20, 20), v->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized, &mouse());
    QApplication::sendEvent(v->viewport(), &e);
  };
  const int lines = QGuiApplication::styleHints()->wheelScrollLines();
  // Three deltas of 40 add up to one step of wheelScrollLines lines; the next 40 is only part of a
  // step, and the turn back throws that part away; -240 adds two whole steps.
  for (int i = 0; i < 3; ++i) wheel(-40);
  EXPECT_EQ(lines, v->TopLine());
  wheel(-40);
  wheel(40);  // a turn back forgets the part step
  EXPECT_EQ(lines, v->TopLine());
  wheel(-240);
  EXPECT_EQ(3 * lines, v->TopLine());
}

TEST(Mouse, PanningWritesItsLogLines) {
  CreateLogStream();
  ClearLogStream();
  {
    TestMemView v("text\n");
    Mouse m(v.view);
    m.press(QPoint(50, 20), Qt::NoModifier, Qt::MiddleButton);
    m.time += 20;
    m.release(QPoint(50, 20));
    m.time += 1000;
    // The quick click leaves panning running with the mouse captured, and the second press ends
    // it; both are logged.
    m.press(QPoint(50, 20), Qt::NoModifier, Qt::MiddleButton);
  }
  const std::string log = LogStreamRead();
  EXPECT_NE(std::string::npos, log.find("MoveMode.MouseUp -> Continuing, Capture=1!")) << log;
  EXPECT_NE(std::string::npos, log.find("MoveMode.Destroy!")) << log;
  DestroyLogStream();
}

TEST(Mouse, HookedModeTakesTheControlsEventsAndGivesThemBack) {
  TestMemView v("text\n");
  struct CountingMode : TMouseMode {
    using TMouseMode::TMouseMode;
    // Counts the move, then passes it on to the handler that hooking replaced, so the control's
    // own handler still runs.
    void MouseMove(TCustomScrivel* sender, TShiftState shift, int x, int y) override {
      ++moves;
      TMouseMode::MouseMove(sender, shift, x, y);  // on to the saved handler
    }
    int moves = 0;
  };
  int ownMoves = 0;
  v->OnMouseMove = [&](TCustomScrivel*, TShiftState, int, int) { ++ownMoves; };
  {
    CountingMode mode(v.view);
    EXPECT_FALSE(mode.SetHooked(true));
    v->OnMouseMove(v.view, 0, 1, 1);
    EXPECT_EQ(1, mode.moves);
    EXPECT_EQ(1, ownMoves);
  }  // destroying the mode unhooks it
  v->OnMouseMove(v.view, 0, 1, 1);
  EXPECT_EQ(2, ownMoves);
  // A handler the control got meanwhile stays where it is.
  auto mode = std::make_unique<CountingMode>(v.view);
  mode->SetHooked(true);
  int laterMoves = 0;
  v->OnMouseMove = [&](TCustomScrivel*, TShiftState, int, int) { ++laterMoves; };
  mode.reset();
  v->OnMouseMove(v.view, 0, 1, 1);
  EXPECT_EQ(1, laterMoves);
}

TEST(WinTimer, RegistersReplacesAndFiresByIdentifier) {
  EnsureQtApp();
  TWinTimer timer;
  std::vector<uint32_t> fired;
  auto record = [&](void*, TWinTimer*, uint32_t id) { fired.push_back(id); };
  // Identifier 0 and a null callback are both refused.
  EXPECT_FALSE(timer.StartTimer(0, 10, false, record));
  EXPECT_FALSE(timer.StartTimer(7, 10, false, nullptr));
  // Without a window a timer waits.
  EXPECT_FALSE(timer.StartTimer(7, 10, false, record));
  EXPECT_FALSE(timer.TimerMessage(7));
  timer.SetWindow(&timer);
  EXPECT_TRUE(timer.IsActive(7));
  EXPECT_TRUE(timer.StartTimer(8, 0, true, record));
  EXPECT_TRUE(timer.TimerMessage(8));
  EXPECT_FALSE(timer.IsActive(8));  // a one-shot timer goes before its callback
  EXPECT_TRUE(timer.TimerMessage(7));
  EXPECT_TRUE(timer.TimerMessage(7));
  EXPECT_EQ((std::vector<uint32_t>{8, 7, 7}), fired);
  // Removing the window makes the timer inactive without forgetting it: the first stop still finds
  // it, the second does not.
  timer.SetWindow(nullptr);
  EXPECT_FALSE(timer.IsActive(7));
  EXPECT_TRUE(timer.StopTimer(7));
  EXPECT_FALSE(timer.StopTimer(7));
}

}  // namespace

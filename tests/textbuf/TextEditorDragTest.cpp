// Text drags between editors: started with the mouse inside a selection and
// dropped through the drop-target hooks, inside one editor and between two.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QStyleHints>

#include <memory>
#include <string>
#include <vector>

#include "EditorTestSupport.h"
#include "platform/MessageDialogs.h"
#include "view/TextDragObject.h"
#include "view/WinTimer.h"

namespace {

// Built once and kept for the whole run, with the application as its parent, so the synthetic
// mouse events carry a mouse device.
const QPointingDevice& testMouse() {
  static const QPointingDevice* device = new QPointingDevice(
      "editor test mouse", 12, QInputDevice::DeviceType::Mouse, QPointingDevice::PointerType::Generic,
      QInputDevice::Capability::Position, 1, 3, QString(), QPointingDeviceUniqueId(), &EnsureQtApp());
  return *device;
}

// The viewport point inside the character cell at the offset.
QPoint pointOf(TTextEditor* e, int64_t offset) {
  TTextPoint p;
  int x = 0, y = 0;
  // Returns a point outside the viewport when the offset has no line or no pixel on screen.
  if (!e->OffsetToPoint(offset, p) || !e->PixelAtPoint(p, x, y)) return QPoint(-100, -100);
  // One pixel right of the cell's left edge and half a line down, so the point hits the cell
  // itself and not its border.
  return QPoint(x + 1, y + e->LineHeight() / 2);
}

// An editor whose text drags go straight to a chosen target instead of the
// platform's drag loop: the target sees what a platform drop would show it.
class RoutingEditor : public TTextEditor {
public:
  // Plays the platform's part: wraps the drag in mime data, shows it to the target as a drag
  // enter, and drops it only if the target accepts. The returned action tells the source whether
  // it was a move.
  Qt::DropAction RunDrag(TTextDragObject& drag) override {
    TTextMimeData mime(&drag);
    TTextDrop drop;
    drop.Data = &mime;
    drop.Source = TextDragObjectOf(&mime);
    drop.Pos = pointOf(target, targetOffset);
    drop.Action = copy ? Qt::CopyAction : Qt::MoveAction;
    accepted = target->DragOver(drop, dsDragEnter);
    if (!accepted) return Qt::IgnoreAction;
    target->DragDrop(drop);
    mime.Detach();
    return drop.Action;
  }
  // Defaults to the editor itself, so a drag drops inside the same editor unless a test picks
  // another target.
  TTextEditor* target = this;
  int64_t targetOffset = 0;
  bool copy = false;
  // Records whether DragOver accepted, so tests can tell a refused drop from one that changed
  // nothing.
  bool accepted = false;
};

// A shown but offscreen editor with a monospace font, so pointOf has real pixel geometry to work
// with.
struct Routed {
  explicit Routed(const std::string& text) {
    EnsureQtApp();
    editor = std::make_unique<RoutingEditor>();
    QFont font(editor->font());
    font.setFamilies({QStringLiteral("DejaVu Sans Mono")});
    editor->setFont(font);
    editor->setAttribute(Qt::WA_DontShowOnScreen);
    editor->resize(500, 200);
    editor->show();
    editor->SetText(text);
  }
  std::string Text() const {
    std::string text;
    editor->GetAllText(text);
    return text;
  }
  // Selects the range and drags it with the mouse: a press inside the
  // selection, the drag-start time, and a move beyond the drag distance.
  void Drag(int64_t start, int64_t length) {
    // The length comes first and the start second.
    editor->SetSelection(length, start);
    QWidget* vp = editor->viewport();
    // The press lands in the middle of the selection, which is what starts a drag rather than a
    // new selection.
    const QPoint at = pointOf(editor.get(), start + length / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, vp->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier, &testMouse());
    QApplication::sendEvent(vp, &press);
    // Fires the drag-start timer at once instead of waiting for it.
    editor->Timer()->TimerMessage(kDragStartTimer);
    // Two pixels past the platform's drag distance, so the move counts as a drag.
    const QPoint away = at + QPoint(QGuiApplication::styleHints()->startDragDistance() + 2, 0);
    QMouseEvent move(QEvent::MouseMove, away, vp->mapToGlobal(away), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier, &testMouse());
    QApplication::sendEvent(vp, &move);
  }
  std::unique_ptr<RoutingEditor> editor;
};

TEST(TextEditorDrag, ADragInsideOneEditorMovesOrCopiesAsOneUndoStepAndSelectsTheDroppedText) {
  struct Case {
    const char* what;
    int64_t start, length, dropAt;
    bool copy;
    std::string expected;
    int64_t selStart;
  };
  const std::string text = "one two three";
  // Moving "two " (4, 4) to the end gives "one three" + "two ", and the selection starts at 13 - 4
  // = 9 because the source was removed before the drop point. Drops at offsets 4 and 7 touch the
  // dragged range, so the text stays the same and the selection stays at 4.
  const std::vector<Case> cases = {
      {"a move forwards", 4, 4, 13, false, "one threetwo ", 9},
      {"a move backwards", 8, 5, 4, false, "one threetwo ", 4},
      {"a copy", 4, 4, 13, true, "one two threetwo ", 13},
      {"a move to offset 0", 8, 5, 0, false, "threeone two ", 0},
      {"a move to just after the source", 4, 3, 7, false, "one two three", 4},
      {"a move to just before the source", 4, 3, 4, false, "one two three", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Routed r(text);
    r.editor->targetOffset = c.dropAt;
    r.editor->copy = c.copy;
    r.Drag(c.start, c.length);
    ASSERT_TRUE(r.editor->accepted);
    EXPECT_EQ(r.Text(), c.expected);
    EXPECT_EQ(r.editor->SelStart(), c.selStart);
    EXPECT_EQ(r.editor->SelLength(), c.length);
    EXPECT_EQ(r.editor->CaretPos(), c.selStart) << "the caret at the start of the dropped text";
    // The marker that followed the source during the drop is gone afterwards.
    EXPECT_EQ(r.editor->FindMarker(kDragDropSourceId, -1), nullptr);
    // One undo step gives back the text, and the history before it stays.
    ASSERT_TRUE(r.editor->Undo());
    EXPECT_EQ(r.Text(), text);
    // SetText left no history, so nothing to undo proves the drag was a single step.
    EXPECT_FALSE(r.editor->CanUndo());
  }
}

TEST(TextEditorDrag, ADropIntoTheDraggedTextIsRefused) {
  Routed r("one two three");
  // Offset 6 lies inside the dragged range 4..8.
  r.editor->targetOffset = 6;
  r.Drag(4, 4);
  EXPECT_FALSE(r.editor->accepted);
  EXPECT_EQ(r.Text(), "one two three");
}

TEST(TextEditorDrag, BetweenTwoEditorsAMoveTakesTheSourceAwayAndACopyLeavesIt) {
  for (const bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "copy" : "move");
    Routed source("alpha beta");
    TestEditor target("[]");
    source.editor->target = target.editor;
    // Offset 1 is between the brackets.
    source.editor->targetOffset = 1;
    source.editor->copy = copy;
    source.Drag(6, 4);
    EXPECT_EQ(target.Text(), "[beta]");
    EXPECT_EQ(target->SelStart(), 1);
    EXPECT_EQ(target->SelLength(), 4);
    EXPECT_EQ(source.Text(), copy ? "alpha beta" : "alpha ");
    ASSERT_TRUE(target->Undo());
    EXPECT_EQ(target.Text(), "[]");
  }
}

TEST(TextEditorDrag, AMoveIntoAnotherEditorOfTheSameBufferDeletesTheSourceWhereItWentTo) {
  Routed source("abc def");
  TestEditor other;
  other->SetBuffer(source.editor->Buffer());
  source.editor->target = other.editor;
  source.editor->targetOffset = 0;
  // The drop at 0 moves the source "def" from 4 to 7, and removing 7..10 from "defabc def" gives
  // "defabc ".
  source.Drag(4, 3);
  // The insertion before the source moved it; the move took the right text.
  EXPECT_EQ(source.Text(), "defabc ");
}

TEST(TextEditorDrag, AReadOnlyEditorNeitherTakesADropNorLosesItsMovedText) {
  Routed source("alpha beta");
  TestEditor target("x");
  target->SetReadOnly(true);
  source.editor->target = target.editor;
  source.Drag(0, 5);
  EXPECT_FALSE(source.editor->accepted);
  EXPECT_EQ(target.Text(), "x");
  EXPECT_EQ(source.Text(), "alpha beta");

  Routed readOnlySource("alpha beta");
  readOnlySource.editor->SetReadOnly(true);
  TestEditor writable("x");
  readOnlySource.editor->target = writable.editor;
  readOnlySource.Drag(0, 5);
  // The copy still arrives, but a read-only source keeps its text even though the action was a
  // move.
  EXPECT_EQ(writable.Text(), "alphax");
  EXPECT_EQ(readOnlySource.Text(), "alpha beta");
}

TEST(TextEditorDrag, UnicodeTextFromAnotherProgramIsConvertedOrRefusedOnTheUsersWord) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  TestEditor e("ab");
  QMimeData data;
  data.setText(QString::fromUtf8("č日"));
  TTextDrop drop;
  drop.Data = &data;
  drop.Pos = pointOf(e.editor, 1);
  drop.Action = Qt::CopyAction;
  // Entering accepts Unicode text; the question comes only at the drop.
  ASSERT_TRUE(e->DragOver(drop, dsDragEnter));
  sink.QueueAnswer(mrNo);
  e->DragDrop(drop);
  // The No answer turns the drop into IgnoreAction, so a source would not delete what it moved.
  EXPECT_EQ(drop.Action, Qt::IgnoreAction);
  EXPECT_EQ(e.Text(), "ab");
  drop.Action = Qt::CopyAction;
  sink.QueueAnswer(mrYes);
  e->DragDrop(drop);
  // With Yes, the character outside the code page becomes a question mark.
  EXPECT_EQ(e.Text(), "a\xE8?b");
  // The private type carries the exact bytes: no question.
  QMimeData exact;
  SetMimeText(exact, "\x81\x83");
  drop.Data = &exact;
  drop.Pos = pointOf(e.editor, 0);
  e->DragDrop(drop);
  EXPECT_EQ(e.Text(), "\x81\x83" "a\xE8?b");
  // Only the two Unicode drops asked; the private type went in without a question.
  EXPECT_EQ(sink.Requests().size(), 2u);
}

TEST(TextEditorDrag, CopyPutsTheExactBytesOnTheClipboardAndPasteTakesThem) {
  // 0x81 has no character in code page 1250: only the private type keeps it.
  TestEditor e("a\x81z");
  e->SetSelection(3, 0);
  e->CopyToClipboard();
  std::string exact;
  ASSERT_TRUE(ExactTextOf(QGuiApplication::clipboard()->mimeData(), exact));
  EXPECT_EQ(exact, "a\x81z");
  e->SetCaretAndClearSel(3);
  e->PasteFromClipboard();
  // The paste at offset 3 repeats the exact bytes, so they came back from the clipboard's private
  // type.
  EXPECT_EQ(e.Text(), "a\x81za\x81z");
}

}  // namespace

// Text drags of the editor: as a drop target (inside one editor a move is
// one undo step; from elsewhere the text is inserted, through the code page
// when it comes as Unicode) and as a source (a move into another control
// takes the source text away afterwards), and the clipboard with the exact
// bytes under the private type.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>

#include "platform/CodePage.h"
#include "platform/MessageDialogs.h"
#include "platform/QtText.h"
#include "textbuf/EditPos.h"
#include "textbuf/TextEditor.h"
#include "textbuf/TextUndo.h"
#include "util/DiagLog.h"
#include "view/TextDragObject.h"

namespace {

// The text a drop brings: the drag object's or the private type's exact
// bytes, else the Unicode text through the code page (counting what it
// cannot hold).
bool dropText(const TTextDrop& drop, std::string& text, int64_t& unmappable) {
  unmappable = 0;
  if (drop.Source) {
    text = drop.Source->Text();
    return true;
  }
  if (ExactTextOf(drop.Data, text)) return true;
  if (!drop.Data || !drop.Data->hasText()) return false;
  text = FromQStringChecked(drop.Data->text(), unmappable);
  return true;
}

}  // namespace

int64_t TTextEditor::dropOffsetAt(const QPoint& pos) {
  if (TextLength() == 0) return 0;
  TTextPoint point;
  int64_t offset;
  if (!PointAtPixel(pos.x(), pos.y(), point) || !PointToOffset(point, offset)) return -1;
  return offset;
}

bool TTextEditor::DragOver(TTextDrop& drop, TDragState state) {
  if (drop.Source)
    LogFmt("DragOver, Source=%s(%p), State=%d", "TTextDragObject", static_cast<const void*>(drop.Source),
           static_cast<int>(state));
  else
    LogLine("DragOver, Source=nil!");
  if (state == dsDragLeave) {
    ShowDropCaret(nullptr);
    return false;
  }
  // A drag over the editor makes a saved view state stale.
  stateSaved_ = false;
  if (!Editable() || !buffer_) return false;
  if (!drop.Source && !(drop.Data && (drop.Data->hasText() || drop.Data->hasFormat(kQuillTextMimeType))))
    return false;
  const int64_t offset = dropOffsetAt(drop.Pos);
  if (offset < 0) return false;
  // Not into the dragged text itself.
  if (drop.Source && drop.Source->Source() == this && offset > drop.Source->SelStart() &&
      offset < drop.Source->SelStart() + drop.Source->Length())
    return false;
  TTextPoint point;
  if (OffsetToPoint(offset, point)) ShowDropCaret(&point);
  return true;
}

void TTextEditor::DragDrop(TTextDrop& drop) {
  const Qt::DropAction asked = drop.Action;
  drop.Action = Qt::IgnoreAction;
  const int64_t offset = dropOffsetAt(drop.Pos);
  std::string text;
  int64_t unmappable = 0;
  if (offset < 0 || !Editable() || !dropText(drop, text, unmappable) || text.empty()) return;
  if (unmappable > 0 &&
      YesNoDlg("The dropped text holds %d characters that code page %d cannot hold. Insert it with the nearest characters, or \"?\" where there is none?",
               {unmappable, AnsiCodePage().Number()}, false) != mrYes)
    return;
  const bool sameEditor = drop.Source && drop.Source->Source() == this;
  const bool copy = asked != Qt::MoveAction;
  if (!DropText(offset, text, sameEditor ? this : nullptr, sameEditor ? drop.Source->SelStart() : 0,
                sameEditor ? drop.Source->Length() : 0, copy))
    return;
  // A move inside this editor is complete; the source must not delete again.
  if (sameEditor && !copy) drop.Source->SetSourceHandled();
  drop.Action = copy ? Qt::CopyAction : Qt::MoveAction;
  setFocus(Qt::OtherFocusReason);
}

bool TTextEditor::DropText(int64_t offset, std::string_view text, TTextEditor* source, int64_t sourceStart,
                           int32_t sourceLength, bool copy) {
  if (!buffer_ || text.empty() || offset < 0 || offset > TextLength()) return false;
  const bool move = source == this && !copy && sourceLength > 0;
  TBookmarkList* markers = buffer_->MarkerList();
  TEditScope scope(*this);
  TTextUndo* undo = buffer_->UndoLog();
  // The source range as a marker: it follows the insertion, wherever that is.
  if (move && markers) markers->SetMarker(kDragDropSourceId, sourceLength, sourceStart);
  undo->BeginGroup();
  buffer_->BeginUpdate();
  bool inserted = false;
  int64_t deletedBefore = 0;
  try {
    SetCaretAndClearSel(offset);
    inserted = InsertText(text);
    if (inserted && move && markers) {
      if (TMarker* m = markers->FindMarker(kDragDropSourceId, -1)) {
        // At most the dragged text: the marker may have grown, never beyond it.
        const int64_t count = std::min<int64_t>(std::max(m->Value, 0), sourceLength);
        const int64_t at = m->Offset;
        if (count > 0 && deleteRange(at, count) && at < offset) deletedBefore = count;
      }
    }
  } catch (...) {
    buffer_->EndUpdate();
    undo->EndGroup();
    if (move && markers) markers->RemoveMarker(kDragDropSourceId, -1);
    throw;
  }
  buffer_->EndUpdate();
  undo->EndGroup();
  // Only a move here owns the marker: a drag from another editor of this
  // buffer keeps its own until it ends.
  if (move && markers) markers->RemoveMarker(kDragDropSourceId, -1);
  if (!inserted) return false;
  // The dropped text, selected with the caret at its start.
  const int64_t start = offset - deletedBefore;
  const int64_t length = static_cast<int64_t>(text.size());
  SetSelection(-length, start + length);
  SetCaretPos(start);
  ScrollToSelection(false);
  lastEditPos_ = static_cast<int32_t>(start + length);
  return true;
}

void TTextEditor::DoStartDrag(TTextDragObject*& dragObject) {
  TCustomScrivel::DoStartDrag(dragObject);
  // The source range follows the edits while the drag runs (a drop into
  // another editor of this buffer inserts before it, say).
  if (dragObject && buffer_ && buffer_->MarkerList())
    buffer_->MarkerList()->SetMarker(kDragDropSourceId, dragObject->Length(), dragObject->SelStart());
}

void TTextEditor::EndDrag(TTextDragObject& drag, Qt::DropAction action) {
  TBookmarkList* markers = buffer_ ? buffer_->MarkerList() : nullptr;
  TMarker* m = markers ? markers->FindMarker(kDragDropSourceId, -1) : nullptr;
  if (m && action == Qt::MoveAction && !drag.SourceHandled() && Editable()) {
    // Moved into another control: the source goes, but only text that is
    // still the dragged text.
    const int64_t at = m->Offset;
    const int32_t count = std::min(std::max(m->Value, 0), drag.Length());
    std::string there;
    buffer_->GetTextRange(static_cast<int32_t>(at), count, there);
    if (count > 0 && there == std::string_view(drag.Text()).substr(0, static_cast<size_t>(count))) {
      TEditScope scope(*this);
      if (deleteRange(at, count)) caretAfterEdit(at);
    }
  }
  if (markers) markers->RemoveMarker(kDragDropSourceId, -1);
}

bool TTextEditor::CopyTextOut(std::string text) {
  bool handled = false;
  if (OnCopyText) OnCopyText(this, text, handled);
  if (handled) return true;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  // The exact bytes under the private type, for a paste into an editor of
  // the suite; Unicode text for everyone else.
  auto* data = new QMimeData;
  SetMimeText(*data, text);
  const QString expected = data->text();
  clipboard->setMimeData(data);
  return clipboard->text() == expected;
}

#include "search/EditorReplace.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <vector>

#include "textbuf/BulkReplace.h"
#include "textbuf/EditBuffer.h"
#include "textbuf/EditPos.h"
#include "textbuf/TextUndo.h"

TEditorReplaceTarget::TEditorReplaceTarget(TTextEditor* editor) : TScrivelSearchTarget(editor), editor_(editor) {}

TEditorReplaceTarget::~TEditorReplaceTarget() {
  while (updateDepth_ > 0) EndUpdate();
  if (waitCursor_) QApplication::restoreOverrideCursor();
}

TTextEditor* TEditorReplaceTarget::editor() const {
  TTextEditor* e = editor_.data();
  // A control that now shows another buffer is not the document any more.
  return e && e->Buffer() && (!buffer_ || e->Buffer() == buffer_) ? e : nullptr;
}

bool TEditorReplaceTarget::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

void TEditorReplaceTarget::BeginUpdate() {
  ++updateDepth_;
  TTextEditor* e = editor();
  if (!e || buffer_) return;
  // The buffer is held for the bracket: it must be closed even when the
  // control goes away meanwhile and another view still shows the buffer.
  buffer_ = e->Buffer();
  buffer_->AddRef();
  buffer_->BeginUpdate();
  // All replacements of one command undo as one step.
  if (TTextUndo* undo = buffer_->UndoLog()) {
    undo->BeginGroup();
    grouped_ = true;
  }
  e->installEventFilter(this);
  e->viewport()->installEventFilter(this);
}

void TEditorReplaceTarget::EndUpdate() {
  if (updateDepth_ == 0) return;
  if (--updateDepth_ > 0) return;
  if (waitCursor_) {
    QApplication::restoreOverrideCursor();
    waitCursor_ = false;
  }
  if (TTextEditor* e = editor()) {
    e->removeEventFilter(this);
    e->viewport()->removeEventFilter(this);
  }
  if (!buffer_) return;
  if (grouped_) {
    if (TTextUndo* undo = buffer_->UndoLog()) undo->EndGroup();
    grouped_ = false;
  }
  if (editPos_) {
    editPos_->Release();
    editPos_ = nullptr;
  }
  stopWatching();
  scanSource_.reset();
  buffer_->EndUpdate();
  TTextEditor* e = editor();
  buffer_->Release();
  buffer_ = nullptr;
  if (e) {
    // The caret goes behind the last replacement, as after typing it.
    if (caretAfter_ >= 0) e->SetCaretAndClearSel(caretAfter_);
    caretAfter_ = -1;
    e->UpdateScrollBars();
    e->viewport()->update();
  }
}

void TEditorReplaceTarget::ReplaceRange(int64_t pos, int64_t length, std::string_view text, bool record) {
  TTextEditor* e = editor();
  if (!e || !buffer_) return;
  const int64_t end = pos + static_cast<int64_t>(text.size());
  if (!record && static_cast<int64_t>(text.size()) == length &&
      buffer_->OverwriteText(static_cast<int32_t>(pos), text, false)) {
    // An overwrite in place reports no change: the editors repaint themselves.
    buffer_->SetModified(true);
    for (TTextEditor* editor : buffer_->Editors()) {
      editor->TextChangedAt(pos, 0);
      editor->viewport()->update();
    }
    caretAfter_ = end;
    return;
  }
  // One edit position makes every replacement of the command; without a log
  // it clears the buffer's undo history, which an unrecorded change of
  // length must do anyway. The editors follow the change as they follow any
  // change of their buffer, without scrolling to each replacement.
  if (!editPos_) {
    editPos_ = new TEditPos(buffer_, nullptr);
    editPos_->AddRef();
  }
  editPos_->AttachUndo(record ? buffer_->UndoLog() : nullptr);
  if (!editPos_->PlaceExactly(pos)) return;
  if (editPos_->ReplaceText(static_cast<int32_t>(length), text)) caretAfter_ = end;
}

TFindSource& TEditorReplaceTarget::ReplaceAllSource() {
  if (!editor() || !buffer_) return Source();
  if (!watching_) {
    changeWatch_.Changed = false;
    buffer_->AddChangeHandler(&changeWatch_);
    watching_ = true;
  }
  scanSource_ = std::make_unique<TBufferFindSource>(*buffer_);
  return *scanSource_;
}

void TEditorReplaceTarget::stopWatching() {
  if (!watching_) return;
  buffer_->RemoveChangeHandler(&changeWatch_);
  watching_ = false;
}

bool TEditorReplaceTarget::ReplaceSpans(std::span<const TReplaceSpan> spans, std::string_view text, bool record,
                                        int64_t caretAfter) {
  if (!editor() || !buffer_ || changeWatch_.Changed) return false;
  stopWatching();
  // The spans go to the buffer in batches, so that a text with millions of
  // matches needs no second list of them; a batch's offsets are those of
  // the text as the batches before it left it. The buffer's offsets are
  // 32-bit, and spans found in its text fit them.
  constexpr size_t kBatch = 0x10000;
  const auto textLength = static_cast<int64_t>(text.size());
  std::vector<TBufferRange> ranges;
  ranges.reserve(std::min(spans.size(), kBatch));
  int64_t shift = 0;
  bool changed = false;
  for (size_t first = 0; first < spans.size(); first += kBatch) {
    ranges.clear();
    int64_t growth = 0;
    for (const TReplaceSpan& span : spans.subspan(first, std::min(kBatch, spans.size() - first))) {
      ranges.push_back({static_cast<int32_t>(span.Pos + shift), static_cast<int32_t>(span.Length)});
      growth += textLength - span.Length;
    }
    if (!TBulkReplace::Replace(*buffer_, ranges, text, record ? buffer_->UndoLog() : nullptr)) break;
    changed = true;
    shift += growth;
  }
  if (changed) caretAfter_ = caretAfter;
  return changed;
}

int64_t TEditorReplaceTarget::LineOfOffset(int64_t offset) {
  // Replace all asks for the line of the match its search has just found.
  return scanSource_ ? scanSource_->LineOf(offset) : TScrivelSearchTarget::LineOfOffset(offset);
}

void TEditorReplaceTarget::ClearUndoHistory() {
  if (TTextEditor* e = editor()) {
    if (grouped_ && buffer_) {
      if (TTextUndo* undo = buffer_->UndoLog()) undo->EndGroup();
      grouped_ = false;
    }
    e->ClearUndo();
  }
}

void TEditorReplaceTarget::DetachSelChange() {
  if (TTextEditor* e = editor()) {
    savedSelChange_ = std::move(e->OnSelChange);
    e->OnSelChange = nullptr;
  }
}

void TEditorReplaceTarget::ReattachSelChange() {
  TTextEditor* e = editor();
  if (!e) return;
  e->OnSelChange = std::move(savedSelChange_);
  savedSelChange_ = nullptr;
  if (e->OnSelChange) e->OnSelChange(e);
}

void TEditorReplaceTarget::ShowStatus(const std::string& text) {
  if (OnStatus) OnStatus(text);
}

void TEditorReplaceTarget::ShowProgress(int permille) {
  TTextEditor* e = editor();
  if (!e) return;
  if (!waitCursor_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    waitCursor_ = true;
  }
  QScrollBar* bar = e->verticalScrollBar();
  bar->setRange(0, 1000);
  bar->setValue(permille);
}

void TEditorReplaceTarget::ProcessMessages() { QCoreApplication::processEvents(); }

bool TEditorReplaceTarget::ReplaceAborted() {
  return !editor() || changeWatch_.Changed || (DialogClosed && DialogClosed());
}

namespace {
constexpr const char* kReplacingProperty = "quillReplaceRunning";
}

bool TEditorReplaceTarget::EnterReplace() {
  TTextEditor* e = editor_.data();
  if (!e || e->property(kReplacingProperty).toBool()) return false;
  e->setProperty(kReplacingProperty, true);
  return true;
}

void TEditorReplaceTarget::LeaveReplace() {
  if (TTextEditor* e = editor_.data()) e->setProperty(kReplacingProperty, false);
}

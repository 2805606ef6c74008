#include "editor/DocumentView.h"

#include <QVBoxLayout>

#include <new>

#include "editor/UEditFrame.h"
#include "highlight/IdleWorkTimer.h"
#include "platform/Exceptions.h"
#include "platform/Format.h"
#include "textbuf/EditBuffer.h"
#include "textbuf/TextEditor.h"

TDocumentView::TDocumentView(QWidget* parent) : QWidget(parent), frame_(new TEditFrame(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame_);
  Editor()->setObjectName("editor");
  setFocusProxy(Editor());
  frame_->OnUndoneToStart = [this](TEditFrame&) { undoneToStart(); };
  frame_->LoadText({});
  // Highlighters read on through long texts while the editor waits for input.
  InstallIdleWorkTimer();
}

TTextEditor* TDocumentView::Editor() const { return frame_->Editor(); }

std::string TDocumentView::LoadFile(const std::string& fileName) {
  TDocumentFile file(fileName);
  std::string notes;
  if (TextEmpty() && !Modified()) {
    loadInPieces(file, notes);
  } else {
    // A text that is replaced stays until the new one has been read whole.
    std::shared_ptr<const std::string> text = file.LoadText(&notes);
    frame_->LoadText(*text);
  }
  file_ = std::move(file);
  frame_->Editor()->ClearUndo();
  if (frame_->FileName() != fileName) frame_->SetFileName(fileName);
  if (!frame_->Request(frqHighlightingOff)) frame_->ChooseHighlighter();
  SetModified(false);
  return notes;
}

void TDocumentView::loadInPieces(TDocumentFile& file, std::string& notes) {
  // The first piece replaces the text, the others go on its end in one
  // update of the buffer, so the file's bytes are copied once, into it.
  TEditBuffer* buffer = nullptr;
  int64_t taken = 0;
  try {
    file.LoadInPieces(
        [&](std::string_view piece, bool first) {
          if (first) {
            if (buffer) buffer->EndUpdate();
            buffer = nullptr;
            frame_->LoadText(piece);
            buffer = Editor()->Buffer();
            buffer->BeginUpdate();
          } else {
            buffer->AppendText(piece);
          }
          taken += static_cast<int64_t>(piece.size());
        },
        &notes);
  } catch (...) {
    if (buffer) buffer->EndUpdate();
    frame_->LoadText({});  // no part of a text stays behind as the file's
    try {
      throw;
    } catch (const std::bad_alloc&) {
      throw Exception(Format("Not enough memory to load the text (%d MB).", static_cast<int>(taken >> 20)));
    }
  }
  if (buffer) buffer->EndUpdate();
}

void TDocumentView::SetText(const std::string& text) {
  frame_->LoadText(text);
  frame_->Editor()->ClearUndo();
}

void TDocumentView::Rename(const std::string& fileName) {
  file_.SetFileName(fileName);
  frame_->SetFileName(fileName);
}

std::string TDocumentView::Text() const {
  std::string text;
  Editor()->GetAllText(text);
  return text;
}

void TDocumentView::undoneToStart() {
  // Undoing every edit back to the saved text clears the modified state:
  // the lengths are compared first, the digest only when they agree.
  if (Modified() && file_.MatchesSavedText(Text())) SetModified(false);
}

void TDocumentView::ModifiedChanged() {
  bool modified = Modified();
  if (modified == reportedModified_) return;
  reportedModified_ = modified;
  if (OnModifiedChanged) OnModifiedChanged();
}

bool TDocumentView::Modified() const { return Editor()->Modified(); }

void TDocumentView::SetModified(bool modified) {
  Editor()->SetModified(modified);
  // The next change is reported again.
  if (!modified) frame_->ResetModifiedReport();
  ModifiedChanged();
}

bool TDocumentView::ReadOnly() const { return frame_->ReadOnly(); }
void TDocumentView::SetReadOnly(bool readOnly) { frame_->SetReadOnly(readOnly); }
bool TDocumentView::TextEmpty() const { return Editor()->TextLength() == 0; }

int64_t TDocumentView::CaretRow() const { return Editor()->CaretPoint().Line + 1; }
int32_t TDocumentView::CaretColumn() const { return Editor()->CaretPoint().Col + 1; }
bool TDocumentView::Overwrite() const { return !Editor()->InsertMode(); }

QString TDocumentView::SelectionSizeText() const {
  if (Editor()->SelectionEmpty()) return {};
  TTextPoint start = Editor()->SelStartPoint(), end = Editor()->SelEndPoint();
  return ::SelectionSizeText(start.Line, start.Col, end.Line, end.Col, Editor()->SelLength());
}

QString SelectionSizeText(int64_t startLine, int32_t startCol, int64_t endLine, int32_t endCol, int64_t length) {
  if (length <= 0 && startLine == endLine && startCol == endCol) return {};
  if (startLine == endLine) return QString("%1 C").arg(length);
  int64_t lines = endLine - startLine + (endCol > 0 ? 1 : 0);
  return QString("%1 L").arg(lines);
}

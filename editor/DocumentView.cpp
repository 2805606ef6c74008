#include "editor/DocumentView.h"

#include <QVBoxLayout>

#include "textbuf/EditBuffer.h"
#include "textbuf/TextEditor.h"

TDocumentView::TDocumentView(QWidget* parent) : QWidget(parent), editor_(new TTextEditor(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(editor_);
  editor_->setObjectName("editor");
  setFocusProxy(editor_);
  editor_->OnChange = [this](TCustomScrivel*) { textChanged(); };
  editor_->OnSelChange = [this](TCustomScrivel*) {
    if (OnStatusChanged) OnStatusChanged();
  };
  editor_->OnModeChange = [this](TCustomScrivel*) {
    if (OnStatusChanged) OnStatusChanged();
  };
  editor_->SetText({});
}

std::string TDocumentView::LoadFile(const std::string& fileName) {
  TDocumentFile file(fileName);
  std::string notes;
  std::string text = file.Load(&notes);
  file_ = std::move(file);
  editor_->SetText(text);
  editor_->ClearUndo();
  SetModified(false);
  return notes;
}

void TDocumentView::SetText(const std::string& text) {
  editor_->SetText(text);
  editor_->ClearUndo();
}

std::string TDocumentView::Text() const {
  std::string text;
  editor_->GetAllText(text);
  return text;
}

void TDocumentView::textChanged() {
  // Undoing every edit back to the saved text clears the modified state:
  // the lengths are compared first, the digest only when they agree.
  if (editor_->Modified() && !editor_->CanUndo() && file_.MatchesSavedText(Text())) editor_->SetModified(false);
  reportModified();
  if (OnStatusChanged) OnStatusChanged();
}

void TDocumentView::reportModified() {
  bool modified = editor_->Modified();
  if (modified == reportedModified_) return;
  reportedModified_ = modified;
  if (OnModifiedChanged) OnModifiedChanged();
}

bool TDocumentView::Modified() const { return editor_->Modified(); }

void TDocumentView::SetModified(bool modified) {
  editor_->SetModified(modified);
  reportModified();
}

bool TDocumentView::ReadOnly() const { return editor_->ReadOnly(); }

void TDocumentView::SetReadOnly(bool readOnly) {
  editor_->SetReadOnly(readOnly);
  if (OnStatusChanged) OnStatusChanged();
}

bool TDocumentView::TextEmpty() const { return editor_->TextLength() == 0; }

int64_t TDocumentView::CaretRow() const { return editor_->CaretPoint().Line + 1; }
int32_t TDocumentView::CaretColumn() const { return editor_->CaretPoint().Col + 1; }
bool TDocumentView::Overwrite() const { return !editor_->InsertMode(); }

QString TDocumentView::SelectionSizeText() const {
  if (editor_->SelectionEmpty()) return {};
  TTextPoint start = editor_->SelStartPoint(), end = editor_->SelEndPoint();
  return ::SelectionSizeText(start.Line, start.Col, end.Line, end.Col, editor_->SelLength());
}

QString SelectionSizeText(int64_t startLine, int32_t startCol, int64_t endLine, int32_t endCol, int64_t length) {
  if (length <= 0 && startLine == endLine && startCol == endCol) return {};
  if (startLine == endLine) return QString("%1 C").arg(length);
  int64_t lines = endLine - startLine + (endCol > 0 ? 1 : 0);
  return QString("%1 L").arg(lines);
}

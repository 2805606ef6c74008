#include "editor/DocumentView.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

#include "platform/QtText.h"

namespace {

// Splits bytes into lines and their line ends (CR LF, LF or CR); the last
// line's end is empty when the text does not end with one.
void splitLines(const std::string& bytes, std::vector<std::string>& lines, std::vector<std::string>& ends) {
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c != '\r' && c != '\n') continue;
    size_t endLen = (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
    lines.push_back(bytes.substr(start, i - start));
    ends.push_back(bytes.substr(i, endLen));
    i += endLen - 1;
    start = i + 1;
  }
  lines.push_back(bytes.substr(start));
  ends.emplace_back();
}

}  // namespace

TDocumentView::TDocumentView(QWidget* parent) : QWidget(parent), edit_(new QPlainTextEdit(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(edit_);
  edit_->setObjectName("editor");
  edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
  edit_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setFocusProxy(edit_);
  connect(edit_->document(), &QTextDocument::contentsChanged, this, [this] { textEdited(); });
  connect(edit_, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    if (OnStatusChanged) OnStatusChanged();
  });
  connect(edit_, &QPlainTextEdit::selectionChanged, this, [this] {
    if (OnStatusChanged) OnStatusChanged();
  });
  connect(edit_->document(), &QTextDocument::undoAvailable, this, [this](bool available) {
    // Undoing every edit back to the saved text clears the modified state.
    if (!available && modified_ && file_.MatchesSavedText(Text())) SetModified(false);
  });
}

void TDocumentView::LoadFile(const std::string& fileName) {
  TDocumentFile file(fileName);
  std::string bytes = file.Load();
  file_ = std::move(file);
  setEditorText(bytes);
  SetModified(false);
}

void TDocumentView::SetText(const std::string& text) {
  setEditorText(text);
  edited_ = true;
}

void TDocumentView::setEditorText(const std::string& bytes) {
  loadedBytes_ = bytes;
  std::vector<std::string> lines;
  lineEnds_.clear();
  splitLines(bytes, lines, lineEnds_);
  QString shown;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) shown += QChar('\n');
    shown += ToQString(lines[i]);
  }
  settingText_ = true;
  edit_->setPlainText(shown);
  edit_->document()->clearUndoRedoStacks();
  settingText_ = false;
  edited_ = false;
}

std::string TDocumentView::Text() const { return edited_ ? joinLines() : loadedBytes_; }

std::string TDocumentView::joinLines() const {
  std::string out;
  const QTextDocument* doc = edit_->document();
  std::string lastEnd;
  for (const auto& end : lineEnds_)
    if (!end.empty()) lastEnd = end;
  std::string previous = lastEnd.empty() ? "\r\n" : lineEnds_.front().empty() ? lastEnd : lineEnds_.front();
  int count = doc->blockCount();
  int i = 0;
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next(), ++i) {
    out += FromQString(block.text());
    if (i + 1 == count) {
      // The last line ends as the loaded one did when the line count is kept.
      if (static_cast<size_t>(count) == lineEnds_.size()) out += lineEnds_.back();
      break;
    }
    std::string end = static_cast<size_t>(i) < lineEnds_.size() && !lineEnds_[i].empty() ? lineEnds_[i] : previous;
    out += end;
    previous = end;
  }
  return out;
}

void TDocumentView::textEdited() {
  if (settingText_) return;
  edited_ = true;
  if (!modified_) SetModified(true);
}

void TDocumentView::SetModified(bool modified) {
  if (modified_ == modified) return;
  modified_ = modified;
  if (OnModifiedChanged) OnModifiedChanged();
}

bool TDocumentView::ReadOnly() const { return edit_->isReadOnly(); }

void TDocumentView::SetReadOnly(bool readOnly) {
  edit_->setReadOnly(readOnly);
  if (OnStatusChanged) OnStatusChanged();
}

bool TDocumentView::TextEmpty() const { return edit_->document()->isEmpty(); }

int TDocumentView::CaretRow() const { return edit_->textCursor().blockNumber() + 1; }
int TDocumentView::CaretColumn() const { return edit_->textCursor().positionInBlock() + 1; }
bool TDocumentView::Overwrite() const { return edit_->overwriteMode(); }

QString TDocumentView::SelectionSizeText() const {
  QTextCursor cursor = edit_->textCursor();
  if (!cursor.hasSelection()) return {};
  QTextDocument* doc = edit_->document();
  QTextBlock first = doc->findBlock(cursor.selectionStart());
  QTextBlock last = doc->findBlock(cursor.selectionEnd());
  if (first == last) return QString("%1 C").arg(cursor.selectionEnd() - cursor.selectionStart());
  int lines = last.blockNumber() - first.blockNumber();
  if (cursor.selectionEnd() - last.position() > 0) ++lines;
  return QString("%1 L").arg(lines);
}

#pragma once
// One document in a widget: its file (TDocumentFile) and an editing view
// of its text. The text keeps the line ends it was loaded with: lines that
// stay in place keep their own, new lines take the one of the line before,
// and a document that was not edited saves exactly the bytes it loaded.
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "editor/DocumentFile.h"

class QPlainTextEdit;

class TDocumentView : public QWidget {
  Q_OBJECT
public:
  explicit TDocumentView(QWidget* parent = nullptr);

  TDocumentFile& File() { return file_; }
  const std::string& FileName() const { return file_.FileName(); }

  // Loads the text of the file named; raises with a readable message.
  void LoadFile(const std::string& fileName);
  // Loads again from the same file.
  void Reload() { LoadFile(file_.FileName()); }
  // Replaces the text (an unbound text, or a new document).
  void SetText(const std::string& text);
  // The whole text with its line ends.
  std::string Text() const;

  bool Modified() const { return modified_; }
  void SetModified(bool modified);
  bool ReadOnly() const;
  void SetReadOnly(bool readOnly);
  bool TextEmpty() const;

  QPlainTextEdit* Editor() const { return edit_; }
  // Caret row and column, 1-based; the selection size as the status bar shows it.
  int CaretRow() const;
  int CaretColumn() const;
  QString SelectionSizeText() const;
  bool Overwrite() const;

  // Called when the modified state changes.
  std::function<void()> OnModifiedChanged;
  // Called when the caret or selection moves or the mode changes.
  std::function<void()> OnStatusChanged;

private:
  void textEdited();
  void setEditorText(const std::string& bytes);
  std::string joinLines() const;

  TDocumentFile file_;
  QPlainTextEdit* edit_;
  // The bytes as loaded or saved and the line end of each of their lines:
  // an unedited text is these bytes.
  std::string loadedBytes_;
  std::vector<std::string> lineEnds_;
  bool edited_ = false;
  bool modified_ = false;
  bool settingText_ = false;
};

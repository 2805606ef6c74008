#pragma once
// One document in a widget: its file (TDocumentFile) and the editor frame
// over its text (TEditFrame, whose TTextEditor keeps every line's own line
// end, so a document saves as it was loaded except where it was edited).
// The frame asks the window that holds it for services (TFrameHost).
#include <QWidget>

#include <functional>
#include <string>

#include "editor/DocumentFile.h"

class TEditFrame;
class TTextEditor;

class TDocumentView : public QWidget {
  Q_OBJECT
public:
  explicit TDocumentView(QWidget* parent = nullptr);

  TDocumentFile& File() { return file_; }
  const std::string& FileName() const { return file_.FileName(); }
  TEditFrame* Frame() const { return frame_; }
  TTextEditor* Editor() const;

  // Loads the text of the file named; raises with a readable message.
  // Answers what the conversions tell the user ("" when nothing).
  std::string LoadFile(const std::string& fileName);
  // Loads again from the same file.
  void Reload() { LoadFile(file_.FileName()); }
  // Replaces the text (an unbound text, or a new document).
  void SetText(const std::string& text);
  // The whole text with its line ends.
  std::string Text() const;
  // Binds the document to another name (Save As), the frame following.
  void Rename(const std::string& fileName);

  bool Modified() const;
  void SetModified(bool modified);
  bool ReadOnly() const;
  void SetReadOnly(bool readOnly);
  bool TextEmpty() const;

  // Caret row and column, 1-based; the selection size as the status bar shows it.
  int64_t CaretRow() const;
  int32_t CaretColumn() const;
  QString SelectionSizeText() const;
  bool Overwrite() const;

  // The frame reported a change of the modified state.
  void ModifiedChanged();
  // Called when the modified state changes.
  std::function<void()> OnModifiedChanged;

private:
  // Loads a large file into the empty editor as it is read.
  void loadInPieces(TDocumentFile& file, std::string& notes);
  void undoneToStart();

  TDocumentFile file_;
  TEditFrame* frame_;
  bool reportedModified_ = false;
};

// The selection size as the status bar shows it: the lines between start
// and end row, one more when the end column is past 0, with "L"; within
// one line the characters with "C"; empty without a selection.
QString SelectionSizeText(int64_t startLine, int32_t startCol, int64_t endLine, int32_t endCol, int64_t length);

// The editing operations of the editor: insertion and typing, deletions,
// enclosing, block indentation, automatic indentation, undo and redo, the
// clipboard and edits at an offset.
#include <QApplication>
#include <QClipboard>

#include <algorithm>

#include "platform/CodePage.h"
#include "platform/MessageDialogs.h"
#include "platform/QtText.h"
#include "textbuf/BulkBytes.h"
#include "textbuf/EditPos.h"
#include "textbuf/EditingRules.h"
#include "textbuf/TextEditor.h"
#include "textbuf/TextUndo.h"
#include "view/TextDragObject.h"

namespace {
bool startsWithLineBreak(std::string_view text) { return !text.empty() && (text[0] == '\r' || text[0] == '\n'); }
bool endsWithLineBreak(std::string_view text) { return !text.empty() && (text.back() == '\r' || text.back() == '\n'); }
}  // namespace

void TTextEditor::caretAfterEdit(int64_t offset) {
  lastEditPos_ = static_cast<int32_t>(offset);
  // An empty selection at the offset, the caret there, the desired column
  // its column, scrolled into view.
  ExtendSelection(false, offset);
}

int64_t TTextEditor::outsideLineEnd(int64_t offset, bool forward) {
  int32_t line, column;
  if (!buffer_ || !buffer_->FindLine(static_cast<int32_t>(offset), line, column)) return offset;
  const int32_t textLength = buffer_->LineTextLength(line);
  if (column <= textLength) return offset;
  const int64_t start = buffer_->LineStart(line);
  return forward ? start + buffer_->LineLength(line) : start + textLength;
}

bool TTextEditor::deleteRange(int64_t start, int64_t count) {
  if (count <= 0) return false;
  TEditPos* pos = caretAt(start);
  return pos && pos->DeleteText(static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX)));
}

bool TTextEditor::deleteSelectionRange() {
  if (!buffer_ || SelectionEmpty()) return false;
  const int64_t start = SelStart();
  if (!deleteRange(start, SelLength())) return false;
  caretAfterEdit(start);
  return true;
}

// ---------------------------------------------------------------- insertion

bool TTextEditor::InsertText(std::string_view text) {
  if (!buffer_) return false;
  TEditScope scope(*this);
  const bool hasLineBreak = text.find_first_of("\r\n") != std::string_view::npos;

  // A selection as long as a text without line breaks is overwritten in place.
  if (!SelectionEmpty() && !ColumnSelection() && SelLength() == static_cast<int64_t>(text.size()) && !hasLineBreak) {
    const int64_t start = SelStart();
    if (buffer_->OverwriteText(static_cast<int32_t>(start), text, true)) {
      buffer_->SetModified(true);
      int32_t line, column;
      if (buffer_->FindLine(static_cast<int32_t>(start), line, column)) {
        for (TTextEditor* editor : buffer_->Editors()) {
          // No change record comes for an overwrite: every editor of the
          // buffer measures the line and repaints itself.
          if (editor->longest_.Changed(line, 0, buffer_->LineCount(),
                                       [editor](int32_t first, int32_t last) { return editor->measureLines(first, last); }))
            editor->longestTimer_.start();
          editor->TextChangedAt(start, 0);
          editor->SetLongestLine(editor->longest_.Width());
          if (editor != this) editor->Invalidate();
        }
      }
      const int64_t end = start + static_cast<int64_t>(text.size());
      if (buffer_->UpdateDepth() > 0) {
        lastEditPos_ = static_cast<int32_t>(end);
        SetSelection(0, end);
        buffer_->RaisePendingChars();
      } else {
        caretAfterEdit(end);
        Invalidate();
        notifyChange();
      }
      return true;
    }
    // Refused (a long line, say): a deletion and an insertion instead.
  }

  // At the open line after a final line end (or in an empty text), a text
  // that does not bring its own line end gets one, so that the text keeps
  // ending with a line end; inserted with the text, it is undone with it.
  // Decided before a selection goes: replacing the last line's text adds none.
  const int64_t caret = CaretPos();
  const bool atOpenEnd = SelectionEmpty() && caret >= 0 && CaretPoint().Col == 0 && caret == TextLength() &&
                         !text.empty() && !startsWithLineBreak(text) && !endsWithLineBreak(text);
  if (!SelectionEmpty() && !deleteSelectionRange()) return false;
  const int64_t at = CaretPos();
  if (at < 0) return false;
  if (text.empty()) return true;
  std::string withLineEnd;
  if (atOpenEnd) {
    withLineEnd.assign(text);
    withLineEnd += LineEndToInsert(*buffer_, static_cast<int32_t>(CaretPoint().Line));
  }
  TEditPos* pos = caretAt(at);
  if (!pos || !pos->InsertText(atOpenEnd ? std::string_view(withLineEnd) : text)) return false;
  caretAfterEdit(at + static_cast<int64_t>(text.size()));
  return true;
}

bool TTextEditor::TypeChar(unsigned char c) { return typeChar(c, false); }

bool TTextEditor::typeChar(unsigned char c, bool moreWaiting) {
  if (!buffer_) return false;
  // The acute accent and the caron twice give "=" and "+". An accent
  // followed at once by another character of the same key press is only
  // remembered: the pair decides what is typed.
  if (const char pair = SelectionEmpty() ? AccentPairSubstitute(c, lastTyped_) : 0) {
    c = static_cast<unsigned char>(pair);
  } else if (moreWaiting && (c == 180 || c == 161)) {
    lastTyped_ = c;
    return false;
  }
  lastTyped_ = c;

  std::string text(1, static_cast<char>(c));
  if (c == '\r') {
    text = LineEndToInsert(*buffer_, static_cast<int32_t>(CaretPoint().Line));
    buffer_->UndoLog()->BreakMerge();
  }
  // Overwrite mode replaces the character under the caret; Enter always
  // breaks the line without taking a character with it.
  const TTextPoint caret = CaretPoint();
  if (!InsertMode() && c != '\r' && SelectionEmpty() && CaretPos() >= 0 && caret.Line < buffer_->LineCount() &&
      caret.Col < DisplayLineLength(caret.Line)) {
    std::string under;
    buffer_->GetTextRange(static_cast<int32_t>(CaretPos()), 1, under);
    if (OnConfirmOverwrite && !under.empty() && static_cast<unsigned char>(under[0]) > 32) {
      OnConfirmOverwrite(this);
      if (InsertMode()) return false;
    }
    SetSelection(1, CaretPos());
  }
  return InsertText(text);
}

void TTextEditor::insertTabBlanks() {
  int32_t column = SelStartPoint().Col;
  CharToScreenCol(column, SelStartPoint().Line);
  InsertText(std::string(static_cast<size_t>(TabBlankCount(column, TabSize())), ' '));
}

// ---------------------------------------------------------------- deletion

bool TTextEditor::DeleteChars(int32_t n) {
  const int64_t caret = CaretPos();
  if (!buffer_ || caret < 0 || n == 0) return false;
  TEditScope scope(*this);
  // A line end goes whole: a count ending between its two characters takes both.
  int64_t start, end;
  if (n > 0) {
    start = caret;
    end = outsideLineEnd(std::min<int64_t>(caret + n, TextLength()), true);
  } else {
    start = outsideLineEnd(std::max<int64_t>(caret + n, 0), false);
    end = caret;
  }
  if (!deleteRange(start, end - start)) return false;
  caretAfterEdit(start);
  return true;
}

void TTextEditor::DeleteSelection() {
  if (!Editable()) return;
  TEditScope scope(*this);
  deleteSelectionRange();
}

void TTextEditor::DeleteLine() {
  if (!buffer_) return;
  const int64_t line = CaretPoint().Line;
  if (line < 0 || line >= buffer_->LineCount()) return;
  TEditScope scope(*this);
  const int64_t start = buffer_->LineStart(static_cast<int32_t>(line));
  if (deleteRange(start, buffer_->LineLength(static_cast<int32_t>(line)))) caretAfterEdit(start);
}

void TTextEditor::DeleteToLineEnd() {
  const int64_t caret = CaretPos();
  const int64_t line = CaretPoint().Line;
  if (!buffer_ || caret < 0 || line >= buffer_->LineCount()) return;
  TEditScope scope(*this);
  const int64_t end = buffer_->LineStart(static_cast<int32_t>(line)) + buffer_->LineTextLength(static_cast<int32_t>(line));
  if (deleteRange(caret, end - caret)) caretAfterEdit(caret);
}

void TTextEditor::DeleteToWordEnd() {
  const int64_t caret = CaretPos();
  const TTextPoint p = CaretPoint();
  if (!buffer_ || caret < 0 || p.Line >= buffer_->LineCount()) return;
  const int32_t length = DisplayLineLength(p.Line);
  const int64_t lineStart = caret - p.Col;
  const bool lastLine = p.Line + 1 >= buffer_->LineCount();
  const int64_t nextLineStart = lineStart + buffer_->LineLength(static_cast<int32_t>(p.Line));
  int64_t end = caret;
  const TLineCharTypes& types = LineCharTypes(p.Line);
  const uint8_t cls = p.Col < length ? types.ClassAt(p.Col) : static_cast<uint8_t>(ccOther);
  if (IsWordClass(cls)) {
    int32_t col = p.Col;
    types.WordEndForward(col);
    end = lineStart + col;
  } else if (cls == ccOther) {
    // Blanks up to the next non-blank, over at most one line end.
    int32_t col = p.Col;
    while (col < length && types.ClassAt(col) == ccOther) ++col;
    end = lineStart + col;
    if (col >= length && !lastLine) {
      const TLineCharTypes& next = LineCharTypes(p.Line + 1);
      int32_t c = 0;
      while (c < next.Length() && next.ClassAt(c) == ccOther) ++c;
      end = nextLineStart + c;
    }
  } else {
    // Punctuation: up to the start of the next word, on the next line when
    // this one ends first.
    int32_t col = p.Col;
    if (types.WordStartForward(col)) {
      end = lineStart + col;
    } else if (!lastLine) {
      const TLineCharTypes& next = LineCharTypes(p.Line + 1);
      int32_t c = 0;
      while (c < next.Length() && !next.IsWordAt(c)) ++c;
      end = nextLineStart + c;
    } else {
      end = lineStart + length;
    }
  }
  TEditScope scope(*this);
  if (deleteRange(caret, end - caret)) caretAfterEdit(caret);
}

// ---------------------------------------------------------------- block operations

void TTextEditor::EncloseSelection(std::string_view prefix, std::string_view suffix) {
  if (!buffer_) return;
  const int64_t start = SelStart();
  const int64_t length = SelectionEmpty() ? 0 : SelLength();
  TEditScope scope(*this);
  TTextUndo* undo = buffer_->UndoLog();
  undo->BeginGroup();
  buffer_->BeginUpdate();
  bool ok = true;
  try {
    if (!prefix.empty()) ok = caretAt(start) && caretPos_->InsertText(prefix);
    if (ok && !suffix.empty()) {
      const int64_t at = start + static_cast<int64_t>(prefix.size()) + length;
      ok = caretAt(at) && caretPos_->InsertText(suffix);
    }
  } catch (...) {
    buffer_->EndUpdate();
    undo->EndGroup();
    throw;
  }
  buffer_->EndUpdate();
  undo->EndGroup();
  if (!ok) return;
  const int64_t caret =
      start + static_cast<int64_t>(prefix.size()) + length + (length > 0 ? static_cast<int64_t>(suffix.size()) : 0);
  caretAfterEdit(caret);
}

void TTextEditor::EnclosePair(std::string_view pair) {
  if (pair.size() < 2) return;
  EncloseSelection(pair.substr(0, 1), pair.substr(1, 1));
}

bool TTextEditor::IndentLines(int32_t n) {
  if (!buffer_ || n == 0) return false;
  const int64_t top = TopLine();
  const TTextPoint caret = CaretPoint();
  const TTextPoint selStart = SelStartPoint(), selEnd = SelEndPoint();
  const bool empty = SelectionEmpty();
  int64_t first = empty ? caret.Line : selStart.Line;
  int64_t last = empty ? caret.Line : selEnd.Line;
  if (!empty && selEnd.Col == 0 && last > first) --last;
  last = std::min<int64_t>(last, buffer_->LineCount() - 1);
  if (first > last) return false;

  TEditScope scope(*this);
  TTextUndo* undo = buffer_->UndoLog();
  const std::string blanks(n > 0 ? static_cast<size_t>(n) : 0, ' ');
  // What each line gained (or lost, negative), for the lines whose columns
  // are put back afterwards.
  int32_t deltaFirst = 0, deltaLast = 0, deltaCaret = 0;
  bool changed = false;
  undo->BeginGroup();
  buffer_->BeginUpdate();
  try {
    std::string scratch;
    for (int64_t line = first; line <= last; ++line) {
      const int32_t l = static_cast<int32_t>(line);
      int32_t delta = 0;
      TEditPos* pos = caretAt(buffer_->LineStart(l));
      if (!pos) break;
      if (n > 0) {
        if (pos->InsertText(blanks)) delta = n;
      } else {
        std::string_view text;
        GetDisplayLineView(line, text, scratch);
        const int32_t k = UnindentCount(text, -n);
        if (k > 0 && pos->DeleteText(k)) delta = -k;
      }
      changed = changed || delta != 0;
      if (line == first) deltaFirst = delta;
      if (line == last) deltaLast = delta;
      if (line == caret.Line) deltaCaret = delta;
    }
  } catch (...) {
    buffer_->EndUpdate();
    undo->EndGroup();
    throw;
  }
  buffer_->EndUpdate();
  undo->EndGroup();

  // The columns shift with their lines (only columns after the line start,
  // never below 0); the end line is the selection end's own line.
  auto shifted = [](int32_t col, int32_t delta) { return col > 0 ? std::max(col + delta, 0) : col; };
  const int32_t deltaEnd = selEnd.Line == last ? deltaLast : 0;
  const TTextPoint newStart{shifted(empty ? caret.Col : selStart.Col, deltaFirst), empty ? caret.Line : selStart.Line};
  const TTextPoint newEnd{shifted(empty ? caret.Col : selEnd.Col, empty ? deltaFirst : deltaEnd),
                          empty ? caret.Line : selEnd.Line};
  SetSelectionByPoints(&newStart, &newEnd);
  SetTopLine(top);
  SetCaretPoint({shifted(caret.Col, deltaCaret), caret.Line});
  lastEditPos_ = static_cast<int32_t>(std::max<int64_t>(CaretPos(), -1));
  return changed;
}

bool TTextEditor::SmartKey(int key) {
  if (!buffer_) return false;
  const TTextPoint caret = CaretPoint();
  const int32_t line = static_cast<int32_t>(caret.Line);
  const TLineReader read = [this](int32_t l, std::string& text) { return buffer_->GetLine(l, text, false); };
  switch (key) {
    case '\r': {
      std::string text;
      buffer_->GetLine(line, text, false);
      std::string insert(LineEndToInsert(*buffer_, line));
      insert += IndentationToCopy(text, caret.Col);
      return InsertText(insert);
    }
    case '\t': {
      const int32_t target = SmartTabTarget(read, line, caret.Col);
      if (target <= caret.Col) return false;
      return InsertText(std::string(static_cast<size_t>(target - caret.Col), ' '));
    }
    case '\b': {
      const int32_t width = UnindentWidth(read, line, caret.Col);
      const int64_t at = CaretPos();
      if (width <= 0 || at < width) return false;
      TEditScope scope(*this);
      if (!deleteRange(at - width, width)) return false;
      caretAfterEdit(at - width);
      return true;
    }
    default: return false;
  }
}

bool TTextEditor::EnsureLineEnd(int64_t offsetOrLine, bool byOffset) {
  if (!buffer_) return false;
  int32_t line = 0, column = 0;
  if (byOffset) {
    if (offsetOrLine < 0 || offsetOrLine > INT32_MAX || !buffer_->FindLine(static_cast<int32_t>(offsetOrLine), line, column))
      return false;
  } else {
    if (offsetOrLine < 0 || offsetOrLine > INT32_MAX) return false;
    line = static_cast<int32_t>(offsetOrLine);
  }
  return buffer_->EnsureLineEnd(this, line);
}

// ---------------------------------------------------------------- undo

bool TTextEditor::Undo() { return stepHistory(false); }
bool TTextEditor::Redo() { return stepHistory(true); }

bool TTextEditor::stepHistory(bool redo) {
  if (!buffer_) return false;
  TEditScope scope(*this);
  int32_t start = 0, length = 0;
  if (!(redo ? buffer_->Redo(this, start, length) : buffer_->Undo(this, start, length))) return false;
  SetSelection(length, start);
  SetCaretPos(static_cast<int64_t>(start) + length);
  ScrollToSelection(false);
  return true;
}

bool TTextEditor::CanUndo() const { return buffer_ && buffer_->CanUndo(); }
bool TTextEditor::CanRedo() const { return buffer_ && buffer_->CanRedo(); }

void TTextEditor::ClearUndo() {
  if (buffer_) buffer_->ClearUndo();
}

// ---------------------------------------------------------------- clipboard

void TTextEditor::Cut() {
  if (!Editable()) return;
  TCustomScrivel::Cut();
}

void TTextEditor::PasteFromClipboard() {
  if (!Editable()) return;
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  // Text copied from an editor of the suite comes back byte for byte.
  std::string exact;
  if (ExactTextOf(clipboard->mimeData(), exact)) {
    if (!exact.empty()) InsertText(exact);
    return;
  }
  const QString text = clipboard->text();
  if (!text.isEmpty()) InsertForeignText(text, "clipboard");
}

bool TTextEditor::InsertForeignText(const QString& text, const char* what) {
  // One pass into room that a paste of megabytes does not have to fault in
  // page by page; it reaches the buffer from there.
  TBulkBytes ansi(static_cast<size_t>(text.size()));
  int64_t unmappable = 0;
  const size_t length = FromQStringCheckedTo(text, ansi.Data(), unmappable);
  if (unmappable == 0) return InsertText(ansi.View(length));
  if (YesNoDlg("The %s text holds %d characters that code page %d cannot hold. Insert it with the nearest characters, or \"?\" where there is none?",
               {what, unmappable, AnsiCodePage().Number()}, false) != mrYes)
    return false;
  return InsertText(FromQString(text));
}

// ---------------------------------------------------------------- edits at an offset

bool TTextEditor::InsertTextAt(int64_t& offset, std::string_view text) {
  // Not the editor's own edit at the caret: its caret and selection follow
  // the change like any other.
  TEditPos* pos = spareAt(offset);
  if (!pos || !pos->InsertText(text)) return false;
  offset += static_cast<int64_t>(text.size());
  return true;
}

bool TTextEditor::DeleteTextAt(int64_t offset, int32_t count) {
  TEditPos* pos = spareAt(offset);
  return pos && pos->DeleteText(count);
}

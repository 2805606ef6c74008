// TEditFrame: the commands of its menus, on the editing control.
#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QListWidget>

#include <algorithm>

#include "editor/BracketMatch.h"
#include "editor/FGotoLine.h"
#include "editor/FShctCalc.h"
#include "editor/TextCommands.h"
#include "editor/UEditFrame.h"
#include "files/MruMgr.h"
#include "files/SimpleRegIniFile.h"
#include "platform/MessageDialogs.h"
#include "platform/QtText.h"
#include "textbuf/EditingRules.h"
#include "textbuf/TextEditor.h"
#include "textbuf/TextUndo.h"
#include "util/DiagLog.h"
#include "view/LineCharTypes.h"

namespace {

void beep() { QApplication::beep(); }

// The cast to unsigned char keeps bytes above 127 from turning into negative values before
// classification.
bool isWordChar(char c) { return IsWordClass(CharClassOf(static_cast<unsigned char>(c))); }

// Sends a synchronous press and release to the widget, so the editor runs its own key handling
// just as if the key had been typed.
void sendKey(QWidget* to, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(to, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(to, &release);
}

}  // namespace

// ---- helpers ------------------------------------------------------------------------

int64_t TEditFrame::textLength() const { return editor_->TextLength(); }

// Normalizes a selection made backwards: SelStart 10 with SelLength -4 gives start 6 and length 4.
void TEditFrame::selection(int64_t& start, int64_t& length) const {
  start = editor_->SelStart();
  length = editor_->SelLength();
  if (length < 0) {
    start += length;
    length = -length;
  }
}

// With the caret at the start, the selection is set from the far end with a negative length. For
// example, start 6 and length 4 give SetSelection(-4, 10) and the caret at 6; otherwise
// SetSelection(4, 6) with the caret at 10.
void TEditFrame::select(int64_t start, int64_t length, bool caretAtStart) {
  if (caretAtStart)
    editor_->SetSelection(-length, start + length);
  else
    editor_->SetSelection(length, start);
  editor_->SetCaretPos(caretAtStart ? start : start + length);
  editor_->ScrollToSelection(false);
}

// Every editing command checks this first; in read-only mode it beeps and refuses.
bool TEditFrame::canEdit() {
  if (!ReadOnly()) return true;
  beep();
  return false;
}

// Uses the line end that LineEndToInsert chooses for the caret's line, or "\r\n" when there is no
// buffer.
std::string TEditFrame::lineEndForCaret() {
  TEditBuffer* buffer = editor_->Buffer();
  if (!buffer) return "\r\n";
  return std::string(LineEndToInsert(*buffer, static_cast<int32_t>(editor_->CaretPoint().Line)));
}

// The selection is cleared first, so the text goes in at the caret instead of replacing selected
// text. The result is false on read-only mode or on a failed insert.
bool TEditFrame::insertAtCaret(std::string_view text) {
  if (!canEdit()) return false;
  editor_->SetCaretAndClearSel(editor_->CaretPos());
  return editor_->InsertText(text);
}

// caretAtStart must be read before InsertText moves the caret. When the text is kept selected, it
// is reselected with text.size() as its length and the caret on the same side as before. A failed
// insert beeps and leaves the selection as it was.
void TEditFrame::replaceSelection(std::string_view text, bool keepSelected) {
  int64_t start, length;
  selection(start, length);
  const bool caretAtStart = length > 0 && editor_->CaretPos() == start;
  if (!editor_->InsertText(text)) {
    beep();
    return;
  }
  if (keepSelected) select(start, static_cast<int64_t>(text.size()), caretAtStart);
}

// A selection ending at column 0 of a later row does not include that row. From row 3 column 2 to
// row 5 column 0 gives first 3 and last 4. Without a selection, both are the caret row.
void TEditFrame::wholeLineSelection(int32_t& first, int32_t& last) {
  TTextPoint s = editor_->SelStartPoint(), e = editor_->SelEndPoint();
  if (editor_->SelectionEmpty()) s = e = editor_->CaretPoint();
  first = static_cast<int32_t>(s.Line);
  last = static_cast<int32_t>(e.Line);
  if (!editor_->SelectionEmpty() && e.Col == 0 && last > first) --last;
}

// ---- deleting, indenting, wrapping -------------------------------------------------

void TEditFrame::DeleteLine() {
  if (canEdit()) editor_->DeleteLine();
}

void TEditFrame::DeleteToLineEnd() {
  if (canEdit()) editor_->DeleteToLineEnd();
}

void TEditFrame::DeleteToWordEnd() {
  if (canEdit()) editor_->DeleteToWordEnd();
}

void TEditFrame::IndentSelection(int32_t columns) {
  if (canEdit()) editor_->IndentLines(columns);
}

// Pair commands pass before and after as one string to EnclosePair. The others enclose the
// selection and put the caret at the selection start, taken before enclosing, plus CaretOffset.
void TEditFrame::WrapWithBrackets(int tag) {
  if (!canEdit()) return;
  const TWrapCommand& cmd = BracketWrapCommand(tag);
  if (cmd.UsesPair) {
    editor_->EnclosePair(std::string(cmd.Before) + cmd.After);
    return;
  }
  int64_t start, length;
  selection(start, length);
  editor_->EncloseSelection(cmd.Before, cmd.After);
  editor_->SetCaretAndClearSel(start + cmd.CaretOffset);
}

void TEditFrame::WrapWithHtml(int tag) {
  if (!canEdit()) return;
  const TWrapCommand& cmd = HtmlWrapCommand(tag);
  int64_t start, length;
  selection(start, length);
  // A comment with nothing selected inserts "<!--  -->" and puts the caret 5 characters in, just
  // after "<!-- ", between the markers.
  if (tag == kHtmlCommentTag && length == 0) {
    editor_->EncloseSelection("<!-- ", " -->");
    editor_->SetCaretAndClearSel(start + 5);
    return;
  }
  editor_->EncloseSelection(cmd.Before, cmd.After);
  editor_->SetCaretAndClearSel(start + cmd.CaretOffset);
}

void TEditFrame::WrapWithHtmlTag(std::string_view answer) {
  if (answer.empty() || !canEdit()) return;
  THtmlTagWrap wrap = HtmlTagWrap(answer);
  int64_t start, length;
  selection(start, length);
  editor_->EncloseSelection(wrap.Before, wrap.After);
  editor_->SetCaretAndClearSel(start + wrap.CaretOffset);
}

// A history that fails to load is only logged, and the dialog opens with an empty list. The first
// history item is offered as the preset. The answer is added to the history before saving, and a
// failed save only warns; the wrap still happens.
void TEditFrame::AskHtmlTag() {
  if (!canEdit()) return;
  TMruManager history;
  history.Name = kHtmlTagHistory;
  TSimpleRegIniFile store{std::string(kEditorRegistryKey) + "\\MRU"};
  try {
    history.Load(store);
  } catch (...) {
    LogException(nullptr, "TEditFrame::AskHtmlTag: reading the history");
  }
  QStringList items;
  for (const std::string& item : history.Items()) items << ToQString(item);
  QInputDialog dialog(this);
  dialog.setWindowTitle("Html tag");
  dialog.setLabelText("Enter leading html tag, without <>");
  dialog.setComboBoxEditable(true);
  dialog.setComboBoxItems(items);
  if (!items.isEmpty()) dialog.setTextValue(items.front());
  if (dialog.exec() != QDialog::Accepted) return;
  std::string answer = FromQString(dialog.textValue());
  if (answer.empty()) return;
  history.Add(answer);
  try {
    history.Save(store);
  } catch (const std::exception& e) {
    WarnDlg("Cannot store the html tag history: %s", {std::string(e.what())});
  }
  WrapWithHtmlTag(answer);
}

// The selected text (empty without a selection) is looked up by HtmlEntityFor. A found entity
// replaces the selection; otherwise "&;" goes in through EnclosePair.
void TEditFrame::HtmlEntity() {
  if (!canEdit()) return;
  std::string selected;
  if (!editor_->SelectionEmpty()) editor_->GetSelText(selected);
  if (std::optional<std::string> entity = HtmlEntityFor(selected))
    replaceSelection(*entity, false);
  else
    editor_->EnclosePair("&;");
}

// Does nothing without a selection. Text whose case already matches the request is not rewritten,
// and changed text stays selected.
void TEditFrame::ChangeCase(TCaseChange change) {
  if (editor_->SelectionEmpty() || !canEdit()) return;
  std::string text;
  editor_->GetSelText(text);
  std::string changed = change == ccUpper ? UpperCaseText(text) : change == ccLower ? LowerCaseText(text)
                                                                                    : ToggleCaseText(text);
  if (changed != text) replaceSelection(changed, true);
}

// ---- new and duplicated lines --------------------------------------------------------

void TEditFrame::NewLine(bool below) {
  // Builds the new line from simulated keys (Up only for above, then End and Return), so the
  // editor's own Return handling makes the line.
  if (!canEdit()) return;
  if (!below) sendKey(editor_, Qt::Key_Up);
  sendKey(editor_, Qt::Key_End);
  sendKey(editor_, Qt::Key_Return);
}

// Copies whole lines, as wholeLineSelection counts them, and selects the copy that ends up second.
void TEditFrame::DuplicateLines() {
  TEditBuffer* buffer = editor_->Buffer();
  if (!buffer || !canEdit()) return;
  int32_t first, last;
  wholeLineSelection(first, last);
  // Also covers an empty buffer and a caret row beyond the last line.
  if (first < 0 || last >= buffer->LineCount() || first > last) {
    beep();
    return;
  }
  // The range runs from the first line's start to the start of the line after the last, so the
  // copy includes the last line's line end when it has one.
  const int32_t start = buffer->LineStart(first);
  const int32_t end = buffer->LineStart(last + 1);
  std::string copy;
  if (end <= start || !buffer->GetTextRange(start, end - start, copy)) {
    beep();
    return;
  }
  bool done;
  // A negative LineEndOf means the last line has no line end; that case takes the else branch.
  if (buffer->LineEndOf(last) >= 0) {
    // The copy goes in front of the lines: the text is the same as with the
    // copy after them, and the selection then moves to the second block.
    editor_->SetCaretAndClearSel(start);
    done = editor_->InsertText(copy);
    // Inserting L = end - start bytes at start moves the original lines to end..end+L. With lines
    // spanning 10 to 25, L is 15 and the selection becomes 25 to 40.
    if (done) select(end, end - start);
  } else {
    // The last line has no line end: the copy becomes a new last line after
    // the document's own line end, and the text still ends without one.
    std::string lineEnd(LineEndToInsert(*buffer, last));
    editor_->SetCaretAndClearSel(end);
    done = editor_->InsertText(lineEnd + copy);
    // The selection skips the inserted line end. From 10 to 25 with "\r\n" gives a selection
    // starting at 27 with length 15.
    if (done) select(end + static_cast<int64_t>(lineEnd.size()), end - start);
  }
  if (!done) beep();
}

// ---- word completion -------------------------------------------------------------------

void TEditFrame::CompleteWord() {
  // The prefix is the selected text, unless it spans a line break, in which case nothing happens.
  // Otherwise it is the run of word characters just before the caret.
  if (!canEdit()) return;
  closeCompletionList();
  int64_t start, length;
  selection(start, length);
  std::string prefix;
  if (length > 0) {
    editor_->GetSelText(prefix);
    if (prefix.find_first_of("\r\n") != std::string::npos) return;
  } else {
    TTextPoint caret = editor_->CaretPoint();
    std::string line;
    if (!editor_->GetLine(caret.Line, line)) return;
    // The column is clamped to the line length, then the scan goes back over word characters. For
    // "  foo.barb" with the caret at column 10, from is 6, the prefix is "barb", and start is
    // CaretPos minus 4.
    int32_t end = std::min<int32_t>(caret.Col, static_cast<int32_t>(line.size()));
    int32_t from = end;
    while (from > 0 && isWordChar(line[from - 1])) --from;
    prefix = line.substr(static_cast<size_t>(from), static_cast<size_t>(end - from));
    start = editor_->CaretPos() - (caret.Col - from);
  }
  if (prefix.empty()) return;
  // Feeds every display line to the collector; scratch is the reusable buffer that
  // GetDisplayLineView may fill.
  TTextPieces pieces = [this](const std::function<void(std::string_view)>& sink) {
    std::string scratch;
    const int64_t count = editor_->LineCount();
    for (int64_t line = 0; line < count; ++line) {
      std::string_view text;
      if (editor_->GetDisplayLineView(line, text, scratch)) sink(text);
    }
  };
  std::vector<TCompletion> candidates = CollectCompletions(pieces, prefix);
  if (candidates.empty()) return;
  // Start, prefix and change serial are remembered so that ChooseCompletion can check the text is
  // unchanged. A single candidate is applied at once, without a list.
  completionStart_ = start;
  completionPrefix_ = prefix;
  completionSerial_ = changeSerial_;
  if (candidates.size() == 1) {
    ChooseCompletion(candidates[0].Word);
    return;
  }
  openCompletionList(candidates);
}

// The popup shows at most 16 rows and is at least 120 px wide. It is placed 20 px below the
// prefix's first character, or below the caret when that point has no pixel position. The frame
// filters the list's events, and activating an item chooses that word.
void TEditFrame::openCompletionList(const std::vector<TCompletion>& candidates) {
  completionList_ = new QListWidget(this);
  completionList_->setObjectName("CompletionList");
  completionList_->setWindowFlags(Qt::Popup);
  completionList_->setFont(editor_->font());
  for (const TCompletion& c : candidates) completionList_->addItem(ToQString(c.Word));
  completionList_->setCurrentRow(0);
  const int rows = std::min<int>(static_cast<int>(candidates.size()), 16);
  const int rowHeight = std::max(completionList_->sizeHintForRow(0), 1);
  completionList_->resize(std::max(completionList_->sizeHintForColumn(0) + 24, 120),
                          rows * rowHeight + 2 * completionList_->frameWidth());
  int x = 0, y = 0;
  TTextPoint at{0, editor_->CaretPoint().Line};
  TTextPoint caret = editor_->CaretPoint();
  at.Col = caret.Col - static_cast<int32_t>(completionPrefix_.size());
  if (!editor_->PixelAtPoint(at, x, y)) editor_->PixelAtPoint(caret, x, y);
  completionList_->move(editor_->viewport()->mapToGlobal(QPoint(x, y + 20)));
  completionList_->installEventFilter(this);
  connect(completionList_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { ChooseCompletion(FromQString(item->text())); });
  completionList_->show();
  completionList_->setFocus();
}

// completionList_ is cleared before the list is hidden, so nested calls find no list. deleteLater
// is needed because this also runs from inside the list's own itemActivated signal, through
// ChooseCompletion.
void TEditFrame::closeCompletionList() {
  if (!completionList_) return;
  QListWidget* list = completionList_;
  completionList_ = nullptr;
  list->removeEventFilter(this);
  list->hide();
  list->deleteLater();
}

void TEditFrame::ChooseCompletion(const std::string& word) {
  closeCompletionList();
  // The choice counts only for the text it was made for.
  if (completionSerial_ != changeSerial_ || completionStart_ < 0 || ReadOnly()) return;
  std::string there;
  TEditBuffer* buffer = editor_->Buffer();
  // The text at completionStart_ must still equal the prefix. The prefix is then selected and
  // replaced by the word, and completionStart_ becomes -1 so a repeated choice is ignored.
  if (!buffer || !buffer->GetTextRange(static_cast<int32_t>(completionStart_),
                                       static_cast<int32_t>(completionPrefix_.size()), there) ||
      there != completionPrefix_)
    return;
  select(completionStart_, static_cast<int64_t>(completionPrefix_.size()));
  editor_->InsertText(word);
  completionStart_ = -1;
  editor_->viewport()->update();
  editor_->setFocus();
}

// ---- selecting ------------------------------------------------------------------------------

void TEditFrame::SelectWordAtCaret() {
  editor_->SelectWord();
  if (editor_->SelectionEmpty()) beep();
}

void TEditFrame::SelectCaretLines() {
  editor_->SelectLines(false);
  if (editor_->SelectionEmpty()) beep();
}

// The reader copies at most count bytes from offset into out, clipped to the text end, and returns
// the number copied. It returns 0 without a buffer, for a negative offset or count, or past the
// end.
TTextBlockReader TEditFrame::blockReader() const {
  return [this](int64_t offset, int64_t count, char* out) -> int64_t {
    TEditBuffer* buffer = editor_->Buffer();
    std::string text;
    if (!buffer || offset < 0 || count <= 0) return 0;
    count = std::min<int64_t>(count, buffer->TotalLength() - offset);
    if (count <= 0 || !buffer->GetTextRange(static_cast<int32_t>(offset), static_cast<int32_t>(count), text)) return 0;
    std::copy(text.begin(), text.end(), out);
    return static_cast<int64_t>(text.size());
  };
}

// Works only from a bare caret; with a selection, or with no matching partner, it beeps.
void TEditFrame::OppositeBrace() {
  if (!editor_->SelectionEmpty()) {
    beep();
    return;
  }
  TBracketPair pair = MatchBracketAt(blockReader(), textLength(), editor_->CaretPos(), brackets());
  if (pair.Partner < 0) {
    beep();
    return;
  }
  editor_->SetCaretAndClearSel(pair.Partner);
  editor_->ScrollToSelection(false);
}

// brackets() holds open and close characters in pairs, the opener at an even index and its closer
// right after it.
void TEditFrame::SelectInBrace() {
  const std::string chars = brackets();
  TTextBlockReader read = blockReader();
  int64_t start, length;
  selection(start, length);
  auto charAt = [&](int64_t offset) {
    char c = 0;
    return offset >= 0 && read(offset, 1, &c) == 1 ? c : '\0';
  };
  auto index = [&](char c) { return c ? static_cast<int>(chars.find(c)) : -1; };
  // A selection sitting just inside a pair grows to include the brackets. With "abc" selected in
  // "(abc)", "(abc)" becomes selected.
  if (length > 0) {
    int open = index(charAt(start - 1));
    if (open >= 0 && open % 2 == 0 && static_cast<size_t>(open + 1) < chars.size() &&
        charAt(start + length) == chars[open + 1]) {
      select(start - 1, length + 2);
      return;
    }
  }
  int64_t from = editor_->CaretPos();
  if (length > 0) {
    int last = index(charAt(start + length - 1));
    // When the selection ends with a closing bracket, the search for the enclosing opener starts
    // after it; otherwise it starts at the selection start. Either way, the contents between the
    // found pair are selected.
    from = last >= 0 && last % 2 == 1 ? start + length : start;
  }
  int64_t open = FindEnclosingOpenBracket(read, from, chars);
  int64_t close = open >= 0 ? FindBracketPartner(read, textLength(), open, chars) : -1;
  if (close < 0) {
    beep();
    return;
  }
  select(open + 1, close - open - 1);
}

// With a selection, the selected lines move instead of the caret.
void TEditFrame::WalkByIndent(bool down) {
  TEditBuffer* buffer = editor_->Buffer();
  if (!buffer || buffer->LineCount() == 0) return;
  if (!editor_->SelectionEmpty()) {
    moveLines(down);
    return;
  }
  const TTextPoint caret = editor_->CaretPoint();
  const int32_t count = buffer->LineCount();
  int32_t line = static_cast<int32_t>(std::min<int64_t>(caret.Line, count - 1));
  int32_t target = line;
  std::string text;
  // Blank lines are skipped, and the walk stops at the first line indented no deeper than the
  // caret column. With the caret at column 4 and following indents 8, 8 and 4, it stops on the
  // indent-4 line. With no such line, it ends on the first or last line.
  for (int32_t l = line + (down ? 1 : -1); l >= 0 && l < count; l += down ? 1 : -1) {
    target = l;
    buffer->GetLine(l, text, false);
    if (IsBlankLine(text)) continue;
    if (IndentWidth(text) <= caret.Col) break;
  }
  if (target == line) return;
  buffer->GetLine(target, text, false);
  // The caret column is clamped to the target line's length.
  const int32_t column = std::min<int32_t>(caret.Col, static_cast<int32_t>(text.size()));
  editor_->SetCaretAndClearSel(buffer->LineStart(target) + column);
  editor_->ScrollToSelection(false);
}

void TEditFrame::moveLines(bool down) {
  TEditBuffer* buffer = editor_->Buffer();
  if (!canEdit()) return;
  int32_t first, last;
  wholeLineSelection(first, last);
  const int32_t count = buffer->LineCount();
  last = std::min(last, count - 1);
  // At the top or bottom of the document there is no neighbour to swap with, so it beeps.
  if (first > last || (down ? last + 1 >= count : first == 0)) {
    beep();
    return;
  }
  // The block and its neighbour swap places; each line slot keeps its line
  // end, so a last line without one stays without one.
  const int32_t from = down ? first : first - 1;
  const int32_t to = down ? last + 1 : last;
  std::vector<std::string> texts, ends;
  for (int32_t l = from; l <= to; ++l) {
    std::string whole, bare;
    buffer->GetLine(l, whole, true);
    buffer->GetLine(l, bare, false);
    texts.push_back(bare);
    ends.push_back(whole.substr(bare.size()));
  }
  // For lines A B and neighbour C moving down, the texts ABC become CAB; the ends stay in their
  // slots.
  if (down)
    std::rotate(texts.begin(), texts.end() - 1, texts.end());
  else
    std::rotate(texts.begin(), texts.begin() + 1, texts.end());
  std::string replacement;
  for (size_t i = 0; i < texts.size(); ++i) replacement += texts[i] + ends[i];
  const int32_t start = buffer->LineStart(from);
  const int32_t end = buffer->LineStart(to + 1);
  // The top line is saved and restored, so replacing the range does not scroll the view before the
  // margin below is applied.
  const int32_t topLine = static_cast<int32_t>(editor_->TopLine());
  select(start, end - start);
  // Deleting the lines and inserting them again is one undo step.
  TTextUndo* undo = buffer->UndoLog();
  if (undo) undo->BeginGroup();
  const bool moved = editor_->InsertText(replacement);
  if (undo) undo->EndGroup();
  if (!moved) {
    beep();
    return;
  }
  const int32_t newFirst = down ? first + 1 : first - 1;
  const int32_t newLast = down ? last + 1 : last - 1;
  const int32_t selStart = buffer->LineStart(newFirst);
  const int32_t selEnd = buffer->LineStart(newLast + 1);
  editor_->SetTopLine(topLine);
  select(selStart, selEnd - selStart);
  // Two lines around the block stay in sight.
  const int64_t visible = std::max<int64_t>(editor_->VisibleLines(), 1);
  if (newFirst - 2 < editor_->TopLine()) editor_->SetTopLine(std::max(newFirst - 2, 0));
  else if (newLast + 2 >= editor_->TopLine() + visible) editor_->SetTopLine(std::max<int64_t>(newLast + 3 - visible, 0));
}

// Needs a highlighter. Its exceptions are logged and end the command. A target equal to the caret
// or outside 0 to the text length is ignored. Going down puts the target line at the top; going up
// only scrolls it into view.
void TEditFrame::JumpToDeclaration(bool down) {
  TCustomHighlighter* h = editor_->Highlighter();
  if (!h) return;
  const int64_t caret = editor_->CaretPos();
  int64_t target = caret;
  try {
    h->TextInit();
    target = h->FindDeclaration(down ? 1 : -1, caret);
  } catch (...) {
    LogException(nullptr, "TEditFrame::JumpToDeclaration");
    return;
  }
  if (target == caret || target < 0 || target > textLength()) return;
  editor_->SetCaretAndClearSel(target);
  if (down)
    editor_->SetTopLine(editor_->CaretPoint().Line);
  else
    editor_->ScrollToSelection(false);
}

// Without a selection, the word at the caret is selected first, and the host then searches for the
// selection.
void TEditFrame::FindWord(bool down) {
  if (editor_->SelectionEmpty()) editor_->SelectWord();
  if (editor_->SelectionEmpty()) {
    beep();
    return;
  }
  Request(down ? frqFindSelForward : frqFindSelBackward);
}

// ---- going to places ------------------------------------------------------------------------

TFGotoLine& TEditFrame::gotoDialog(bool position) {
  // The dialog is reused while the kind matches, and rebuilt when switching between line and
  // position.
  TFGotoLine::TKind kind = position ? TFGotoLine::gkPosition : TFGotoLine::gkLine;
  if (!gotoDialog_ || gotoDialog_->Kind() != kind) gotoDialog_ = std::make_unique<TFGotoLine>(kind, this);
  return *gotoDialog_;
}

void TEditFrame::AskGotoLine(bool position) {
  TFGotoLine& dialog = gotoDialog(position);
  // The preset is the caret offset, or the 1-based caret row.
  const int64_t preset = position ? editor_->CaretPos() : editor_->CaretPoint().Line + 1;
  std::optional<int64_t> value = dialog.Execute(preset, this);
  if (!value) return;
  if (position)
    GotoPosition(*value);
  else
    GotoLine(*value);
}

void TEditFrame::GotoLine(int64_t line) {
  const int64_t count = editor_->LineCount();
  if (count <= 0) return;
  const int64_t index = std::clamp<int64_t>(line - 1, 0, count - 1);
  editor_->SetTopLine(std::max<int64_t>(index - editor_->VisibleLines() / 2, 0));
  int64_t start = 0;
  editor_->LineToOffset(0, index, start);
  // In caret-keys mode only the caret moves; otherwise the line is selected.
  if (editor_->CaretKeys()) {
    editor_->SetCaretAndClearSel(start);
    return;
  }
  int64_t end = start + editor_->LineLength(index);
  select(start, end - start);
}

bool TEditFrame::GotoPosition(int64_t position) {
  const int64_t length = textLength();
  // The text length itself is a valid position, the end of the text.
  if (position < 0 || position > length) {
    WarnDlg("CP %d is out of range (0-%d)!", {position, length});
    return false;
  }
  editor_->SetCaretAndClearSel(position);
  editor_->ScrollToSelection(false);
  return true;
}

void TEditFrame::GotoTop() {
  editor_->SetTopLine(0);
  editor_->SetCaretAndClearSel(0);
}

void TEditFrame::GotoBottom() {
  // Scrolls so the last display lines fill the view, then puts the caret at the end of the text.
  editor_->SetTopLine(std::max<int64_t>(editor_->DisplayLineCount() - editor_->VisibleLines(), 0));
  editor_->SetCaretAndClearSel(textLength());
  editor_->ScrollToSelection(false);
}

// ---- generated text -------------------------------------------------------------------------

void TEditFrame::InsertGuid() { insertAtCaret(FormatGuid(FreshDigest())); }

void TEditFrame::InsertRandomByte() { insertAtCaret(FormatRandomByte(FreshDigest())); }

void TEditFrame::InsertShortCut() {
  if (!canEdit()) return;
  TFShctCalc dialog(this);
  if (editor_->SelectionEmpty()) {
    std::string word = editor_->WordAtCaret();
    // The dialog is preset only when the word at the caret is all digits and not all zeros, so
    // "0042" qualifies but "000" and "12a" do not.
    if (!word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        word.find_first_not_of('0') != std::string::npos)
      dialog.SetNumberText(ToQString(word));
  }
  if (dialog.exec() != QDialog::Accepted) return;
  std::string number = FromQString(dialog.NumberText());
  if (!number.empty()) insertAtCaret(number);
}

// ---- undo --------------------------------------------------------------------------------------

void TEditFrame::Undo() {
  editor_->Undo();
  lastChangeUsed_ = true;
  // OnUndoneToStart fires once no undo is left. lastChangeUsed_ turns off the Last change item and
  // its Ctrl+Z in UpdateMenuStates.
  if (!editor_->CanUndo() && OnUndoneToStart) OnUndoneToStart(*this);
}

void TEditFrame::Redo() {
  editor_->Redo();
  lastChangeUsed_ = true;
}

void TEditFrame::ClearUndo() { editor_->ClearUndo(); }

void TEditFrame::GotoLastChange() {
  const int32_t last = editor_->LastEditPos();
  if (last < 0) return;
  // The last edit position is clamped to the text length.
  editor_->SetCaretAndClearSel(std::min<int64_t>(last, textLength()));
  editor_->ScrollToSelection(false);
  lastChangeUsed_ = true;
}

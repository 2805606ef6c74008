#pragma once
// TTextEditor: the editing control. A text view whose text is an edit
// buffer; it turns keys, clipboard commands and dropped text into edit
// position operations, keeps its caret and selection in step with every
// change (also changes made through another editor on the same buffer),
// and offers the block operations of the editor frame: indenting line
// ranges, enclosing the selection, deleting lines and words, undo and redo.
//
// Several editors may share one buffer; each keeps its own caret,
// selection and scroll position. Text that enters from Qt (typed, pasted,
// dropped) goes through the code-page service, and text the code page
// cannot hold is never turned into stand-ins without the user's consent.
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "textbuf/EditBuffer.h"
#include "textbuf/LongestLine.h"
#include "view/CustomScrivel.h"

class QMimeData;
class TEditPos;

class TTextEditor : public TCustomScrivel, private TBufferChangeHandler {
  Q_OBJECT

public:
  using TRecordKeyEvent = std::function<void(TTextEditor* sender, uint32_t key)>;

  // Option bits; the default is 63 (all but UseTab).
  enum : uint32_t {
    eoWantTabs = 1,
    eoWantReturns = 2,
    eoAutoIndent = 4,
    eoBackspaceUnindent = 8,
    eoSmartTab = 16,
    eoInsertMode = 32,
    eoUseTab = 64,
  };
  static constexpr uint32_t kDefaultOptions = 63;
  // The value OnRecordKey gets for a character: the code plus this flag.
  static constexpr uint32_t kRecordedCharFlag = 0x1000000;

  explicit TTextEditor(QWidget* parent = nullptr);
  ~TTextEditor() override;

  // ---- the buffer
  TEditBuffer* Buffer() const { return buffer_; }
  // Shows another buffer (none: the editor is left without text until the
  // next SetText, which creates one).
  void SetBuffer(TEditBuffer* buffer);
  bool Modified() const;
  void SetModified(bool value);
  bool ReadOnly() const { return !Editable(); }
  void SetReadOnly(bool value) { SetEditable(!value); }
  int32_t LastEditPos() const { return lastEditPos_; }

  // ---- options
  uint32_t Options() const { return options_; }
  void SetOptions(uint32_t options) { options_ = options; }
  bool WantTabs() const { return options_ & eoWantTabs; }
  void SetWantTabs(bool on) { setOption(eoWantTabs, on); }
  bool WantReturns() const { return options_ & eoWantReturns; }
  void SetWantReturns(bool on) { setOption(eoWantReturns, on); }
  bool AutoIndent() const { return options_ & eoAutoIndent; }
  void SetAutoIndent(bool on) { setOption(eoAutoIndent, on); }
  bool BackspaceUnindent() const { return options_ & eoBackspaceUnindent; }
  void SetBackspaceUnindent(bool on) { setOption(eoBackspaceUnindent, on); }
  bool SmartTab() const { return options_ & eoSmartTab; }
  void SetSmartTab(bool on) { setOption(eoSmartTab, on); }
  bool InsertMode() const { return options_ & eoInsertMode; }
  void SetInsertMode(bool on) { setOption(eoInsertMode, on); }
  bool UseTab() const { return options_ & eoUseTab; }
  void SetUseTab(bool on) { setOption(eoUseTab, on); }

  // ---- events
  TNotifyEvent OnChange;            // after every change not inside an update bracket, and at its end
  TNotifyEvent OnModeChange;        // the Insert key toggled the insert mode
  TRecordKeyEvent OnRecordKey;      // every key and character, for macro recording
  TNotifyEvent OnConfirmOverwrite;  // before a typed character overwrites a visible one

  // ---- editing at the caret or selection
  // Replaces the selection by the text, or inserts it at the caret.
  bool InsertText(std::string_view text);
  // Types one character as the keyboard does (overwrite mode, accents, Enter).
  bool TypeChar(unsigned char c);
  // n > 0 deletes n characters after the caret, n < 0 deletes -n before it;
  // a line end is always deleted whole.
  bool DeleteChars(int32_t n);
  void DeleteSelection() override;
  void DeleteLine();
  void DeleteToLineEnd();
  void DeleteToWordEnd();
  void EncloseSelection(std::string_view prefix, std::string_view suffix);
  void EnclosePair(std::string_view pair);
  // n > 0 inserts n blanks at the start of every selected line, n < 0
  // removes up to -n leading blanks or tabs; one undo step, one notification.
  bool IndentLines(int32_t n);
  // Enter (13), Tab (9) or Backspace (8) with automatic indentation.
  bool SmartKey(int key);
  bool EnsureLineEnd(int64_t offsetOrLine, bool byOffset);
  // Cut that leaves a read-only editor alone (the view's Cut would copy).
  void Cut();
  void PasteFromClipboard() override;
  // Inserts text that came from outside (clipboard, drop) after the user
  // agreed to any characters the code page cannot hold.
  bool InsertForeignText(const QString& text, const char* what);

  // ---- undo
  bool Undo();
  bool Redo();
  bool CanUndo() const;
  bool CanRedo() const;
  void ClearUndo();

  // ---- edits at an offset, without undo (they clear the undo log)
  virtual bool InsertTextAt(int64_t& offset, std::string_view text);
  virtual bool DeleteTextAt(int64_t offset, int32_t count);

  // ---- drag and drop
  // The end of a text drag onto this editor: inserts the text at the
  // offset and selects it (caret at its start). With `source` this editor
  // and not `copy`, the source range (sourceStart, sourceLength) goes in
  // the same undo step: a move.
  bool DropText(int64_t offset, std::string_view text, TTextEditor* source, int64_t sourceStart,
                int32_t sourceLength, bool copy);
  bool DragOver(TTextDrop& drop, TDragState state) override;
  void DragDrop(TTextDrop& drop) override;
  void DoStartDrag(TTextDragObject*& dragObject) override;
  void EndDrag(TTextDragObject& drag, Qt::DropAction action) override;
  // The clipboard gets the exact bytes under the private type as well.
  bool CopyTextOut(std::string text) override;

  // ---- text access of the view, answered from the buffer
  void Reformat() override;
  int64_t DisplayLineCount() override;
  int32_t DisplayLineLength(int64_t line) override;
  bool GetDisplayLine(int64_t line, std::string& text) override;
  bool GetDisplayLineView(int64_t line, std::string_view& text, std::string& scratch) override;
  void GetSelText(std::string& text) override;
  int64_t LineCount() override;
  int32_t LineLength(int64_t line) override;
  bool GetLine(int64_t line, std::string& text) override;
  int64_t TextLength() override;
  void GetAllText(std::string& text) override;
  void SetText(std::string_view text) override;
  int64_t ReadText(char* buffer, int64_t size, int64_t offset) override;
  bool OffsetToPoint(int64_t offset, TTextPoint& point) override;
  bool PointToOffset(const TTextPoint& point, int64_t& offset) override;
  bool OffsetToLine(int64_t offset, int64_t& line, int32_t& column) override;
  bool LineToOffset(int32_t column, int64_t line, int64_t& offset) override;
  intptr_t FindLineTag(int64_t line, int32_t& offset, uint16_t key) override;
  int64_t FindTaggedLine(intptr_t value, uint16_t key, int64_t first, int64_t last) override;
  bool AddLineTag(int64_t line, int32_t offset, bool ownsValue, intptr_t value, uint16_t key) override;
  bool RemoveLineTags(int64_t line, uint16_t key, intptr_t value, int32_t offset) override;
  void SelectionChanged() override;

  // The editor's own state markers in the buffer's marker list (base + 0 ... + 3).
  int32_t SavedStateBase() const { return savedStateBase_; }
  bool StateSaved() const { return stateSaved_; }

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  // The editor's part of key handling after the view's; a consumed key is set to 0.
  void EditorKeyDown(uint16_t& key, TShiftState shift);
  // One typed character (after OnRecordKey).
  void KeyPress(unsigned char c);

private:
  // Undoes (redo false) or redoes one step of the buffer's history and
  // selects the text it restored.
  bool stepHistory(bool redo);
  // Marks the editor's own edits, whose changes the operation follows itself.
  struct TEditScope {
    explicit TEditScope(TTextEditor& editor) : editor_(editor) { ++editor_.editDepth_; }
    ~TEditScope() { --editor_.editDepth_; }
    TTextEditor& editor_;
  };

  void BufferChanged(TEditBuffer* sender, const TChangeInfo* change) override;
  void attachBuffer(TEditBuffer* buffer);
  void detachBuffer();
  TEditBuffer* ensureBuffer();
  // The caret position, re-placed at `offset`; null without a buffer.
  TEditPos* caretAt(int64_t offset);
  TEditPos* spareAt(int64_t offset);
  void caretAfterEdit(int64_t offset);
  bool insertAtCaret(std::string_view text);
  bool deleteRange(int64_t start, int64_t count);
  bool deleteSelectionRange();
  // Offsets inside a two-character line end moved to its start or end.
  int64_t outsideLineEnd(int64_t offset, bool forward);
  void insertTabBlanks();
  TLongestLine::TWidest measureLines(int32_t first, int32_t last);
  void rebuildLongest();
  void afterChange(bool deferred);
  // Follows a change made elsewhere (another editor, the program) with this
  // editor's caret and selection.
  void followForeignChange(const TChangeInfo& change);
  void saveViewState();
  void restoreViewState();
  void dropViewState();
  void notifyChange();
  void setOption(uint32_t bit, bool on) { options_ = on ? (options_ | bit) : (options_ & ~bit); }
  // The text offset a drop at the viewport point goes to (0 in an empty
  // text), -1 when the point maps to none.
  int64_t dropOffsetAt(const QPoint& pos);
  // Types text that came from the keyboard or an input method; characters
  // the code page cannot hold are refused with a beep.
  void typeText(const QString& text);
  bool typeChar(unsigned char c, bool moreWaiting);
  // One character from the keyboard: recorded, then Tab rules, then typed.
  void pressChar(unsigned char c, bool moreWaiting);

  TEditBuffer* buffer_ = nullptr;
  TEditPos* caretPos_ = nullptr;
  TEditPos* sparePos_ = nullptr;
  int32_t lastEditPos_ = -1;
  bool notifying_ = false;
  bool stateSaved_ = false;
  bool contextMenuActive_ = false;
  bool restoringState_ = false;
  uint32_t options_ = kDefaultOptions;
  unsigned char lastTyped_ = 0;
  int32_t savedStateBase_ = 0;
  // Own edits in progress: changes they report are followed by the
  // operation itself, not as foreign changes.
  int32_t editDepth_ = 0;
  // The caret's offset as of the last selection change, for following a
  // foreign change (the caret point alone no longer maps after it).
  int64_t caretOffset_ = 0;
  TLongestLine longest_;
  int32_t longestTabSize_ = 0;
  QTimer longestTimer_;  // the exact width after the longest line shrank
};

#pragma once
// TEditFrame: the panel that holds one document. An editing control
// (TTextEditor over an edit buffer) fills it; a pop-up menu (Pup) and two
// menus for the host's menu bar ("&Edit" in group 10, "Fi&nd" in group 20)
// carry its commands. The frame turns commands and keys into editing calls,
// keeps the document's options, highlighter, bracket marks, incremental
// search and automatic paste, and asks its host window (TFrameHost) for
// everything beyond the document: searching with the dialogs, the status
// bar, templates, second views, macros.
//
// Keys: the frame sees the editor's keys first. Incremental search takes
// them while it runs; then come the frame's own keys and the shortcuts of
// its menu items. Shortcuts fire only while the frame's editor has the
// focus, so several frames in one window never compete for a key.
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "editor/BracketMatch.h"
#include "editor/EditOptions.h"
#include "editor/FrameHost.h"
#include "editor/WordCompletion.h"
#include "highlight/CustomHighlighter.h"
#include "platform/KeyCodes.h"

class QAction;
class QListWidget;
class QMenu;
class TCustomIniFile;
class TFGotoLine;
class TTextEditor;

// A menu the host merges into its menu bar, ordered by group.
struct TFrameMenu {
  int GroupIndex;
  QMenu* Menu;
};
constexpr int kFrameEditMenuGroup = 10;
constexpr int kFrameFindMenuGroup = 20;

// The history of "Ask html &tag..." answers (a section below the editor's "MRU" key).
constexpr const char* kHtmlTagHistory = "HtmlTag";

class TEditFrame : public QWidget, public THighlighterOwner {
  Q_OBJECT

public:
  explicit TEditFrame(QWidget* parent = nullptr);
  ~TEditFrame() override;

  TTextEditor* Editor() const { return editor_; }

  // ---- the host
  // A host set here wins; otherwise the nearest parent widget that is one.
  void SetHost(TFrameHost* host) { host_ = host; }
  TFrameHost* Host() const;
  // Sends a request to the host; 0 without one.
  intptr_t Request(TFrameRequest code);

  // ---- options
  TEditOptions* Options() const { return options_.get(); }
  // Uses a level shared with other holders (a second view takes the
  // document's) and applies all of it.
  void SetOptions(TEditOptions* options);
  // Gives the document its own level below `parent` (the file type's, or
  // the global one). A new level is named by the file name, loaded from its
  // section when that exists and then stored again on saving; a frame that
  // has its level only moves it below the new parent.
  void AttachOptions(TEditOptions* parent, TCustomIniFile* store);
  // Puts option values into the editor: flags, gutter, tab width, highlighter.
  void ApplyOptions(TEditOptionSet changed);

  // ---- the document
  const std::string& FileName() const { return fileName_; }
  // A new name (Save As): the host is told (request 81) and the file's
  // option level follows the file: it is renamed, and a stored level is
  // written under the new name in `store` (when given).
  void SetFileName(const std::string& fileName, TCustomIniFile* store = nullptr);
  bool ReadOnly() const;
  void SetReadOnly(bool value);
  // The frame whose text this one shows (a second view), and the views of this one.
  TEditFrame* ViewOf() const { return viewOf_; }
  void SetViewOf(TEditFrame* frame);
  const std::vector<TEditFrame*>& Views() const { return views_; }
  // After loading or saving: the next change is reported again (request 82).
  void ResetModifiedReport() { modifiedReported_ = false; }
  // Called after an undo that left nothing to undo, so that the document can
  // compare its text with the saved one.
  std::function<void(TEditFrame& frame)> OnUndoneToStart;
  // Replaces the text (a document's load): no change report, nothing to undo.
  void LoadText(std::string_view text);

  // ---- highlighter
  const std::string& HighlighterName() const { return highlighterName_; }
  bool HighlighterChanged() const { return highlighterChanged_; }
  void SetHighlighterChanged(bool value) { highlighterChanged_ = value; }
  // Chooses the highlighter: the one the options name, "(none)" for none,
  // else by file name and text. Used after loading and saving; after a
  // save, a highlighter that stays reads the text again (rereadWhenSame).
  void ChooseHighlighter(bool rereadWhenSame = false);

  // ---- menus
  QMenu* Pup() const { return pup_; }
  // The menus for the host's menu bar, in group order.
  std::vector<TFrameMenu> MenuBarMenus() const;
  // What opening a menu does: enables items, moves Ctrl+Z between "&Undo"
  // and "&Last change". Also done before a shortcut is looked up.
  void UpdateMenuStates();
  // A menu item by its name ("mnUndo", "pupDelLine" ...); none when unknown.
  QAction* Action(std::string_view name) const;
  // Runs the enabled menu item with this shortcut; answers whether one ran.
  bool HandleShortCut(TShortCut shortCut);
  // The three lines of the "&Info" item (the third empty without a selection).
  std::vector<std::string> InfoLines();

  // ---- commands (the handlers of the menu items)
  void DeleteLine();
  void DeleteToLineEnd();
  void DeleteToWordEnd();
  void IndentSelection(int32_t columns);
  // "&Paranthesise": bracket items (tags 1 to 8) and HTML tag items (1 to 7).
  void WrapWithBrackets(int tag);
  void WrapWithHtml(int tag);
  void WrapWithHtmlTag(std::string_view answer);
  void AskHtmlTag();
  void HtmlEntity();
  enum TCaseChange { ccUpper, ccLower, ccToggle };
  void ChangeCase(TCaseChange change);
  void NewLine(bool below);
  void DuplicateLines();
  // Word completion: one candidate replaces the prefix, several open a
  // pop-up list whose choice is applied later, if the text is unchanged.
  void CompleteWord();
  // The open completion list (none when closed), and applying its choice.
  QListWidget* CompletionList() const { return completionList_; }
  void ChooseCompletion(const std::string& word);
  void SelectWordAtCaret();
  void SelectCaretLines();
  void OppositeBrace();
  void SelectInBrace();
  void WalkByIndent(bool down);
  void JumpToDeclaration(bool down);
  // "&Line..." and "&CP...": the dialog, then GotoLine / GotoPosition.
  void AskGotoLine(bool position);
  // Line numbers are 1-based; a line past the end goes to the last line.
  void GotoLine(int64_t line);
  // Answers false (after the message) for a position beyond the text.
  bool GotoPosition(int64_t position);
  void GotoTop();
  void GotoBottom();
  void InsertGuid();
  void InsertRandomByte();
  void InsertShortCut();
  void FindWord(bool down);
  void Undo();
  void Redo();
  void ClearUndo();
  void GotoLastChange();
  void ToggleReadOnly() { SetReadOnly(!ReadOnly()); }

  // ---- bracket marks
  int64_t BracketPos(int index) const { return index == 0 ? bracket1_ : bracket2_; }
  // Marks the bracket at the caret and its partner; nothing when the caret
  // did not move since the last check.
  void CheckBrackets();

  // ---- incremental search
  bool IncSearching() const { return incSearch_ != nullptr; }
  const std::string& IncSearchText() const;
  void StartIncSearch();
  void ToggleIncSearch();
  // Ends it, telling the host how (102 kept, 103 cancelled).
  void EndIncSearch(TFrameRequest how = frqIncSearchCancelled);
  // A key while searching: answers whether the search used it. `ch` is the
  // typed character for printable keys, 0 otherwise.
  bool IncSearchKey(uint16_t key, TShiftState shift, unsigned char ch);

  // ---- automatic paste
  bool AutoPaste() const { return autoPaste_; }
  void SetAutoPaste(bool on);
  // The clipboard changed: paste its text unless it came from this editor.
  void ClipboardChanged();

signals:
  // The frame was told to close (Ctrl+F4); the host frees it.
  void CloseRequested(TEditFrame* frame);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The state of a running incremental search.
  struct TIncSearch {
    struct TStep {
      int64_t Offset;  // where the text was found (the caret, for the first step)
      int64_t Length;  // the length of the text found
    };
    std::string Text;
    std::vector<TStep> History;
    bool CaretKeys = true;
  };

  void buildMenus();
  QAction* addItem(QMenu* menu, const char* name, const char* caption, TShortCut shortCut,
                   std::function<void()> handler);
  void registerShortCut(QAction* action, TShortCut shortCut);
  void hookEditor();
  void editorChanged();
  void selectionChanged();
  void focusChanged(bool focusing);
  // Keys the frame handles before the editor; answers whether it did.
  bool frameKey(uint16_t key, TShiftState shift);
  bool keyWanted(uint16_t key, TShiftState shift, bool typed);
  void select(int64_t start, int64_t length, bool caretAtStart = false);
  // Selection normalised to start and a length of 0 or more.
  void selection(int64_t& start, int64_t& length) const;
  // The lines the selection touches (a selection ending at a line start
  // leaves that line out); the caret's line without a selection.
  void wholeLineSelection(int32_t& first, int32_t& last);
  // Moves the selected lines one line down or up past their neighbour.
  void moveLines(bool down);
  // Beeps and answers false while the document is read-only.
  bool canEdit();
  TTextBlockReader blockReader() const;
  bool insertAtCaret(std::string_view text);
  void replaceSelection(std::string_view text, bool keepSelected);
  std::string lineEndForCaret();
  int64_t textLength() const;
  std::string brackets() const;
  void setBracketMarks(int64_t a, int64_t b);
  void openCompletionList(const std::vector<TCompletion>& candidates);
  void closeCompletionList();
  TFGotoLine& gotoDialog(bool position);
  void reportModified();
  void forwardOptionChange(TEditOptionSet changed);
  bool sharesOptions() const;

  TTextEditor* editor_ = nullptr;
  TFrameHost* host_ = nullptr;
  TRefPtr<TEditOptions> options_;
  std::string fileName_;
  TEditFrame* viewOf_ = nullptr;
  std::vector<TEditFrame*> views_;
  bool modifiedReported_ = false;
  std::string highlighterName_;
  bool highlighterChanged_ = false;

  QMenu* pup_ = nullptr;
  QMenu* mnEdit_ = nullptr;
  QMenu* mnFind_ = nullptr;
  std::unordered_map<std::string, QAction*> actions_;
  // The items with shortcuts in menu order: of several with one key, the
  // first enabled one runs.
  std::vector<QAction*> shortCutOrder_;
  bool lastChangeUsed_ = false;

  int64_t bracket1_ = -1;
  int64_t bracket2_ = -1;
  int64_t bracketCaret_ = -1;

  std::unique_ptr<TIncSearch> incSearch_;
  std::string lastIncText_;

  bool autoPaste_ = false;
  bool ownCopy_ = false;  // the clipboard change comes from this editor's copy

  QListWidget* completionList_ = nullptr;
  int64_t completionStart_ = -1;
  std::string completionPrefix_;
  uint64_t changeSerial_ = 0;  // counts the text's changes, so a late choice sees them
  uint64_t completionSerial_ = 0;

  std::unique_ptr<TFGotoLine> gotoDialog_;
};

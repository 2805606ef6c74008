// TEditFrame: its pop-up menu, the menus it lends the host's menu bar, the
// states of their items and the dispatch of their shortcuts.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>

#include "editor/MenuText.h"
#include "editor/TextCommands.h"
#include "editor/UEditFrame.h"
#include "platform/Format.h"
#include "textbuf/TextEditor.h"

namespace {

constexpr TShortCut kNoKey = 0;
// Each builder ORs modifier flags into a key code, so SC('Y') is Shift+Ctrl+Y.
constexpr TShortCut C(uint16_t key) { return static_cast<TShortCut>(scCtrl | key); }
constexpr TShortCut SC(uint16_t key) { return static_cast<TShortCut>(scShift | scCtrl | key); }
constexpr TShortCut A(uint16_t key) { return static_cast<TShortCut>(scAlt | key); }
constexpr TShortCut SA(uint16_t key) { return static_cast<TShortCut>(scShift | scAlt | key); }
constexpr TShortCut CA(uint16_t key) { return static_cast<TShortCut>(scCtrl | scAlt | key); }
constexpr TShortCut S(uint16_t key) { return static_cast<TShortCut>(scShift | key); }

// Shortcuts of the bracket items (tags 1 to 8) and the HTML items (1 to 7).
constexpr TShortCut kBracketKeys[kBracketWrapCount] = {A('9'),        A(VK_OEM_4), SA(VK_OEM_4), SA(VK_OEM_7),
                                                       A(VK_OEM_7),   A(VK_OEM_COMMA), A(VK_DIVIDE), A('5')};
// Indexed by tag - 1, in the same order as the wrap commands.
constexpr TShortCut kHtmlKeys[kHtmlWrapCount] = {SA('B'), SA('I'), SA('U'), SA('A'), SA('F'), SA('1'), SA('N')};

// A clipboard holding only empty text counts as having none.
bool clipboardHasText() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data && data->hasText() && !data->text().isEmpty();
}

}  // namespace

// Registers the item under its object name for Action(). A null handler makes an item that
// triggers nothing, like the info lines.
QAction* TEditFrame::addItem(QMenu* menu, const char* name, const char* caption, TShortCut shortCut,
                             std::function<void()> handler) {
  auto* action = new QAction(QString::fromLatin1(caption), menu);
  action->setObjectName(name);
  if (handler) connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
  menu->addAction(action);
  registerShortCut(action, shortCut);
  actions_.emplace(name, action);
  return action;
}

void TEditFrame::registerShortCut(QAction* action, TShortCut shortCut) {
  // The frame dispatches its shortcuts itself (HandleShortCut) while its
  // editor has the focus; the key sequence on the item is for showing it,
  // and its context keeps Qt from firing it window-wide.
  action->setProperty("quillShortCut", static_cast<uint>(shortCut));
  action->setShortcutContext(Qt::WidgetShortcut);
  action->setShortcut(shortCut ? ShortCutToKeySequence(shortCut) : QKeySequence());
  auto& order = shortCutOrder_;
  // shortCutOrder_ keeps first-registration order, and re-registering does not move an item.
  // HandleShortCut tries items in this order.
  if (std::find(order.begin(), order.end(), action) == order.end()) order.push_back(action);
}

void TEditFrame::buildMenus() {
  pup_ = new QMenu(this);
  pup_->setObjectName("Pup");

  QMenu* info = pup_->addMenu("&Info");
  info->setObjectName("pupInfo");
  // The three lines are filled from InfoLines each time the submenu opens; empty lines are hidden.
  for (const char* name : {"pupInfo1", "pupInfo2", "pupInfo3"}) {
    QAction* line = addItem(info, name, "", kNoKey, nullptr);
    line->setEnabled(false);
  }
  connect(info, &QMenu::aboutToShow, this, [this] {
    std::vector<std::string> lines = InfoLines();
    const char* names[] = {"pupInfo1", "pupInfo2", "pupInfo3"};
    for (size_t i = 0; i < 3; ++i) {
      QAction* a = Action(names[i]);
      a->setText(QString::fromStdString(lines[i]));
      a->setVisible(!lines[i].empty());
    }
  });

  QMenu* edit = pup_->addMenu("&Edit");
  QMenu* del = edit->addMenu("&Delete");
  addItem(del, "pupDelLine", "&Line", C('Y'), [this] { DeleteLine(); });
  addItem(del, "pupDelToEnd", "To line &end", SC('Y'), [this] { DeleteToLineEnd(); });
  addItem(del, "pupDelWordEnd", "To &word-end", C('T'), [this] { DeleteToWordEnd(); });
  QMenu* indent = edit->addMenu("&Indent");
  addItem(indent, "pupIndentInc", "&Increase", SC('I'), [this] { IndentSelection(2); });
  addItem(indent, "pupIndentDec", "D&ecrease", SC('U'), [this] { IndentSelection(-2); });
  QMenu* wrap = edit->addMenu("&Paranthesise");
  for (int tag = 1; tag <= kBracketWrapCount; ++tag) {
    std::string name = "pupPar" + std::to_string(tag);
    addItem(wrap, name.c_str(), BracketWrapCommand(tag).Caption, kBracketKeys[tag - 1], [this, tag] { WrapWithBrackets(tag); });
  }
  wrap->addSeparator();
  for (int tag = 1; tag <= kHtmlWrapCount; ++tag) {
    std::string name = "pupHtml" + std::to_string(tag);
    QAction* a = addItem(wrap, name.c_str(), "", kHtmlKeys[tag - 1], [this, tag] { WrapWithHtml(tag); });
    a->setText(MenuTextOf(QString::fromLatin1(HtmlWrapCommand(tag).Caption)));
  }
  wrap->addSeparator();
  addItem(wrap, "pupAskTag", "Ask html &tag...", SA('T'), [this] { AskHtmlTag(); });
  // In Qt menu text "&&" is a literal ampersand, so this item reads "&Sel;".
  addItem(wrap, "pupEntity", "&&Sel;", A('7'), [this] { HtmlEntity(); });
  QMenu* special = edit->addMenu("&Special");
  addItem(special, "pupInsTemplate", "Insert &template", C('J'), [this] { Request(frqInsertTemplate); });
  addItem(special, "pupInsShortCut", "Insert &shortcut", SC(VK_F9), [this] { InsertShortCut(); });
  special->addSeparator();
  addItem(special, "pupUpperCase", "&Upper case", C('U'), [this] { ChangeCase(ccUpper); });
  addItem(special, "pupLowerCase", "&Lower case", C('L'), [this] { ChangeCase(ccLower); });
  // Shares Shift+Ctrl+U with pupIndentDec, which is registered earlier, so HandleShortCut triggers
  // the indent item while it is enabled.
  addItem(special, "pupToggleCase", "To&ggle case", SC('U'), [this] { ChangeCase(ccToggle); });
  special->addSeparator();
  addItem(special, "pupNewLineBelow", "New &line below", C('M'), [this] { NewLine(true); });
  addItem(special, "pupNewLineAbove", "New &line above", SC('M'), [this] { NewLine(false); });
  addItem(special, "pupDupLines", "&Dup line(s)", SC('D'), [this] { DuplicateLines(); });
  addItem(special, "pupComplete", "Complete word", C(VK_SPACE), [this] { CompleteWord(); });
  // pupAutoPaste and mnAutoPaste toggle the same autoPaste_ flag; UpdateMenuStates sets both check
  // marks.
  QAction* autoPaste = addItem(edit, "pupAutoPaste", "&Auto paste", kNoKey, [this] { SetAutoPaste(!autoPaste_); });
  autoPaste->setCheckable(true);
  addItem(edit, "pupViewClip", "View &clipboard", CA('C'), [this] { Request(frqViewClipboard); });

  QMenu* sel = pup_->addMenu("&Select");
  addItem(sel, "pupSelWord", "&Word", C('W'), [this] { SelectWordAtCaret(); });
  addItem(sel, "pupSelLine", "&Line", SC('L'), [this] { SelectCaretLines(); });
  addItem(sel, "pupOppBrace", "&Opposite brace", C(VK_OEM_6), [this] { OppositeBrace(); });
  addItem(sel, "pupSelInBrace", "Select &in brace", C(VK_OEM_4), [this] { SelectInBrace(); });
  addItem(sel, "pupSelAll", "&All", C('A'), [this] { editor_->SelectAll(); });
  addItem(sel, "pupWalkUp", "Walk by indent &up", A(VK_UP), [this] { WalkByIndent(false); });
  addItem(sel, "pupWalkDown", "Walk by indent &down", A(VK_DOWN), [this] { WalkByIndent(true); });

  QMenu* find = pup_->addMenu("&Find");
  addItem(find, "pupFindDlg", "&Find...", C('F'), [this] { Request(frqFind); });
  addItem(find, "pupFindNext", "Find &next", VK_F3, [this] { Request(incSearch_ ? frqIncFindForward : frqFindNext); });
  addItem(find, "pupFindPrior", "Find &prior", S(VK_F3),
          [this] { Request(incSearch_ ? frqIncFindBackward : frqFindPrior); });
  addItem(find, "pupReplace", "&Replace...", C('R'), [this] { Request(frqReplace); });
  addItem(find, "pupIncSearch", "&Incremental", C('E'), [this] { ToggleIncSearch(); });
  addItem(find, "pupFindWordUp", "Find word &up", CA(VK_UP), [this] { FindWord(false); });
  addItem(find, "pupFindWordDown", "Find word &down", CA(VK_DOWN), [this] { FindWord(true); });

  QMenu* go = pup_->addMenu("&Go to");
  addItem(go, "pupGotoLine", "&Line...", C('G'), [this] { AskGotoLine(false); });
  addItem(go, "pupGotoCP", "&CP...", SC('G'), [this] { AskGotoLine(true); });
  addItem(go, "pupGotoTop", "&Top", C(VK_HOME), [this] { GotoTop(); });
  addItem(go, "pupGotoBottom", "&Bottom", C(VK_END), [this] { GotoBottom(); });

  QMenu* code = pup_->addMenu("&Code");
  addItem(code, "pupGenGuid", "Gen &GUID", SA('G'), [this] { InsertGuid(); });
  addItem(code, "pupGenRandom", "Gen &Random", SA('R'), [this] { InsertRandomByte(); });

  QMenu* macro = pup_->addMenu("&Macro");
  addItem(macro, "pupMacroList", "&List...", CA('M'), [this] { Request(frqMacroList); });
  addItem(pup_, "pupOpenView", "Open &view", kNoKey, [this] { Request(frqOpenView); });
  addItem(pup_, "pupClosePage", "Close page", C(VK_F4), [this] { emit CloseRequested(this); });

  // The menus of the host's menu bar.
  mnEdit_ = new QMenu("&Edit", this);
  mnEdit_->setObjectName("mnEdit");
  addItem(mnEdit_, "mnUndo", "&Undo", C('Z'), [this] { Undo(); });
  addItem(mnEdit_, "mnRedo", "&Redo", SC('Z'), [this] { Redo(); });
  addItem(mnEdit_, "mnClearUndo", "Cl&ear undo", kNoKey, [this] { ClearUndo(); });
  addItem(mnEdit_, "mnLastChange", "&Last change", kNoKey, [this] { GotoLastChange(); });
  mnEdit_->addSeparator();
  addItem(mnEdit_, "mnCopy", "&Copy", C('C'), [this] { editor_->CopyToClipboard(); });
  addItem(mnEdit_, "mnCut", "Cu&t", C('X'), [this] { editor_->Cut(); });
  addItem(mnEdit_, "mnPaste", "&Paste", C('V'), [this] { editor_->PasteFromClipboard(); });
  addItem(mnEdit_, "mnSelectAll", "Select &all", C('A'), [this] { editor_->SelectAll(); });
  mnEdit_->addSeparator();
  QAction* readOnly = addItem(mnEdit_, "mnReadOnly", "&Read-only", kNoKey, [this] { ToggleReadOnly(); });
  readOnly->setCheckable(true);
  QAction* autoPaste2 = addItem(mnEdit_, "mnAutoPaste", "", kNoKey, [this] { SetAutoPaste(!autoPaste_); });
  // Takes the pop-up item's caption, so both auto-paste items read alike.
  autoPaste2->setText(autoPaste->text());
  autoPaste2->setCheckable(true);

  mnFind_ = new QMenu("Fi&nd", this);
  mnFind_->setObjectName("mnFind");
  addItem(mnFind_, "mnFindDlg", "&Find", C('F'), [this] { Request(frqFind); });
  addItem(mnFind_, "mnFindNext", "Find &next", VK_F3, [this] { Request(incSearch_ ? frqIncFindForward : frqFindNext); });
  addItem(mnFind_, "mnFindPrior", "Find &prior", S(VK_F3),
          [this] { Request(incSearch_ ? frqIncFindBackward : frqFindPrior); });
  addItem(mnFind_, "mnIncSearch", "&Incremental search", C('E'), [this] { ToggleIncSearch(); });
  addItem(mnFind_, "mnFindInFiles", "Find in fil&es", SC('F'), [this] { Request(frqFindInFiles); });
  addItem(mnFind_, "mnReplace", "&Replace", C('R'), [this] { Request(frqReplace); });

  // States are refreshed just before each of the three menus shows.
  for (QMenu* menu : {pup_, mnEdit_, mnFind_})
    connect(menu, &QMenu::aboutToShow, this, [this] { UpdateMenuStates(); });
}

std::vector<TFrameMenu> TEditFrame::MenuBarMenus() const {
  return {{kFrameEditMenuGroup, mnEdit_}, {kFrameFindMenuGroup, mnFind_}};
}

QAction* TEditFrame::Action(std::string_view name) const {
  auto it = actions_.find(std::string(name));
  return it == actions_.end() ? nullptr : it->second;
}

void TEditFrame::UpdateMenuStates() {
  // Find next and Find prior work during an incremental search, or when the host answers nonzero
  // for frqHasFindText.
  const bool canFindNext = incSearch_ || Request(frqHasFindText) != 0;
  Action("mnFindNext")->setEnabled(canFindNext);
  Action("mnFindPrior")->setEnabled(canFindNext);
  Action("pupFindNext")->setEnabled(canFindNext);
  Action("pupFindPrior")->setEnabled(canFindNext);
  const bool writable = !ReadOnly();
  for (const char* name : {"mnReplace", "pupReplace", "mnAutoPaste", "pupAutoPaste"}) Action(name)->setEnabled(writable);
  Action("pupViewClip")->setEnabled(clipboardHasText());
  Action("mnReadOnly")->setChecked(ReadOnly());
  Action("mnAutoPaste")->setChecked(autoPaste_);
  Action("pupAutoPaste")->setChecked(autoPaste_);

  const bool canUndo = editor_->CanUndo();
  const bool canRedo = editor_->CanRedo();
  Action("mnUndo")->setEnabled(canUndo);
  Action("mnRedo")->setEnabled(canRedo);
  Action("mnClearUndo")->setEnabled(canUndo || canRedo);
  const int32_t last = editor_->LastEditPos();
  const bool lastChange = last >= 0 && editor_->CaretPos() != last && !lastChangeUsed_;
  QAction* lastItem = Action("mnLastChange");
  lastItem->setEnabled(lastChange);
  // Ctrl+Z moves between two items. After an edit with the caret moved away and the change not yet
  // visited, Ctrl+Z first jumps to the change. GotoLastChange then sets lastChangeUsed_, so the
  // next Ctrl+Z undoes.
  registerShortCut(lastItem, lastChange ? C('Z') : kNoKey);
  registerShortCut(Action("mnUndo"), lastChange ? kNoKey : C('Z'));
}

bool TEditFrame::HandleShortCut(TShortCut shortCut) {
  // A shortcut without a key part, or one no item carries, is left to the editor.
  if (ShortCutKey(shortCut) == 0) return false;
  bool known = false;
  for (QAction* action : shortCutOrder_)
    if (action->property("quillShortCut").toUInt() == shortCut) known = true;
  if (!known) return false;
  // States are refreshed first so that enabled flags, and the Ctrl+Z owner, match the current
  // text. The first enabled item with this shortcut triggers.
  UpdateMenuStates();
  for (QAction* action : shortCutOrder_) {
    if (action->property("quillShortCut").toUInt() != shortCut) continue;
    if (!action->isEnabled()) continue;
    action->trigger();
    return true;
  }
  // A disabled item keeps its key from the editor too.
  return known;
}

std::vector<std::string> TEditFrame::InfoLines() {
  std::vector<std::string> lines(3);
  int64_t start, length;
  selection(start, length);
  // Position readings come from the selection start, or from the caret without a selection.
  const int64_t at = length > 0 ? start : editor_->CaretPos();
  int64_t line = 0;
  int32_t column = 0;
  editor_->OffsetToLine(std::max<int64_t>(at, 0), line, column);
  lines[0] = Format("Row=%d , Col=%d , Cp=%d", line + 1, column + 1, at);
  lines[1] = Format("Size=%.0n, Lines=%.0n", static_cast<double>(textLength()),
                    static_cast<double>(editor_->LineCount()));
  if (length > 0) {
    TTextPoint s = editor_->SelStartPoint(), e = editor_->SelEndPoint();
    if (e.Line > s.Line) {
      // A selection from row 2 column 3 to row 4 column 0 counts 2 lines; ending at column 1 would
      // count 3.
      int64_t count = e.Line - s.Line + (e.Col > 0 ? 1 : 0);
      lines[2] = Format("SelLen=%d, %d lines", length, count);
    } else {
      lines[2] = Format("SelLen=%d", length);
    }
  }
  return lines;
}

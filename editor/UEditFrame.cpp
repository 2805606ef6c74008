/*
 * Wraps one TTextEditor in a widget that is either the frame of a document or a view onto another
 * frame's document. It hooks the editor's callbacks and event filter and sends requests to the
 * nearest TFrameHost. It applies an option level to the editor and picks a highlighter from the
 * options, or else from the file name and first lines. It keeps bracket marks in step with the
 * caret and can paste whatever lands on the clipboard. A view shares its document frame's buffer
 * and option level through viewOf_ and views_, and the document frame passes option changes on to
 * its views.
 */
#include "editor/UEditFrame.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QVBoxLayout>

#include <algorithm>

#include "editor/BracketMatch.h"
#include "editor/FGotoLine.h"
#include "files/CustomIniFile.h"
#include "highlight/Highlighters.h"
#include "platform/CodePage.h"
#include "platform/QtText.h"
#include "textbuf/TextEditor.h"
#include "util/DiagLog.h"

// The editor is made and hooked before SetOptions, because applying a level writes straight to
// editor_; the default level gives the frame options before any host attaches its own.
TEditFrame::TEditFrame(QWidget* parent) : QWidget(parent) {
  setObjectName("EditFrame");
  editor_ = new TTextEditor(this);
  editor_->setObjectName("Editor");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(editor_);
  setFocusProxy(editor_);
  hookEditor();
  buildMenus();
  SetOptions(TRefPtr<TEditOptions>(new TEditOptions).get());
}

TEditFrame::~TEditFrame() {
  // Ending a running incremental search as cancelled lets the host clear its status text before
  // the frame disappears.
  if (incSearch_) EndIncSearch(frqIncSearchCancelled);
  SetAutoPaste(false);
  closeCompletionList();
  // Only a level the frame handles itself loses its handler; a shared level keeps the document
  // frame's handler.
  if (options_ && !sharesOptions()) options_->SetChangeHandler(nullptr);
  // Unlinking both ways leaves no document frame or view holding a pointer to this frame.
  if (viewOf_) std::erase(viewOf_->views_, this);
  for (TEditFrame* view : views_) view->viewOf_ = nullptr;
  views_.clear();
  // The editor goes before the highlighters this frame owns, and tells
  // the frame nothing on its way.
  editor_->removeEventFilter(this);
  editor_->viewport()->removeEventFilter(this);
  editor_->OnChange = nullptr;
  editor_->OnSelChange = nullptr;
  editor_->OnModeChange = nullptr;
  editor_->OnFocus = nullptr;
  editor_->OnCopyText = nullptr;
  editor_->SetHighlighter(nullptr);
  delete editor_;
  editor_ = nullptr;
}

// ---- the host ---------------------------------------------------------------------

TFrameHost* TEditFrame::Host() const {
  // A host set in host_ wins; otherwise the nearest ancestor widget that is a TFrameHost answers.
  if (host_) return host_;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* host = dynamic_cast<TFrameHost*>(w)) return host;
  return nullptr;
}

intptr_t TEditFrame::Request(TFrameRequest code) {
  TFrameHost* host = Host();
  // With no host, every request answers 0.
  return host ? host->FrameRequest(code, this) : 0;
}

// ---- options ----------------------------------------------------------------------

void TEditFrame::SetOptions(TEditOptions* options) {
  // A null level or the level already held changes nothing; eoHighlighter is left out so choosing
  // a highlighter stays with the callers, such as SetViewOf.
  if (!options || options == options_.get()) return;
  if (options_ && !sharesOptions()) options_->SetChangeHandler(nullptr);
  options_ = options;
  // A view shares the document's level; the document's frame applies the
  // changes to its views, so the level keeps that frame's handler.
  if (!sharesOptions())
    options_->SetChangeHandler([this](TEditOptions&, TEditOptionSet changed) { forwardOptionChange(changed); });
  ApplyOptions(kAllEditOptions & ~EditOptionBit(eoHighlighter));
}

// True only for a view whose level is its document frame's level.
bool TEditFrame::sharesOptions() const { return viewOf_ && viewOf_->options_.get() == options_.get(); }

void TEditFrame::AttachOptions(TEditOptions* parent, TCustomIniFile* store) {
  // A file level the frame already holds (named after the file, with a parent) is only moved under
  // the new parent, so its values survive.
  if (options_ && options_->Name() == fileName_ && !fileName_.empty() && options_->Parent()) {
    options_->SetParent(parent);
    return;
  }
  TRefPtr<TEditOptions> own(new TEditOptions(parent, fileName_));
  // A level stored before stays stored, so that the user's "Stored" holds
  // across sessions; a new one is written only once the user asks for it.
  bool loaded = store && !fileName_.empty() && own->LoadLevel(*store);
  // Stored is true only when a level for this file name was found and loaded from the store.
  own->SetStored(loaded);
  SetOptions(own.get());
}

void TEditFrame::forwardOptionChange(TEditOptionSet changed) {
  ApplyOptions(changed);
  for (TEditFrame* view : views_)
    if (view->options_.get() == options_.get()) view->ApplyOptions(changed);
}

void TEditFrame::ApplyOptions(TEditOptionSet changed) {
  // Each changed bit sets one editor property; for example eoSelectBar chooses a gutter width of 8
  // when set and 2 otherwise.
  const TEditOptions& o = *options_;
  if (changed & EditOptionBit(eoAutoIndent)) editor_->SetAutoIndent(o.AutoIndent());
  if (changed & EditOptionBit(eoSmartTab)) editor_->SetSmartTab(o.SmartTab());
  if (changed & EditOptionBit(eoUseTab)) editor_->SetUseTab(o.UseTab());
  if (changed & EditOptionBit(eoBackUnindent)) editor_->SetBackspaceUnindent(o.BackUnindent());
  if (changed & EditOptionBit(eoSelectBar)) editor_->SetGutterWidth(o.SelectBar() ? 8 : 2);
  if (changed & EditOptionBit(eoTabSize)) editor_->SetTabSize(o.TabSize());
  if (changed & EditOptionBit(eoHighlighter)) ChooseHighlighter();
}

// ---- the document --------------------------------------------------------------

void TEditFrame::SetFileName(const std::string& fileName, TCustomIniFile* store) {
  if (fileName == fileName_) return;
  const std::string old = fileName_;
  fileName_ = fileName;
  // A level named after the old file follows the rename; a stored one is saved again under the new
  // name, and a failed save is only logged.
  if (options_ && !old.empty() && options_->Name() == old) {
    options_->SetName(fileName);
    if (options_->Stored() && store) {
      options_->SetModified(true);
      try {
        options_->SaveLevel(*store);
      } catch (...) {
        LogException(nullptr, "TEditFrame::SetFileName: storing the options under the new name");
      }
    }
  }
  Request(frqFileNameChanged);
}

bool TEditFrame::ReadOnly() const { return editor_->ReadOnly(); }

void TEditFrame::SetReadOnly(bool value) {
  if (value == ReadOnly()) return;
  editor_->SetReadOnly(value);
  Request(frqStatusRefresh);
}

void TEditFrame::SetViewOf(TEditFrame* frame) {
  // Setting itself as the document is ignored; passing nullptr only unlinks and keeps the buffer
  // and options the view already has.
  if (frame == viewOf_ || frame == this) return;
  if (viewOf_) std::erase(viewOf_->views_, this);
  viewOf_ = frame;
  if (!frame) return;
  frame->views_.push_back(this);
  editor_->SetBuffer(frame->editor_->Buffer());
  SetOptions(frame->Options());
  // Clearing the name lets ChooseHighlighter pick afresh for the shared buffer.
  highlighterName_.clear();
  ChooseHighlighter();
}

void TEditFrame::LoadText(std::string_view text) {
  if (incSearch_) EndIncSearch(frqIncSearchCancelled);
  editor_->SetText(text);
  editor_->ClearUndo();  // a loaded text is where undoing stops
  editor_->SetModified(false);
  // Clearing the flag makes the next edit report the modified state again; bracketCaret_ at -1
  // forces the next bracket check.
  modifiedReported_ = false;
  bracketCaret_ = -1;
}

void TEditFrame::reportModified() {
  // Reports once per modified spell, so repeated edits send only one frqModifiedChanged.
  if (modifiedReported_ || !editor_->Modified()) return;
  modifiedReported_ = true;
  Request(frqModifiedChanged);
}

// ---- highlighter ---------------------------------------------------------------

void TEditFrame::ChooseHighlighter(bool rereadWhenSame) {
  std::string name = options_ ? options_->Highlighter() : std::string();
  // Without a name in the options, the file name and up to the first 8 lines decide; another line
  // is added only while the text is under 4096 characters, so the total can exceed that.
  if (name.empty() && !fileName_.empty()) {
    std::string first;
    editor_->GetLine(0, first);
    for (int64_t line = 1; line < 8 && first.size() < 4096; ++line) {
      std::string more;
      if (!editor_->GetLine(line, more)) break;
      first += more;
    }
    if (!FindHighlighterName(fileName_, std::string_view(first), name)) name.clear();
  }
  // The "no highlighter" entry picked in a menu means the same as no name.
  if (name == kNoHighlighterName) name.clear();
  TCustomHighlighter* current = editor_->Highlighter();
  if (name.empty()) {
    if (current) {
      editor_->SetHighlighter(nullptr);
      highlighterChanged_ = true;
    }
    highlighterName_.clear();
    return;
  }
  // The same highlighter, compared without case, is kept; rereadWhenSame only reinitialises it.
  if (current && AnsiSameText(current->HighlighterName(), name)) {
    highlighterName_ = current->HighlighterName();
    if (rereadWhenSame) {
      try {
        current->TextInit();
      } catch (...) {
        LogException(nullptr, "TEditFrame::ChooseHighlighter");
      }
    }
    return;
  }
  TCustomHighlighter* created = nullptr;
  try {
    created = CreateHighlighter(nullptr, this, name, current);
  } catch (...) {
    LogException(nullptr, "TEditFrame::ChooseHighlighter");
  }
  if (!created) return;
  try {
    LoadHighlighterAttribs(nullptr, *created);
  } catch (...) {
    // A damaged colour configuration leaves the highlighter's own colours.
  }
  editor_->SetHighlighter(created);
  highlighterName_ = created->HighlighterName().empty() ? name : created->HighlighterName();
  // Set only when the editor got a different highlighter object.
  highlighterChanged_ = created != current;
  bracketCaret_ = -1;
  CheckBrackets();
}

// ---- the editor's events ---------------------------------------------------------

void TEditFrame::hookEditor() {
  editor_->installEventFilter(this);
  editor_->viewport()->installEventFilter(this);
  editor_->OnChange = [this](TCustomScrivel*) { editorChanged(); };
  editor_->OnSelChange = [this](TCustomScrivel*) { selectionChanged(); };
  editor_->OnModeChange = [this](TCustomScrivel*) { Request(frqStatusRefresh); };
  editor_->OnFocus = [this](TCustomScrivel*, bool focusing) { focusChanged(focusing); };
  // Marks the frame's own copies so the automatic paste skips them.
  editor_->OnCopyText = [this](TCustomScrivel*, std::string&, bool&) { ownCopy_ = true; };
}

void TEditFrame::editorChanged() {
  // changeSerial_ counts every change; bracketCaret_ at -1 makes the queued check run even though
  // the caret may not have moved.
  ++changeSerial_;
  bracketCaret_ = -1;
  lastChangeUsed_ = false;
  // The check waits until the change is complete (a command may make several).
  QMetaObject::invokeMethod(this, [this] { CheckBrackets(); }, Qt::QueuedConnection);
  reportModified();
}

void TEditFrame::selectionChanged() {
  CheckBrackets();
  Request(frqStatusRefresh);
}

void TEditFrame::focusChanged(bool focusing) {
  if (!focusing && incSearch_) EndIncSearch(frqIncSearchCancelled);
}

bool TEditFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_->viewport() && event->type() == QEvent::MouseButtonPress) {
    // A click in the text ends a running incremental search as done rather than cancelled.
    if (incSearch_) EndIncSearch(frqIncSearchDone);
    return false;
  }
  // Escape in the completion list closes it and is consumed.
  if (watched == completionList_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    closeCompletionList();
    return true;
  }
  if (watched != editor_) return QWidget::eventFilter(watched, event);
  // Only key presses and shortcut overrides aimed at the editor go further.
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const uint16_t vk = VirtualKeyOf(*key);
  const TShiftState shift = ShiftStateOf(*key) & (ssShift | ssAlt | ssCtrl);
  std::string typed = FromQString(key->text());
  unsigned char ch = typed.size() == 1 ? static_cast<unsigned char>(typed[0]) : 0;
  // ch holds a typed character only for a single byte of 32 or more without Ctrl or Alt; Ctrl+F,
  // for example, gives 0.
  if (ch < 32 || (shift & (ssCtrl | ssAlt))) ch = 0;
  if (event->type() == QEvent::ShortcutOverride) {
    // Keys the frame takes reach the editor (and this filter) as key presses
    // instead of firing a shortcut of the window.
    if (keyWanted(vk, shift, ch != 0)) event->accept();
    return false;
  }
  // Order matters: a running incremental search sees the key first, then the frame's own keys,
  // then the menu shortcuts.
  if (incSearch_ && IncSearchKey(vk, shift, ch)) return true;
  if (frameKey(vk, shift)) return true;
  return HandleShortCut(ShortCut(vk, shift));
}

bool TEditFrame::keyWanted(uint16_t key, TShiftState shift, bool typed) {
  // Must list the keys frameKey and IncSearchKey take, or the window's shortcuts fire before they
  // see them.
  if (incSearch_ && (typed || (shift & ssCtrl) || key == VK_BACK || key == VK_UP || key == VK_DOWN ||
                     key == VK_RETURN || key == VK_RIGHT || key == VK_LEFT || key == VK_PRIOR ||
                     key == VK_NEXT || key == VK_ESCAPE))
    return true;
  const TShortCut sc = ShortCut(key, shift);
  if (sc == ShortCut(VK_UP, ssShift | ssCtrl) || sc == ShortCut(VK_DOWN, ssShift | ssCtrl) || sc == VK_F3 ||
      sc == ShortCut(VK_F3, ssShift) || sc == VK_F5 || sc == VK_F7)
    return true;
  for (const auto& [name, action] : actions_)
    if (action->property("quillShortCut").toUInt() == sc) return true;
  return false;
}

bool TEditFrame::frameKey(uint16_t key, TShiftState shift) {
  const TShortCut sc = ShortCut(key, shift);
  // Ctrl+Shift+Down jumps forward to the declaration, Ctrl+Shift+Up backward.
  if (sc == ShortCut(VK_UP, ssShift | ssCtrl) || sc == ShortCut(VK_DOWN, ssShift | ssCtrl)) {
    JumpToDeclaration(key == VK_DOWN);
    return true;
  }
  auto run = [&](const char* name) {
    // Menu states are refreshed first so a disabled action is not triggered; the key is consumed
    // either way.
    UpdateMenuStates();
    if (QAction* a = Action(name); a && a->isEnabled()) a->trigger();
    return true;
  };
  if (sc == VK_F3) return run("mnFindNext");
  if (sc == ShortCut(VK_F3, ssShift)) return run("mnFindPrior");
  if (sc == VK_F5) return run("pupInsTemplate");
  if (sc == VK_F7) return run("pupFindDlg");
  return false;
}

// ---- bracket marks -------------------------------------------------------------

std::string TEditFrame::brackets() const {
  TCustomHighlighter* h = editor_->Highlighter();
  std::string chars = h ? h->BracketChars() : std::string();
  // The highlighter's bracket characters, or kDefaultBrackets when there is no highlighter or it
  // gives none.
  return chars.empty() ? std::string(kDefaultBrackets) : chars;
}

void TEditFrame::setBracketMarks(int64_t a, int64_t b) {
  bracket1_ = a;
  bracket2_ = b;
  // The marks are kept in the frame and also handed to the highlighter that draws them.
  if (TCustomHighlighter* h = editor_->Highlighter()) h->SetBracketMarks(a, b);
}

void TEditFrame::CheckBrackets() {
  if (!editor_) return;
  const int64_t caret = editor_->CaretPos();
  // Returns at once while the caret has not moved; a negative caret or a bracket without partner
  // clears both marks.
  if (caret == bracketCaret_) return;
  bracketCaret_ = caret;
  if (caret < 0) {
    setBracketMarks(-1, -1);
    return;
  }
  TBracketPair pair = MatchBracketAt(blockReader(), textLength(), caret, brackets());
  if (pair.Partner < 0)
    setBracketMarks(-1, -1);
  else
    setBracketMarks(pair.Bracket, pair.Partner);
}

// ---- automatic paste -----------------------------------------------------------

void TEditFrame::SetAutoPaste(bool on) {
  // The clipboard signal is connected or disconnected only on a real change, so it is never
  // connected twice; both menu items follow the new state.
  if (on == autoPaste_) return;
  autoPaste_ = on;
  QClipboard* clipboard = QApplication::clipboard();
  if (on)
    connect(clipboard, &QClipboard::dataChanged, this, &TEditFrame::ClipboardChanged);
  else
    disconnect(clipboard, &QClipboard::dataChanged, this, &TEditFrame::ClipboardChanged);
  if (QAction* a = Action("pupAutoPaste")) a->setChecked(on);
  if (QAction* a = Action("mnAutoPaste")) a->setChecked(on);
}

void TEditFrame::ClipboardChanged() {
  if (!autoPaste_) return;
  // A copy made by this frame is skipped once, and the flag is reset.
  if (ownCopy_) {
    ownCopy_ = false;
    return;
  }
  if (ReadOnly()) return;
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data || !data->hasText()) return;
  QString text = data->text();
  if (text.isEmpty()) return;
  // Text without a final line break gets the line end used at the caret, so "abc" goes in as a
  // whole line.
  if (!text.endsWith('\n') && !text.endsWith('\r')) text += ToQString(lineEndForCaret());
  // Pasted at the caret: a selection the user made stays in the text.
  editor_->SetCaretAndClearSel(editor_->CaretPos());
  editor_->InsertForeignText(text, "the clipboard");
}

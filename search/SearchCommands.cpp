/*
 * Runs the editor's search dialogs and the searches they start. Each Open method fills its dialog
 * from the kept settings and histories, and installs its callbacks only when it first creates the
 * dialog. takeFindAnswers then copies the dialog's answers back into those settings. FindNext and
 * Replace turn the settings into a request with BuildRequest and hand it, with a target wrapping
 * the view or editor, to the shared find and replace routines. The one search_ object is reused by
 * every call, and an Exception from a search is shown in an error dialog instead of propagating.
 */
#include "search/SearchCommands.h"

#include "files/MruMgr.h"
#include "platform/MessageDialogs.h"
#include "platform/QtText.h"
#include "search/EditorReplace.h"
#include "search/FindReplace.h"
#include "search/ScrivelFind.h"
#include "textbuf/TextEditor.h"

namespace {

// clear() also drops the edit text, so the typed text is saved first and put back after the
// history is reloaded; a missing history leaves the box as it is.
void fillBox(QComboBox* box, const TMruManager* history) {
  if (!history) return;
  const QString text = box->currentText();
  box->clear();
  for (const std::string& item : history->Items()) box->addItem(ToQString(item));
  box->setEditText(text);
}

// The history's item 0 when it has one, else the fallback setting.
std::string newest(const TMruManager* history, const std::string& fallback) {
  return history && history->Count() > 0 ? history->Get(0) : fallback;
}

}  // namespace

TSearchCommands::TSearchCommands(QObject* owner) : QObject(owner) {}

TSearchCommands::~TSearchCommands() = default;

// Cheap checks come before reading the text: a selection that is empty, longer than kMaxSelText,
// not visible or spread over two lines gives no starting text.
std::string TSearchCommands::SelectionAsFindText(TCustomScrivel* view) {
  if (!view || view->SelLength() <= 0 || view->SelLength() > TCustomScrivel::kMaxSelText) return {};
  TScrivelSearchTarget target(view);
  if (!target.SelectionVisible() || view->SelStartPoint().Line != view->SelEndPoint().Line) return {};
  std::string text;
  view->GetSelText(text);
  if (text.find_first_of("\r\n") != std::string::npos) return {};
  // Only a byte above 32 counts as non-blank, so a selection of spaces and tabs gives empty.
  for (unsigned char c : text)
    if (c > 32) return text;
  return {};
}

std::string TSearchCommands::startingFindText(TCustomScrivel* view) const {
  const std::string selected = SelectionAsFindText(view);
  return selected.empty() ? newest(FindMru, FindText) : selected;
}

void TSearchCommands::fillHistories(TFindDlgForm* form) {
  fillBox(form->EFind, FindMru);
  // The form's concrete type decides which extra boxes it has: a replace form gets the replace
  // history, a find-in-files form the path and mask histories.
  if (auto* repl = dynamic_cast<TReplDlgForm*>(form)) fillBox(repl->ERepl, ReplaceMru);
  if (auto* files = dynamic_cast<TFindFilesDlgForm*>(form)) {
    fillBox(files->EPath, PathMru);
    fillBox(files->EMask, MaskMru);
  }
}

void TSearchCommands::addHistory(TMruManager* history, const std::string& text) {
  if (history && !text.empty()) history->Add(text);
}

void TSearchCommands::takeFindAnswers(TCustomFindDialog& dialog) {
  FindText = dialog.FindText;
  Options = dialog.Options;
  // Only the ffRegExp bit comes from the dialog; ffNoUndo and the other bits keep their values.
  Flags = static_cast<uint8_t>(dialog.RegExp ? (Flags | ffRegExp) : (Flags & ~ffRegExp));
  PendingRestart = dialog.Restart;
  addHistory(FindMru, FindText);
}

TTxFindInfo TSearchCommands::BuildRequest(TCustomScrivel* view, bool selected, int direction) {
  TTxFindInfo request;
  const std::string incremental = IncSearchText ? IncSearchText() : std::string();
  request.Options = Options;
  request.Flags = Flags;
  // An active incremental search wins over the selection, and the selection over the stored find
  // text.
  if (!incremental.empty()) {
    request.FindText = incremental;
  } else if (selected) {
    std::string text;
    if (view) view->GetSelText(text);
    // With nothing selected, the word at the caret is looked for.
    if (text.empty() && view) text = view->WordAtCaret();
    request.FindText = text;
    // A search for the selection keeps only the direction bit and no flags, so stored case,
    // whole-word and regex settings do not apply to it.
    request.Options = Options & frDown;
    request.Flags = 0;
  } else {
    request.FindText = FindText;
  }
  if (direction > 0) request.Options |= frDown;
  if (direction < 0) request.Options &= static_cast<uint16_t>(~frDown);
  if (Wrap) request.Flags |= ffWrap;
  request.CodePage = kFindCodePage;
  // The restart asked for by the dialog is used once: only the first request after it carries
  // ffRestart.
  if (PendingRestart) {
    request.Flags |= ffRestart;
    PendingRestart = false;
  }
  if (request.Options & frReplace) request.Flags |= ffNoSelMatch;
  return request;
}

bool TSearchCommands::FindNext(TCustomScrivel* view, int direction, bool selected) {
  if (!view) return false;
  TTxFindInfo request = BuildRequest(view, selected, direction);
  TScrivelSearchTarget target(view);
  try {
    return ::FindNext(target, search_, request);
  } catch (const Exception& e) {
    ErrorDlg(e.Message());
    return false;
  }
}

int TSearchCommands::Replace(TTextEditor* editor, bool all) {
  if (!editor) return 0;
  TTxFindInfo request = BuildRequest(editor, false, 0);
  TEditorReplaceTarget target(editor);
  target.OnStatus = OnStatus;
  // A QPointer is captured, so the callback sees null once the form is destroyed.
  QPointer<TFindDlgForm> form = replaceDialog_ ? replaceDialog_->Form() : nullptr;
  const bool formShown = form && form->isVisible();
  // True only when the form was visible as the replace began and has since been hidden or
  // destroyed; a replace started without the form shown never stops this way.
  target.DialogClosed = [form, formShown] { return formShown && (!form || !form->isVisible()); };
  try {
    return ::ReplaceText(target, search_, request, ReplaceText, all);
  } catch (const Exception& e) {
    ErrorDlg(e.Message());
    return 0;
  }
}

bool TSearchCommands::OpenFind(TCustomScrivel* view) {
  findView_ = view;
  if (!findDialog_) {
    findDialog_ = std::make_unique<TCustomFindDialog>();
    // findView_ is read when the callback runs, so a reused dialog searches the view of the latest
    // OpenFind.
    findDialog_->OnFind = [this](TCustomFindDialog* dialog) {
      takeFindAnswers(*dialog);
      FindNext(findView_);
    };
    findDialog_->OnPrepareForm = [this](TFindDlgForm* form) { fillHistories(form); };
  }
  findDialog_->Owner = Owner;
  findDialog_->FindText = startingFindText(view);
  findDialog_->Options = Options;
  findDialog_->RegExp = Flags & ffRegExp;
  if (findDialog_->Execute()) return true;
  // On cancel the typed find text still goes into the history.
  if (TFindDlgForm* form = findDialog_->Form()) addHistory(FindMru, FromQString(form->EFind->currentText()));
  return false;
}

void TSearchCommands::onReplace(TCustomReplaceDialog& dialog) {
  takeFindAnswers(dialog);
  // Allow Undo is kept inverted as ffNoUndo; takeFindAnswers leaves that bit alone.
  Flags = static_cast<uint8_t>(dialog.AllowUndo ? (Flags & ~ffNoUndo) : (Flags | ffNoUndo));
  // Without frReplace the dialog asked for a plain find next.
  if (!(dialog.Options & frReplace)) {
    FindNext(replaceEditor_);
    return;
  }
  ReplaceText = dialog.ReplaceText;
  addHistory(ReplaceMru, ReplaceText);
  Replace(replaceEditor_, dialog.Options & frReplaceAll);
}

bool TSearchCommands::OpenReplace(TTextEditor* editor) {
  replaceEditor_ = editor;
  if (!replaceDialog_) {
    replaceDialog_ = std::make_unique<TCustomReplaceDialog>();
    replaceDialog_->OnReplace = [this](TCustomFindDialog* dialog) {
      onReplace(static_cast<TCustomReplaceDialog&>(*dialog));
    };
    replaceDialog_->OnFind = [this](TCustomFindDialog* dialog) {
      takeFindAnswers(*dialog);
      FindNext(replaceEditor_);
    };
    replaceDialog_->OnPrepareForm = [this](TFindDlgForm* form) { fillHistories(form); };
  }
  replaceDialog_->Owner = Owner;
  replaceDialog_->FindText = startingFindText(editor);
  replaceDialog_->ReplaceText = newest(ReplaceMru, ReplaceText);
  replaceDialog_->Options = Options;
  replaceDialog_->RegExp = Flags & ffRegExp;
  replaceDialog_->AllowUndo = !(Flags & ffNoUndo);
  // The answer is true whatever Execute returns.
  replaceDialog_->Execute();
  return true;
}

bool TSearchCommands::OpenFindInFiles(TCustomScrivel* view) {
  if (!findFilesDialog_) {
    findFilesDialog_ = std::make_unique<TFindFilesDialog>();
    findFilesDialog_->OnPrepareForm = [this](TFindDlgForm* form) { fillHistories(form); };
  }
  TFindFilesDialog& dialog = *findFilesDialog_;
  dialog.Owner = Owner;
  dialog.FindText = startingFindText(view);
  dialog.Options = Options;
  dialog.RegExp = Flags & ffRegExp;
  // The path is filled only while the dialog has none; the browser folder is used only when no
  // path was stored.
  if (dialog.Path.empty()) dialog.Path = Path.empty() && BrowserFolder ? BrowserFolder() : Path;
  dialog.Mask = newest(MaskMru, Mask);
  dialog.Recurse = Recurse;
  if (!dialog.Execute()) {
    if (auto* form = dynamic_cast<TFindFilesDlgForm*>(dialog.Form())) {
      addHistory(FindMru, FromQString(form->EFind->currentText()));
      addHistory(PathMru, FromQString(form->EPath->currentText()));
      addHistory(MaskMru, FromQString(form->EMask->currentText()));
    }
    return false;
  }
  takeFindAnswers(dialog);
  // Every flag other than ffRegExp is cleared here, ffNoUndo included.
  Flags = dialog.RegExp ? ffRegExp : 0;
  Path = dialog.Path;
  Mask = dialog.Mask;
  Recurse = dialog.Recurse;
  addHistory(PathMru, Path);
  addHistory(MaskMru, Mask);
  if (OnFindInFiles) OnFindInFiles(*this);
  return true;
}

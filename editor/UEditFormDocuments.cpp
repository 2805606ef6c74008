// The main window's documents: open, new, save, reload, close, the on-disk
// round, the recent lists, the Window menu and the detached windows.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "controls/TabPager.h"
#include "editor/ChoiceDialog.h"
#include "editor/DocumentView.h"
#include "editor/FWspSelect.h"
#include "editor/MenuText.h"
#include "editor/SimpleForm.h"
#include "editor/TabOrderDlg.h"
#include "editor/UEditForm.h"
#include "editor/UEditFrame.h"
#include "files/CustomConvert.h"
#include "files/FileSys.h"
#include "files/SimpleRegIniFile.h"
#include "platform/Exceptions.h"
#include "platform/MessageDialogs.h"
#include "platform/QtText.h"
#include "textbuf/TextEditor.h"

namespace {

// At most this many recent names are listed under Reopen; the first ten get the digits 0 to 9 as a
// prefix and the rest get only an indent.
constexpr size_t kReopenMenuEntries = 21;

// name is the file's name or its tail after a "/" (exact case: Linux names differ by case).
bool namesMatch(const std::string& fileName, const std::string& name) {
  // An empty name never matches, and a name longer than the file name cannot be its tail. For
  // example, "/home/a/notes.txt" matches "notes.txt" because the character before the tail is '/',
  // but it does not match "tes.txt" because that character is 'o'.
  if (name.empty() || fileName.size() < name.size()) return false;
  if (fileName.compare(fileName.size() - name.size(), name.size(), name) != 0) return false;
  return fileName.size() == name.size() || fileName[fileName.size() - name.size() - 1] == '/';
}

}  // namespace

// ---------------------------------------------------------------- finding and opening

TEditTabPage* TFEditForm::FindPage(const std::string& name) const {
  // Returns the first page in tab order whose file name matches. A bare name therefore finds
  // whichever open file has that name, even if several files in different folders share it.
  // Untitled pages have an empty FileName, so they never match a non-empty name.
  for (TEditTabPage* page : Pages())
    if (namesMatch(page->FileName, name)) return page;
  return nullptr;
}

// A relative name is taken against the process's current directory. It is then normalised only
// lexically, so "a/./b/../c" becomes "a/c" without touching the disk. Symbolic links are not
// resolved, and a name that does not exist yet still works.
std::string TFEditForm::resolveName(const std::string& name) const {
  std::filesystem::path path(name);
  if (path.is_relative()) path = std::filesystem::current_path() / path;
  return path.lexically_normal().string();
}

TDocumentView* TFEditForm::NewDocument() {
  TDocumentView* view = makeView();
  attachOptions(view);
  TEditTabPage* page = addPage(view, {}, true);
  pager_->SetActiveIndex(pager_->IndexOf(page));
  view->setFocus();
  refreshTitle();
  return view;
}

void TFEditForm::mnFileNewClick() { NewDocument(); }

// Looks for an open page under the name as given, which may be a bare tail, and then under the
// absolute name. It loads the file only when neither lookup succeeds, so opening a file that is
// already open just brings its tab to the front. Returns nullptr for an empty name or a failed
// load.
TDocumentView* TFEditForm::OpenFile(const std::string& givenName, bool readOnly) {
  if (givenName.empty()) return nullptr;
  if (TEditTabPage* page = FindPage(givenName)) {
    pager_->SetActiveIndex(pager_->IndexOf(page));
    return page->View;
  }
  std::string name = resolveName(givenName);
  if (TEditTabPage* page = FindPage(name)) {
    pager_->SetActiveIndex(pager_->IndexOf(page));
    return page->View;
  }
  // The view is built before any page exists, so a failed load only has to delete the view and no
  // empty tab is left behind.
  TDocumentView* view = makeView();
  std::string notes;
  try {
    notes = view->LoadFile(name);
  } catch (const std::exception& e) {
    delete view;
    WarnDlg("Cannot open file \"%s\"!\r\n\r\n%s", {name, std::string(e.what())});
    return nullptr;
  }
  // Notes mean the load succeeded with remarks; they are shown, and the file opens anyway.
  if (!notes.empty()) WarnDlg("%s:\r\n\r\n%s", {name, notes});
  // Recorded right after loading, because the modified flag set from it below is what makes Save
  // create the missing file.
  bool exists = view->File().WasOnDisk();
  // An empty new document in front is taken over instead of kept beside.
  TEditTabPage* reuse = ActivePage();
  // An untitled page is taken over only if it is unchanged and empty, so no text can be lost. Its
  // old view is deleted and the loaded view goes into that page's layout.
  if (reuse && reuse->View && reuse->FileName.empty() && !reuse->View->Modified() && reuse->View->TextEmpty()) {
    delete reuse->View;
    reuse->View = view;
    reuse->layout()->addWidget(view);
    reuse->FileName = name;
  } else {
    reuse = addPage(view, name, true);
  }
  attachOptions(view);
  // Read-only if the caller asks for it or if the file itself is read-only on disk.
  view->SetReadOnly(readOnly || TDocumentFile::IsReadOnlyFile(name));
  // A name that does not exist makes a modified document, so saving creates the file.
  if (!exists) view->SetModified(true);
  // The name enters the recent list only while the history menu item is checked.
  if (mnUpdHist_->isChecked()) addToMru(name);
  pager_->SetActiveIndex(pager_->IndexOf(reuse));
  refreshTab(reuse);
  refreshTitle();
  refreshStatus();
  view->setFocus();
  return view;
}

// Each name is opened on its own. An exception from one name is shown and the remaining names are
// still opened; OpenFile already reports ordinary load failures itself.
void TFEditForm::OpenFiles(const std::vector<std::string>& names) {
  for (const auto& name : names) {
    try {
      OpenFile(name);
    } catch (const std::exception& e) {
      ErrorDlg(e.what());
    }
  }
}

void TFEditForm::addToMru(const std::string& fileName) { fileMru_.Add(fileName); }

// Rebuilds the whole Reopen menu from the recent list each time. The menu is disabled when the
// list is empty.
void TFEditForm::rebuildReopenMenu() {
  mnReOpen_->clear();
  // The fixed item (owned by the window, so clearing keeps it) above the entries.
  mnReOpen_->addAction(mnReOpenSelect_);
  mnReOpen_->addSeparator();
  const std::vector<std::string>& names = fileMru_.Items();
  for (size_t i = 0; i < names.size() && i < kReopenMenuEntries; ++i) {
    QString shown = MenuTextOf(ToQString(names[i]));
    // Index 3 gives "3  name"; from index 10 on there is no digit, only two leading spaces.
    QString caption = i < 10 ? QString("%1  %2").arg(i).arg(shown) : "  " + shown;
    QAction* item = mnReOpen_->addAction(caption);
    // The name is copied into the lambda, so the menu item keeps its own file name even if the
    // recent list changes later.
    std::string name = names[i];
    connect(item, &QAction::triggered, this, [this, name] { OpenFile(name); });
  }
  mnReOpen_->setEnabled(!names.empty());
}

// Uses the AskReopenSelection hook when it is set, otherwise the selection dialog. An empty choice
// means cancel.
void TFEditForm::mnReOpenSelectClick() {
  const std::vector<std::string>& names = fileMru_.Items();
  std::string chosen;
  if (AskReopenSelection) {
    chosen = AskReopenSelection(names);
  } else {
    TFWspSelect dialog(names, this);
    if (dialog.exec() == QDialog::Accepted) chosen = dialog.Chosen();
  }
  if (chosen == kSelectNew) {
    NewDocument();
  } else if (!chosen.empty()) {
    // Only a regular file is opened; a directory or a name that no longer exists gets a warning
    // instead.
    if (std::filesystem::is_regular_file(chosen)) OpenFile(chosen);
    else WarnDlg("Cannot open file \"%s\"!", {chosen});
  }
}

// ---------------------------------------------------------------- saving

bool TFEditForm::askDateMode(TDocumentView* view, TFileDateMode& mode) {
  // No question is asked when confirmation is off or the load date is 0. The function returns
  // false only when the dialog is cancelled.
  if (!confirmDate_ || view->File().LoadDateNs() == 0) return true;
  // The load date is kept in nanoseconds; dividing by 1000000 gives the milliseconds that
  // QDateTime expects.
  QDateTime date = QDateTime::fromMSecsSinceEpoch(view->File().LoadDateNs() / 1000000);
  TChoiceRequest request{"Preserve date",
                         FromQString(QString("Preserve old date %1 ?").arg(date.toString("yyyy-MM-dd hh:mm:ss"))),
                         {"Store actual date", "Step 1 minute", "Preserve old date"},
                         static_cast<int>(mode)};
  int choice = AskChoice(request);
  if (choice < 0) return false;
  // Only the caller's local copy changes; dateMode_ stays as it was.
  mode = static_cast<TFileDateMode>(choice);
  return true;
}

bool TFEditForm::confirmOverwriteOutsideChange(TDocumentView* view) {
  switch (view->File().CheckDisk()) {
    case TDiskState::Unchanged:
      return true;
    case TDiskState::Deleted:
      return true;  // saving brings the file back
    case TDiskState::Changed:
      return YesNoDlg("File \"%s\" has been changed on disk since it was loaded or saved.\r\n\r\nOverwrite it?",
                      {view->FileName()}, false) == mrYes;
  }
  // Reached only if CheckDisk returns a value outside the three handled cases.
  return true;
}

// An empty newName means saving under the current name. A non-empty newName renames the document
// first, and the old name is restored if the save fails or is declined. Returns true only when the
// text was written.
bool TFEditForm::SaveDocument(TDocumentView* view, const std::string& newName) {
  if (!view) return false;
  // A second view saves the document it shows.
  if (TEditFrame* of = view->Frame()->ViewOf())
    if (TDocumentView* document = ViewOfFrame(of)) view = document;
  // An untitled document goes through Save As. That path calls back here with a non-empty,
  // resolved name, so the two functions do not loop.
  if (newName.empty() && view->FileName().empty()) return SaveDocumentAs(view);
  std::string target = newName.empty() ? view->FileName() : newName;
  // A local copy, so that the date question affects only this one save.
  TFileDateMode mode = dateMode_;
  // The outside-change check applies only when overwriting the document's own file, not a new
  // name.
  if (newName.empty() && !confirmOverwriteOutsideChange(view)) return false;
  if (!askDateMode(view, mode)) return false;
  std::string text = view->Text();
  // An edited text gets the line end after its last line; an unedited one
  // is written as it was loaded.
  if (!view->File().MatchesSavedText(text)) text = WithFinalLineEnd(std::move(text));
  // The read-only question is asked only for a target that already exists.
  if (std::filesystem::exists(target) && TDocumentFile::IsReadOnlyFile(target)) {
    if (YesNoDlg("File \"%s\" is read-only!\r\n\r\nDo you really want to overwrite it?", {target}, false) != mrYes)
      return false;
  }
  TDocumentFile& file = view->File();
  std::string oldName = file.FileName();
  try {
    // The rename comes before saving because the file object writes under the view's current name.
    if (!newName.empty()) view->Rename(newName);
    try {
      file.Save(text, mode);
    } catch (const EFileConvertError& e) {
      if (YesNoDlg("File conversion failed:\r\n\r\n%s\r\n\r\nSave anyway?", {e.Message()}, false) != mrYes) {
        if (!newName.empty()) view->Rename(oldName);
        return false;
      }
      // After the user agrees, the conversion loss is accepted and the save is tried once more. A
      // second failure falls through to the outer catch, which restores the old name.
      file.File().Converts().AcceptLoss();
      file.Save(text, mode);
    }
  } catch (const std::exception& e) {
    if (!newName.empty()) view->Rename(oldName);
    ErrorDlg("Failed to save file \"%s\"!\r\n\r\n%s", {target, std::string(e.what())});
    return false;
  }
  view->SetModified(false);
  // After a save under a new name, the highlighter is chosen again for the new name, unless the
  // frame request to turn highlighting off is granted.
  if (!newName.empty() && !FrameRequest(frqHighlightingOff, view->Frame())) view->Frame()->ChooseHighlighter();
  if (TEditTabPage* page = pageOf(view)) {
    page->FileName = target;
    refreshTab(page);
  }
  if (!newName.empty() && mnUpdHist_->isChecked()) addToMru(target);
  refreshTitle();
  return true;
}

// Uses the AskSaveName hook when it is set, otherwise the file dialog. The dialog starts at the
// current name, or at lastOpenDir_ for an untitled document. An empty answer cancels.
bool TFEditForm::SaveDocumentAs(TDocumentView* view) {
  if (!view) return false;
  std::string current = view->FileName();
  std::string name;
  if (AskSaveName) {
    name = AskSaveName(current);
  } else {
    name = askSaveFileName(current.empty() ? lastOpenDir_ : current);
  }
  if (name.empty()) return false;
  if (!SaveDocument(view, resolveName(name))) return false;
  // A document saved under a new name is editable, even if it was opened read-only.
  view->SetReadOnly(false);
  return true;
}

void TFEditForm::mnSaveClick() { SaveDocument(targetView()); }
void TFEditForm::mnSaveAsClick() { SaveDocumentAs(targetView()); }

// Saves every modified or untitled page, so each untitled page brings up its own Save As dialog.
// Individual results are not collected, and the wait cursor is restored after the loop.
void TFEditForm::mnSaveAllClick() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  for (TEditTabPage* page : Pages())
    if (page->View && (page->View->Modified() || page->FileName.empty())) SaveDocument(page->View);
  QApplication::restoreOverrideCursor();
}

// Choosing a mode other than ActualDate turns date confirmation on and remembers that this was
// automatic. Going back to ActualDate turns it off only if it was switched on that way. For
// example, with confirmation off, choosing Preserve turns it on, and choosing Actual turns it off
// again. If the user had turned it on, it stays on.
void TFEditForm::SetDateMode(TFileDateMode mode) {
  dateMode_ = mode;
  // The date-mode menu items are indexed by the enum's value.
  mnDateModes_[static_cast<int>(mode)]->setChecked(true);
  if (mode != TFileDateMode::ActualDate && !confirmDate_) {
    confirmDate_ = true;
    confirmAutoOn_ = true;
  } else if (mode == TFileDateMode::ActualDate && confirmAutoOn_) {
    confirmDate_ = false;
    confirmAutoOn_ = false;
  }
  mnConfirmDate_->setChecked(confirmDate_);
}

// Clears the automatic flag, so that a later return to ActualDate leaves the user's choice alone.
void TFEditForm::SetConfirmDate(bool confirm) {
  confirmDate_ = confirm;
  confirmAutoOn_ = false;
  mnConfirmDate_->setChecked(confirm);
}

// ---------------------------------------------------------------- closing

bool TFEditForm::MayClose(TDocumentView* view, bool allowQuestions) {
  // Returns true without asking for a missing view, a second view (its document is asked about
  // instead), a read-only view or an unmodified one. Without allowQuestions, any document that
  // would need saving returns false.
  if (!view || view->Frame()->ViewOf() || view->ReadOnly() || !view->Modified()) return true;
  if (view->FileName().empty() && view->TextEmpty()) return true;
  // A backup copy ("*.~*") is asked about like any other file: its text may
  // be all the user has.
  if (!allowQuestions) return false;
  std::string name = view->FileName().empty() ? "(new)" : view->FileName();
  switch (YesNoCancelDlg("Save changes to file \"%s\" ?", {name})) {
    case mrYes:
      // Requires the view to be unmodified afterwards as well, not just a successful save call.
      return SaveDocument(view) && !view->Modified();
    case mrNo:
      return true;
    default:
      return false;
  }
}

// The tab index is read before removal so that pageClosed can select the neighbouring tab. Second
// views of the document are closed first, so none is left pointing at a deleted frame.
bool TFEditForm::ClosePage(TEditTabPage* page) {
  if (!page) return false;
  if (page->View && !MayClose(page->View)) return false;
  int index = pager_->IndexOf(page);
  closeViewsOf(page->View);
  removePage(page);
  pageClosed(index);
  return true;
}

// Only windows whose frame is a second view of this document's frame are closed; the link is
// cleared before each window is deleted.
void TFEditForm::closeViewsOf(TDocumentView* document) {
  if (!document) return;
  for (TSimpleForm* window : DetachedWindows())
    if (window->View()->Frame()->ViewOf() == document->Frame()) {
      window->View()->Frame()->SetViewOf(nullptr);
      delete window;
    }
}

void TFEditForm::removePage(TEditTabPage* page) {
  pager_->RemovePage(page);
  // Deleted later, after the current event has been handled, because a click handler inside the
  // page may still be running.
  page->deleteLater();
}

// With pages left, the page now at the closed tab's index is selected, or the last page if the
// closed tab was last. For example, closing index 2 of 3 selects min(2, 1), which is 1. With no
// pages left, the user is asked whether to close the editor, and that close is queued.
void TFEditForm::pageClosed(int index) {
  if (pager_->Count() == 0) {
    refreshTitle();
    refreshStatus();
    if (YesNoDlg("Close the editor?") == mrYes) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    return;
  }
  pager_->SetActiveIndex(std::min(index, pager_->Count() - 1));
}

void TFEditForm::mnClosePageClick() { ClosePage(ActivePage()); }

// Counts modified pages, leaving out untitled empty ones, plus modified named views in detached
// windows. It asks once and then discards everything without saving. The two menu items are reset
// to checked.
void TFEditForm::mnCloseAllClick() {
  SetFullScreen(false);
  int modified = 0;
  for (TEditTabPage* page : Pages())
    if (page->View && page->View->Modified() && !(page->FileName.empty() && page->View->TextEmpty())) ++modified;
  for (TSimpleForm* window : DetachedWindows())
    if (window->View()->Modified() && !window->View()->FileName().empty()) ++modified;
  if (modified > 0 &&
      YesNoDlg("Really close all files?\r\n\r\n%d modified document(s) will be closed without saving.", {modified}, false) != mrYes)
    return;
  for (TSimpleForm* window : DetachedWindows()) delete window;
  for (TEditTabPage* page : Pages()) removePage(page);
  mnAcceptFiles_->setChecked(true);
  mnStoreWin_->setChecked(true);
  refreshTitle();
  refreshStatus();
}

// ---------------------------------------------------------------- reloading and the on-disk round

void TFEditForm::ReloadDocument(TDocumentView* view, bool freshFrame) {
  // Untitled documents are skipped, and MayClose lets the user save changes before the text is
  // replaced. The caret and the top line are remembered so that the view returns to the same place
  // afterwards.
  if (!view || view->FileName().empty() || !MayClose(view)) return;
  TEditTabPage* page = pageOf(view);
  int64_t caret = view->Editor()->CaretPos();
  int64_t top = view->Editor()->TopLine();
  try {
    // Without a page, the view is reloaded in place even if a fresh frame was asked for.
    if (freshFrame && page) {
      // A fresh editor for the file, in the same tab, at the same place.
      TDocumentView* fresh = makeView();
      fresh->LoadFile(view->FileName());
      fresh->SetReadOnly(view->ReadOnly());
      page->layout()->removeWidget(view);
      view->deleteLater();
      page->View = fresh;
      page->layout()->addWidget(fresh);
      view = fresh;
      if (page == ActivePage()) view->setFocus();
    } else {
      view->Reload();
    }
  } catch (const std::exception& e) {
    ErrorDlg(e.what());
    return;
  }
  // The caret is clamped because the reloaded text may be shorter than before.
  view->Editor()->SetCaretAndClearSel(std::min(caret, view->Editor()->TextLength()));
  view->Editor()->SetTopLine(top);
  if (page) refreshTab(page);
  refreshTitle();
}

// Holding Shift while choosing Reload gives the document a fresh view instead of reloading the old
// one.
void TFEditForm::mnReLoadClick() { ReloadDocument(ActiveView(), shiftHeld()); }

// The checkingDisk_ flag keeps a second round from starting while this round's dialogs are open.
// The views are copied into a list first so that the round works on a fixed set.
void TFEditForm::CheckDiskChanges() {
  if (checkingDisk_) return;
  checkingDisk_ = true;
  enum { kNone, kNoToAll, kYesToAll } pending = kNone;
  std::vector<TDocumentView*> views;
  for (TEditTabPage* page : Pages())
    if (page->View) views.push_back(page->View);
  for (TDocumentView* view : views) {
    // Holding Shift cancels an earlier "to all" answer, so the current file is asked about again.
    if (shiftHeld()) pending = kNone;
    TDiskState state = view->File().CheckDisk();
    if (state == TDiskState::Unchanged) continue;
    if (state == TDiskState::Deleted) {
      // The text is all that is left of the file: keep it, mark it modified
      // so that closing asks, and tell the user once.
      view->File().AcceptDiskState();
      view->SetModified(true);
      WarnDlg("File %s has been deleted on disk.\r\nThe text stays open; save it to keep it.", {view->FileName()});
      continue;
    }
    bool reload = pending == kYesToAll;
    if (pending == kNone) {
      int answer = AskChoice({"Confirm", FromQString(QString("File %1 have changed.\r\nReload?").arg(ToQString(view->FileName()))),
                              {"&Yes", "&No", "No to all", "Yes to all"}, 0});
      // Answer indices are 0 Yes, 1 No, 2 No to all and 3 Yes to all. Files left unchecked after
      // Cancel are not accepted, so they are asked about in the next round.
      if (answer < 0) break;  // Cancel ends the round
      if (answer == 2) pending = kNoToAll;
      if (answer == 3) pending = kYesToAll;
      reload = answer == 0 || answer == 3;
    }
    if (reload) {
      try {
        view->Reload();
      } catch (const std::exception& e) {
        ErrorDlg(e.what());
      }
    } else {
      // A declined reload accepts the file's new disk state, so the same change is not asked about
      // again.
      view->File().AcceptDiskState();
    }
    if (TEditTabPage* page = pageOf(view)) refreshTab(page);
  }
  checkingDisk_ = false;
  refreshTitle();
}

// ---------------------------------------------------------------- the Window menu, tab order, detached windows

void TFEditForm::mnTabsOrderClick() {
  // Entries are in tab order, using the file name or, for an untitled page, the tab caption,
  // together with the page's Serial.
  std::vector<TFTabOrder::TEntry> entries;
  for (int i = 0; i < pager_->Count(); ++i) {
    auto* page = static_cast<TEditTabPage*>(pager_->Page(i));
    entries.push_back({page->FileName.empty() ? FromQString(pager_->Caption(i)) : page->FileName, page->Serial});
  }
  bool recentPage = settings_->ReadBool(kEditFrameSection, "TabsOrderRecentN", false);
  TFTabOrder dialog(entries, pager_->ActiveIndex(), recentPage, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // This snapshot is taken before any page moves. Both the returned order and the chosen index
  // refer to it.
  std::vector<TEditTabPage*> pages = Pages();
  int chosen = dialog.Chosen();
  if (!dialog.RecentPageUsed()) {
    std::vector<int> order = dialog.Order();
    // IndexOf is looked up again for each move because earlier moves shift the positions. For
    // example, the order {2,0,1} moves page 2 to position 0, then page 0 to position 1, then page
    // 1 to position 2.
    for (size_t to = 0; to < order.size(); ++to) pager_->MovePage(pager_->IndexOf(pages[order[to]]), static_cast<int>(to));
  }
  if (chosen >= 0 && chosen < static_cast<int>(pages.size())) pager_->SetActiveIndex(pager_->IndexOf(pages[chosen]));
  // The setting is written only when the dialog's choice differs from the stored one.
  if (dialog.RecentPageUsed() != recentPage) settings_->WriteBool(kEditFrameSection, "TabsOrderRecentN", dialog.RecentPageUsed());
}

// The window holds an independent view that is not linked to any document. It is marked
// unmodified, so closing it does not ask to save. With scrollToEnd, the caret goes to the end of
// the text and the view scrolls there.
TSimpleForm* TFEditForm::openDetached(const QString& caption, const std::string& text, bool scrollToEnd) {
  TDocumentView* view = makeView();
  attachOptions(view);
  view->SetText(text);
  view->SetModified(false);
  auto* window = new TSimpleForm(view, this);
  view->Frame()->SetHost(this);
  window->setWindowTitle(caption);
  window->resize(320, 400);
  if (scrollToEnd) {
    view->Editor()->SetCaretAndClearSel(view->Editor()->TextLength());
    view->Editor()->ScrollToSelection(false);
  }
  detached_.emplace_back(window);
  window->show();
  return window;
}

// Opens a second view linked to the active document's frame. Its save callback goes through
// SaveDocument, which redirects to the document's own view.
void TFEditForm::mnOpenViewClick() {
  TDocumentView* document = ActiveView();
  if (!document) return;
  TDocumentView* view = makeView();
  view->Frame()->SetHost(this);
  view->Frame()->SetViewOf(document->Frame());
  auto* window = new TSimpleForm(view, this, [this, view] { SaveDocument(view); });
  window->setWindowTitle(ToQString(document->FileName().empty() ? "(new)" : document->FileName()));
  // The document's size, at most three quarters of the screen each way.
  QRect screen = this->screen()->availableGeometry();
  // For example, on a 1920x1080 work area the window is at most 1440x810.
  QSize size = document->size().boundedTo(QSize(screen.width() * 3 / 4, screen.height() * 3 / 4));
  window->resize(size);
  // From the screen's corner, 32 pixels on while another detached window
  // has the same left or top edge.
  QPoint at = screen.topLeft();
  // The new window is not in detached_ yet, so it cannot collide with itself. If a 64x64 box at
  // the next step would leave the screen, the position falls back to a random offset within 32
  // pixels of the corner and is tested again.
  for (bool moved = true; moved;) {
    moved = false;
    for (TSimpleForm* other : DetachedWindows())
      if (other->isVisible() && (other->x() == at.x() || other->y() == at.y())) {
        at += QPoint(32, 32);
        if (!screen.contains(QRect(at, QSize(64, 64)))) at = screen.topLeft() + QPoint(std::rand() % 32, std::rand() % 32);
        moved = true;
        break;
      }
  }
  window->move(at);
  detached_.emplace_back(window);
  window->show();
}

void TFEditForm::mnScratchClick() { openDetached("Scratch-pad", {}, false); }

void TFEditForm::mnViewClipClick() {
  openDetached("Clipboard", FromQString(QApplication::clipboard()->text()), true);
}

// The selected text is copied into an unlinked view, so edits there leave the source document
// unchanged.
void TFEditForm::mnOpenViewSelClick() {
  TDocumentView* view = targetView();
  if (!view) return;
  std::string selected;
  view->Editor()->GetSelText(selected);
  openDetached("Selection: " + ToQString(view->FileName()), selected, false);
}

// The main window as the host of editor frames: their requests, the menu
// bar merged with the active frame's menus, the option levels the frames
// hang below, and the overwrite confirmation.
#include <QApplication>
#include <QCursor>
#include <QMenuBar>

#include <algorithm>
#include <filesystem>

#include "controls/TabPager.h"
#include "controls/VStatusBar.h"
#include "editor/DocumentView.h"
#include "editor/EditOptions.h"
#include "editor/SimpleForm.h"
#include "editor/UEditForm.h"
#include "editor/UEditFrame.h"
#include "files/SimpleRegIniFile.h"
#include "platform/MessageDialogs.h"
#include "platform/QtText.h"
#include "textbuf/TextEditor.h"

// Walks up from the frame through its parent widgets and returns the first TDocumentView; nullptr
// when the frame sits in none.
TDocumentView* TFEditForm::ViewOfFrame(TEditFrame* frame) const {
  for (QWidget* w = frame; w; w = w->parentWidget())
    if (auto* view = qobject_cast<TDocumentView*>(w)) return view;
  return nullptr;
}

void TFEditForm::SetStatusMessage(const QString& text) { status_->SetText(spMessage, text); }

intptr_t TFEditForm::FrameRequest(TFrameRequest code, TEditFrame* frame) {
  // Without a frame there is no view; frqIncSearchChanged still reads the frame's text, so that
  // request needs a frame.
  TDocumentView* view = frame ? ViewOfFrame(frame) : nullptr;
  switch (code) {
    case frqFileNameChanged:
    case frqModifiedChanged:
      if (view) {
        view->ModifiedChanged();
        if (TEditTabPage* page = pageOf(view)) refreshTab(page);
      }
      refreshTitle();
      refreshSaveItems();
      return 0;
    case frqStatusRefresh:
      refreshStatus();
      return 0;
    case frqActivateTab:
      // Answers 1 only when the frame's tab was found and made active.
      if (TEditTabPage* page = view ? pageOf(view) : nullptr) {
        pager_->SetActiveIndex(pager_->IndexOf(page));
        return 1;
      }
      return 0;
    case frqOpenView:
      if (view) pager_->SetActiveIndex(pager_->IndexOf(pageOf(view)));
      mnOpenViewClick();
      return 0;
    case frqSaveAs:
      return view && SaveDocumentAs(view) ? 1 : 0;
    case frqIncSearchChanged:
      SetStatusMessage(QString("Searching: %1").arg(ToQString(frame->IncSearchText())));
      return 0;
    case frqIncSearchDone:
      // The finished search text goes into the find history before the status line is cleared.
      searchRequest(code, frame);
      SetStatusMessage({});
      return 0;
    case frqIncSearchCancelled:
    case frqClearStatus:
      SetStatusMessage({});
      return 0;
    case frqFind:
    case frqFindNext:
    case frqFindPrior:
    case frqReplace:
    case frqHasFindText:
    case frqFindSelForward:
    case frqFindSelBackward:
    case frqIncFindForward:
    case frqIncFindBackward:
      return searchRequest(code, frame);
    case frqMacroRecording:
      SetStatusMessage("Recording...");
      return 1;
    case frqViewClipboard:
      mnViewClipClick();
      return 0;
    case frqHighlightingOff:
      // Answers 1 when the "Use highlighting" item is unchecked, so frames leave their text plain.
      return mnUseHighlight_->isChecked() ? 0 : 1;
    case frqPageClosing:
      return 0;
    case frqCentreMouse:
      QCursor::setPos(mapToGlobal(rect().center()));
      return 1;
    default:
      // Templates, macros and find in files are served by their own parts
      // of the program; until those exist the request does nothing.
      return 0;
  }
}

void TFEditForm::mergeMenus() {
  QMenuBar* bar = menuBar();
  // The window's own menus come first, so with equal group numbers the stable sort keeps them
  // ahead of the frame's; window groups 0 and 9 with a frame group 5 give the order 0, 5, 9.
  std::vector<std::pair<int, QMenu*>> menus = ownMenus_;
  if (TDocumentView* view = ActiveView())
    for (const TFrameMenu& m : view->Frame()->MenuBarMenus()) menus.emplace_back(m.GroupIndex, m.Menu);
  std::stable_sort(menus.begin(), menus.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QList<QAction*> wanted;
  for (const auto& [group, menu] : menus) wanted.append(menu->menuAction());
  // A bar already holding these actions in this order is left as it is.
  if (bar->actions() == wanted) return;
  bar->clear();
  for (QAction* action : wanted) bar->addAction(action);
}

TEditOptions* TFEditForm::optionsForFile(const std::string& fileName) {
  // The global level is made on first use and loaded once; a failed load leaves its defaults.
  if (!globalOptions_) {
    globalOptions_ = new TEditOptions(nullptr, "$Global");
    try {
      globalOptions_->LoadLevel(*settings_);
    } catch (const std::exception&) {
      // Unreadable options stay at their defaults.
    }
  }
  std::string ext = std::filesystem::path(fileName).extension().string();
  // The extension keeps its dot and is lowered, so "Notes.TXT" and "a.txt" share the ".txt" level,
  // a child of the global one.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // An empty name or a name without extension gets the global level itself.
  if (ext.empty()) return globalOptions_.get();
  auto& level = fileTypeOptions_[ext];
  if (!level) {
    level = new TEditOptions(globalOptions_.get(), ext);
    try {
      level->LoadLevel(*settings_);
    } catch (const std::exception&) {
    }
  }
  return level.get();
}

void TFEditForm::attachOptions(TDocumentView* view) {
  view->Frame()->AttachOptions(optionsForFile(view->FileName()), settings_.get());
}

void TFEditForm::confirmOverwrite(TTextEditor* editor) {
  // No question in insert mode, with the item unchecked, or for the editor already confirmed; only
  // one editor is remembered, so confirming another makes the first ask again.
  if (!mnConfirmOver_->isChecked() || editor->InsertMode() || overwriteConfirmed_ == editor) return;
  if (YesNoDlg("Really overwrite?") == mrYes) {
    overwriteConfirmed_ = editor;
  } else {
    // Declining switches the editor back to insert mode and refreshes the status so its indicator
    // shows it.
    editor->SetInsertMode(true);
    refreshStatus();
  }
}

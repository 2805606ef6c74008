// The main window's "&Options" menu: the options dialog, the editor font,
// the configuration files opened as documents, the highlighting dialog and
// the list of highlighters, the view toggles and the file-date modes.
#include <sys/stat.h>

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <filesystem>

#include "editor/DocumentView.h"
#include "editor/EditOptions.h"
#include "editor/FEditOpts.h"
#include "editor/MenuText.h"
#include "editor/SimpleForm.h"
#include "editor/UEditForm.h"
#include "editor/UEditFrame.h"
#include "files/CustomConvert.h"
#include "files/IniMem.h"
#include "files/SimpleRegIniFile.h"
#include "highlight/FHiliSetup.h"
#include "highlight/Highlighters.h"
#include "platform/DebugOutput.h"
#include "platform/MessageDialogs.h"
#include "platform/QtText.h"
#include "platform/Registry.h"
#include "platform/StringList.h"
#include "textbuf/TextEditor.h"
#include "util/FileText.h"
#include "util/StrUtils.h"

namespace {

constexpr const char* kCodeTemplatesFile = "Quillon.dci";
constexpr const char* kTemplatesFile = "Quillon.tml";

}  // namespace

void TFEditForm::createOptionsMenu(QMenu* options) {
  connect(addItem(options, "mnEditOptions", "&Options..."), &QAction::triggered, this, &TFEditForm::mnEditOptionsClick);
  connect(addItem(options, "mnFont", "&Font..."), &QAction::triggered, this, &TFEditForm::mnFontClick);
  connect(addItem(options, "mnDciCfg", "&Code templates..."), &QAction::triggered, this, &TFEditForm::mnDciCfgClick);
  connect(addItem(options, "mnConfigTmpl", "&Templates..."), &QAction::triggered, this, &TFEditForm::mnConfigTmplClick);
  connect(addItem(options, "mnHiliSetup", "Highl&ighting..."), &QAction::triggered, this, &TFEditForm::mnHiliSetupClick);
  mnSelHigh_ = options->addMenu("&Highlighter");
  mnSelHigh_->setObjectName("mnSelHigh");
  // Filled as the "&Options" menu opens, so it is enabled exactly when there is a document.
  connect(options, &QMenu::aboutToShow, this, [this] { rebuildHighlighterMenu(); });
  rebuildHighlighterMenu();

  mnUseHighlight_ = addItem(options, "mnUseHighlight", "&Use highlighting");
  mnUseHighlight_->setCheckable(true);
  mnUseHighlight_->setChecked(true);
  connect(mnUseHighlight_, &QAction::toggled, this, [this](bool on) {
    storeToggle("bnUseHighlighting", on);
    if (on)
      for (TEditTabPage* page : Pages())
        if (page->View) page->View->Frame()->ChooseHighlighter();
  });
  mnShowCurLine_ = addItem(options, "mnShowCurLine", "Show cursor line");
  mnShowCurLine_->setCheckable(true);
  mnUpdHist_ = addItem(options, "mnUpdHist", "Update file &hist.");
  mnUpdHist_->setCheckable(true);
  mnUpdHist_->setChecked(true);
  mnStoreWin_ = addItem(options, "mnStoreWin", "Store &window state");
  mnStoreWin_->setCheckable(true);
  mnStoreWin_->setChecked(true);
  mnStdDialog_ = addItem(options, "mnStdDialog", "Standard file &dialog");
  mnStdDialog_->setCheckable(true);
  mnStdDialog_->setChecked(true);
  connect(mnStdDialog_, &QAction::toggled, this, [this](bool on) { storeToggle("bnStdFileDialog", on); });
  mnGutter_ = addItem(options, "mnGutter", "Show &gutter");
  mnGutter_->setCheckable(true);
  mnConfirmOver_ = addItem(options, "mnConfirmOver", "Confirm o&verwrite");
  mnConfirmOver_->setCheckable(true);
  connect(mnConfirmOver_, &QAction::toggled, this, [this](bool on) { storeToggle("bnConfirmOverwrite", on); });
  auto applyToAll = [this] {
    for (TDocumentView* view : allViews()) applyViewToggles(view);
  };
  connect(mnGutter_, &QAction::toggled, this, [this, applyToAll](bool on) {
    storeToggle("bnShowGutter", on);
    applyToAll();
  });
  connect(mnShowCurLine_, &QAction::toggled, this, [this, applyToAll](bool on) {
    try {
      settings_->WriteInteger(kEditFrameSection, "ShowCurLine", on ? 1 : 0);
    } catch (const std::exception& e) {
      WarnDlg("Cannot store the setting \"%s\": %s", {std::string("ShowCurLine"), std::string(e.what())});
    }
    applyToAll();
  });

  QMenu* dates = options->addMenu("File-date &mode");
  dates->setObjectName("mnuFileDates");
  auto* group = new QActionGroup(this);
  const char* dateNames[3][2] = {{"mnDateActual", "Set &actual date"}, {"mnDateStep", "&Step by 1 minute"},
                                 {"mnDatePreserve", "Preserve &old date"}};
  for (int i = 0; i < 3; ++i) {
    mnDateModes_[i] = addItem(dates, dateNames[i][0], dateNames[i][1]);
    mnDateModes_[i]->setCheckable(true);
    group->addAction(mnDateModes_[i]);
    connect(mnDateModes_[i], &QAction::triggered, this, [this, i] { SetDateMode(static_cast<TFileDateMode>(i)); });
  }
  mnDateModes_[0]->setChecked(true);
  dates->addSeparator();
  mnConfirmDate_ = addItem(dates, "mnConfirmDatePreserve", "&Confirm");
  mnConfirmDate_->setCheckable(true);
  connect(mnConfirmDate_, &QAction::triggered, this, [this](bool on) {
    confirmAutoOn_ = false;
    confirmDate_ = on;
  });
}

std::vector<TDocumentView*> TFEditForm::allViews() const {
  std::vector<TDocumentView*> views;
  for (TEditTabPage* page : Pages())
    if (page->View) views.push_back(page->View);
  for (TSimpleForm* window : DetachedWindows()) views.push_back(window->View());
  return views;
}

// ---------------------------------------------------------------- options dialog

void TFEditForm::mnEditOptionsClick() {
  TDocumentView* view = targetView();
  TEditOptions* global = optionsForFile({});
  TEditOptions* fileType = view ? optionsForFile(view->FileName()) : nullptr;
  TEditOptions* file = view ? view->Frame()->Options() : nullptr;
  TFEditOpts dialog(this);
  dialog.SetHighlighterNames(HighlighterNames());
  std::vector<std::string> conversions;
  for (const TConvertRegistration& kind : ConvertRegister())
    if (!kind.Name.empty()) conversions.push_back(kind.Name);
  dialog.SetConversionNames(conversions);
  dialog.SetLevels(global, fileType, file);
  // OK gives the levels their new values, which ripple to every open
  // document, and stores the levels that are to be kept.
  dialog.Execute();
}

// ---------------------------------------------------------------- highlighters

std::vector<std::string> TFEditForm::HighlighterNames() {
  TStringList list;
  EnumHighlighters(&list);
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) {
    std::string name = list.Get(i);
    // A kind registered again under its name is listed once.
    if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return AnsiSameText(n, name); }))
      names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
  return names;
}

void TFEditForm::rebuildHighlighterMenu() {
  mnSelHigh_->clear();
  for (QActionGroup* old : mnSelHigh_->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly)) delete old;
  TDocumentView* view = targetView();
  std::string current = view ? view->Frame()->HighlighterName() : std::string();
  auto* group = new QActionGroup(mnSelHigh_);
  std::vector<std::string> names = HighlighterNames();
  names.insert(names.begin(), std::string(kNoHighlighterName));
  for (const std::string& name : names) {
    QAction* item = mnSelHigh_->addAction(MenuTextOf(ToQString(name)));
    item->setCheckable(true);
    group->addAction(item);
    bool none = name == kNoHighlighterName;
    item->setChecked(view && (none ? current.empty() : AnsiSameText(name, current)));
    connect(item, &QAction::triggered, this, [this, name] {
      if (TDocumentView* target = targetView()) SetDocumentHighlighter(target, name);
    });
  }
  mnSelHigh_->setEnabled(view != nullptr);
}

void TFEditForm::SetDocumentHighlighter(TDocumentView* view, const std::string& name) {
  // The document's own option names it; the frame applies it at once and
  // keeps it when the document is saved or reloaded.
  if (TEditOptions* options = view->Frame()->Options()) options->SetString(eoHighlighter, name);
}

void TFEditForm::mnHiliSetupClick() {
  if (shiftHeld()) {
    openConfigDocument(HighlightConfigPath(), kHighlightConfigName);
    return;
  }
  TDocumentView* view = targetView();
  // Made for each showing, so it reads the configuration as it is now
  // (the user may have edited the file as a document meanwhile).
  TFHiliSetup dialog(this);
  dialog.FormCreate();
  if (view && !view->Frame()->HighlighterName().empty()) dialog.SelectHighlighter(view->Frame()->HighlighterName());
  if (dialog.exec() != QDialog::Accepted) return;
  // Every open document takes the colours just written.
  for (TDocumentView* open : allViews()) {
    TCustomHighlighter* highlighter = open->Editor()->Highlighter();
    if (!highlighter) continue;
    try {
      LoadHighlighterAttribs(dialog.Config(), *highlighter);
    } catch (const std::exception& e) {
      LogException(e, "TFEditForm::mnHiliSetupClick");
    }
    open->Editor()->viewport()->update();
  }
  if (dialog.UseHighlighter() && view && !dialog.SelectedHighlighter().empty())
    SetDocumentHighlighter(view, dialog.SelectedHighlighter());
}

// ---------------------------------------------------------------- configuration files as documents

void TFEditForm::mnDciCfgClick() {
  openConfigDocument(UserConfigDir() + "/" + kCodeTemplatesFile, kCodeTemplatesFile);
}

void TFEditForm::mnConfigTmplClick() {
  openConfigDocument(UserConfigDir() + "/" + kTemplatesFile, kTemplatesFile);
}

TDocumentView* TFEditForm::openConfigDocument(const std::string& userPath, const std::string& shippedName) {
  // The user's copy is the one edited and written. Until there is one, the
  // document starts with the shipped file's text under the user's name, so
  // saving creates the user's copy and the shipped file stays as installed.
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(userPath).parent_path(), error);
  struct stat st;
  // An open document of that name (perhaps with edits) is only brought up.
  bool fresh = !FindPage(userPath) && ::stat(userPath.c_str(), &st) != 0;
  TDocumentView* view = OpenFile(userPath);
  if (!view || !fresh) return view;
  std::string shipped = ProgramDataDir().empty() ? std::string() : ProgramDataDir() + "/" + shippedName;
  if (shipped.empty() || ::stat(shipped.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return view;
  try {
    view->SetText(StrLoadFile(shipped));
    view->SetModified(true);
    view->Frame()->ChooseHighlighter();
  } catch (const std::exception& e) {
    WarnDlg("Cannot read \"%s\": %s", {shipped, std::string(e.what())});
  }
  return view;
}

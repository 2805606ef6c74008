/*
 * The editor's main window: the constructor builds the pager, status bar and menus, loads the
 * stored settings, the window placement and the recent-files list, opens one new document and
 * hooks application-wide signals and an event filter. Tab pages may start without a document, and
 * ensureView builds and loads it when the pager is about to show the page. Each activation stamps
 * the page with a rising serial, and the refresh methods keep the tab caption, window title,
 * status panels and Save items in step with the active or focused document. Closing asks every tab
 * and detached window in turn before storing the font and placement and closing the detached
 * windows.
 */
#include "editor/UEditForm.h"

#include <unistd.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QFontDialog>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "controls/TabPager.h"
#include "controls/VStatusBar.h"
#include "editor/DocumentView.h"
#include "editor/EditOptions.h"
#include "editor/SimpleForm.h"
#include "files/SimpleRegIniFile.h"
#include "platform/Exceptions.h"
#include "search/SearchCommands.h"
#include "platform/MessageDialogs.h"
#include "platform/QtText.h"
#include "platform/SingleInstance.h"
#include "editor/UEditFrame.h"
#include "textbuf/TextEditor.h"
#include "view/GutterOptions.h"

namespace {

// The part after the last '/', or the whole path when there is none: "dir/a.txt" gives "a.txt" and
// "dir/" gives "".
std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Bound on the activation counter; past it, stampActivation halves every page's serial and the
// counter.
constexpr uint32_t kSerialLimit = 0x1000000;
// Number of names the recent-files list keeps.
constexpr int kMruEntries = 40;
// Minimum gutter width, applied only while the gutter option is on; a wider gutter keeps its
// width.
constexpr int kShownGutterWidth = 16;
// A stored placement narrower or lower than this is ignored on restore.
constexpr int kMinWindowSide = 100;
// A light tint of the window colour behind the caret's line.
constexpr TColor kCursorLineColor = 0x00F0FFFF;

}  // namespace

TEditTabPage::TEditTabPage(std::string fileName, QWidget* parent) : QWidget(parent), FileName(std::move(fileName)) {
  setObjectName("TEditTabPage");
}

// ---------------------------------------------------------------- creation

TFEditForm::TFEditForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("TFEditForm");
  // Lets dragEnterEvent and dropEvent receive dragged files.
  setAcceptDrops(true);
  settings_ = std::make_unique<TSimpleRegIniFile>(std::string(kEditorRegistryKey));
  // The settings and the recent-files history live in two separate stores.
  mruStore_ = std::make_unique<TSimpleRegIniFile>(kEditorMruKey);
  fileMru_.Name = "FileMru";
  fileMru_.CaseSensitive = true;
  fileMru_.SetKeepItems(kMruEntries);
  // Called by the list on each change; a failed save goes to stderr rather than to a dialog, so
  // the list keeps working.
  fileMru_.OnChange = [this](TMruManager& mru, bool needsSaving) {
    if (needsSaving) {
      try {
        mru.Save(*mruStore_);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "quillpad: cannot store the recent files: %s\n", e.what());
      }
    }
    // Rebuilt later: a change may come in the middle of a menu's handler.
    QMetaObject::invokeMethod(this, [this] { rebuildReopenMenu(); }, Qt::QueuedConnection);
  };
  pager_ = new TTabPager(this);
  pager_->setObjectName("Pager");
  setCentralWidget(pager_);
  // Runs before a page becomes active, so a page added without a document has its view built and
  // loaded before it is shown.
  pager_->OnChanging = [this](int index) {
    if (auto* page = static_cast<TEditTabPage*>(pager_->Page(index))) ensureView(page);
  };
  pager_->OnChanged = [this](int index) { pageChanged(index); };
  // The status bar must exist before ApplySystemFonts sets its font, and the menus before
  // loadSettings, which sets the check marks of option actions that start as null.
  createStatusBar();
  createMenus();
  // Answers false when the page is missing or still has no document, so no menu is shown.
  pager_->OnTabContextMenu = [this](int index, const QPoint& at) {
    // The tab's document's own pop-up menu, shown over its tab.
    auto* page = static_cast<TEditTabPage*>(pager_->Page(index));
    if (!page || !page->View) return false;
    page->View->Frame()->Pup()->popup(at);
    return true;
  };
  ApplySystemFonts();
  // A default size that stays when no usable placement is stored.
  resize(900, 650);
  loadSettings();
  RestoreWindowPlacement();
  try {
    fileMru_.Load(*mruStore_);
  } catch (const std::exception&) {
    // An unreadable history starts empty.
  }
  // Rebuilt again now that the loaded names are in the list.
  rebuildReopenMenu();
  createSearch();
  // The first open dialog starts in the process's working directory.
  lastOpenDir_ = std::filesystem::current_path().string();
  // The window starts with one empty document.
  NewDocument();
  refreshTitle();
  // On each return to the application, unless minimised, every document is checked against its
  // file on disk.
  connect(qApp, &QApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive && !isMinimized()) {
      CheckDiskChanges();
      refreshSaveItems();
    }
  });
  // A focus change may move between the tabs and a detached window, whose document the status
  // panels then show.
  connect(qApp, &QApplication::focusChanged, this, [this] { refreshStatus(); });
  // The keyboard layout indicator follows the input locale.
  connect(QGuiApplication::inputMethod(), &QInputMethod::localeChanged, this, [this] { refreshKeyboard(); });
  refreshKeyboard();
  // Installed on the application so the filter sees key events of every widget, including those of
  // detached windows, for Alt+0 and Escape.
  qApp->installEventFilter(this);
}

TFEditForm::~TFEditForm() {
  // The application's signals must not reach this window while its base
  // classes delete the children: a focus change then would refresh the
  // status of a window that is already half gone.
  QObject::disconnect(qApp, nullptr, this, nullptr);
  QObject::disconnect(QGuiApplication::inputMethod(), nullptr, this, nullptr);
  qApp->removeEventFilter(this);
  // The QPointer is null for a window already destroyed, so only live windows are deleted here.
  for (auto& window : detached_)
    if (window) delete window.data();
}

void TFEditForm::createStatusBar() {
  // Each panel is given as an identifier and a width; the message panel is by far the widest.
  status_ = new TVStatusBar({{spRow, 50}, {spColumn, 50}, {spInsert, 50}, {spReadOnly, 44}, {spSelection, 44},
                             {spKeyboard, 44}, {spMessage, 360}},
                            this);
  status_->setObjectName("StatusBar");
  statusBar()->addWidget(status_, 1);
  statusBar()->setSizeGripEnabled(true);
}

// Adds a captioned, named item and sets a shortcut only when one is given; the action is returned
// so callers can connect it.
QAction* TFEditForm::addItem(QMenu* menu, const char* name, const char* caption, const QKeySequence& shortcut) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(name);
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  return action;
}

void TFEditForm::createMenus() {
  QMenuBar* bar = menuBar();
  // Each own menu is recorded with its merge group (File 0, View 70, the rest 80) so mergeMenus
  // can put the active frame's menus between them.
  auto own = [this, bar](int group, const char* caption, const char* name) {
    QMenu* menu = new QMenu(caption, this);
    menu->setObjectName(name);
    ownMenus_.emplace_back(group, menu);
    bar->addMenu(menu);
    return menu;
  };
  QMenu* file = own(0, "&File", "mnFile");
  connect(addItem(file, "mnFileNew", "&New", QKeySequence("Ctrl+N")), &QAction::triggered, this, &TFEditForm::mnFileNewClick);
  connect(addItem(file, "mnOpen", "&Open...", QKeySequence("Ctrl+O")), &QAction::triggered, this, &TFEditForm::mnOpenClick);
  mnReOpen_ = file->addMenu("&Re-open");
  mnReOpen_->setObjectName("mnReOpen");
  // This action sits in no menu; added to the window, its shortcut still works.
  mnReOpenSelect_ = new QAction("Select...", this);
  mnReOpenSelect_->setObjectName("mnReOpenSelect");
  mnReOpenSelect_->setShortcut(QKeySequence("Ctrl+Alt+O"));
  addAction(mnReOpenSelect_);
  connect(mnReOpenSelect_, &QAction::triggered, this, &TFEditForm::mnReOpenSelectClick);
  connect(addItem(file, "mnReLoad", "Re&load", QKeySequence("Ctrl+Alt+R")), &QAction::triggered, this, &TFEditForm::mnReLoadClick);
  mnSave_ = addItem(file, "mnSave", "&Save", QKeySequence("Ctrl+S"));
  connect(mnSave_, &QAction::triggered, this, &TFEditForm::mnSaveClick);
  mnSaveAs_ = addItem(file, "mnSaveAs", "Save &as", QKeySequence("Shift+Ctrl+S"));
  connect(mnSaveAs_, &QAction::triggered, this, &TFEditForm::mnSaveAsClick);
  connect(addItem(file, "mnSaveAll", "Save all", QKeySequence("Ctrl+Alt+S")), &QAction::triggered, this, &TFEditForm::mnSaveAllClick);
  file->addSeparator();
  connect(addItem(file, "mnClosePage", "Close page", QKeySequence("Ctrl+F4")), &QAction::triggered, this, &TFEditForm::mnClosePageClick);
  connect(addItem(file, "mnCloseAll", "Close all"), &QAction::triggered, this, &TFEditForm::mnCloseAllClick);
  file->addSeparator();
  // Exit goes through close(), and so through closeEvent's questions.
  connect(addItem(file, "mnExit", "E&xit", QKeySequence("Alt+X")), &QAction::triggered, this, &QWidget::close);
  // Fills the Re-open submenu once while the list is still empty.
  rebuildReopenMenu();

  QMenu* view = own(70, "&View", "mnView");
  mnViewClip_ = addItem(view, "mnViewClip", "View &clipboard", QKeySequence("Ctrl+Alt+C"));
  connect(mnViewClip_, &QAction::triggered, this, &TFEditForm::mnViewClipClick);
  mnFullScreen_ = addItem(view, "mnFullScreen", "View &full-screen", QKeySequence("F11"));
  mnFullScreen_->setCheckable(true);
  connect(mnFullScreen_, &QAction::triggered, this, &TFEditForm::mnFullScreenClick);
  connect(addItem(view, "mnOpenView", "Open &view", QKeySequence("Shift+Ctrl+E")), &QAction::triggered, this,
          &TFEditForm::mnOpenViewClick);
  connect(addItem(view, "mnOpenViewSel", "Open view of selection", QKeySequence("Shift+Ctrl+V")), &QAction::triggered, this,
          &TFEditForm::mnOpenViewSelClick);
  // Checked each time the View menu opens: View clipboard is enabled only when the clipboard holds
  // text.
  connect(view, &QMenu::aboutToShow, this, [this] { mnViewClip_->setEnabled(QApplication::clipboard()->mimeData() && QApplication::clipboard()->mimeData()->hasText()); });

  createOptionsMenu(own(80, "&Options", "mnOptions"));

  mnWindow_ = own(80, "&Window", "mnWindow");
  // The Window menu is rebuilt each time it opens, so it lists the tabs as they are now.
  connect(mnWindow_, &QMenu::aboutToShow, this, [this] { rebuildWindowMenu(); });
  rebuildWindowMenu();

  QMenu* workspace = own(80, "Work&space", "mnWorkspace");
  mnAcceptFiles_ = addItem(workspace, "mnAcceptFiles", "&Accept cmd-line files");
  mnAcceptFiles_->setCheckable(true);
  // On by default; AcceptsHandOff answers this check mark.
  mnAcceptFiles_->setChecked(true);
  connect(addItem(workspace, "mnTabsOrder", "&Tabs order...", QKeySequence("Ctrl+B")), &QAction::triggered, this,
          &TFEditForm::mnTabsOrderClick);
  connect(addItem(workspace, "mnScratch", "Scratch-Pad"), &QAction::triggered, this, &TFEditForm::mnScratchClick);

  createSpecialMenu();
}

// ---------------------------------------------------------------- settings

void TFEditForm::loadSettings() {
  try {
    // An empty value means no font was stored; fontStored_ then makes saveSettings write the
    // current one.
    std::string text = settings_->ReadString(kEditFrameSection, "EditFont", "");
    fontStored_ = !text.empty();
    if (fontStored_) font_ = ParseFontText(text, font_);
    // The blockers stop the actions from emitting toggled while their stored states are set.
    QSignalBlocker highlight(mnUseHighlight_), overwrite(mnConfirmOver_), dialog(mnStdDialog_), gutter(mnGutter_),
        curLine(mnShowCurLine_);
    mnUseHighlight_->setChecked(readToggle("bnUseHighlighting", "UseHighlighting", true));
    mnConfirmOver_->setChecked(readToggle("bnConfirmOverwrite", "ConfirmOverwrite", false));
    mnStdDialog_->setChecked(readToggle("bnStdFileDialog", "StdFileDialog", true));
    mnGutter_->setChecked(readToggle("bnShowGutter", "ShowGutter", false));
    // Stored as an integer and with no older key, unlike the toggles read above.
    mnShowCurLine_->setChecked(settings_->ReadInteger(kEditFrameSection, "ShowCurLine", 0) != 0);
  } catch (const std::exception&) {
    // Unreadable settings leave the defaults.
  }
  // Runs even when reading failed, so the views get the default font.
  applyFont();
}

// "bnShowGutter" is used when present, else "ShowGutter", else def.
bool TFEditForm::readToggle(const char* key, const char* olderKey, bool def) {
  // The "bn" name wins over the older one.
  if (settings_->ValueExists(kEditFrameSection, key)) return settings_->ReadBool(kEditFrameSection, key, def);
  return settings_->ReadBool(kEditFrameSection, olderKey, def);
}

// A failed write is reported to the user but does not stop the caller.
void TFEditForm::storeToggle(const char* key, bool on) {
  try {
    settings_->WriteBool(kEditFrameSection, key, on);
  } catch (const std::exception& e) {
    WarnDlg("Cannot store the setting \"%s\": %s", {std::string(key), std::string(e.what())});
  }
}

void TFEditForm::saveSettings() {
  try {
    // Written only when changed or never stored; fontStored_ is set only after the write succeeds.
    if (fontChanged_ || !fontStored_) settings_->WriteString(kEditFrameSection, "EditFont", FormatFontText(font_));
    fontStored_ = true;
  } catch (const std::exception& e) {
    // A settings file that cannot be written must not keep the window open.
    std::fprintf(stderr, "quillpad: cannot store the settings: %s\n", e.what());
  }
}

void TFEditForm::applyViewToggles(TDocumentView* view) {
  TTextEditor* editor = view->Editor();
  // The gutter shows the numbered bookmarks in a strip wide enough for them;
  // off, the frame's own width (its select bar) stays.
  editor->Gutter()->SetShowBookmarks(mnGutter_->isChecked());
  if (mnGutter_->isChecked()) editor->Gutter()->SetWidth(std::max(editor->Gutter()->Width(), kShownGutterWidth));
  // Off, the line colour equals the editor's background, so the caret's line shows no tint.
  editor->SetCurLineColor(mnShowCurLine_->isChecked() ? kCursorLineColor : editor->Color());
}

void TFEditForm::StoreWindowPlacement() {
  // Full screen and a workspace keep their own bounds; "Store window state"
  // off keeps what was stored before.
  if (!mnStoreWin_->isChecked() || fullScreen_) return;
  // While maximised or minimised the normal rectangle is stored and the maximised state goes in
  // the fifth field, e.g. "10,20,900,650,1".
  QRect bounds = isMaximized() || isMinimized() ? normalGeometry() : geometry();
  try {
    settings_->WriteString(kEditFrameSection, kWindowPlacementKey,
                           FromQString(QString("%1,%2,%3,%4,%5")
                                           .arg(bounds.x())
                                           .arg(bounds.y())
                                           .arg(bounds.width())
                                           .arg(bounds.height())
                                           .arg(isMaximized() ? 1 : 0)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillpad: cannot store the window placement: %s\n", e.what());
  }
}

// Any read failure or malformed value leaves the current geometry as it is.
void TFEditForm::RestoreWindowPlacement() {
  std::string text;
  try {
    text = settings_->ReadString(kEditFrameSection, kWindowPlacementKey, "");
  } catch (const std::exception&) {
    return;
  }
  QStringList fields = ToQString(text).split(',');
  // Exactly five comma-separated fields are required.
  if (fields.size() != 5) return;
  int values[5];
  for (int i = 0; i < 5; ++i) {
    bool ok = false;
    // Every field must parse as an integer: "10,20,x,650,0" returns here.
    values[i] = fields[i].trimmed().toInt(&ok);
    if (!ok) return;
  }
  QRect bounds(values[0], values[1], values[2], values[3]);
  // A rectangle off every screen (a monitor gone) or of no size is not used.
  QRect desktop;
  // The union of all screens' available areas; with no screens it stays empty and the intersection
  // test below is skipped.
  for (QScreen* screen : QGuiApplication::screens()) desktop |= screen->availableGeometry();
  if (bounds.width() < kMinWindowSide || bounds.height() < kMinWindowSide) return;
  if (!desktop.isEmpty() && !desktop.intersects(bounds)) return;
  setGeometry(bounds);
  // Maximised after the geometry is set, so the stored rectangle becomes the normal one to return
  // to.
  if (values[4]) setWindowState(windowState() | Qt::WindowMaximized);
}

void TFEditForm::ApplySystemFonts() {
  QFont general = QApplication::font();
  // The tab bar takes the application font set for its own class; the status bar takes the general
  // one.
  pager_->TabBar()->setFont(QApplication::font(pager_->TabBar()));
  status_->setFont(general);
  pager_->TabBar()->updateGeometry();
}

// Builds a fixed-pitch font from font_ and gives it to each page that has a document; views made
// later get their font in makeView.
void TFEditForm::applyFont() {
  QFont font(ToQString(font_.Name), font_.Size);
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setBold(font_.Bold);
  font.setItalic(font_.Italic);
  font.setUnderline(font_.Underline);
  for (TEditTabPage* page : Pages())
    if (page->View) page->View->Editor()->setFont(font);
}

void TFEditForm::mnFontClick() {
  bool ok = false;
  QFont current(ToQString(font_.Name), font_.Size);
  // The dialog offers monospaced fonts only; cancelling changes nothing.
  QFont chosen = QFontDialog::getFont(&ok, current, this, "Font", QFontDialog::MonospacedFonts);
  if (!ok) return;
  font_.Name = FromQString(chosen.family());
  // The size is kept within kMinFontSize and kMaxFontSize.
  font_.Size = std::clamp(chosen.pointSize(), kMinFontSize, kMaxFontSize);
  font_.Bold = chosen.bold();
  font_.Italic = chosen.italic();
  font_.Underline = chosen.underline();
  // Makes saveSettings write the font on close.
  fontChanged_ = true;
  applyFont();
}

// ---------------------------------------------------------------- start and hand-off

void TFEditForm::ProcessCommandLine(const TEditorCommandLine& line) {
  startMinimized_ = line.Minimized;
  // A workspace argument is not honoured: the files are opened, then the workspace name itself is
  // opened as a file.
  if (line.Workspace) InfoDlg("Workspaces are not available yet; the files are opened without one.");
  OpenFiles(line.Files);
  if (line.Workspace && !line.WorkspaceName.empty()) OpenFile(line.WorkspaceName);
}

bool TFEditForm::AcceptsHandOff() const { return mnAcceptFiles_->isChecked(); }

void TFEditForm::OpenHandedOff(const THandOffRequest& request) {
  TEditorCommandLine line = ParseEditorArguments(request.Arguments);
  std::vector<std::string> names;
  // Relative names belong to the starting process's directory, so each is resolved against the
  // directory sent with the request.
  for (const auto& file : line.Files) names.push_back(ResolveHandedOffName(file, request.Directory));
  OpenFiles(names);
  // The window is restored and brought to the front to show the opened files.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

// ---------------------------------------------------------------- pages

TDocumentView* TFEditForm::makeView() {
  auto* view = new TDocumentView;
  QFont font(ToQString(font_.Name), font_.Size);
  font.setStyleHint(QFont::Monospace);
  view->Editor()->setFont(font);
  applyViewToggles(view);
  // A change of modified state updates the page's tab (when the view is in a tab), the title and
  // the Save items.
  view->OnModifiedChanged = [this, view] {
    if (TEditTabPage* page = pageOf(view)) refreshTab(page);
    refreshTitle();
    refreshSaveItems();
  };
  view->Editor()->OnConfirmOverwrite = [this](TCustomScrivel* editor) {
    confirmOverwrite(static_cast<TTextEditor*>(editor));
  };
  connect(view->Frame(), &TEditFrame::CloseRequested, this, [this, view](TEditFrame*) {
    // Closed later: the request comes from inside the frame's own handler.
    QPointer<TDocumentView> target = view;
    QMetaObject::invokeMethod(this, [this, target] {
      if (!target) return;
      // A view in a tab closes through ClosePage and its questions; one in a detached window
      // closes that window.
      if (TEditTabPage* page = pageOf(target)) ClosePage(page);
      else if (auto* window = qobject_cast<TSimpleForm*>(target->window())) window->close();
    }, Qt::QueuedConnection);
  });
  return view;
}

// A null view makes a page whose document is loaded later by ensureView. With afterActive and
// pages present it goes right after the active tab, e.g. active 2 inserts at 3; otherwise it is
// appended.
TEditTabPage* TFEditForm::addPage(TDocumentView* view, const std::string& fileName, bool afterActive) {
  auto* page = new TEditTabPage(fileName);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  if (view) {
    page->View = view;
    layout->addWidget(view);
  }
  int index = afterActive && pager_->Count() ? pager_->ActiveIndex() + 1 : pager_->Count();
  // A page without a file name is captioned "(new)".
  pager_->InsertPage(index, page, fileName.empty() ? "(new)" : ToQString(baseName(fileName)));
  return page;
}

void TFEditForm::ensureView(TEditTabPage* page) {
  // Pages that already have a document are left alone.
  if (page->View) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    TDocumentView* view = makeView();
    view->LoadFile(page->FileName);
    // The view is attached only after LoadFile returns, so a failed load leaves the page without a
    // document and it is tried again on the next activation.
    page->View = view;
    page->layout()->addWidget(view);
  } catch (const std::exception& e) {
    ErrorDlg(e.what());
  }
  // Reached on both paths, so each override cursor set above is restored.
  QApplication::restoreOverrideCursor();
}

TEditTabPage* TFEditForm::ActivePage() const { return static_cast<TEditTabPage*>(pager_->Page(pager_->ActiveIndex())); }

TDocumentView* TFEditForm::ActiveView() const {
  TEditTabPage* page = ActivePage();
  // Null when there is no active page or its document is not loaded yet.
  return page ? page->View : nullptr;
}

std::vector<TEditTabPage*> TFEditForm::Pages() const {
  std::vector<TEditTabPage*> pages;
  // In tab order.
  for (int i = 0; i < pager_->Count(); ++i) pages.push_back(static_cast<TEditTabPage*>(pager_->Page(i)));
  return pages;
}

// Linear search over the tabs; null for a view in a detached window.
TEditTabPage* TFEditForm::pageOf(TDocumentView* view) const {
  for (TEditTabPage* page : Pages())
    if (page->View == view) return page;
  return nullptr;
}

TDocumentView* TFEditForm::targetView() const {
  // A detached window's document when its editor has the focus.
  QWidget* focus = QApplication::focusWidget();
  for (const auto& window : detached_)
    if (window && focus && window->isAncestorOf(focus)) return window->View();
  return ActiveView();
}

void TFEditForm::pageChanged(int index) {
  // Merging the menus first puts the new frame's menus in place before focus and the refreshes
  // follow.
  mergeMenus();
  if (TDocumentView* view = ActiveView()) view->setFocus();
  stampActivation();
  refreshTitle();
  refreshStatus();
  refreshSaveItems();
}

void TFEditForm::stampActivation() {
  TEditTabPage* page = ActivePage();
  if (!page) return;
  // Example: counter at 0x1000000 goes to 0x1000001, past the limit; every serial and the counter
  // are halved (integer division) to 0x800000, and the page gets 0x800000. Halving keeps the
  // serials' order, ties aside.
  if (++activationCounter_ > kSerialLimit) {
    for (TEditTabPage* p : Pages()) p->Serial /= 2;
    activationCounter_ /= 2;
  }
  page->Serial = activationCounter_;
}

std::vector<TSimpleForm*> TFEditForm::DetachedWindows() const {
  std::vector<TSimpleForm*> windows;
  for (const auto& window : detached_)
    if (window) windows.push_back(window.data());
  return windows;
}

// ---------------------------------------------------------------- caption, tabs, status

void TFEditForm::refreshTab(TEditTabPage* page) {
  int index = pager_->IndexOf(page);
  // A page no longer in the pager is ignored.
  if (index < 0) return;
  pager_->SetCaption(index, page->FileName.empty() ? "(new)" : ToQString(baseName(page->FileName)));
  // A page without a loaded document is never shown as modified.
  pager_->SetModified(index, page->View && page->View->Modified());
}

void TFEditForm::refreshTitle() {
  TDocumentView* view = ActiveView();
  TEditTabPage* page = ActivePage();
  std::string name = page ? page->FileName : std::string();
  QString caption = "Quillon ";
  // The file name is cut to 127 characters.
  caption += name.empty() ? " (new)" : ToQString(name.substr(0, 127));
  if (view && view->Modified()) caption += " [Modified!]";
  setWindowTitle(caption);
  // The taskbar's name of the window.
  setWindowIconText(ApplicationTitle());
  // Title refreshes also remerge the menus.
  mergeMenus();
}

QString TFEditForm::ApplicationTitle() const {
  int count = pager_->Count();
  // Example: three tabs with "a.txt" active give "Quil: a.txt (3 files)".
  if (count == 0) return "Quillon";
  // ActiveIndex can be -1; it is clamped to the first tab.
  QString active = pager_->Caption(std::max(0, pager_->ActiveIndex()));
  if (count == 1) return QString("Quil: %1").arg(active);
  return QString("Quil: %1 (%2 files)").arg(active).arg(count);
}

void TFEditForm::refreshStatus() {
  TDocumentView* view = targetView();
  if (!view) {
    // Without a document only the caret, mode, read-only and selection panels are cleared; the
    // keyboard and message panels keep their text.
    for (int id : {spRow, spColumn, spInsert, spReadOnly, spSelection}) status_->SetText(id, {});
    return;
  }
  status_->SetText(spRow, QString("R %1").arg(view->CaretRow()));
  status_->SetText(spColumn, QString("C %1").arg(view->CaretColumn()));
  bool overwrite = view->Overwrite();
  status_->SetText(spInsert, overwrite ? "OVR" : "INS");
  // Overwrite mode is shown in red, insert mode in the normal button text colour.
  status_->SetTextColor(spInsert, overwrite ? QColor(Qt::red) : palette().color(QPalette::ButtonText));
  status_->SetText(spReadOnly, view->ReadOnly() ? "ReadOnly" : "");
  status_->SetText(spSelection, view->SelectionSizeText());
  // Leaving overwrite mode forgets the confirmation.
  if (!overwrite && overwriteConfirmed_ == view->Editor()) overwriteConfirmed_ = nullptr;
}

void TFEditForm::refreshKeyboard() {
  // The layout's short name: the territory of the input locale ("US" of
  // en_US), else its language.
  QString name = QGuiApplication::inputMethod()->locale().name();
  QString shown = name.section('_', 1, 1).toUpper();
  // A locale with no territory part, such as "de", shows its language: "DE".
  if (shown.isEmpty()) shown = name.section('_', 0, 0).toUpper();
  status_->SetText(spKeyboard, shown);
}

void TFEditForm::refreshSaveItems() {
  TDocumentView* view = ActiveView();
  bool canSave = view && (view->Modified() || view->FileName().empty());
  // Both Save items follow only whether a document is active.
  mnSave_->setEnabled(view != nullptr);
  mnSaveAs_->setEnabled(view != nullptr);
  (void)canSave;
}

// ---------------------------------------------------------------- events

void TFEditForm::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    // Minimised, the detached windows go with the main window; restored, they come back.
    bool minimized = isMinimized();
    for (TSimpleForm* window : DetachedWindows()) {
      if (minimized) window->hide();
      else window->show();
    }
  }
  QMainWindow::changeEvent(event);
}

void TFEditForm::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags that carry URLs are accepted.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TFEditForm::dropEvent(QDropEvent* event) {
  std::vector<std::string> names;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) names.push_back(FromQString(url.toLocalFile()));
  OpenFiles(names);
  event->acceptProposedAction();
}

void TFEditForm::keyPressEvent(QKeyEvent* event) {
  // Escape leaves full screen rather than going to the base class.
  if (event->key() == Qt::Key_Escape && fullScreen_) {
    SetFullScreen(false);
    return;
  }
  QMainWindow::keyPressEvent(event);
}

bool TFEditForm::eventFilter(QObject* watched, QEvent* event) {
  // Reacts only to the font change sent to this window, not to every widget's copy.
  if (event->type() == QEvent::ApplicationFontChange && watched == this) ApplySystemFonts();
  // Alt+0 comes before the menus' shortcuts: the list of the program's windows.
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad modifier is masked out, so the keypad's 0 counts too; only keys in the active
    // window are taken.
    if (key->key() == Qt::Key_0 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier &&
        watched->isWidgetType() && QApplication::activeWindow() && static_cast<QWidget*>(watched)->window() == QApplication::activeWindow()) {
      // ShortcutOverride is accepted so no shortcut claims the key; the list pops up on the
      // KeyPress.
      if (event->type() == QEvent::KeyPress) {
        QMenu* menu = MakeWindowListMenu();
        // The menu deletes itself when closed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(QApplication::activeWindow()->geometry().topLeft());
      }
      event->accept();
      return true;
    }
  }
  // Escape pressed in any widget inside this window, such as the focused editor, leaves full
  // screen before that widget handles it.
  if (event->type() == QEvent::KeyPress && fullScreen_ && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      watched->isWidgetType() && isAncestorOf(static_cast<QWidget*>(watched))) {
    SetFullScreen(false);
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TFEditForm::SetFullScreen(bool on) {
  // Calls that do not change the state are ignored.
  if (on == fullScreen_) return;
  fullScreen_ = on;
  mnFullScreen_->setChecked(on);
  if (on) {
    // The bounds are saved before going full screen so leaving restores them.
    normalBounds_ = geometry();
    menuBar()->hide();
    statusBar()->hide();
    showFullScreen();
  } else {
    menuBar()->show();
    statusBar()->show();
    showNormal();
    setGeometry(normalBounds_);
    QPoint mouse = QCursor::pos();
    // When the mouse lies outside the restored window, it is moved just inside its top-left
    // corner.
    if (!frameGeometry().contains(mouse)) QCursor::setPos(frameGeometry().topLeft() + QPoint(8, 8));
  }
}

void TFEditForm::mnAboutClick() {
  InfoDlg("Quillon - a programmer's editor for 8-bit text.\r\n\r\nquillpad " QUILL_VERSION);
}

// ---------------------------------------------------------------- close sequence

void TFEditForm::closeEvent(QCloseEvent* event) {
  // Leaving full screen first lets StoreWindowPlacement, which skips full screen, store the
  // placement below.
  SetFullScreen(false);
  try {
    for (TEditTabPage* page : Pages()) {
      // Pages without a loaded document are not asked; the first refusal activates its tab and
      // cancels closing.
      if (page->View && !MayClose(page->View)) {
        pager_->SetActiveIndex(pager_->IndexOf(page));
        event->ignore();
        return;
      }
    }
    for (TSimpleForm* window : DetachedWindows()) {
      if (!MayClose(window->View())) {
        event->ignore();
        return;
      }
    }
  } catch (const EAbort&) {
    event->ignore();
    return;
  } catch (const std::exception& e) {
    // Any other exception lets the user choose to close anyway.
    if (YesNoDlg("Exception occured in FormCloseQuery:\r\n\r\n%s\r\n\r\nClose anyway?", {std::string(e.what())}) != mrYes) {
      event->ignore();
      return;
    }
  }
  saveSettings();
  StoreWindowPlacement();
  // The detached windows close only once every document has agreed.
  for (TSimpleForm* window : DetachedWindows()) window->close();
  event->accept();
}

#pragma once
// The editor's main window: documents in tabs, the menu bar, the status bar,
// the caption, full screen, the hand-off receiver and the close sequence.
// Documents are opened, saved, reloaded and closed here; each lives in a
// tab page (TEditTabPage) or in a detached window (TSimpleForm).
#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/DocumentFile.h"
#include "editor/EditorCommandLine.h"
#include "platform/FontText.h"
#include "editor/FrameHost.h"
#include "platform/RefCounted.h"
#include "files/MruMgr.h"

class QAction;
class QMenu;
class TEditOptions;
class TDocumentView;
class TTextEditor;
class TSimpleForm;
class TTabPager;
class TVStatusBar;
class TSimpleRegIniFile;
class TSearchCommands;
struct THandOffRequest;

// Status bar panel identifiers, in the order they are shown.
enum TStatusPanel : int {
  spRow = 1,
  spColumn = 2,
  spInsert = 3,
  spReadOnly = 4,
  spSelection = 8,
  spKeyboard = 7,
  spMessage = 5,
};

// A tab of the pager: the file it shows and, once shown, its document.
class TEditTabPage : public QWidget {
  Q_OBJECT
public:
  explicit TEditTabPage(std::string fileName, QWidget* parent = nullptr);
  std::string FileName;
  uint32_t Serial = 0;
  TDocumentView* View = nullptr;  // none while the page is lazy
};

class TFEditForm : public QMainWindow, public TFrameHost {
  Q_OBJECT
public:
  explicit TFEditForm(QWidget* parent = nullptr);
  ~TFEditForm() override;

  // The start: opens the files of the command line, or the workspace.
  void ProcessCommandLine(const TEditorCommandLine& line);
  // The receiver of a later start's arguments.
  bool AcceptsHandOff() const;
  void OpenHandedOff(const THandOffRequest& request);

  // ---- the frames' host
  intptr_t FrameRequest(TFrameRequest code, TEditFrame* frame) override;
  // The document whose frame this is (in a tab or a detached window).
  TDocumentView* ViewOfFrame(TEditFrame* frame) const;
  // Panel 5: messages of searches, recording and the like.
  void SetStatusMessage(const QString& text);

  // ---- documents
  TDocumentView* NewDocument();
  // Opens a file by name, or activates the document that has it; answers
  // its view, none when it could not be opened (the user was told).
  TDocumentView* OpenFile(const std::string& name, bool readOnly = false);
  void OpenFiles(const std::vector<std::string>& names);
  // The open document whose file name is name or ends in "/" + name.
  TEditTabPage* FindPage(const std::string& name) const;
  // Saves the document; with a new name it saves there (Save As). Answers
  // true when it was saved.
  bool SaveDocument(TDocumentView* view, const std::string& newName = {});
  bool SaveDocumentAs(TDocumentView* view);
  // Asks whether the document may close, offering to save it.
  bool MayClose(TDocumentView* view, bool allowQuestions = true);
  // Closes the tab after asking; answers true when it closed.
  bool ClosePage(TEditTabPage* page);
  // Checks every document against its file on disk (the activation round).
  void CheckDiskChanges();
  void ReloadDocument(TDocumentView* view, bool freshFrame);

  // ---- state
  TTabPager* Pager() const { return pager_; }
  TVStatusBar* StatusBar() const { return status_; }
  TDocumentView* ActiveView() const;
  TEditTabPage* ActivePage() const;
  std::vector<TEditTabPage*> Pages() const;
  TFileDateMode DateMode() const { return dateMode_; }
  bool ConfirmDate() const { return confirmDate_; }
  void SetDateMode(TFileDateMode mode);
  void SetConfirmDate(bool confirm);
  const TFontSpec& EditorFont() const { return font_; }
  const std::vector<std::string>& FileMru() const { return fileMru_.Items(); }
  std::vector<TSimpleForm*> DetachedWindows() const;
  bool FullScreen() const { return fullScreen_; }
  void SetFullScreen(bool on);
  QString ApplicationTitle() const;
  // A save dialog's answer in tests; empty means the real dialog.
  std::function<std::string(const std::string& current)> AskSaveName;
  std::function<std::vector<std::string>()> AskOpenNames;
  // The keyboard's Shift state; a stand-in in tests.
  std::function<bool()> ShiftHeld;
  // The font height dialog's answer in tests (none: cancelled).
  std::function<std::optional<int>()> AskFontHeight;
  // The "FileMru" selection's answer in tests: the chosen name, or
  // kSelectNew for "&New...", or empty when cancelled.
  std::function<std::string(const std::vector<std::string>& names)> AskReopenSelection;

  // The Alt+0 list: every visible top-level window of the program; choosing
  // one restores and activates it. Owned by the caller.
  QMenu* MakeWindowListMenu();
  // The saved window rectangle ("%d,%d,%d,%d" and a maximised flag).
  void StoreWindowPlacement();
  void RestoreWindowPlacement();
  // The tab font and the status bar's font follow the system's fonts.
  void ApplySystemFonts();

  // ---- commands (the menu items' handlers)
  void mnFileNewClick();
  void mnOpenClick();
  void mnReLoadClick();
  void mnSaveClick();
  void mnSaveAsClick();
  void mnSaveAllClick();
  void mnCloseAllClick();
  void mnClosePageClick();
  void mnOpenViewClick();
  void mnFullScreenClick() { SetFullScreen(!fullScreen_); }
  void mnTabsOrderClick();
  void mnScratchClick();
  void mnViewClipClick();
  void mnOpenViewSelClick();
  void mnFontClick();
  void mnAboutClick();
  void mnFontHeightClick();
  void mnReOpenSelectClick();
  void mnTestFileOpenClick();
  void mnEditOptionsClick();
  void mnHiliSetupClick();
  void mnDciCfgClick();
  void mnConfigTmplClick();
  void mnLogClick();
  void mnDumpBmksClick();

  // The registered highlighters' names, sorted, each once.
  static std::vector<std::string> HighlighterNames();
  // Gives the document the named highlighter ("(none)": none) through its
  // own options, so that saving and reloading keep it.
  void SetDocumentHighlighter(TDocumentView* view, const std::string& name);
  // Opens a configuration file as a document: the user's copy at userPath,
  // or, while there is none, a new document of that name holding the
  // shipped file's text.
  TDocumentView* openConfigDocument(const std::string& userPath, const std::string& shippedName);
  // The debug log: an empty file in the user's settings folder that the
  // debug output goes to, shown in the viewer. Answers its name ("" when it
  // could not be made; the user was told).
  std::string StartDebugLog();
  // The viewer program to start: the stored "Scrivel.exe" value resolved
  // to the program beside this one, else looked up on PATH.
  std::string ViewerProgram();

protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void createMenus();
  void createStatusBar();
  QAction* addItem(QMenu* menu, const char* name, const char* caption, const QKeySequence& shortcut = {});
  void loadSettings();
  void saveSettings();
  void applyFont();
  void mergeMenus();
  void storeToggle(const char* key, bool on);
  bool readToggle(const char* key, const char* olderKey, bool def);
  void confirmOverwrite(TTextEditor* editor);
  TEditOptions* optionsForFile(const std::string& fileName);
  void attachOptions(TDocumentView* view);

  TEditTabPage* addPage(TDocumentView* view, const std::string& fileName, bool afterActive);
  TDocumentView* makeView();
  void ensureView(TEditTabPage* page);
  void pageChanged(int index);
  void removePage(TEditTabPage* page);
  // Closes the detached second views of a document that closes.
  void closeViewsOf(TDocumentView* document);
  void pageClosed(int index);
  TEditTabPage* pageOf(TDocumentView* view) const;
  std::string resolveName(const std::string& name) const;
  void addToMru(const std::string& fileName);
  void rebuildReopenMenu();
  void rebuildWindowMenu();
  // The open dialog: the program's own widget dialog when ownDialog is set.
  void openThroughDialog(bool ownDialog);
  bool ownFileDialog() const;
  // The Save As dialog's answer, empty when cancelled.
  std::string askSaveFileName(const std::string& start);
  void createSpecialMenu();
  void createOptionsMenu(QMenu* options);
  void rebuildHighlighterMenu();
  std::vector<TDocumentView*> allViews() const;
  // Search: the commands object, its histories and the frame requests it serves.
  void createSearch();
  intptr_t searchRequest(TFrameRequest code, TEditFrame* frame);
  void updateSpecialMenu();
  void applyViewToggles(TDocumentView* view);
  bool shiftHeld() const;
  void refreshTitle();
  void refreshTab(TEditTabPage* page);
  void refreshStatus();
  void refreshKeyboard();
  void refreshSaveItems();
  void stampActivation();
  TDocumentView* targetView() const;
  bool askDateMode(TDocumentView* view, TFileDateMode& mode);
  bool confirmOverwriteOutsideChange(TDocumentView* view);
  TSimpleForm* openDetached(const QString& caption, const std::string& text, bool scrollToEnd);

  TTabPager* pager_ = nullptr;
  TVStatusBar* status_ = nullptr;
  std::unique_ptr<TSimpleRegIniFile> settings_;
  // The histories' store: the subkey "MRU" of the editor's key.
  std::unique_ptr<TSimpleRegIniFile> mruStore_;
  TFontSpec font_;
  bool fontChanged_ = false;
  bool fontStored_ = false;
  TMruManager fileMru_;
  TMruManager findMru_;
  TMruManager replaceMru_;
  std::unique_ptr<TSearchCommands> search_;
  // The frame whose incremental text a running search request looks for.
  TEditFrame* incSearchFrame_ = nullptr;
  std::vector<QPointer<TSimpleForm>> detached_;
  TFileDateMode dateMode_ = TFileDateMode::ActualDate;
  bool confirmDate_ = false;
  bool confirmAutoOn_ = false;
  uint32_t activationCounter_ = 0;
  bool fullScreen_ = false;
  QRect normalBounds_;
  bool checkingDisk_ = false;
  bool startMinimized_ = false;
  std::string lastOpenDir_;

  QMenu* mnReOpen_ = nullptr;
  QMenu* mnWindow_ = nullptr;
  QMenu* mnSpecial_ = nullptr;
  QMenu* mnSelHigh_ = nullptr;
  QAction* mnAcceptFiles_ = nullptr;
  QAction* mnUpdHist_ = nullptr;
  QAction* mnSave_ = nullptr;
  QAction* mnSaveAs_ = nullptr;
  // The window's own menus with their merge groups; the active frame's
  // menus go between them by group.
  std::vector<std::pair<int, QMenu*>> ownMenus_;
  TRefPtr<TEditOptions> globalOptions_;
  std::map<std::string, TRefPtr<TEditOptions>> fileTypeOptions_;
  QAction* mnUseHighlight_ = nullptr;
  QAction* mnConfirmDate_ = nullptr;
  QAction* mnDateModes_[3] = {};
  QAction* mnStoreWin_ = nullptr;
  QAction* mnFullScreen_ = nullptr;
  QAction* mnViewClip_ = nullptr;
  QAction* mnConfirmOver_ = nullptr;
  QAction* mnStdDialog_ = nullptr;
  QAction* mnReOpenSelect_ = nullptr;
  QAction* mnGutter_ = nullptr;
  QAction* mnShowCurLine_ = nullptr;
  QPointer<QWidget> overwriteConfirmed_;
  std::vector<QAction*> hiddenItems_;
};

// Constants of the stored settings, defined once.
inline constexpr const char* kEditFrameSection = "EditFrame";
inline constexpr const char* kWindowPlacementKey = "Placement";
inline constexpr const char* kSelectNew = "\n(new)";
// Tabs listed in the "&Window" menu itself; further ones go into submenus
// of this many.
inline constexpr int kWindowMenuTabs = 24;
inline constexpr const char* kEditorMruKey = "Software\\Orvel\\Quillon2\\MRU";

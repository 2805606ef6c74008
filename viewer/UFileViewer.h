#pragma once
// TFViewer: the viewer's window. It shows one file (or the clipboard text)
// in one of four presentations — Text, Hex, Dump (the listing of the image
// tool) and Strings — converts UTF-16 text on loading and back on storing,
// follows the file when it changes (reading only the new tail of a file that
// grew), switches into an edit mode over the editing control and stores the
// text back. It also shows the merged comparison of two files and walks from
// change to change. Sub-views share the window's bytes; one process-wide log
// window shows the diagnostic log.
#include <QFont>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "highlight/CustomHighlighter.h"
#include "platform/FileStamp.h"
#include "viewer/ViewerCommandLine.h"

class QAction;
class QMenu;
class TCustomScrivel;
class TMemScrivel;
class THexScrivel;
class TTextEditor;
class TLogScrivel;
class TUnicodeConvert;
class TDfmConvert;
class TSimpleRegIniFile;

// Bits of the automatic-conversion mask (registry value AutoCvt).
enum : uint32_t {
  acUnicode = 1,
  acBinaryForm = 2,
  acExeDetect = 4,
  acAskStoreConverted = 16,
  acStoreBinaryForm = 32,
  acAll = 0xFFFFFFFF,
};
// Converted flags of one load.
enum : uint32_t { cfUnicode = 1, cfBinaryForm = 2, cfDump = 4, cfCharset = 8 };

constexpr const char* kViewerRegistryKey = "Software\\Orvel\\Scrivel";
constexpr const char* kDefaultDumpCmd = "Imagor.exe -ver -e -rsz -ini %s";
// Auto-refresh is on by default for files changed within this many days.
constexpr int kRecentFileDays = 3;
// The highlighter a comparison is shown with.
constexpr const char* kDiffHighlighterName = "diff";
// A text above this size is painted before its highlighter analyses it.
constexpr int64_t kDeferHighlightSize = 8 << 20;

// Highlighters made for the views are owned by the window.
class TFViewer : public QMainWindow, public THighlighterOwner {
  Q_OBJECT

public:
  enum TKind { vkMain, vkSubView, vkLog };

  explicit TFViewer(TKind kind = vkMain, TFViewer* parentViewer = nullptr);
  ~TFViewer() override;

  // Applies the command line: loads, deletes ("-delfile") or stores
  // ("-store"). Answers the exit code when the program should end now
  // ("-store": 0 stored, 1 not), else -1.
  int Start(const TViewerOptions& options);

  // ---- file and presentation
  bool LoadFile(const std::string& fileName);
  void ShowText();
  void SetViewMode(TViewMode mode);
  TViewMode ViewMode() const { return viewMode_; }
  void SetEditMode(bool on);
  bool EditMode() const { return editMode_; }
  // Stores the shown text to the file (or to `fileName` for Save As).
  // Answers false when refused, aborted or failed (a message says why,
  // except for an abort the user chose).
  bool StoreFile(const std::string& fileName = {});
  void Refresh();
  // Auto-refresh: one tick, as the timer runs it.
  void AutoRefreshTick();
  void SetAutoRefresh(bool on);
  bool AutoRefresh() const { return autoRefresh_.isActive(); }
  // "Scroll bottom": each refresh scrolls to the end, until the user scrolls.
  bool ScrollBottom() const { return scrollBottom_; }
  void SetAutoCvt(uint32_t mask);

  // ---- comparison of two files
  // Shows the merged comparison of the two files in the Text presentation
  // and remembers both names. A file that cannot be read (or a cancelled
  // question about unsaved edits) leaves everything as it was: false.
  bool ShowComparison(const std::string& source, const std::string& destination);
  bool ShowsComparison() const;
  const std::string& DiffSource() const { return diffSource_; }
  const std::string& DiffDestination() const { return diffDestination_; }
  // The Diff menu by tag: 0 compare again, 1 show the destination file,
  // 2 the source file, 3 swap the names and compare again.
  void mnDiffSwitchClick(int tag);
  // Moves the caret to the next (+1) or prior (-1) change of the merged text.
  void mnDiffWalkClick(int direction);

  // The highlighter named for the Text and Dump presentations ("-high",
  // "diff"); empty: the file's own choice.
  const std::string& HighlighterName() const { return highlighterName_; }

  // The highlighter chosen in the Highlighter menu (empty: none chosen); it
  // stays across reloads.
  void SetMenuHighlighter(const std::string& name);
  // The names the Highlighter menu lists, sorted.
  static std::vector<std::string> HighlighterMenuNames();

  // The MIME charset the text is converted from on loading (empty: none).
  const std::string& CharsetName() const { return charsetName_; }
  const std::string& RawText() const { return rawText_; }
  int32_t NavigationKind() const { return navigationKind_; }
  // "Convert .map address": map files show absolute addresses; reloads.
  void SetMapConvert(bool on);
  bool MapConvert() const { return mapConvert_; }

  // View toggles, applied to every view of the window and stored.
  void SetShowGutter(bool on);
  void SetShowLineEnds(bool on);
  void SetShowCurLine(bool on);
  void SetViewFont(const QFont& font);
  const QFont& ViewFont() const { return viewFont_; }
  // Stored settings: read when the main viewer is made, written at close.
  void WriteSettings() { writeSettings(); }

  const std::string& FileName() const { return fileName_; }
  const std::string& ShownText() const { return *text_; }
  uint32_t ConvertedFlags() const { return converted_; }
  bool ReadFailed() const { return readFailed_; }
  TCustomScrivel* CurrentView() const { return current_; }
  TTextEditor* Editor() const { return editor_; }
  THexScrivel* HexView() const { return hexView_; }
  TFViewer* OpenSubView();
  // Shrinks the window to the shown text ("-autosize", "-clip -auto"); a
  // text taller than the screen, or none, leaves it as it is.
  void FitWindowToText();
  const std::vector<QPointer<TFViewer>>& SubViews() const { return subViews_; }
  static TFViewer* LogWindow();
  // How many auto-refreshes read only the tail, and how many the whole file (tests).
  int64_t TailReads() const { return tailReads_; }
  int64_t WholeReads() const { return wholeReads_; }
  bool ChangedOnDisk() const { return changedOnDisk_; }

  // ---- menu commands
  void mnOpenFileClick();
  void mnSaveClick();
  void mnSaveAsClick();
  void mnCvtAutoClick();
  void mnFullScreenClick();
  void mnLogClick();
  void mnClearLogClick();
  void mnFontClick();
  void mnHiliSetupClick();
  void mnOpenDfmClick();
  void mnLockZOrderClick(bool on);
  void mnShowMenuClick();

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void createMenus();
  void createOptionsMenu();
  void createHighlighterMenu(QMenu* view);
  void fillHighlighterMenu();
  void createViewPopupMenu();
  void applyEditorOptions();
  void readSettings();
  void writeSettings();
  void readFileBytes(std::string& bytes);
  // Loading steps for the Text presentation: the form, map, charset and
  // navigation of the text just read; converted flags set as applied.
  void convertOnLoad(std::string& bytes);
  // The text as the file stores it: the applied conversions undone. False
  // when the user cancelled or a conversion failed (a message says why).
  bool undoConversions(std::string& bytes);
  // Asks before storing `lost` characters as "?"; true: store anyway.
  static bool acceptLostCharacters(size_t lost);
  std::string runDump();
  void setCurrent(TCustomScrivel* view);
  void hookView(TCustomScrivel* view);
  void userScrolled();
  // Caret to the highlighter's next (+1) or previous (-1) jump position.
  void jumpToDeclaration(int direction);
  void showInCurrent();
  void updateCaption();
  void updateActions();
  // Asks to store a modified edit text: false when the user cancelled.
  bool askStoreChanges();
  bool appendTail();
  void applyViewSettings(TCustomScrivel* view);
  void createDiffMenu();
  void enableChangeWalking(bool on);
  // The name of the highlighter for the shown text (empty: none).
  std::string chosenHighlighterName() const;
  // Gives the view the highlighter of that name (none when empty).
  void attachHighlighter(TCustomScrivel* view, const std::string& name);

  TKind kind_;
  QPointer<TFViewer> parentViewer_;
  std::vector<QPointer<TFViewer>> subViews_;
  std::unique_ptr<TSimpleRegIniFile> settings_;

  std::string fileName_;
  std::shared_ptr<std::string> text_;
  TFileStamp stamp_;
  bool readFailed_ = false;
  TViewMode viewMode_ = vmText;
  bool dumpDetectPending_ = false;
  bool editMode_ = false;
  uint32_t converted_ = 0;
  uint32_t autoCvt_ = acAll;
  std::unique_ptr<TUnicodeConvert> unicode_;
  std::string oddTail_;  // the odd last byte of a UTF-16 file
  std::unique_ptr<TDfmConvert> form_;
  std::string charsetName_;
  std::string rawText_;      // the text before the charset conversion
  size_t charsetLost_ = 0;   // characters the charset conversion turned into "?"
  bool settingsForLoadRead_ = false;
  int32_t navigationKind_ = 0;
  bool mapConvert_ = false;
  bool mapRewritten_ = false;  // the shown map has absolute addresses
  bool instPatch_ = false;
  bool patchedOnLoad_ = false;
  std::string menuHighlighter_;
  bool showLineEnds_ = false;
  bool showCurLine_ = false;
  bool autoIndent_ = true;
  bool smartTab_ = true;
  bool useTab_ = false;
  bool storeFont_ = false;
  bool storeWinSize_ = false;
  bool lockZOrder_ = false;
  bool raisePending_ = false;
  QFont viewFont_;
  bool viewFontSet_ = false;  // a font was chosen or read; else the views keep theirs
  bool changedOnDisk_ = false;
  bool pasStrings_ = false;
  bool scrollBottom_ = false;
  bool simpleClose_ = false;
  bool confirmShortFile_ = true;
  bool wordWrap_ = false;
  bool showGutter_ = false;
  std::string highlighterName_;
  // The highlighter the plain view gets once it has painted a large text.
  std::optional<std::string> deferredHighlighter_;
  std::string diffSource_;
  std::string diffDestination_;
  // Fitting waits for the first show, when the window's layout is known.
  bool fitPending_ = false;
  // A window fitted to its text does not store its size as the size to use.
  bool fitted_ = false;
  int64_t tailReads_ = 0;
  int64_t wholeReads_ = 0;

  TMemScrivel* memView_ = nullptr;
  THexScrivel* hexView_ = nullptr;
  TMemScrivel* stringsView_ = nullptr;
  TTextEditor* editor_ = nullptr;
  TLogScrivel* logView_ = nullptr;
  TCustomScrivel* current_ = nullptr;
  QTimer autoRefresh_;
  QRect normalGeometry_;

  QAction* mnViewText_ = nullptr;
  QAction* mnViewHex_ = nullptr;
  QAction* mnViewDump_ = nullptr;
  QAction* mnViewStrings_ = nullptr;
  QAction* mnEditor_ = nullptr;
  QAction* mnSave_ = nullptr;
  QAction* mnAutoRefresh_ = nullptr;
  QAction* mnScrollBottom_ = nullptr;
  QAction* mnWordWrap_ = nullptr;
  QAction* mnPasStrings_ = nullptr;
  QAction* mnShowGutter_ = nullptr;
  QAction* mnShowLineEnds_ = nullptr;
  QAction* mnShowCurLine_ = nullptr;
  QAction* mnAutoIndent_ = nullptr;
  QAction* mnSmartTab_ = nullptr;
  QAction* mnUseTab_ = nullptr;
  QAction* mnStoreFont_ = nullptr;
  QAction* mnStoreWinSize_ = nullptr;
  QAction* mnSimpleClose_ = nullptr;
  QAction* mnConfirmShortFile_ = nullptr;
  QAction* mnConvertMap_ = nullptr;
  QAction* mnFindInMap_ = nullptr;
  QAction* mnOpenDfm_ = nullptr;
  QAction* mnLockZOrder_ = nullptr;
  QAction* mnShowMenu_ = nullptr;
  QMenu* mnHighlighter_ = nullptr;
  QMenu* pup_ = nullptr;
  QAction* mnFullScreen_ = nullptr;
  QAction* mnClose_ = nullptr;
  QMenu* mnDiff_ = nullptr;
  QAction* mnDiffMixed_ = nullptr;
  QAction* mnDiffDestination_ = nullptr;
  QAction* mnDiffSource_ = nullptr;
  QAction* mnNextChange_ = nullptr;
  QAction* mnPriorChange_ = nullptr;
};

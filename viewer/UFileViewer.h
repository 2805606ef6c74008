#pragma once
// TFViewer: the viewer's window. It shows one file (or the clipboard text)
// in one of four presentations — Text, Hex, Dump (the listing of the image
// tool) and Strings — converts UTF-16 text on loading and back on storing,
// follows the file when it changes (reading only the new tail of a file that
// grew), switches into an edit mode over the editing control and stores the
// text back. Sub-views share the window's bytes; one process-wide log
// window shows the diagnostic log.
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

class TFViewer : public QMainWindow {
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
  void SetAutoCvt(uint32_t mask);

  const std::string& FileName() const { return fileName_; }
  const std::string& ShownText() const { return *text_; }
  uint32_t ConvertedFlags() const { return converted_; }
  bool ReadFailed() const { return readFailed_; }
  TCustomScrivel* CurrentView() const { return current_; }
  TTextEditor* Editor() const { return editor_; }
  THexScrivel* HexView() const { return hexView_; }
  TFViewer* OpenSubView();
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

protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void createMenus();
  void readSettings();
  void writeSettings();
  void readFileBytes(std::string& bytes);
  std::string runDump();
  void setCurrent(TCustomScrivel* view);
  void showInCurrent();
  void updateCaption();
  void updateActions();
  // Asks to store a modified edit text: false when the user cancelled.
  bool askStoreChanges();
  bool appendTail();
  void applyViewSettings(TCustomScrivel* view);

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
  bool changedOnDisk_ = false;
  bool pasStrings_ = false;
  bool scrollBottom_ = false;
  bool simpleClose_ = false;
  bool confirmShortFile_ = true;
  bool wordWrap_ = false;
  bool showGutter_ = false;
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
  QAction* mnFullScreen_ = nullptr;
  QAction* mnClose_ = nullptr;
};

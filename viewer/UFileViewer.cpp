/*
 * Loads a file's bytes, converts them for display when allowed, shows them in one of several
 * presentations, and stores edits back with the conversions undone. Possible conversions are an
 * external dump, Unicode decoding, binary-form-to-text, map address rewriting and a charset
 * conversion. Per-file state is shared through `text_`, a shared buffer that sub-views point at
 * too, and through `converted_`, whose bits record which conversions were applied so storing,
 * re-reading and tail appending know what the shown text is. LoadFile resets that state, reads,
 * converts, then ShowText picks the current view and showInCurrent feeds it. A one-second timer
 * compares the file stamp, appending only the new tail when plain bytes grew and reloading
 * otherwise.
 */
#include "viewer/UFileViewer.h"

#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <chrono>
#include <ctime>

#include "files/DfmConvert.h"
#include "files/SimpleRegIniFile.h"
#include "files/UnicodeConvert.h"
#include "forwarder/ViewerStart.h"
#include "platform/CommandLineSplit.h"
#include "platform/Exceptions.h"
#include "platform/MessageDialogs.h"
#include "platform/MimeCharset.h"
#include "platform/ProcessRunner.h"
#include "platform/QtText.h"
#include "textbuf/TextEditor.h"
#include "util/DiagLog.h"
#include "util/StrUtils.h"
#include "view/MemScrivel.h"
#include "viewer/FAutoCvts.h"
#include "viewer/HexView.h"
#include "viewer/InstallPatch.h"
#include "viewer/LogScrivel.h"
#include "viewer/MapAddresses.h"
#include "viewer/NavigationKind.h"
#include "viewer/StringsDump.h"
#include "viewer/ViewerFiles.h"

namespace {

// runDump waits this long for the dump program, then kills it and takes its output.
constexpr int kDumpTimeoutMs = 20000;
// The single log window shared by all viewers; as a QPointer it turns null once that window,
// deleted on close, is gone.
QPointer<TFViewer> logWindow;

// Compares whole days since the epoch, so 23:59 and 00:01 the next day are one day apart. The
// result picks the default for automatic refresh.
bool fileChangedRecently(const TFileStamp& stamp) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  return stamp.Exists && (now / 86400) - (stamp.MTimeSec / 86400) < kRecentFileDays;
}

// The form file beside a unit: the same name with ".dfm".
std::string dfmNameOf(const std::string& fileName) {
  // A dot only counts as the extension start when it follows the last slash: "a/b.pas" gives
  // "a/b.dfm", while "dir.v/unit" gives "dir.v/unit.dfm".
  const size_t slash = fileName.rfind('/');
  const size_t dot = fileName.rfind('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? fileName.substr(0, dot) : fileName) + ".dfm";
}

std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// A sub-view gets Qt::Window so it is a separate top-level window while still owned by its parent
// viewer.
TFViewer::TFViewer(TKind kind, TFViewer* parentViewer)
    : QMainWindow(parentViewer, parentViewer ? Qt::Window : Qt::WindowFlags()), kind_(kind),
      parentViewer_(parentViewer), text_(std::make_shared<std::string>()) {
  // Only the main viewer survives its own close; log windows and sub-views are deleted.
  setAttribute(Qt::WA_DeleteOnClose, kind != vkMain);
  memView_ = new TMemScrivel(this);
  memView_->setObjectName("memView");
  // Wheel, key and paint events of the plain view reach eventFilter, which ends "Scroll bottom"
  // and attaches deferred highlighters.
  memView_->viewport()->installEventFilter(this);
  setCentralWidget(memView_);
  current_ = memView_;
  connect(&autoRefresh_, &QTimer::timeout, this, [this] { AutoRefreshTick(); });
  if (kind_ == vkMain) settings_ = std::make_unique<TSimpleRegIniFile>(std::string(kViewerRegistryKey));
  // QMainWindow deletes the previous central widget when a new one is set, so the memory view is
  // gone here and its pointer is cleared.
  if (kind_ == vkLog) {
    CreateLogStream();
    logView_ = new TLogScrivel(this);
    setCentralWidget(logView_);
    memView_ = nullptr;
    current_ = logView_;
    simpleClose_ = true;
    setWindowTitle("Log-view");
  }
  resize(800, 600);
  createMenus();
  hookView(current_);
  if (kind_ == vkMain) readSettings();
  // A sub-view copies word wrap and font from its parent and registers in the parent's list,
  // through which loads and captions reach it.
  if (parentViewer_) {
    wordWrap_ = parentViewer_->wordWrap_;
    mnWordWrap_->setChecked(wordWrap_);
    if (parentViewer_->viewFontSet_) SetViewFont(parentViewer_->viewFont_);
    menuBar()->hide();
    parentViewer_->subViews_.push_back(this);
  }
}

TFViewer::~TFViewer() = default;

TFViewer* TFViewer::LogWindow() { return logWindow; }

// Reloads only when a conversion is newly allowed or an applied one is now forbidden. For example,
// moving from acUnicode to acUnicode|acBinaryForm gives newlyAllowed = acBinaryForm and reloads.
void TFViewer::SetAutoCvt(uint32_t mask) {
  const uint32_t newlyAllowed = mask & ~autoCvt_;
  const bool appliedNowOff =
      ((converted_ & cfUnicode) && !(mask & acUnicode)) || ((converted_ & cfBinaryForm) && !(mask & acBinaryForm));
  autoCvt_ = mask;
  if (settings_) settings_->WriteInteger("Default", "AutoCvt", static_cast<int32_t>(mask));
  if ((newlyAllowed || appliedNowOff) && !fileName_.empty()) LoadFile(fileName_);
}

// ---------------------------------------------------------------- actions

void TFViewer::updateActions() {
  mnViewText_->setChecked(viewMode_ == vmText);
  mnViewHex_->setChecked(viewMode_ == vmHex);
  mnViewDump_->setChecked(viewMode_ == vmDump);
  mnViewStrings_->setChecked(viewMode_ == vmStrings);
  mnPasStrings_->setVisible(viewMode_ == vmStrings);
  mnEditor_->setText(editMode_ ? "&View" : "&Edit");
  mnEditor_->setShortcut(QKeySequence(editMode_ ? "Shift+F4" : "F4"));
  // Save stays enabled with no file name, because it then falls back to "Save as". It is also
  // enabled with pending edits, or whenever the file was read.
  mnSave_->setEnabled(fileName_.empty() || (editor_ && editMode_ && editor_->Modified()) || !readFailed_);
  // The gutter belongs to the text views.
  mnShowGutter_->setEnabled(viewMode_ != vmHex);
  mnSimpleClose_->setEnabled(!editMode_);
}

// ---------------------------------------------------------------- start and loading

int TFViewer::Start(const TViewerOptions& o) {
  // These options are set before loading because LoadFile reads the view mode, charset, map
  // conversion and patch flag.
  if (o.Mode) viewMode_ = *o.Mode;
  dumpDetectPending_ = o.DumpDetectPending;
  // ORed so that word wrap already on from the settings stays on.
  wordWrap_ = wordWrap_ || o.WordWrap;
  mnWordWrap_->setChecked(wordWrap_);
  scrollBottom_ = o.ScrollBottom;
  mnScrollBottom_->setChecked(scrollBottom_);
  highlighterName_ = o.Highlighter;
  mapConvert_ = o.MapConvert;
  mnConvertMap_->setChecked(mapConvert_);
  if (!o.Charset.empty()) charsetName_ = o.Charset;
  // Only a registry file is patched for the folder the programs run from.
  instPatch_ = o.InstPatch && o.FileName.size() > 4 && AnsiSameText(o.FileName.substr(o.FileName.size() - 4), ".reg");
  if (o.Diff) {
    // The comparison is attempted anyway: its own message names the file it could not read.
    for (const std::string& name : o.DiffFiles)
      if (!TFileStamp::Of(name).Exists) WarnDlg("File \"%s\" not found!", {name});
    // The comparison needs at least two names; the return value -1 tells the caller to keep the
    // window running.
    ShowComparison(o.DiffFiles.at(0), o.DiffFiles.at(1));
    return -1;
  }
  // With no file, clipboard text opens straight in the editor.
  if (o.FileName.empty() && o.Clipboard) {
    viewMode_ = vmText;
    *text_ = FromQString(QGuiApplication::clipboard()->text());
    SetEditMode(true);
    ShowText();
    fitPending_ = o.ClipboardAutoSize;
    return -1;
  }
  if (!o.FileName.empty()) {
    // In store mode the window is never shown: the return value is a process exit code, 0 for
    // stored and 1 for unreadable or not stored.
    const bool loaded = LoadFile(o.FileName);
    if (o.Store) {
      if (!loaded) {
        std::fprintf(stderr, "scrivel: \"%s\" could not be read; it was not stored.\n", o.FileName.c_str());
        return 1;
      }
      return StoreFile() ? 0 : 1;
    }
    // The text stays in memory. With no file name, Save turns into "Save as" and automatic refresh
    // has nothing to follow.
    if (o.DeleteFile && loaded) {
      ::unlink(fileName_.c_str());
      fileName_.clear();
      stamp_ = {};
      updateCaption();
      // Started by another program for a file it handed over: the window comes to the front.
      raisePending_ = true;
    }
    // An explicit option wins over the default; the default follows the file only if it changed
    // within the recent days.
    if (patchedOnLoad_) SetAutoRefresh(false);
    else if (o.AutoRefresh) SetAutoRefresh(*o.AutoRefresh);
    else SetAutoRefresh(fileChangedRecently(stamp_));
  } else if (o.Store) {
    std::fprintf(stderr, "scrivel: -store needs a file.\n");
    return 2;
  }
  if (o.EditMode || instPatch_) SetEditMode(true);
  fitPending_ = o.AutoSize;
  // GotoLine is counted from 1, while LineToOffset takes a line counted from 0.
  if (o.GotoLine > 0 && current_) {
    int64_t offset = 0;
    if (current_->LineToOffset(0, o.GotoLine - 1, offset)) {
      current_->SetCaretAndClearSel(offset);
      current_->ScrollToSelection(true);
    }
  }
  return -1;
}

void TFViewer::readFileBytes(std::string& bytes) {
  // On failure the bytes are emptied and readFailed_ is set, so StoreFile will not write the empty
  // text over the file.
  TFileRead read = ReadRegularFile(fileName_);
  readFailed_ = !read.Ok;
  stamp_ = read.Stamp;
  // Counts whole-file reads, as opposed to tailReads_ for appended tails.
  ++wholeReads_;
  if (!read.Ok) {
    bytes.clear();
    WarnDlg(read.Error);
    return;
  }
  bytes = std::move(read.Bytes);
}

bool TFViewer::LoadFile(const std::string& fileName) {
  // All per-file state is reset first so that conversions and flags of the previous file never
  // carry over.
  enableChangeWalking(false);
  converted_ = 0;
  changedOnDisk_ = false;
  unicode_.reset();
  form_.reset();
  rawText_.clear();
  charsetLost_ = 0;
  navigationKind_ = nkNone;
  mapRewritten_ = false;
  patchedOnLoad_ = false;
  fileName_ = fileName;
  // Settings are read once per viewer, at its first load. A charset given in the options takes
  // precedence over the stored one.
  if (settings_ && !settingsForLoadRead_) {
    settingsForLoadRead_ = true;
    try {
      if (charsetName_.empty()) charsetName_ = settings_->ReadString("Default", "CharsetName", "");
      autoCvt_ = static_cast<uint32_t>(settings_->ReadInteger("Default", "AutoCvt", static_cast<int32_t>(autoCvt_)));
    } catch (const std::exception& e) {
      LogLine(std::string("Cannot read the viewer settings: ") + e.what());
    }
    // A name iconv does not know converts nothing.
    if (!charsetName_.empty() && !MimeCharsetKnown(charsetName_)) charsetName_.clear();
  }
  mnConvertMap_->setVisible(false);
  mnFindInMap_->setVisible(false);
  mnOpenDfm_->setVisible(false);
  if (kind_ == vkMain) QGuiApplication::setApplicationDisplayName(ToQString(baseName(fileName)));
  auto bytes = std::make_shared<std::string>();
  bool dump = false;
  // With exe detection pending, the file is read first and only bytes starting with "MZ" are
  // dumped. Anything else falls back to text mode and reuses the bytes already read.
  if (viewMode_ == vmDump) {
    if (!dumpDetectPending_ || !(autoCvt_ & acExeDetect)) {
      dump = true;
    } else {
      readFileBytes(*bytes);
      if (bytes->compare(0, 2, "MZ") == 0) dump = true;
      else viewMode_ = vmText;
    }
  }
  if (dump) {
    converted_ |= cfDump;
    // The dump reads nothing here itself, so the stamp is taken directly and a missing file counts
    // as failed.
    stamp_ = TFileStamp::Of(fileName_);
    readFailed_ = !stamp_.Exists;
    *bytes = runDump();
  } else if (bytes->empty()) {
    readFileBytes(*bytes);
  }
  // The install folder is patched into the raw bytes before any decoding.
  if (instPatch_ && !readFailed_) {
    const std::string folder = FromQString(QCoreApplication::applicationDirPath());
    patchedOnLoad_ = PatchInstallPath(*bytes, folder);
  }
  // Unicode decoding happens only in text mode, so Hex shows the bytes as stored.
  if (viewMode_ == vmText && !readFailed_ && (autoCvt_ & acUnicode) && TUnicodeConvert::Accepts(fileName_, *bytes)) {
    unicode_ = std::make_unique<TUnicodeConvert>();
    // An odd last byte is no character: it is kept aside and stored back as it was.
    oddTail_.clear();
    if (bytes->size() % 2 != 0) {
      oddTail_ = bytes->substr(bytes->size() - 1);
      bytes->pop_back();
    }
    unicode_->Decode(*bytes, nullptr);
    converted_ |= cfUnicode;
  }
  // Runs on the decoded text, so form, map and charset handling see characters rather than UTF-16
  // units.
  if (viewMode_ == vmText && !readFailed_) convertOnLoad(*bytes);
  // A fresh buffer replaces the shared one; sub-views are pointed at it just below.
  text_ = bytes;
  ShowText();
  for (auto& sub : subViews_)
    if (sub) {
      sub->fileName_ = fileName_;
      sub->stamp_ = stamp_;
      sub->text_ = text_;
      sub->converted_ = converted_;
      sub->ShowText();
    }
  if (patchedOnLoad_) {
    // The patched registry file is written back at once and not followed.
    StoreFile();
    SetAutoRefresh(false);
  }
  // True when the file could be read, including a dumped file that exists.
  return !readFailed_;
}

void TFViewer::convertOnLoad(std::string& bytes) {
  const std::string extension = ViewerExtension(fileName_);
  // Decoded into a copy, so a failed decode leaves the bytes as read.
  if (extension == "dfm" && (autoCvt_ & acBinaryForm) && TDfmConvert::Accepts(fileName_, bytes)) {
    auto form = std::make_unique<TDfmConvert>();
    std::string text = bytes;
    form->Decode(text, nullptr);
    // An empty DecodeNote is the sign of success.
    if (form->DecodeNote().empty()) {
      bytes = std::move(text);
      form_ = std::move(form);
      converted_ |= cfBinaryForm;
    } else {
      // A damaged form is shown as its bytes and stored as they are.
      WarnDlg(form->DecodeNote());
    }
  }
  navigationKind_ = NavigationKindOf(extension, bytes);
  if (navigationKind_ == nkMap) {
    mnConvertMap_->setVisible(true);
    mnFindInMap_->setVisible(true);
    // mapRewritten_ is set when at least one address was rewritten. It later blocks appending
    // tails, since the shown text no longer matches the file.
    if (mapConvert_) mapRewritten_ = RewriteMapAddresses(bytes, MapBasesOf(fileName_)) > 0;
  }
  if (extension == "pas") {
    mnOpenDfm_->setVisible(true);
    mnOpenDfm_->setEnabled(TFileStamp::Of(dfmNameOf(fileName_)).Exists);
  }
  // Applied last, so storing undoes it first. Only a result that differs marks the text converted,
  // which leaves a pure-ASCII file unconverted. charsetLost_ keeps the count of characters already
  // lost as "?" for the store question.
  if (!charsetName_.empty()) {
    try {
      size_t lost = 0;
      std::string text = MimeCharsetToAnsi(bytes, charsetName_, lost);
      if (text != bytes) {
        rawText_ = std::move(bytes);
        bytes = std::move(text);
        charsetLost_ = lost;
        converted_ |= cfCharset;
      }
    } catch (const std::exception& e) {
      WarnDlg(e.what());
    }
  }
}

std::string TFViewer::runDump() {
  // An empty DumpCmd setting is replaced by the default command, which is also written back.
  std::string command = kDefaultDumpCmd;
  if (settings_) {
    command = settings_->ReadString("Default", "DumpCmd", "");
    if (command.empty()) {
      command = kDefaultDumpCmd;
      settings_->WriteString("Default", "DumpCmd", command);
    }
  }
  // "%s" is substituted after splitting, so a file name with spaces stays one argument.
  std::vector<std::string> args = SubstitutePlaceholders(SplitCommandLine(command), {{"%s", fileName_}});
  if (args.empty()) return {};
  args[0] = SiblingProgram(args[0]);
  TProcessOptions options;
  options.Arguments = args;
  // Error output is merged, so the program's complaints appear in the shown dump.
  options.Errors = TChildOutput::MergeIntoOutput;
  try {
    TProcessRunner runner(options);
    runner.Start();
    if (!runner.Wait(kDumpTimeoutMs)) runner.Kill();
    return runner.TakeOutput();
  } catch (const std::exception& e) {
    // A failure to start becomes the shown text.
    return std::string(e.what()) + "\n";
  }
}

// ---------------------------------------------------------------- presentations

void TFViewer::hookView(TCustomScrivel* view) {
  // The custom context-menu policy marks a view as hooked already. This lets setCurrent call this
  // on every switch without connecting twice.
  if (view->contextMenuPolicy() == Qt::CustomContextMenu) return;
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view, &QWidget::customContextMenuRequested, this,
          [this, view](const QPoint& at) { pup_->popup(view->viewport()->mapToGlobal(at)); });
  // A scroll by the user's hand ends "Scroll bottom"; the viewer's own scrolls do not.
  connect(view->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { userScrolled(); });
  view->installEventFilter(this);
  // The memory view's viewport was hooked in the constructor.
  if (view->viewport() != (memView_ ? memView_->viewport() : nullptr)) view->viewport()->installEventFilter(this);
}

void TFViewer::userScrolled() {
  if (!scrollBottom_) return;
  scrollBottom_ = false;
  mnScrollBottom_->setChecked(false);
}

void TFViewer::setCurrent(TCustomScrivel* view) {
  if (view == current_) return;
  TCustomScrivel* old = current_;
  if (old) {
    // Taken out, the view would belong to nobody: it stays the window's child.
    takeCentralWidget();
    old->setParent(this);
    old->hide();
  }
  current_ = view;
  hookView(view);
  applyViewSettings(view);
  setCentralWidget(view);
  view->show();
  view->setFocus();
}

// The log window has its own view and never shows file text.
void TFViewer::ShowText() {
  if (kind_ == vkLog) return;
  TCustomScrivel* target = memView_;
  if (viewMode_ == vmHex) {
    // Hex and Strings views are created on first use and kept.
    if (!hexView_) hexView_ = new THexScrivel(this);
    target = hexView_;
  } else if (viewMode_ == vmStrings) {
    if (!stringsView_) stringsView_ = new TMemScrivel(this);
    target = stringsView_;
  } else if (editMode_ && viewMode_ == vmText) {
    target = editor_;
  }
  setCurrent(target);
  showInCurrent();
  updateCaption();
  updateActions();
}

void TFViewer::showInCurrent() {
  try {
    // Outside Hex mode the hex view is given no data, so it holds no reference to an old buffer.
    if (hexView_) hexView_->SetData(viewMode_ == vmHex ? text_ : nullptr);
    if (stringsView_) {
      if (viewMode_ == vmStrings) {
        // The strings list is rebuilt on every show, for example after the Pascal short-strings
        // option changes.
        auto dump = std::make_shared<std::string>(StringsDump(*text_, pasStrings_));
        stringsView_->SetData(dump->data(), static_cast<int64_t>(dump->size()), true);
      } else {
        stringsView_->SetData(nullptr, 0, false);
      }
    }
    // The editor when it is current, otherwise the plain memory view.
    TCustomScrivel* textView = current_ == editor_ && editor_ ? static_cast<TCustomScrivel*>(editor_) : memView_;
    const std::string highlighter = viewMode_ == vmText || viewMode_ == vmDump ? chosenHighlighterName() : "";
    // A large text in the plain view is painted first and coloured after:
    // the highlighter analyses the whole text when attached.
    const bool deferHighlighter = textView == memView_ && !highlighter.empty() &&
                                  static_cast<int64_t>(text_->size()) > kDeferHighlightSize;
    deferredHighlighter_.reset();
    // A highlighter that goes would analyse the new text in vain.
    if (textView && textView->Highlighter() &&
        (deferHighlighter || !AnsiSameText(textView->Highlighter()->HighlighterName(), highlighter)))
      textView->SetHighlighter(nullptr);
    // The editor gets its own copy of the text, marked unmodified.
    if (current_ == editor_ && editor_) {
      editor_->SetText(*text_);
      editor_->SetModified(false);
    } else if (viewMode_ == vmText || viewMode_ == vmDump) {
      memView_->SetData(text_->data(), static_cast<int64_t>(text_->size()), false);
    }
    // eventFilter attaches the saved name after the next paint of the plain view.
    if (deferHighlighter) deferredHighlighter_ = highlighter;
    else if (textView) attachHighlighter(textView, highlighter);
  } catch (const std::exception& e) {
    WarnDlg(e.what());
  }
  // With "Scroll bottom" on, every show ends with the caret at the end of the text.
  if (scrollBottom_ && current_) {
    current_->SetCaretAndClearSel(current_->TextLength());
    current_->ScrollToSelection(false);
  }
}

void TFViewer::SetViewMode(TViewMode mode) {
  // Re-checks the menu items, since triggering a checked item may have cleared its check.
  if (mode == viewMode_) {
    updateActions();
    return;
  }
  // Leaving Text while editing needs the store question first; Cancel keeps both the mode and the
  // edits.
  if (mode != vmText && editMode_) {
    if (!askStoreChanges()) {
      updateActions();
      return;
    }
    editMode_ = false;
  }
  const TViewMode old = viewMode_;
  viewMode_ = mode;
  // An explicit choice ends exe detection for later loads.
  dumpDetectPending_ = false;
  // Dump and Strings read the file again; so does a switch between Text and
  // Hex when the shown text is a conversion of the bytes on disk.
  const bool reread = old == vmDump || mode == vmDump || old == vmStrings || mode == vmStrings ||
                      (converted_ & (cfUnicode | cfBinaryForm));
  if (reread && !fileName_.empty()) LoadFile(fileName_);
  else ShowText();
}

void TFViewer::SetEditMode(bool on) {
  if (on == editMode_) return;
  if (!on) {
    if (!askStoreChanges()) return;
    // Sub-views leave edit mode along with their parent.
    for (auto& sub : subViews_)
      if (sub) sub->SetEditMode(false);
  }
  // Editing exists only in text mode; the reload applies the text conversions.
  if (on && viewMode_ != vmText) {
    viewMode_ = vmText;
    if (!fileName_.empty()) LoadFile(fileName_);
  }
  if (on && !editor_) {
    editor_ = new TTextEditor(this);
    applyEditorOptions();
    // After every edit: the caption says "[Modified!]" and Save follows.
    editor_->OnChange = [this](TCustomScrivel*) {
      updateCaption();
      updateActions();
    };
  }
  editMode_ = on;
  if (on) {
    setCurrent(editor_);
    editor_->SetText(*text_);
    editor_->SetModified(false);
    attachHighlighter(editor_, chosenHighlighterName());
  } else {
    // The edit text becomes the shown text.
    if (editor_) {
      // The edited text goes into a new buffer rather than the one shared with sub-views.
      auto text = std::make_shared<std::string>();
      editor_->GetAllText(*text);
      text_ = text;
    }
    ShowText();
  }
  updateCaption();
  updateActions();
}

void TFViewer::updateCaption() {
  std::string caption = kind_ == vkLog ? "Log-view" : fileName_;
  // For example, cfUnicode|cfBinaryForm gives " [Converted to text]"; any other non-zero set gives
  // " [Converted]".
  if (converted_ & cfBinaryForm) caption += " [Converted to text]";
  else if (converted_) caption += " [Converted]";
  if (editMode_) caption += editor_ && editor_->Modified() ? " [Modified!]" : " [Editing]";
  if (changedOnDisk_) caption += " [Changed on disk]";
  // A window with neither file nor log falls back to a fixed title.
  setWindowTitle(ToQString(caption.empty() ? std::string("scrivel") : caption));
  for (auto& sub : subViews_)
    if (sub) sub->updateCaption();
}

// ---------------------------------------------------------------- storing

bool TFViewer::askStoreChanges() {
  // With nothing modified there is nothing to ask, and the caller may go on.
  if (!editMode_ || !editor_ || !editor_->Modified()) return true;
  const std::string ext = fileName_.substr(fileName_.rfind('.') == std::string::npos ? fileName_.size() : fileName_.rfind('.') + 1);
  // A file whose extension starts with '~' is passed without asking and without storing.
  if (!ext.empty() && ext[0] == '~') return true;
  // Yes goes on only if storing succeeds. No clears the modified flag, so later checks in the same
  // action do not ask again. Cancel stops the caller.
  switch (YesNoCancelDlg("Store changes to file \"%s\" ?", {fileName_})) {
    case mrYes:
      return StoreFile();
    case mrNo:
      editor_->SetModified(false);
      return true;
    default:
      return false;
  }
}

bool TFViewer::StoreFile(const std::string& target) {
  // An empty target means the current file.
  const std::string name = target.empty() ? fileName_ : target;
  if (name.empty()) return false;
  // A file that could not be read is shown empty: storing that over it would destroy it.
  if (readFailed_ && name == fileName_) {
    WarnDlg("\"%s\" could not be read, so it is not stored over. Use \"Save as\" for another name.", {name});
    return false;
  }
  // A dump may only be saved under a name given through "Save as".
  if (converted_ & cfDump) {
    WarnDlg("The dump of \"%s\" is not the file; use \"Save as\" to keep it under another name.", {name});
    if (target.empty()) return false;
  }
  std::string shown;
  if (editMode_ && editor_) editor_->GetAllText(shown);
  else shown = *text_;
  // Conversions are undone on a copy; `shown` stays the displayed text.
  std::string bytes = shown;
  if (!undoConversions(bytes)) return false;
  const TFileStamp existing = TFileStamp::Of(name);
  // Re-read on every store so that a changed setting takes effect.
  confirmShortFile_ = settings_ ? settings_->ReadBool("Default", "ConfirmShortFile", true) : confirmShortFile_;
  // For example, an existing 1000-byte file and 700 new bytes: 700 < 1000*3/4 = 750, so the user
  // is asked.
  if (existing.Exists && confirmShortFile_ && static_cast<int64_t>(bytes.size()) < existing.Size * 3 / 4) {
    if (YesNoDlg("New text is much shorter (%d < %d)\r\nReally store?",
                 {static_cast<int64_t>(bytes.size()), existing.Size}) != mrYes)
      return false;
  }
  try {
    // The backup copy is written before the read-only question.
    if (existing.Exists) WriteBackupCopy(name);
    if (existing.Exists && ::access(name.c_str(), W_OK) != 0) {
      if (YesNoDlg("File \"%s\" is read-only!\r\n\r\nDo you really want to overwrite it?", {name}, false) != mrYes)
        return false;
    }
    // The stamp of the written file is kept, so the refresh timer does not take the viewer's own
    // write for a change.
    stamp_ = ReplaceFileContent(name, bytes);
  } catch (const std::exception& e) {
    ErrorDlg(e.what());
    return false;
  }
  fileName_ = name;
  readFailed_ = false;
  changedOnDisk_ = false;
  converted_ &= ~cfDump;
  // The stored bytes become the raw text. Their "?" characters are now real, so the loss count
  // starts again from zero.
  if (converted_ & cfCharset) {
    rawText_ = bytes;
    charsetLost_ = 0;
  }
  text_ = std::make_shared<std::string>(shown);
  if (editor_) editor_->SetModified(false);
  // In edit mode the editor already shows its own text.
  if (!editMode_) showInCurrent();
  updateCaption();
  updateActions();
  return true;
}

bool TFViewer::acceptLostCharacters(size_t lost) {
  return YesNoDlg("%d characters of the file could not be shown and would be stored as \"?\".\n\nStore anyway?",
                  {static_cast<int64_t>(lost)}, false) == mrYes;
}

bool TFViewer::undoConversions(std::string& bytes) {
  // When binary forms are stored back, the form encoding is the only conversion undone here.
  if (form_ && (converted_ & cfBinaryForm) && (autoCvt_ & acStoreBinaryForm)) {
    try {
      form_->Encode(bytes, nullptr);
    } catch (const std::exception& e) {
      // A text that is no form any more is never written into the binary file.
      ErrorDlg("%s\n\nUse \"Save as\" to keep the text under another name.", {std::string(e.what())});
      return false;
    }
    return true;
  }
  if (!(converted_ & (cfUnicode | cfCharset))) return true;
  int answer = mrYes;
  // The question is asked only when the mask says so. No stores the text as shown, and Cancel
  // stores nothing.
  if (autoCvt_ & acAskStoreConverted) answer = YesNoCancelDlg("Store converted to original format?");
  if (answer == mrCancel) return false;
  if (answer != mrYes) return true;
  // Undone in the reverse of the load order: the charset was applied after the Unicode decoding,
  // so it is removed first.
  if (converted_ & cfCharset) {
    size_t lost = 0;
    std::string stored;
    try {
      stored = AnsiToMimeCharset(bytes, charsetName_, lost);
    } catch (const std::exception& e) {
      ErrorDlg(e.what());
      return false;
    }
    // Characters that were already "?" when loaded are asked about as well.
    if (lost + charsetLost_ > 0 && !acceptLostCharacters(lost + charsetLost_)) return false;
    bytes = std::move(stored);
  }
  if ((converted_ & cfUnicode) && unicode_) {
    // Kept because Encode may have changed `bytes` before failing; the retry after AcceptLoss
    // starts from this copy.
    const std::string text = bytes;
    try {
      unicode_->Encode(bytes, nullptr);
    } catch (const std::exception&) {
      // Characters the code page lacked came in as "?": asked whatever the mask says.
      if (!acceptLostCharacters(unicode_->LostCharacters())) return false;
      unicode_->AcceptLoss();
      bytes = text;
      unicode_->Encode(bytes, nullptr);
    }
    // The odd last byte kept aside at load goes back at the end.
    bytes += oddTail_;
  }
  return true;
}

void TFViewer::mnSaveClick() {
  if (fileName_.empty()) mnSaveAsClick();
  else StoreFile();
}

void TFViewer::mnSaveAsClick() {
  const std::string folder = fileName_.empty() ? "." : fileName_.substr(0, fileName_.rfind('/') + 1);
  const QString name = QFileDialog::getSaveFileName(this, "Save as", ToQString(fileName_.empty() ? folder : fileName_));
  if (!name.isEmpty()) StoreFile(FromQString(name));
}

void TFViewer::jumpToDeclaration(int direction) {
  // The highlighter's jump: from a routine's declaration to its body and back.
  TCustomHighlighter* highlighter = current_ ? current_->Highlighter() : nullptr;
  if (!highlighter) return;
  const int64_t caret = current_->CaretPos();
  const int64_t target = highlighter->FindDeclaration(direction, caret);
  // The same position means the highlighter found no counterpart.
  if (target == caret) return;
  current_->SetCaretKeys(true);
  current_->SetCaretAndClearSel(target);
  current_->ScrollToSelection(false);
}

void TFViewer::mnOpenDfmClick() {
  const std::string form = dfmNameOf(fileName_);
  if (fileName_.empty() || !TFileStamp::Of(form).Exists) return;
  try {
    std::vector<std::string> extras;
    // The new viewer process is started editing when this one is.
    if (editMode_) extras.push_back("-e");
    StartInNewSession(ViewerArguments(SiblingProgram(kViewerProgram), form, false, extras));
  } catch (const std::exception& e) {
    ErrorDlg(e.what());
  }
}

void TFViewer::mnOpenFileClick() {
  const QString name = QFileDialog::getOpenFileName(this, "Open", ToQString(fileName_));
  // The file dialog comes first; cancelling either the dialog or the store question leaves the
  // current file shown.
  if (name.isEmpty() || !askStoreChanges()) return;
  const std::string file = FromQString(name);
  if (settings_) settings_->WriteString("Default", "LastFile", file);
  // The store question was already answered above, which cleared the modified flag, so leaving
  // edit mode does not ask again.
  SetEditMode(false);
  LoadFile(file);
}

// ---------------------------------------------------------------- refresh

void TFViewer::Refresh() {
  if (fileName_.empty()) return;
  // Reloading would drop unsaved edits, so it proceeds only after a successful store.
  if (editMode_ && editor_ && editor_->Modified()) {
    // Reloading would drop the edits: store first, or keep them.
    if (YesNoDlg("The text was changed. Store it before reloading \"%s\"?", {fileName_}) != mrYes || !StoreFile())
      return;
  }
  LoadFile(fileName_);
  if (editMode_ && editor_) {
    editor_->SetText(*text_);
    editor_->SetModified(false);
  }
}

bool TFViewer::appendTail() {
  std::string tail;
  TFileStamp now;
  // Returns false when no tail can be read, and the caller then reloads the whole file.
  if (!ReadFileTail(fileName_, *text_, tail, now)) return false;
  text_->append(tail);
  stamp_ = now;
  ++tailReads_;
  // A memory view showing the text grows from its last line instead of laying
  // the whole text out again. The sub-views share the text, whose block may
  // have moved: theirs follow it as well.
  auto showGrown = [this](TFViewer* viewer) {
    // Only viewers still sharing this buffer grow; one whose text was replaced is left alone.
    if (viewer->text_ != text_) return;
    viewer->stamp_ = stamp_;
    // Presentations other than the plain text view are rebuilt from the whole buffer.
    if (viewer->current_ != viewer->memView_ || viewer->viewMode_ != vmText) {
      viewer->showInCurrent();
      return;
    }
    try {
      viewer->memView_->AppendData(text_->data(), static_cast<int64_t>(text_->size()));
    } catch (const std::exception& e) {
      WarnDlg(e.what());
    }
    if (viewer->scrollBottom_) {
      viewer->memView_->SetCaretAndClearSel(viewer->memView_->TextLength());
      viewer->memView_->ScrollToSelection(false);
    }
  };
  showGrown(this);
  for (auto& sub : subViews_)
    if (sub) showGrown(sub);
  return true;
}

void TFViewer::AutoRefreshTick() {
  // A dump is not the file's bytes, so it is not followed.
  if (fileName_.empty() || viewMode_ == vmDump) return;
  const TFileStamp now = TFileStamp::Of(fileName_);
  // A vanished file or an unchanged stamp leaves the shown text as it is.
  if (!now.Exists || now == stamp_) return;
  if (editMode_ && editor_ && editor_->Modified()) {
    // Never over unsaved edits: the caption tells, Refresh asks.
    if (!changedOnDisk_) {
      changedOnDisk_ = true;
      updateCaption();
    }
    return;
  }
  // A tail is appended only when the shown text equals the file byte for byte. For example, a
  // plain log that grows from 10 KB to 12 KB gets just its last 2 KB appended; anything else is
  // reloaded whole.
  const bool plainBytes = !(converted_ & (cfUnicode | cfBinaryForm | cfCharset)) && !mapRewritten_ && !editMode_ &&
                          (viewMode_ == vmText || viewMode_ == vmHex);
  if (plainBytes && CompareFileStamps(stamp_, now) == TFileChange::Grew && appendTail()) return;
  Refresh();
}

void TFViewer::SetAutoRefresh(bool on) {
  // Sub-views never poll: their parent's tick reaches them through LoadFile or appendTail.
  on = on && !parentViewer_;
  if (on) autoRefresh_.start(1000);
  else autoRefresh_.stop();
  mnAutoRefresh_->setChecked(on);
}

// ---------------------------------------------------------------- windows

TFViewer* TFViewer::OpenSubView() {
  // Sub-views always belong to the top viewer, so a view opened from a sub-view still receives
  // loads and captions.
  TFViewer* owner = parentViewer_ ? parentViewer_.data() : this;
  auto* sub = new TFViewer(vkSubView, owner);
  sub->viewMode_ = viewMode_;
  sub->fileName_ = fileName_;
  sub->stamp_ = stamp_;
  sub->converted_ = converted_;
  sub->highlighterName_ = highlighterName_;
  // The new view shares the buffer rather than copying it.
  sub->text_ = text_;
  sub->ShowText();
  sub->current_->Assign(*current_);
  sub->show();
  return sub;
}

void TFViewer::FitWindowToText() {
  TCustomScrivel* view = current_;
  if (!view || view->TextLength() == 0) return;
  int64_t textWidth = 0, textHeight = 0;
  view->GetContentSize(textWidth, textHeight);
  // At least 360 by 40 pixels, plus one line of room.
  textWidth = std::max<int64_t>(textWidth, 360);
  textHeight = std::max<int64_t>(textHeight, 40) + view->LineHeight();
  // Everything around the text: menu bar, gutter, borders, and the scroll
  // bars only where the text will still not fit.
  const int barExtent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
  const int shownVBar = view->verticalScrollBar()->isVisible() ? view->verticalScrollBar()->width() : 0;
  const int shownHBar = view->horizontalScrollBar()->isVisible() ? view->horizontalScrollBar()->height() : 0;
  // The frame around the text is window size minus text rect size; a visible bar is subtracted
  // because fitting may remove it. For example, text 500 wide, window 800, text rect 760 and bar
  // 16: 500 + 800 - 760 - 16 = 524.
  int64_t fitWidth = textWidth + width() - view->TextRect().width() - shownVBar;
  int64_t fitHeight = textHeight + height() - view->TextRect().height() - shownHBar;
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  // A text taller than the screen, less a 32-pixel margin, leaves the window as it is.
  if (!screen || fitHeight > screen->geometry().height() - 32) return;
  // Text still wider than the window will show a horizontal bar, which needs height, and likewise
  // the other way round.
  if (fitWidth > width()) fitHeight += barExtent;
  if (fitHeight > height()) fitWidth += barExtent;
  // Only shrinks: each side is capped at the current window size.
  resize(static_cast<int>(std::min<int64_t>(fitWidth, width())), static_cast<int>(std::min<int64_t>(fitHeight, height())));
  fitted_ = true;
}

bool TFViewer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel) {
    userScrolled();
  } else if (event->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Up:
      case Qt::Key_PageUp:
      case Qt::Key_Home:
        userScrolled();
        break;
      default:
        break;
    }
  }
  if (deferredHighlighter_ && event->type() == QEvent::Paint && memView_ && watched == memView_->viewport()) {
    // Attached once this paint is done, for the text it paints.
    QMetaObject::invokeMethod(
        this,
        [this, name = *deferredHighlighter_, text = std::weak_ptr<std::string>(text_)] {
          // Dropped if the text was replaced, another view became current, or the highlighter was
          // already attached.
          if (!deferredHighlighter_ || text.lock() != text_ || current_ != memView_) return;
          deferredHighlighter_.reset();
          attachHighlighter(memView_, name);
        },
        Qt::QueuedConnection);
  }
  // Events are never consumed here.
  return QMainWindow::eventFilter(watched, event);
}

void TFViewer::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Fitting waits for the first show, when the view has real geometry.
  if (fitPending_) {
    fitPending_ = false;
    FitWindowToText();
  }
  if (raisePending_ && !lockZOrder_) {
    raise();
    activateWindow();
  }
  // Cleared even when lockZOrder_ blocked the raise, so a later show does not raise.
  raisePending_ = false;
}

void TFViewer::mnFullScreenClick() {
  if (isFullScreen()) {
    showNormal();
    // The geometry saved before going full screen is restored.
    if (normalGeometry_.isValid()) setGeometry(normalGeometry_);
    mnClose_->setText(parentViewer_ ? "&Close" : "E&xit");
  } else {
    normalGeometry_ = geometry();
    showFullScreen();
    mnClose_->setText("Close");
  }
  mnFullScreen_->setChecked(isFullScreen());
}

void TFViewer::mnLogClick() {
  if (!logWindow) {
    // Parented to this viewer, so it is its own window; being no main viewer, it is deleted when
    // closed.
    logWindow = new TFViewer(vkLog, this);
    logWindow->menuBar()->hide();
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    // Placed at the left edge near the bottom of the primary screen: at a height of 1080, y = 648.
    logWindow->setGeometry(0, std::max(0, screen.height() - 432), 400, 480);
  }
  logWindow->show();
  logWindow->raise();
  // Polling shows the lines logged so far.
  logWindow->logView_->Poll();
}

void TFViewer::mnClearLogClick() {
  ClearLogStream();
  if (logWindow) logWindow->logView_->Poll();
}

void TFViewer::mnCvtAutoClick() {
  uint32_t mask = autoCvt_;
  // The dialog works on a copy; the mask changes only when the dialog is accepted.
  if (TFAutoCvts::Execute(this, mask)) SetAutoCvt(mask);
}

void TFViewer::keyPressEvent(QKeyEvent* event) {
  // Escape first leaves editing, then full screen, and only then closes a simple-close window. A
  // held key does not run through the whole chain.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !event->isAutoRepeat()) {
    if (editMode_) SetEditMode(false);
    else if (isFullScreen()) mnFullScreenClick();
    else if (simpleClose_) close();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void TFViewer::closeEvent(QCloseEvent* event) {
  // The log window has no edits to store.
  if (kind_ != vkLog && !askStoreChanges()) {
    event->ignore();
    return;
  }
  // A hidden main window closes without the question.
  if (kind_ == vkMain && !simpleClose_ && isVisible() &&
      YesNoDlg("Really close the viewer?") != mrYes) {
    event->ignore();
    return;
  }
  if (kind_ == vkMain) writeSettings();
  // Closing the log window also empties the log it shows.
  if (kind_ == vkLog) ClearLogStream();
  event->accept();
}

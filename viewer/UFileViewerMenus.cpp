// TFViewer: the menus and the pop-up menu, the view toggles and options,
// the font, the Highlighter menu, and the stored settings.
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QFontDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>

#include "platform/FontText.h"
#include "files/SimpleRegIniFile.h"
#include "highlight/FHiliSetup.h"
#include "highlight/Highlighters.h"
#include "platform/Colors.h"
#include "platform/MessageDialogs.h"
#include "platform/QtText.h"
#include "platform/StringList.h"
#include "textbuf/TextEditor.h"
#include "util/DiagLog.h"
#include "util/StrUtils.h"
#include "view/MemScrivel.h"
#include "viewer/HexView.h"
#include "viewer/NavigationKind.h"
#include "viewer/UFileViewer.h"

namespace {

// The view's mark at every line end, and the gutter widths with and without it.
constexpr char kLineEndMark = '\xAB';
constexpr int32_t kGutterShown = 8;
constexpr int32_t kGutterHidden = 2;
// The tooltip background marks the caret's line.
constexpr QPalette::ColorRole kCurLineRole = QPalette::ToolTipBase;
// The smallest window a stored size may give.
constexpr int kMinWinWidth = 200;
constexpr int kMinWinHeight = 100;

// Marks the action checkable before checking it, because Qt ignores setChecked on an action that
// is not checkable; it answers the same action so menu items can be built and assigned in one
// expression.
QAction* checkable(QAction* action, bool checked) {
  action->setCheckable(true);
  action->setChecked(checked);
  return action;
}

// Converts a Qt font into the form the settings store, keeping family, size and the bold, italic
// and underline styles.
TFontSpec storedFontOf(const QFont& font) {
  TFontSpec stored;
  stored.Name = FromQString(font.family());
  // pointSize() is -1 for a font sized in pixels; the spec's default size is kept then. Either way
  // the size is clamped, so a 200-point font is stored as kMaxFontSize.
  stored.Size = std::clamp(font.pointSize() > 0 ? font.pointSize() : stored.Size, kMinFontSize, kMaxFontSize);
  stored.Bold = font.bold();
  stored.Italic = font.italic();
  stored.Underline = font.underline();
  return stored;
}

// Builds the view font from a stored spec. The monospace hint and fixed pitch make the font
// matcher prefer a fixed-width face when the named family is missing, and the size is clamped
// again because a stored value may lie outside the range.
QFont fontOf(const TFontSpec& stored) {
  QFont font(ToQString(stored.Name), std::clamp(stored.Size, kMinFontSize, kMaxFontSize));
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setBold(stored.Bold);
  font.setItalic(stored.Italic);
  font.setUnderline(stored.Underline);
  return font;
}

}  // namespace

// ---------------------------------------------------------------- menus

void TFViewer::createMenus() {
  // A sub-view's file commands act on the window that owns it.
  auto owner = [this] { return parentViewer_ ? parentViewer_.data() : this; };
  QMenu* file = menuBar()->addMenu("&File");
  if (kind_ == vkMain) {
    file->addAction("&Open...", QKeySequence("Ctrl+O"), this, [this] { mnOpenFileClick(); });
    file->addAction("Open &unit  (later)", QKeySequence("Ctrl+F12"))->setEnabled(false);
  }
  if (kind_ != vkLog) {
    // Refresh goes through owner(), so a sub-view refreshes the window that owns its bytes.
    // Because parentViewer_ is a QPointer, owner() falls back to this window once the parent is
    // gone.
    file->addAction("&Refresh", QKeySequence("Ctrl+R"), this, [owner] { owner()->Refresh(); });
    file->addAction("Open sub-vi&ew", QKeySequence("Ctrl+Shift+E"), this, [this] { OpenSubView(); });
  }
  // Copies this window's own name. After a comparison the name is cleared, so the clipboard gets
  // empty text.
  file->addAction("&Copy name", QKeySequence("Ctrl+Shift+C"), this,
                  [this] { QGuiApplication::clipboard()->setText(ToQString(fileName_)); });
  // Save and Save As act on the owner too: a sub-view stores through the window that holds the
  // file.
  mnSave_ = file->addAction("&Save", QKeySequence("Ctrl+S"), this, [owner] { owner()->mnSaveClick(); });
  file->addAction("Save &as", QKeySequence("Ctrl+Shift+S"), this, [owner] { owner()->mnSaveAsClick(); });
  // Caption and key are chosen once, when the menu is built: a sub-view closes with Ctrl+W, the
  // main window exits with Alt+X.
  mnClose_ = file->addAction(parentViewer_ ? "&Close" : "E&xit", QKeySequence(parentViewer_ ? "Ctrl+W" : "Alt+X"),
                             this, [this] { close(); });

  QMenu* edit = menuBar()->addMenu("&Edit");
  edit->addAction("&Find...  (later)")->setEnabled(false);
  // These items act on whichever view is current when the command runs, not on the view that was
  // current when the menu was made.
  edit->addAction("&Copy", QKeySequence("Ctrl+C"), this, [this] { current_->CopyToClipboard(); });
  edit->addAction("Select &all", QKeySequence("Ctrl+A"), this, [this] { current_->SelectAll(); });
  // F9 switches caret keys on or off in the current view.
  edit->addAction("Show &Caret", QKeySequence("F9"), this, [this] { current_->SetCaretKeys(!current_->CaretKeys()); });

  QMenu* view = menuBar()->addMenu("&View");
  // The lambda captures `view` by reference, which holds only because it is called right here.
  // Each item's data carries its TViewMode as an int.
  auto mode = [&](const char* caption, const char* keys, TViewMode m) {
    QAction* a = checkable(view->addAction(caption, QKeySequence(keys), this, [this, m] { SetViewMode(m); }), false);
    a->setData(static_cast<int>(m));
    return a;
  };
  mnViewText_ = mode("&Text", "Ctrl+Shift+T", vmText);
  mnViewHex_ = mode("&Hex", "Ctrl+Shift+H", vmHex);
  mnViewDump_ = mode("&Dump", "Ctrl+Shift+D", vmDump);
  // Ctrl+Shift+S belongs to "Save as"; Strings gets Ctrl+Shift+G.
  mnViewStrings_ = mode("&Strings", "Ctrl+Shift+G", vmStrings);
  // F4 toggles edit mode; leaving it goes through SetEditMode, which may ask to store changes.
  mnEditor_ = view->addAction("&Edit", QKeySequence("F4"), this, [this] { SetEditMode(!editMode_); });
  createHighlighterMenu(view);
  // The handler reads the state after the toggle. The hex view never wraps, and the choice is
  // written to the settings at once.
  mnWordWrap_ = checkable(view->addAction("&Word-wrap", QKeySequence("F2"), this, [this] {
    wordWrap_ = mnWordWrap_->isChecked();
    current_->SetWordWrap(wordWrap_ && current_ != hexView_);
    if (settings_) settings_->WriteBool("Default", "WordWrap", wordWrap_);
  }), wordWrap_);
  // triggered(bool) hands over the new checked state, which SetShowGutter stores and applies.
  mnShowGutter_ = checkable(view->addAction("Show &gutter", this, [this](bool on) { SetShowGutter(on); }), false);
  mnFullScreen_ = checkable(view->addAction("&Full-screen", QKeySequence("F11"), this, [this] { mnFullScreenClick(); }),
                            false);
  view->addAction("Navi&gator  (later)", QKeySequence("F6"))->setEnabled(false);

  QMenu* convert = menuBar()->addMenu("&Convert");
  convert->addAction("&MIME charset  (later)")->setEnabled(false);
  convert->addAction("&Automatic...", this, [this] { mnCvtAutoClick(); });
  convert->addAction("Character tables  (later)")->setEnabled(false);

  // The Diff menu sits between Convert and Options; createDiffMenu leaves it hidden until a
  // comparison is shown.
  createDiffMenu();
  createOptionsMenu();

  QMenu* special = menuBar()->addMenu("&Special");
  special->addAction("&Run...  (later)", QKeySequence("Ctrl+F9"))->setEnabled(false);
  mnOpenDfm_ = special->addAction("Open &DFM...", QKeySequence("F12"), this, [this] { mnOpenDfmClick(); });
  // Open DFM starts hidden, like the map items below, and is shown only when it applies.
  mnOpenDfm_->setVisible(false);
  // The checked state goes to SetMapConvert, which reloads a map file so it shows the other form
  // of its addresses.
  mnConvertMap_ = checkable(special->addAction("Convert .&map address", QKeySequence("Ctrl+Shift+M"), this,
                                               [this](bool on) { SetMapConvert(on); }),
                            false);
  mnConvertMap_->setVisible(false);
  mnFindInMap_ = special->addAction("Find lin&e in map  (later)", QKeySequence("Ctrl+F7"));
  mnFindInMap_->setEnabled(false);
  mnFindInMap_->setVisible(false);
  // Changing the setting redraws only when the Strings presentation is shown, since only that
  // presentation lists strings.
  mnPasStrings_ = checkable(special->addAction("Include pascal short-strings", QKeySequence("Ctrl+Shift+P"), this,
                                              [this] {
                                                pasStrings_ = mnPasStrings_->isChecked();
                                                if (settings_) settings_->WriteBool("Default", "PasStrings", pasStrings_);
                                                if (viewMode_ == vmStrings) ShowText();
                                              }),
                            pasStrings_);
  special->addAction("&Script...  (later)", QKeySequence("Ctrl+F8"))->setEnabled(false);

  // The hidden items work through their keys while the menu bar shows them not.
  QMenu* hidden = new QMenu(this);
  hidden->addAction("&About...", this, [] {
    InfoDlg("scrivel " QUILL_VERSION "\nA viewer for text and binary files.");
  });
  hidden->addAction("&Log", QKeySequence("Ctrl+Alt+Shift+L"), this, [this] { mnLogClick(); });
  hidden->addAction("&Clear log", this, [this] { mnClearLogClick(); });
  // Keys the window takes before the view.
  hidden->addAction("Copy", QKeySequence("Ctrl+Ins"), this, [this] { current_->CopyToClipboard(); });
  hidden->addAction("Prior jump", QKeySequence("Ctrl+Shift+Up"), this, [this] { jumpToDeclaration(-1); });
  hidden->addAction("Next jump", QKeySequence("Ctrl+Shift+Down"), this, [this] { jumpToDeclaration(+1); });
  // The hidden menu is never popped up. Adding its actions to the window is what makes their keys
  // work.
  for (QAction* a : hidden->actions()) addAction(a);
  // The pop-up menu is built here so its keys are registered before updateActions runs.
  createViewPopupMenu();
  // Every menu key works while the menu bar is hidden too.
  for (QAction* top : menuBar()->actions())
    if (QMenu* menu = top->menu())
      for (QAction* a : menu->actions())
        if (!a->menu() && !a->shortcut().isEmpty()) addAction(a);
  // Brings enabled and checked states in line with the window's present state.
  updateActions();
}

void TFViewer::createOptionsMenu() {
  QMenu* options = menuBar()->addMenu("&Options");
  QMenu* editing = options->addMenu("&Edit");
  mnAutoIndent_ = checkable(editing->addAction("&Auto indent", QKeySequence("Shift+Alt+I"), this, [this](bool on) {
    autoIndent_ = on;
    if (settings_) settings_->WriteBool("Default", "AutoIndent", on);
    applyEditorOptions();
  }), autoIndent_);
  // Smart tab and use tab exclude each other; their key sits on the one not checked.
  mnSmartTab_ = checkable(editing->addAction("Smart &tab", this, [this](bool on) {
    // Turning smart tab on clears use tab, but turning it off leaves use tab as it is. Both values
    // are written so the settings never hold both on.
    smartTab_ = on;
    if (on) useTab_ = false;
    if (settings_) {
      settings_->WriteBool("Default", "SmartTab", smartTab_);
      settings_->WriteBool("Default", "UseTab", useTab_);
    }
    applyEditorOptions();
  }), smartTab_);
  // This mirrors smart tab: turning use tab on clears smart tab.
  mnUseTab_ = checkable(editing->addAction("&Use tab", this, [this](bool on) {
    useTab_ = on;
    if (on) smartTab_ = false;
    if (settings_) {
      settings_->WriteBool("Default", "SmartTab", smartTab_);
      settings_->WriteBool("Default", "UseTab", useTab_);
    }
    applyEditorOptions();
  }), useTab_);
  // Store font and Store window size only set a flag here; writeSettings acts on it at close.
  mnStoreFont_ = checkable(options->addAction("Store font", this, [this](bool on) { storeFont_ = on; }), storeFont_);
  mnStoreWinSize_ = checkable(options->addAction("&Store window size", this, [this](bool on) { storeWinSize_ = on; }),
                              storeWinSize_);
  mnSimpleClose_ = checkable(options->addAction("Simple-&close", this, [this](bool on) {
    simpleClose_ = on;
    updateActions();
  }), simpleClose_);
  // Auto-refresh is disabled in a sub-view, which shares its owner's bytes and follows the owner's
  // refreshes.
  mnAutoRefresh_ = checkable(options->addAction("Auto-&refresh", this, [this] { SetAutoRefresh(mnAutoRefresh_->isChecked()); }),
                             false);
  mnAutoRefresh_->setEnabled(!parentViewer_);
  // Scroll bottom is not written to the settings, so it is off in each new window.
  mnScrollBottom_ = checkable(options->addAction("Scroll &bottom", QKeySequence("Ctrl+B"), this,
                                                 [this] { scrollBottom_ = mnScrollBottom_->isChecked(); }),
                              false);
  mnShowLineEnds_ = checkable(options->addAction("Show &line-ends", this, [this](bool on) { SetShowLineEnds(on); }),
                              false);
  mnShowCurLine_ = checkable(options->addAction("Show cursor line", this, [this](bool on) { SetShowCurLine(on); }),
                             false);
  mnConfirmShortFile_ = checkable(options->addAction("Confirm short file", this, [this](bool on) {
    confirmShortFile_ = on;
    if (settings_) settings_->WriteBool("Default", "ConfirmShortFile", on);
  }), confirmShortFile_);
  options->addSeparator();
  options->addAction("&Font...", QKeySequence("Ctrl+Alt+F"), this, [this] { mnFontClick(); });
  // "File types..." has no effect.
  options->addAction("File &types...", QKeySequence("Ctrl+Shift+F"));
  options->addAction("&Highlighting...", this, [this] { mnHiliSetupClick(); });
  options->addAction("Search &path...  (later)")->setEnabled(false);
  options->addAction("Code &templates...  (later)")->setEnabled(false);
}

void TFViewer::createViewPopupMenu() {
  pup_ = new QMenu(this);
  QMenu* select = pup_->addMenu("&Select");
  select->addAction("&All", this, [this] { current_->SelectAll(); });
  QMenu* options = pup_->addMenu("&Options");
  mnShowMenu_ = options->addAction("Show &menu", QKeySequence("Ctrl+Alt+M"), this, [this] { mnShowMenuClick(); });
  mnLockZOrder_ = checkable(options->addAction("&Lock Z-Order", QKeySequence("Ctrl+Alt+L"), this,
                                               [this](bool on) { mnLockZOrderClick(on); }),
                            false);
  // Added to the window so their keys work even while the pop-up is closed and the menu bar
  // hidden.
  addAction(mnShowMenu_);
  addAction(mnLockZOrder_);
  pup_->addSeparator();
  pup_->addAction("Close", this, [this] { close(); });
}

void TFViewer::mnShowMenuClick() {
  // A sub-view and the log window have none to show.
  if (kind_ != vkMain) return;
  menuBar()->setVisible(!menuBar()->isVisible());
}

// Only the flag is kept; the code that would raise the window is expected to check it.
void TFViewer::mnLockZOrderClick(bool on) {
  // The window system owns the stacking order; while locked the viewer at
  // least never raises itself.
  lockZOrder_ = on;
}

// ---------------------------------------------------------------- highlighter menu

std::vector<std::string> TFViewer::HighlighterMenuNames() {
  // Collects the registered highlighter names and sorts them with AnsiCmp.
  TStringList list;
  EnumHighlighters(&list);
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list.Strings(i));
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return AnsiCmp(a, b) < 0; });
  // std::unique drops only adjacent names that differ in case alone, keeping the first of each
  // run; "Pascal" followed by "pascal" leaves just "Pascal".
  names.erase(std::unique(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
                return AnsiSameText(a, b);
              }),
              names.end());
  return names;
}

void TFViewer::createHighlighterMenu(QMenu* view) {
  mnHighlighter_ = view->addMenu("&Highlighter");
  // Filled on first opening; the check follows the current highlighter.
  connect(mnHighlighter_, &QMenu::aboutToShow, this, [this] { fillHighlighterMenu(); });
}

void TFViewer::fillHighlighterMenu() {
  // Items are made only on the first opening, while the menu is still empty. The action group
  // makes the checks exclusive.
  if (mnHighlighter_->actions().isEmpty()) {
    auto* group = new QActionGroup(mnHighlighter_);
    for (const std::string& name : HighlighterMenuNames()) {
      QAction* item = checkable(mnHighlighter_->addAction(ToQString(name)), false);
      group->addAction(item);
      connect(item, &QAction::triggered, this, [this, name] { SetMenuHighlighter(name); });
    }
  }
  // The check follows the highlighter the current view actually has. When the view has none, it
  // follows the menu choice instead.
  const TCustomHighlighter* shown = current_ ? current_->Highlighter() : nullptr;
  const std::string current = shown ? shown->HighlighterName() : menuHighlighter_;
  // Names match without regard to case; when none matches, every item is left unchecked.
  for (QAction* item : mnHighlighter_->actions()) item->setChecked(AnsiSameText(FromQString(item->text()), current));
}

void TFViewer::SetMenuHighlighter(const std::string& name) {
  // The choice is kept even in Hex or Strings, and it takes effect when a text presentation is
  // next shown.
  menuHighlighter_ = name;
  if (viewMode_ == vmText || viewMode_ == vmDump) {
    // In edit mode the editor shows the text, otherwise the plain view does. chosenHighlighterName
    // answers menuHighlighter_ first, so an empty name falls back to the "-high" name or to
    // detection.
    TCustomScrivel* textView = editMode_ && editor_ ? static_cast<TCustomScrivel*>(editor_) : memView_;
    if (textView) attachHighlighter(textView, chosenHighlighterName());
  }
}

void TFViewer::mnHiliSetupClick() {
  TFHiliSetup dialog(this);
  // FormCreate must run before SelectHighlighter, so that the dialog's list exists when the
  // current highlighter is preselected.
  dialog.FormCreate();
  TCustomHighlighter* shown = current_ ? current_->Highlighter() : nullptr;
  if (shown) dialog.SelectHighlighter(shown->HighlighterName());
  if (dialog.exec() != QDialog::Accepted) return;
  // After OK, the colours of the plain view's and the editor's highlighters are reloaded from the
  // dialog's configuration. A failure is logged, and the view is repainted anyway.
  for (TCustomScrivel* view : {static_cast<TCustomScrivel*>(memView_), static_cast<TCustomScrivel*>(editor_)}) {
    if (!view || !view->Highlighter()) continue;
    try {
      LoadHighlighterAttribs(dialog.Config(), *view->Highlighter());
    } catch (...) {
      LogException(nullptr, "TFViewer.mnHiliSetupClick");
    }
    view->viewport()->update();
  }
  // The dialog's choice is applied last, through the same path as the Highlighter menu.
  if (dialog.UseHighlighter() && !dialog.SelectedHighlighter().empty()) SetMenuHighlighter(dialog.SelectedHighlighter());
}

// ---------------------------------------------------------------- view toggles

void TFViewer::applyViewSettings(TCustomScrivel* view) {
  // Every text setting is withheld from the hex view, which gets neither wrapping, a wide gutter
  // nor line-end marks.
  const bool text = view != hexView_;
  view->SetWordWrap(wordWrap_ && text);
  view->SetGutterWidth(showGutter_ && text ? kGutterShown : kGutterHidden);
  // A hex line ends nowhere in the text: the marks belong to the text views.
  view->SetLineEndMark(showLineEnds_ && text ? kLineEndMark : 0);
  // Turning the current-line colour off sets it to the view's own background, so the caret's line
  // no longer stands out.
  view->SetCurLineColor(showCurLine_ ? QColorToColor(view->palette().color(kCurLineRole)) : view->Color());
  // A view keeps its own font until one has been chosen or read from the settings.
  if (viewFontSet_) view->setFont(viewFont_);
  // The editor always shows its caret.
  if (view == editor_) view->SetCaretKeys(true);
}

void TFViewer::applyEditorOptions() {
  mnSmartTab_->setChecked(smartTab_);
  mnUseTab_->setChecked(useTab_);
  // The Shift+Alt+T key sits on the unchecked item, so one key press swaps the two. With smart tab
  // on, the key checks use tab, which clears smart tab, and the key then moves over to smart tab.
  mnSmartTab_->setShortcut(smartTab_ ? QKeySequence() : QKeySequence("Shift+Alt+T"));
  mnUseTab_->setShortcut(smartTab_ ? QKeySequence("Shift+Alt+T") : QKeySequence());
  // The menu is updated even before the editor exists; the editor gets these options once it has
  // been made.
  if (!editor_) return;
  editor_->SetAutoIndent(autoIndent_);
  editor_->SetSmartTab(smartTab_);
  editor_->SetUseTab(useTab_);
}

void TFViewer::SetShowGutter(bool on) {
  showGutter_ = on;
  mnShowGutter_->setChecked(on);
  if (settings_) settings_->WriteBool("Default", "ShowGutter", on);
  // Only the current view gets the new setting here.
  if (current_) applyViewSettings(current_);
}

void TFViewer::SetShowLineEnds(bool on) {
  showLineEnds_ = on;
  mnShowLineEnds_->setChecked(on);
  if (settings_) settings_->WriteBool("Default", "ShowLineEnds", on);
  if (current_) {
    applyViewSettings(current_);
    // The line-end mark is drawn inside the text, so the viewport has to be repainted.
    current_->viewport()->update();
  }
}

void TFViewer::SetShowCurLine(bool on) {
  showCurLine_ = on;
  mnShowCurLine_->setChecked(on);
  if (settings_) settings_->WriteBool("Default", "ShowCurLine", on);
  if (current_) applyViewSettings(current_);
}

void TFViewer::SetViewFont(const QFont& font) {
  viewFont_ = font;
  viewFontSet_ = true;
  // The font goes to the four presentation views that exist; the log view is not in this list.
  for (TCustomScrivel* view : {static_cast<TCustomScrivel*>(memView_), static_cast<TCustomScrivel*>(hexView_),
                               static_cast<TCustomScrivel*>(stringsView_), static_cast<TCustomScrivel*>(editor_)})
    if (view) view->setFont(font);
}

void TFViewer::mnFontClick() {
  bool ok = false;
  const QFont chosen =
      QFontDialog::getFont(&ok, current_ ? current_->font() : viewFont_, this, "Font", QFontDialog::MonospacedFonts);
  // The chosen font is passed through the stored form and back, so the window shows exactly what
  // the settings can store: a clamped size and a fixed-pitch hint.
  if (ok) SetViewFont(fontOf(storedFontOf(chosen)));
}

void TFViewer::SetMapConvert(bool on) {
  mapConvert_ = on;
  mnConvertMap_->setChecked(on);
  // Only a map file that has a name is reloaded, and only after any unsaved edits are stored or
  // dropped. On cancel the flag is still changed, but the shown text stays as it was.
  if (navigationKind_ == nkMap && !fileName_.empty() && askStoreChanges()) LoadFile(fileName_);
}

// ---------------------------------------------------------------- settings

void TFViewer::readSettings() {
  try {
    // The mask is stored as a signed integer, so acAll is stored as -1 and reads back as all bits.
    autoCvt_ = static_cast<uint32_t>(settings_->ReadInteger("Default", "AutoCvt", static_cast<int32_t>(acAll)));
    wordWrap_ = settings_->ReadBool("Default", "WordWrap", false);
    simpleClose_ = settings_->ReadBool("Default", "SimpleClose", false);
    pasStrings_ = settings_->ReadBool("Default", "PasStrings", false);
    showGutter_ = settings_->ReadBool("Default", "ShowGutter", false);
    showLineEnds_ = settings_->ReadBool("Default", "ShowLineEnds", false);
    showCurLine_ = settings_->ReadBool("Default", "ShowCurLine", false);
    autoIndent_ = settings_->ReadBool("Default", "AutoIndent", true);
    smartTab_ = settings_->ReadBool("Default", "SmartTab", true);
    // Use tab can be on only while smart tab is off, which keeps the two options exclusive even in
    // hand-edited settings.
    useTab_ = !smartTab_ && settings_->ReadBool("Default", "UseTab", false);
    confirmShortFile_ = settings_->ReadBool("Default", "ConfirmShortFile", true);
    // "Store font" and "Store window size" are on while a value is stored.
    const std::string font = settings_->ReadString("Default", "Font", "");
    storeFont_ = !font.empty();
    // The stored font text is parsed over the present font, so fields missing from the text keep
    // their present values.
    if (storeFont_) SetViewFont(fontOf(ParseFontText(font, storedFontOf(memView_ ? memView_->font() : this->font()))));
    const std::string size = settings_->ReadString("Default", "WinSize", "");
    storeWinSize_ = !size.empty();
    int w = 0, h = 0;
    // writeSettings stores the size as "w,h,", and both numbers are needed. The size is clamped
    // between the minimum and the screen's free area: 3000,2000 on a 1920×1040 area gives
    // 1920×1040, and 50,50 gives 200×100. std::max keeps the upper bound at least as large as the
    // lower one on a tiny screen.
    if (std::sscanf(size.c_str(), "%d,%d", &w, &h) == 2) {
      const QScreen* screen = QGuiApplication::primaryScreen();
      const QSize room = screen ? screen->availableGeometry().size() : QSize(w, h);
      resize(std::clamp(w, kMinWinWidth, std::max(kMinWinWidth, room.width())),
             std::clamp(h, kMinWinHeight, std::max(kMinWinHeight, room.height())));
    }
  } catch (const std::exception& e) {
    // After a failure, whatever was read before it stays in force, and the menu below is synced to
    // it.
    LogLine(std::string("Cannot read the viewer settings: ") + e.what());
  }
  // The checks are set directly, without triggering, so nothing is written back while the settings
  // are being read.
  mnWordWrap_->setChecked(wordWrap_);
  mnPasStrings_->setChecked(pasStrings_);
  mnShowGutter_->setChecked(showGutter_);
  mnShowLineEnds_->setChecked(showLineEnds_);
  mnShowCurLine_->setChecked(showCurLine_);
  mnAutoIndent_->setChecked(autoIndent_);
  mnSimpleClose_->setChecked(simpleClose_);
  mnConfirmShortFile_->setChecked(confirmShortFile_);
  mnStoreFont_->setChecked(storeFont_);
  mnStoreWinSize_->setChecked(storeWinSize_);
  applyEditorOptions();
  if (current_) applyViewSettings(current_);
}

void TFViewer::writeSettings() {
  if (!settings_) return;
  try {
    // A full-screen or fitted window leaves the stored size as it was, so the next start does not
    // take those sizes.
    if (!storeWinSize_) settings_->DeleteKey("Default", "WinSize");
    else if (!isFullScreen() && !fitted_)
      settings_->WriteString("Default", "WinSize", std::to_string(width()) + "," + std::to_string(height()) + ",");
    settings_->WriteBool("Default", "SimpleClose", simpleClose_);
    // With Store font on but no font ever chosen or read, the stored font key is left untouched.
    if (!storeFont_) settings_->DeleteKey("Default", "Font");
    else if (viewFontSet_) settings_->WriteString("Default", "Font", FormatFontText(storedFontOf(viewFont_)));
  } catch (const std::exception& e) {
    LogLine(std::string("Exception in StoreWinState: ") + e.what());
  }
}

// The main window's "S&pecial" menu with its items shown only while Shift
// is held, and the Alt+0 list of the program's windows.
#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QMenuBar>
#include <QMenu>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "editor/UEditForm.h"
#include "platform/QtText.h"

namespace {

// The range allowed for the font height in pixels; it is also the input dialog's range.
constexpr int kMinFontPixels = 4;
constexpr int kMaxFontPixels = 128;
constexpr int kSpecialMenuGroup = 80;

}  // namespace

// The ShiftHeld hook, when set, replaces the keyboard query. Otherwise the live modifier state is
// read, not the state from the last event.
bool TFEditForm::shiftHeld() const {
  if (ShiftHeld) return ShiftHeld();
  return QApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

// The separator must be the first element of hiddenItems_, and About must come after it, because
// updateSpecialMenu uses both as anchors. Refreshing on aboutToShow means the Shift state at the
// moment the menu opens decides what is shown.
void TFEditForm::createSpecialMenu() {
  mnSpecial_ = new QMenu("S&pecial", this);
  mnSpecial_->setObjectName("mnSpecial");
  ownMenus_.emplace_back(kSpecialMenuGroup, mnSpecial_);
  menuBar()->addMenu(mnSpecial_);
  // Developer's items: shown only when the menu is opened with Shift held.
  QAction* separator = mnSpecial_->addSeparator();
  QAction* fileOpen = addItem(mnSpecial_, "mnTestFileOpen", "File&Open...");
  connect(fileOpen, &QAction::triggered, this, &TFEditForm::mnTestFileOpenClick);
  QAction* fontHeight = addItem(mnSpecial_, "mnFontHeight", "Font height..&.");
  connect(fontHeight, &QAction::triggered, this, &TFEditForm::mnFontHeightClick);
  QAction* log = addItem(mnSpecial_, "mnLog", "Debug.&Log");
  connect(log, &QAction::triggered, this, &TFEditForm::mnLogClick);
  QAction* dumpBookmarks = addItem(mnSpecial_, "mnDumpBmks", "Dump bookmarks");
  connect(dumpBookmarks, &QAction::triggered, this, &TFEditForm::mnDumpBmksClick);
  hiddenItems_ = {separator, fileOpen, fontHeight, log, dumpBookmarks};
  mnSpecial_->addSeparator();
  connect(addItem(mnSpecial_, "mnAbout", "&About..."), &QAction::triggered, this, &TFEditForm::mnAboutClick);
  connect(mnSpecial_, &QMenu::aboutToShow, this, [this] { updateSpecialMenu(); });
  updateSpecialMenu();
}

// Uses a snapshot of the action list, so the separator's action stays the fixed insertion point.
// For example, [sep, FileOpen, Font, Log, Dump, sep, About, Run] becomes [Run, sep, FileOpen, ...,
// About].
void TFEditForm::updateSpecialMenu() {
  bool shift = shiftHeld();
  for (QAction* item : hiddenItems_) item->setVisible(shift);
  // Items that other parts of the program add at the end (the external
  // tools' "&Run...") go to the top, above the developer's items.
  QAction* firstHidden = hiddenItems_.front();
  QList<QAction*> actions = mnSpecial_->actions();
  int hiddenAt = actions.indexOf(firstHidden);
  int aboutAt = actions.indexOf(findChild<QAction*>("mnAbout"));
  for (int i = aboutAt + 1; i < actions.size(); ++i) {
    mnSpecial_->removeAction(actions[i]);
    mnSpecial_->insertAction(actions[hiddenAt], actions[i]);
  }
}

// The AskFontHeight hook, when set, replaces the dialog, which starts at the current line height
// in pixels. For example, 32 pixels at 96 dpi becomes 32 * 72 / 96 = 24 points, which is then
// clamped to the point-size limits. 96 dpi is used when there is no screen.
void TFEditForm::mnFontHeightClick() {
  std::optional<int> pixels;
  if (AskFontHeight) {
    pixels = AskFontHeight();
  } else {
    bool ok = false;
    int current = QFontMetrics(QFont(ToQString(font_.Name), font_.Size)).height();
    int value = QInputDialog::getInt(this, "Font height", "Enter font height:", current, kMinFontPixels, kMaxFontPixels,
                                     1, &ok);
    if (ok) pixels = value;
  }
  if (!pixels) return;
  // The font is kept in points: pixels at the screen's resolution.
  double dpi = screen() ? screen()->logicalDotsPerInchY() : 96.0;
  int points = static_cast<int>(std::lround(std::clamp(*pixels, kMinFontPixels, kMaxFontPixels) * 72.0 / dpi));
  font_.Size = std::clamp(points, kMinFontSize, kMaxFontSize);
  fontChanged_ = true;
  applyFont();
}

// Lists visible top-level windows, leaving out popups, each under its title or, failing that, its
// object name. The QPointer lets a window closed after the menu was built be skipped. A minimized
// window is restored before it is raised and activated.
QMenu* TFEditForm::MakeWindowListMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName("WindowList");
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || !window->isWindow() || (window->windowFlags() & Qt::Popup) == Qt::Popup) continue;
    QString caption = window->windowTitle().isEmpty() ? window->objectName() : window->windowTitle();
    QPointer<QWidget> target = window;
    connect(menu->addAction(caption), &QAction::triggered, this, [target] {
      if (!target) return;
      if (target->isMinimized()) target->showNormal();
      target->raise();
      target->activateWindow();
    });
  }
  return menu;
}

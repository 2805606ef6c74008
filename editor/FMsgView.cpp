/*
 * A window that shows output or search results in a TMemScrivel view and turns a click on a line
 * into a jump through ParseOutputLine and JumpToReference. A pop-up menu offers focusing the
 * caret's line, Retry and Close. The window's rectangle is read at construction from the bounds
 * store or, without one, from the last window closed in the process, and written back on close
 * except for search results.
 */
#include "editor/FMsgView.h"

#include <QAction>
#include <QFileDialog>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <filesystem>

#include "editor/OutputJump.h"
#include "files/CustomIniFile.h"
#include "platform/Format.h"
#include "platform/QtText.h"
#include "view/MemScrivel.h"

namespace fs = std::filesystem;

namespace {

// The rectangle of the last output window closed in this process, used
// when no store is given.
std::optional<QRect>& LastBounds() {
  static std::optional<QRect> bounds;
  return bounds;
}

}  // namespace

std::optional<QRect> ParseMsgViewBounds(const std::string& text) {
  int left, top, width, height;
  char tail;
  // The %c catches anything after the fourth number: "10,20,300,200" is read, while
  // "10,20,300,200x" gives five conversions and is rejected, as is text with fewer than four
  // numbers.
  if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &left, &top, &width, &height, &tail) != 4) return std::nullopt;
  // A zero or negative size is rejected, so such a stored value falls back like a missing one.
  if (width <= 0 || height <= 0) return std::nullopt;
  return QRect(left, top, width, height);
}

std::string FormatMsgViewBounds(const QRect& rect) {
  return Format("%d,%d,%d,%d", rect.left(), rect.top(), rect.width(), rect.height());
}

TFMsgView::TFMsgView(QWidget* owner, TRunHost& host, TKind kind, TCustomIniFile* boundsStore)
    : QWidget(owner, Qt::Window), host_(host), kind_(kind), boundsStore_(boundsStore) {
  // Closing deletes the window.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(kind == TKind::SearchResults ? "Search results" : kMsgViewCaption);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new TMemScrivel(this);
  view_->SetCaretKeys(true);
  layout->addWidget(view_);
  view_->viewport()->installEventFilter(this);
  view_->viewport()->setContextMenuPolicy(Qt::CustomContextMenu);

  popup_ = new QMenu(this);
  popup_->addAction("&Focus line", this, [this] { FocusLine(); });
  mnRetry_ = popup_->addAction("&Retry", this, [this] {
    if (RetryEnabled()) OnRetry(this);
  });
  popup_->addAction("&Close", this, [this] { close(); });
  connect(popup_, &QMenu::aboutToShow, this, [this] { mnRetry_->setEnabled(RetryEnabled()); });
  connect(view_->viewport(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popup_->popup(view_->viewport()->mapToGlobal(at)); });

  // A readable stored rectangle wins over the last one closed; with neither, the window opens at
  // 640 by 320.
  std::optional<QRect> bounds = LastBounds();
  if (boundsStore_) {
    if (auto stored = ParseMsgViewBounds(boundsStore_->ReadString(kMsgViewBoundsSection, kMsgViewBoundsKey, "")))
      bounds = stored;
  }
  if (bounds)
    setGeometry(*bounds);
  else
    resize(640, 320);
}

TFMsgView::~TFMsgView() = default;

void TFMsgView::SetText(const std::string& text) {
  view_->SetText(text);
  view_->SetCaretAndClearSel(0);
  int64_t lines = view_->DisplayLineCount();
  // The caret goes to the start while the view scrolls to the last display line.
  if (lines > 0) view_->ScrollToPoint(TTextPoint{0, lines - 1}, false);
}

std::string TFMsgView::Text() const {
  std::string text;
  view_->GetAllText(text);
  return text;
}

void TFMsgView::SetRetryEnabled(bool enabled) {
  retryEnabled_ = enabled;
  mnRetry_->setEnabled(RetryEnabled());
}

bool TFMsgView::RetryEnabled() const {
  // Retry needs the enabled flag, a handler and a production output window; search results never
  // offer it.
  return retryEnabled_ && OnRetry && kind_ == TKind::ProductionOutput;
}

int64_t TFMsgView::CaretLine() const { return view_->CaretPoint().Line; }

void TFMsgView::putCaretOnLine(int64_t line) {
  int64_t offset = 0;
  // When LineToOffset fails the caret stays where it was.
  if (view_->LineToOffset(0, line, offset)) view_->SetCaretAndClearSel(offset);
}

bool TFMsgView::JumpLine(int64_t line) {
  std::string text;
  if (!view_->GetDisplayLine(line, text)) return false;
  TOutputLineRef ref = ParseOutputLine(text);
  // A line without a usable reference answers false without changing the selection.
  if (!ref.Jumpable()) return false;
  // The whole line is selected, so the user sees which one was followed.
  int64_t start = 0;
  if (view_->LineToOffset(0, line, start)) view_->SetSelection(static_cast<int64_t>(text.size()), start);
  // ShiftHeld, when set, replaces the keyboard query.
  const bool shift = ShiftHeld ? ShiftHeld() : (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
  TPickFile pick;
  // Only with Shift held may the user pick a file that cannot be found; otherwise pick stays
  // empty.
  if (shift) {
    pick = PickMissingFile ? PickMissingFile : [this](const std::string& folder, const std::string& name) {
      const QString chosen = QFileDialog::getOpenFileName(this, {}, ToQString((fs::path(folder) / name).string()));
      // A cancelled file dialog gives an empty name.
      return chosen.isEmpty() ? std::string() : FromQString(chosen);
    };
  }
  return JumpToReference(host_, ref, baseDir_, pick);
}

bool TFMsgView::FocusLine() { return JumpLine(CaretLine()); }

int64_t TFMsgView::lineAtPixel(int x, int y) const {
  TTextPoint point;
  if (!view_->PointAtPixel(x, y, point)) return -1;
  return point.Line;
}

bool TFMsgView::eventFilter(QObject* watched, QEvent* event) {
  bool press = event->type() == QEvent::MouseButtonPress;
  bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
  if (watched != view_->viewport() || !(press || doubleClick)) return QWidget::eventFilter(watched, event);
  auto* mouse = static_cast<QMouseEvent*>(event);
  QPoint at = mouse->position().toPoint();
  int64_t line = lineAtPixel(at.x(), at.y());
  // Clicks outside any text line go to the view unchanged.
  if (line < 0) return QWidget::eventFilter(watched, event);
  bool plain = !(mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
  if (mouse->button() == Qt::RightButton) {
    // Returning false lets the view still handle the right click and open the menu.
    putCaretOnLine(line);  // for the pop-up menu, which the view then opens
    return false;
  }
  // Modified single presses go to the view for normal selecting; a left double click jumps
  // whatever modifiers are held.
  if (mouse->button() != Qt::LeftButton || (press && !plain)) return QWidget::eventFilter(watched, event);
  putCaretOnLine(line);
  // The jump may open documents and move the focus: not inside the view's
  // own mouse handling.
  QTimer::singleShot(0, this, [this, line] { JumpLine(line); });
  // The click is consumed, so the view does not move the caret again.
  return true;
}

void TFMsgView::closeEvent(QCloseEvent* event) {
  // Search result windows neither record nor store their rectangle.
  if (kind_ != TKind::SearchResults) {
    LastBounds() = geometry();
    if (boundsStore_) {
      try {
        boundsStore_->WriteString(kMsgViewBoundsSection, kMsgViewBoundsKey, FormatMsgViewBounds(geometry()));
      } catch (const Exception&) {
        // A settings file that cannot be written does not keep the window open.
      }
    }
  }
  QWidget::closeEvent(event);
}

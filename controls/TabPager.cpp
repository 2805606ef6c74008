/*
 * Keeps a tab bar and a page stack index-aligned: each insert, remove and move is applied to both
 * while syncing_ is set, so the bar's currentChanged signals during the change show no page, and
 * the pager then calls showIndex itself where needed. showIndex asks OnChanging, switches the
 * stack, then reports OnChanged. The bar keeps each tab's bold flag in its tab data, widens bold
 * tabs in the size hints and paints each tab in its own font.
 */
#include "controls/TabPager.h"

#include <QContextMenuEvent>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QVBoxLayout>

namespace {
// The extra room of a bold caption: 2 pixels on each side.
constexpr int kBoldWidening = 4;
constexpr int kTabTextMargin = 4;
}  // namespace

TBoldTabBar::TBoldTabBar(QWidget* parent) : QTabBar(parent) {
  setDocumentMode(true);
  setExpanding(false);
  setUsesScrollButtons(true);
  setElideMode(Qt::ElideNone);
  setMovable(false);
}

QFont TBoldTabBar::boldFont() const {
  QFont f = font();
  f.setBold(true);
  return f;
}

// Setting the same text again makes QTabBar recompute tab sizes, so tabSizeHint picks up the bold
// width; a tab without data reads as not bold.
void TBoldTabBar::SetTabBold(int index, bool bold) {
  if (index < 0 || index >= count() || TabBold(index) == bold) return;
  setTabData(index, bold);
  // The width follows the caption's font.
  setTabText(index, tabText(index));
  updateGeometry();
  update();
}

bool TBoldTabBar::TabBold(int index) const { return tabData(index).toBool(); }

QSize TBoldTabBar::tabSizeHint(int index) const {
  QSize size = QTabBar::tabSizeHint(index);
  // Tabs are as high as the text "Wg" of the tab font, plus 4 pixels.
  size.setHeight(QFontMetrics(font()).boundingRect("Wg").height() + kTabTextMargin);
  if (TabBold(index)) {
    QFontMetrics plain(font()), bold(boldFont());
    // A caption 54 pixels wide plain and 60 bold grows by 6 + 4 = 10 pixels.
    size.rwidth() += bold.horizontalAdvance(tabText(index)) - plain.horizontalAdvance(tabText(index)) + kBoldWidening;
  }
  return size;
}

// With elision off, a tab is never squeezed below the width its bold caption needs.
QSize TBoldTabBar::minimumTabSizeHint(int index) const { return tabSizeHint(index); }

void TBoldTabBar::changeEvent(QEvent* event) {
  // A new font (the system's fonts changed) gives the tabs a new height.
  if (event->type() == QEvent::FontChange) updateGeometry();
  QTabBar::changeEvent(event);
}

void TBoldTabBar::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  for (int i = 0; i < count(); ++i) {
    QStyleOptionTab option;
    initStyleOption(&option, i);
    // Tabs scrolled outside the bar are skipped.
    if (!option.rect.intersects(rect())) continue;
    painter.setFont(TabBold(i) ? boldFont() : font());
    painter.drawControl(QStyle::CE_TabBarTab, option);
  }
}

TTabPager::TTabPager(QWidget* parent) : QWidget(parent), bar_(new TBoldTabBar(this)), stack_(new QStackedWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar_);
  layout->addWidget(stack_, 1);
  bar_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Clicks and setCurrentIndex reach the stack through here; changes made while syncing are
  // ignored.
  connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
    if (!syncing_) showIndex(index);
  });
  connect(bar_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    int index = bar_->tabAt(pos);
    // The handler's answer is not used here.
    if (index >= 0 && OnTabContextMenu) OnTabContextMenu(index, bar_->mapToGlobal(pos));
  });
}

int TTabPager::Count() const { return bar_->count(); }
int TTabPager::ActiveIndex() const { return bar_->currentIndex(); }

QWidget* TTabPager::Page(int index) const {
  if (index < 0 || index >= bar_->count()) return nullptr;
  return stack_->widget(index);
}

int TTabPager::IndexOf(QWidget* page) const { return page ? stack_->indexOf(page) : -1; }

int TTabPager::InsertPage(int index, QWidget* page, const QString& caption) {
  // With 3 pages, an index of -1 or 7 becomes 3, an append.
  if (index < 0 || index > Count()) index = Count();
  syncing_ = true;
  stack_->insertWidget(index, page);
  bar_->insertTab(index, caption);
  syncing_ = false;
  // The first tab's currentChanged was swallowed while syncing, so the first page is shown here.
  if (Count() == 1) showIndex(0);
  return index;
}

void TTabPager::RemovePage(QWidget* page) {
  int index = IndexOf(page);
  if (index < 0) return;
  // The bar picks the next current tab on its own during removal; that page is shown only when the
  // removed one was active.
  bool wasActive = index == ActiveIndex();
  syncing_ = true;
  stack_->removeWidget(page);
  bar_->removeTab(index);
  syncing_ = false;
  if (wasActive) {
    if (Count() == 0) {
      if (OnChanged) OnChanged(-1);
    } else {
      showIndex(ActiveIndex());
    }
  }
}

void TTabPager::MovePage(int from, int to) {
  if (from == to || from < 0 || to < 0 || from >= Count() || to >= Count()) return;
  // The active page is kept by pointer because the move shifts indexes; the stack is pointed back
  // at it, and no change callbacks run.
  QWidget* active = Page(ActiveIndex());
  syncing_ = true;
  QWidget* page = stack_->widget(from);
  stack_->removeWidget(page);
  stack_->insertWidget(to, page);
  bar_->moveTab(from, to);
  stack_->setCurrentWidget(active);
  syncing_ = false;
}

void TTabPager::SetActiveIndex(int index) {
  if (index < 0 || index >= Count()) return;
  // The bar emits nothing for its current index, so a stack lagging behind it is switched
  // directly.
  if (index == ActiveIndex()) {
    if (stack_->currentIndex() != index) showIndex(index);
    return;
  }
  bar_->setCurrentIndex(index);
}

// These pass the index straight to QTabBar without a range check.
void TTabPager::SetCaption(int index, const QString& caption) { bar_->setTabText(index, caption); }
QString TTabPager::Caption(int index) const { return bar_->tabText(index); }
void TTabPager::SetModified(int index, bool modified) { bar_->SetTabBold(index, modified); }

void TTabPager::showIndex(int index) {
  if (index < 0 || index >= Count()) return;
  if (OnChanging) OnChanging(index);
  stack_->setCurrentIndex(index);
  if (OnChanged) OnChanged(index);
}

/*
 * Builds the "Tabs order" dialog from the tab names and serials: a reorderable list in tab order
 * and a list in recent order, each item carrying its former tab index in Qt::UserRole. Once the
 * dialog closes, Order, Chosen and RecentPageUsed read the lists, and which page is current
 * decides what they answer.
 */
#include "editor/TabOrderDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

#include "platform/QtText.h"

TFTabOrder::TFTabOrder(const std::vector<TEntry>& tabs, int active, bool recentPage, QWidget* parent)
    : QDialog(parent), pages_(new QTabWidget(this)), byName_(new QListWidget), byRecent_(new QListWidget) {
  setWindowTitle("Tabs order");
  setObjectName("TFTabOrder");
  for (size_t i = 0; i < tabs.size(); ++i) {
    auto* item = new QListWidgetItem(ToQString(tabs[i].Name), byName_);
    item->setData(Qt::UserRole, static_cast<int>(i));
  }
  for (int index : RecentOrder(tabs, active)) {
    auto* item = new QListWidgetItem(ToQString(tabs[index].Name), byRecent_);
    item->setData(Qt::UserRole, index);
  }
  // The row equals the active tab's index because this list is still in tab order.
  byName_->setCurrentRow(active);

  auto* namePage = new QWidget;
  auto* nameLayout = new QHBoxLayout(namePage);
  nameLayout->addWidget(byName_);
  auto* moves = new QVBoxLayout;
  auto* up = new QPushButton("&Up");
  auto* down = new QPushButton("&Down");
  up->setObjectName("btUp");
  down->setObjectName("btDown");
  moves->addWidget(up);
  moves->addWidget(down);
  moves->addStretch();
  nameLayout->addLayout(moves);
  connect(up, &QPushButton::clicked, this, [this] { move(-1); });
  connect(down, &QPushButton::clicked, this, [this] { move(1); });
  pages_->addTab(namePage, "&Tabs");
  pages_->addTab(byRecent_, "&Recent");
  if (recentPage) {
    pages_->setCurrentIndex(1);
    // Row 1 is the most recent tab other than the active one, so OK switches back to it; with a
    // single tab only row 0 exists.
    byRecent_->setCurrentRow(byRecent_->count() > 1 ? 1 : 0);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(byName_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(byRecent_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  layout->addWidget(buttons);
}

// Moves the current item one row up (-1) or down (1) and keeps it current; at either end or
// without a current row nothing happens.
void TFTabOrder::move(int delta) {
  int row = byName_->currentRow();
  int to = row + delta;
  if (row < 0 || to < 0 || to >= byName_->count()) return;
  QListWidgetItem* item = byName_->takeItem(row);
  byName_->insertItem(to, item);
  byName_->setCurrentRow(to);
}

std::vector<int> TFTabOrder::Order() const {
  std::vector<int> order(static_cast<size_t>(byName_->count()));
  // On the recent page the tab order is left as it was: index i stays at i.
  for (int i = 0; i < byName_->count(); ++i) order[i] = RecentPageUsed() ? i : byName_->item(i)->data(Qt::UserRole).toInt();
  return order;
}

int TFTabOrder::Chosen() const {
  QListWidget* list = RecentPageUsed() ? byRecent_ : byName_;
  QListWidgetItem* item = list->currentItem();
  // -1 when the list in use has no current item.
  return item ? item->data(Qt::UserRole).toInt() : -1;
}

bool TFTabOrder::RecentPageUsed() const { return pages_->currentIndex() == 1; }

std::vector<int> TFTabOrder::RecentOrder(const std::vector<TEntry>& tabs, int active) {
  std::vector<int> order(tabs.size());
  std::iota(order.begin(), order.end(), 0);
  // Active tab first, then higher serial first; stable_sort keeps tab order among equal serials.
  // Serials {5, 9, 2} with tab 2 active give [2, 1, 0].
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    bool aActive = a == active, bActive = b == active;
    if (aActive != bActive) return aActive;
    return tabs[a].Serial > tabs[b].Serial;
  });
  return order;
}

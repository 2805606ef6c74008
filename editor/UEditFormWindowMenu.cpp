// The main window's "&Window" menu, rebuilt each time it opens: "&Recent"
// (the tabs active before, latest first), "&Dettached" (the visible detached
// windows), then one item per tab in tab order with the active one checked.
//
// A Qt menu has no column break, and one long list of documents runs off the
// screen. The first kWindowMenuTabs tabs are items of the menu itself; the
// tabs after them go, kWindowMenuTabs at a time, into submenus named by the
// tab numbers they hold ("More windows 25-48"), so every tab stays one or
// two steps away however many are open.
#include <QAction>
#include <QMenu>
#include <QPointer>

#include <algorithm>

#include "controls/TabPager.h"
#include "editor/MenuText.h"
#include "editor/SimpleForm.h"
#include "editor/UEditForm.h"
#include "platform/QtText.h"

namespace {

constexpr int kRecentTabs = 16;

}  // namespace

void TFEditForm::rebuildWindowMenu() {
  // Clearing a menu keeps the submenus it made; the old ones go here.
  mnWindow_->clear();
  for (QMenu* old : mnWindow_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete old;
  mnWindow_->setToolTipsVisible(true);
  QMenu* recent = mnWindow_->addMenu("&Recent");
  recent->setObjectName("mnWinRecent");
  recent->setToolTipsVisible(true);
  QMenu* dettached = mnWindow_->addMenu("&Dettached");
  dettached->setObjectName("mnWinDettach");
  mnWindow_->addSeparator();

  std::vector<TEditTabPage*> pages = Pages();
  TEditTabPage* activePage = ActivePage();
  auto addTabItem = [this, activePage](QMenu* menu, TEditTabPage* page) {
    QAction* item = menu->addAction(MenuTextOf(pager_->Caption(pager_->IndexOf(page))));
    // Tabs of files with the same name tell themselves apart by their paths.
    if (!page->FileName.empty()) item->setToolTip(ToQString(page->FileName));
    QPointer<TEditTabPage> target = page;
    connect(item, &QAction::triggered, this, [this, target] {
      if (target) pager_->SetActiveIndex(pager_->IndexOf(target));
    });
    return item;
  };

  QMenu* column = mnWindow_;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i > 0 && i % kWindowMenuTabs == 0) {
      size_t last = std::min(pages.size(), i + kWindowMenuTabs);
      column = mnWindow_->addMenu(QString("More windows %1-%2").arg(i + 1).arg(last));
      column->setObjectName(QString("mnWinMore%1").arg(i / kWindowMenuTabs));
      column->setToolTipsVisible(true);
    }
    QAction* item = addTabItem(column, pages[i]);
    item->setCheckable(true);
    item->setChecked(pages[i] == activePage);
  }

  std::vector<TEditTabPage*> byRecent;
  for (TEditTabPage* page : pages)
    if (page != activePage && page->Serial > 0) byRecent.push_back(page);
  std::sort(byRecent.begin(), byRecent.end(), [](auto* a, auto* b) { return a->Serial > b->Serial; });
  if (byRecent.size() > kRecentTabs) byRecent.resize(kRecentTabs);
  for (TEditTabPage* page : byRecent) addTabItem(recent, page);
  recent->setEnabled(!byRecent.empty());

  for (TSimpleForm* window : DetachedWindows()) {
    if (!window->isVisible()) continue;
    QPointer<TSimpleForm> target = window;
    connect(dettached->addAction(MenuTextOf(window->windowTitle())), &QAction::triggered, this, [target] {
      if (!target) return;
      target->showNormal();
      target->raise();
      target->activateWindow();
    });
  }
  dettached->setEnabled(!dettached->isEmpty());
}

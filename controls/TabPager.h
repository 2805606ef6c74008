#pragma once
// A tab pager: a tab bar over a stack of pages. Tabs of modified documents
// are drawn with a bold caption in a tab widened for it. The owner is asked
// before a page is shown (so that a page can make its content on first
// show), told after the current page changed, and offered context-menu
// requests on a tab.
#include <QTabBar>
#include <QWidget>

#include <functional>

class QStackedWidget;

class TBoldTabBar : public QTabBar {
  Q_OBJECT
public:
  explicit TBoldTabBar(QWidget* parent = nullptr);
  void SetTabBold(int index, bool bold);
  bool TabBold(int index) const;

protected:
  QSize tabSizeHint(int index) const override;
  QSize minimumTabSizeHint(int index) const override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  QFont boldFont() const;
};

class TTabPager : public QWidget {
  Q_OBJECT
public:
  explicit TTabPager(QWidget* parent = nullptr);

  int Count() const;
  int ActiveIndex() const;
  QWidget* Page(int index) const;
  int IndexOf(QWidget* page) const;
  // Inserts page at index (appended when out of range); answers its index.
  int InsertPage(int index, QWidget* page, const QString& caption);
  // Takes the page out without deleting it.
  void RemovePage(QWidget* page);
  void MovePage(int from, int to);
  void SetActiveIndex(int index);
  void SetCaption(int index, const QString& caption);
  QString Caption(int index) const;
  void SetModified(int index, bool modified);
  TBoldTabBar* TabBar() const { return bar_; }

  // Called before the page at index is shown; may prepare it.
  std::function<void(int index)> OnChanging;
  // Called after the active page changed (index -1 when none is left).
  std::function<void(int index)> OnChanged;
  // A context menu asked for at a point of the tab bar over tab index;
  // answers true when it was handled.
  std::function<bool(int index, const QPoint& globalPos)> OnTabContextMenu;

private:
  void showIndex(int index);
  TBoldTabBar* bar_;
  QStackedWidget* stack_;
  bool syncing_ = false;
};

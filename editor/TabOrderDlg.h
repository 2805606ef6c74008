#pragma once
// The "Tabs order" dialog: the tabs by name in tab order (which the user may
// rearrange) and, on a second page, by recent activation.
#include <QDialog>

#include <string>
#include <vector>

class QListWidget;
class QTabWidget;

class TFTabOrder : public QDialog {
  Q_OBJECT
public:
  struct TEntry {
    std::string Name;  // file name, or the tab's caption without one
    uint32_t Serial;
  };
  TFTabOrder(const std::vector<TEntry>& tabs, int active, bool recentPage, QWidget* parent = nullptr);

  // After OK: the new order as former tab indexes (only when the first page
  // was used, else the identity), the chosen tab, and the page in use.
  std::vector<int> Order() const;
  int Chosen() const;
  bool RecentPageUsed() const;

  // The tabs by recent activation: the active one first, then by serial,
  // then the rest (never activated), as former tab indexes.
  static std::vector<int> RecentOrder(const std::vector<TEntry>& tabs, int active);

  QListWidget* ByName() const { return byName_; }
  QListWidget* ByRecent() const { return byRecent_; }
  QTabWidget* Pages() const { return pages_; }

private:
  void move(int delta);
  QTabWidget* pages_;
  QListWidget* byName_;
  QListWidget* byRecent_;
};

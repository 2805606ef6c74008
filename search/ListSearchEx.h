#pragma once
// Extensions of an incremental search: TListSearchEx searches the items of a
// list widget for the typed text anywhere in them, lets only name-like
// characters start a search, completes the text from the selected item with
// Right, and shows no message when Enter finds nothing. TTreeSearchEx does
// the same over a tree widget's nodes: the visible ones in display order,
// then the hidden ones.
//
// An extension is owned by the search it serves and wraps that search's
// handlers, calling the former ones after its own work.
#include <QListWidget>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeWidget>

#include <string>
#include <utility>
#include <vector>

#include "search/IncSearch.h"

class TListSearchEx : public QObject {
  Q_OBJECT

public:
  // Serves `search`; for a list search the list is that search's list.
  explicit TListSearchEx(TCustIncSr* search);
  TCustIncSr* Search() const { return search_; }

protected:
  // The items searched, the selected one, and selecting one.
  virtual std::vector<std::string> Items();
  virtual int SelectedIndex();
  virtual void SelectIndex(int index);
  virtual void Before() {}
  virtual void After() {}

private:
  bool locate(const std::string& text, TGenLocateDir dir);
  bool complete(QKeyEvent* key);

  QPointer<TCustIncSr> search_;
  TCustIncSr::TNotifyEvent formerBefore_;
  TCustIncSr::TNotifyEvent formerAfter_;
  TCustIncSr::TIncSearchHook formerAllow_;
  TCustIncSr::TBoxKeyEvent formerBoxKey_;
  int startIndex_ = -1;
};

class TTreeSearchEx : public TListSearchEx {
  Q_OBJECT

public:
  // Attaches `search` to the tree (with CtrlReadOnly on) and serves it.
  TTreeSearchEx(TGenIncSearch* search, QTreeWidget* tree);

  // The nodes in search order: the visible ones as displayed, then each
  // collapsed node's children and their following siblings with all their
  // descendants. Indexes stay valid across changes of the tree.
  static std::vector<std::pair<std::string, QPersistentModelIndex>> FlattenTree(QTreeWidget* tree);
  bool HasNodeList() const { return built_; }

protected:
  std::vector<std::string> Items() override;
  int SelectedIndex() override;
  void SelectIndex(int index) override;
  void Before() override;
  void After() override;

private:
  void ensureNodes();

  QPointer<QTreeWidget> tree_;
  std::vector<std::pair<std::string, QPersistentModelIndex>> nodes_;
  bool built_ = false;
  uint64_t changes_ = 0;       // the tree's change counter
  uint64_t builtAtChange_ = 0;
};

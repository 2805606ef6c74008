/*
 * Adds list and tree behaviour to an incremental search by replacing its hooks: it keeps the hooks
 * it finds and calls them after its own, takes over OnGenLocate, and runs every locate through
 * LocateItem over Items with substring matching, trying first the item that was current when the
 * search began. Right at the end of the box text completes one character from the selected item.
 * TTreeSearchEx flattens a tree into a cached node list, rebuilt after any change to the model or
 * to expansion, and maps indexes to tree items through persistent indexes.
 */
#include "search/ListSearchEx.h"

#include <QKeyEvent>

#include "platform/QtText.h"
#include "util/StrUtils.h"

// The hooks are moved out of the search, so the wrappers below are its only hooks; each calls its
// former counterpart after its own work.
TListSearchEx::TListSearchEx(TCustIncSr* search) : QObject(search), search_(search) {
  formerBefore_ = std::move(search->BeforeIncSearch);
  formerAfter_ = std::move(search->AfterIncSearch);
  formerAllow_ = std::move(search->AllowHook);
  formerBoxKey_ = std::move(search->OnBoxKey);
  search->BeforeIncSearch = [this](TCustIncSr* sender) {
    // startIndex_ is the item current at the start, which a new text tries first.
    startIndex_ = SelectedIndex();
    Before();
    if (formerBefore_) formerBefore_(sender);
  };
  search->AfterIncSearch = [this](TCustIncSr* sender) {
    After();
    if (formerAfter_) formerAfter_(sender);
  };
  search->AllowHook = [this](TCustIncSr* sender, unsigned char key, bool& doIncSearch) {
    // A key outside ListSearchExAllows never starts a search; an allowed one keeps the answer that
    // the search and the former hook give.
    if (!ListSearchExAllows(key)) {
      doIncSearch = false;
      return;
    }
    if (formerAllow_) formerAllow_(sender, key, doIncSearch);
  };
  search->OnBoxKey = [this](TCustIncSr* sender, QKeyEvent* key) {
    if (complete(key)) return true;
    return formerBoxKey_ ? formerBoxKey_(sender, key) : false;
  };
  // OnGenLocate is replaced, not chained.
  search->OnGenLocate = [this](TCustIncSr*, const std::string& text, TGenLocateDir dir, bool& found) {
    found = locate(text, dir);
  };
  // Enter without a match says nothing.
  search->OnNotFound = [](TCustIncSr*, const std::string&) {};
}

std::vector<std::string> TListSearchEx::Items() {
  auto* list = qobject_cast<QListWidget*>(search_ ? search_->Control() : nullptr);
  return TListIncSearch::ItemTexts(list);
}

int TListSearchEx::SelectedIndex() {
  auto* list = qobject_cast<QListWidget*>(search_ ? search_->Control() : nullptr);
  return list ? list->currentRow() : -1;
}

void TListSearchEx::SelectIndex(int index) {
  if (auto* list = qobject_cast<QListWidget*>(search_ ? search_->Control() : nullptr))
    TListIncSearch::SelectRow(list, index);
}

bool TListSearchEx::locate(const std::string& text, TGenLocateDir dir) {
  // The selected index of a tree is a walk over its nodes: looked up once.
  const int selected = SelectedIndex();
  // Substring matching, with startIndex_ tried first on a new text.
  const int index = LocateItem(Items(), selected, text, dir, true, startIndex_);
  if (index < 0) return false;
  if (index != selected) SelectIndex(index);
  return true;
}

bool TListSearchEx::complete(QKeyEvent* key) {
  TIncSearchEdit* edit = search_ ? search_->Edit() : nullptr;
  // Takes Right only without modifiers and with the cursor at the end of the box text.
  if (!edit || key->key() != Qt::Key_Right || key->modifiers() != Qt::NoModifier ||
      edit->cursorPosition() != edit->text().size())
    return false;
  const int selected = SelectedIndex();
  const std::vector<std::string> items = Items();
  if (selected < 0 || selected >= static_cast<int>(items.size())) return false;
  const std::string text = FromQString(edit->text());
  const std::string& item = items[static_cast<size_t>(selected)];
  // ICPos is used as a 1-based position of the text in the item, 0 or less when it is absent: text
  // "ab" in item "Xabc" gives 2, next is 3, and "c" is appended, making "abc".
  const int at = ICPos(text, item);
  if (at <= 0) return false;
  const size_t next = static_cast<size_t>(at - 1) + text.size();
  // No character follows when the text reaches the item's end.
  if (next >= item.size()) return false;
  edit->setText(edit->text() + ToQString(item.substr(next, 1)));
  edit->setCursorPosition(edit->text().size());
  return true;
}

// ---------------------------------------------------------------- TTreeSearchEx

TTreeSearchEx::TTreeSearchEx(TGenIncSearch* search, QTreeWidget* tree) : TListSearchEx(search), tree_(tree) {
  // Every starting character typed into the tree opens a search unless AllowHook refuses it.
  search->CtrlReadOnly = true;
  search->SetControl(tree);
  if (QAbstractItemModel* model = tree->model()) {
    // Any change to rows, data, layout or expansion bumps changes_, making ensureNodes rebuild the
    // cached list.
    const auto changed = [this] { ++changes_; };
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::rowsMoved, this, changed);
    connect(model, &QAbstractItemModel::dataChanged, this, changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, changed);
    connect(model, &QAbstractItemModel::modelReset, this, changed);
  }
  connect(tree, &QTreeWidget::itemExpanded, this, [this] { ++changes_; });
  connect(tree, &QTreeWidget::itemCollapsed, this, [this] { ++changes_; });
}

namespace {

void addWithDescendants(QTreeWidgetItem* item, std::vector<std::pair<std::string, QPersistentModelIndex>>& out,
                        QTreeWidget* tree) {
  out.emplace_back(FromQString(item->text(0)), QPersistentModelIndex(tree->indexFromItem(item)));
  for (int i = 0; i < item->childCount(); ++i) addWithDescendants(item->child(i), out, tree);
}

}  // namespace

std::vector<std::pair<std::string, QPersistentModelIndex>> TTreeSearchEx::FlattenTree(QTreeWidget* tree) {
  std::vector<std::pair<std::string, QPersistentModelIndex>> out;
  if (!tree) return out;
  // Visible nodes come first in display order, then the subtrees hidden under collapsed nodes: A
  // expanded with B (collapsed, children C and D) and E gives A, B, E, C, D.
  std::vector<QTreeWidgetItem*> hidden;  // the first child of each collapsed node
  std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
    out.emplace_back(FromQString(item->text(0)), QPersistentModelIndex(tree->indexFromItem(item)));
    if (item->childCount() == 0) return;
    if (item->isExpanded()) {
      for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
    } else {
      hidden.push_back(item->child(0));
    }
  };
  for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i));
  for (QTreeWidgetItem* first : hidden) {
    QTreeWidgetItem* parent = first->parent();
    // From the recorded first child on, every child of the collapsed node is added with all its
    // descendants.
    for (int i = parent->indexOfChild(first); i < parent->childCount(); ++i)
      addWithDescendants(parent->child(i), out, tree);
  }
  return out;
}

void TTreeSearchEx::ensureNodes() {
  // Rebuilds only when nothing is built or the tree changed since the last build.
  if (built_ && builtAtChange_ == changes_) return;
  nodes_ = FlattenTree(tree_);
  built_ = true;
  builtAtChange_ = changes_;
}

void TTreeSearchEx::Before() {
  if (!tree_) return;
  // The tree width less 40, at least 80; set before StartSearch places the box.
  if (Search()) Search()->EditorWidth = std::max(tree_->width() - 40, 80);
  ensureNodes();
}

void TTreeSearchEx::After() {
  // Dropping the cache at the end makes the next search build afresh.
  nodes_.clear();
  built_ = false;
}

std::vector<std::string> TTreeSearchEx::Items() {
  ensureNodes();
  std::vector<std::string> texts;
  texts.reserve(nodes_.size());
  // A node whose item has gone keeps its place with an empty text, so a non-empty text cannot
  // match it.
  for (const auto& node : nodes_) texts.push_back(node.second.isValid() ? node.first : std::string());
  return texts;
}

int TTreeSearchEx::SelectedIndex() {
  if (!tree_) return -1;
  ensureNodes();
  const QModelIndex current = tree_->currentIndex();
  if (!current.isValid()) return -1;
  // A linear scan finds the current item's position in the flattened list.
  for (size_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i].second == current) return static_cast<int>(i);
  return -1;
}

void TTreeSearchEx::SelectIndex(int index) {
  if (!tree_ || index < 0 || index >= static_cast<int>(nodes_.size())) return;
  const QPersistentModelIndex& node = nodes_[static_cast<size_t>(index)].second;
  // Nodes that have been removed are not selected.
  if (!node.isValid()) return;
  tree_->setCurrentIndex(node);
  tree_->scrollTo(node);
}

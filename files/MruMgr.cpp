/*
 * Keeps a newest-first history of texts in memory and stores it in one section of an INI-style
 * store, each text under its own value name with an order entry listing those names. Add moves or
 * inserts a text at the front, trims to the limit and records dropped texts in removed_, then
 * notifies the owner while pending_ points at the added text. Load rebuilds the list from the
 * order entry and the named values. Save takes a State snapshot, reads what the section holds now,
 * and lets PlanSave compute deletions, fresh names and the new order. A save made during Add's
 * notification merges only the pending text into the stored order instead of rewriting it.
 */
#include "files/MruMgr.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <unordered_map>

#include "files/SimpleRegIniFile.h"
#include "platform/CodePage.h"
#include "platform/StringList.h"

namespace {

bool sameText(std::string_view a, std::string_view b, bool caseSensitive) {
  return caseSensitive ? a == b : AnsiSameText(a, b);
}

bool contains(const std::vector<std::string>& list, std::string_view text, bool caseSensitive) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return sameText(s, text, caseSensitive); });
}

// Compares byte for byte whatever CaseSensitive says; it is used only for value names.
void addUnique(std::vector<std::string>& list, const std::string& name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

// Every byte at or below a space, control characters included, counts as blank.
std::string trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

// The value names of a stored order: comma-separated when it begins with a
// digit or holds a comma, else one name per character (the older form;
// lettersOnly keeps only ASCII letters of it).
std::vector<std::string> orderNames(std::string_view order, bool lettersOnly) {
  std::vector<std::string> names;
  if (order.empty()) return names;
  // A leading digit selects the comma form even without a comma: "12" gives the one name "12", not
  // "1" and "2"; "3, 1,,2" gives "3", "1", "2".
  if ((order[0] >= '0' && order[0] <= '9') || order.find(',') != std::string_view::npos) {
    size_t start = 0;
    // Runs while start <= size so the piece after the last comma is read; an empty piece, as after
    // a trailing comma, is skipped.
    while (start <= order.size()) {
      size_t comma = order.find(',', start);
      if (comma == std::string_view::npos) comma = order.size();
      std::string name = trimmed(order.substr(start, comma - start));
      if (!name.empty()) names.push_back(std::move(name));
      start = comma + 1;
    }
    return names;
  }
  for (char c : order) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    // Without lettersOnly every non-blank byte is a name: "a-b" gives "a", "-", "b"; with it, "a",
    // "b".
    if (lettersOnly ? letter : static_cast<unsigned char>(c) > ' ') names.emplace_back(1, c);
  }
  return names;
}

std::string joinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ',';
    out += name;
  }
  return out;
}

bool isOwnEntry(std::string_view name) {
  return AnsiSameText(name, TMruManager::kOrderEntry) || AnsiSameText(name, TMruManager::kKeepItemsEntry);
}

// The stored entries by name (names compare without regard to case, as
// both stores compare them).
class StoredEntries {
public:
  explicit StoredEntries(const TMruManager::TStoredSection& stored) : stored_(stored) {
    // emplace keeps the first index, so of two stored names equal apart from case the earlier one
    // answers.
    for (size_t i = 0; i < stored.entries.size(); ++i) byName_.emplace(AnsiUpperCase(stored.entries[i].first), i);
  }
  const std::string* ValueOf(const std::string& name) const {
    auto it = byName_.find(AnsiUpperCase(name));
    return it == byName_.end() ? nullptr : &stored_.entries[it->second].second;
  }
  bool Has(const std::string& name) const { return ValueOf(name) != nullptr; }
  // The name holding exactly text, preferring a name of the stored order.
  const std::string* NameOf(const std::string& text, const std::vector<std::string>& order) const {
    // Values compare byte for byte here, whatever CaseSensitive is; the order's names are tried
    // before the remaining entries in stored sequence.
    for (const std::string& name : order)
      if (const std::string* value = ValueOf(name); value && *value == text) return &name;
    for (const auto& [name, value] : stored_.entries)
      if (value == text) return &name;
    return nullptr;
  }

private:
  // A reference: the StoredEntries must not outlive the section it was built from.
  const TMruManager::TStoredSection& stored_;
  std::unordered_map<std::string, size_t> byName_;
};

// Reads the section through the INI interface; a store that cannot be read
// gives no known entries and the manager's limit.
TMruManager::TStoredSection readSection(TCustomIniFile& store, const std::string& section, int keepItems) {
  TMruManager::TStoredSection stored;
  stored.keepItems = keepItems;
  try {
    TStringList names;
    store.ReadSection(section, names);
    for (int i = 0; i < names.Count(); ++i) {
      const std::string& name = names.Item(i);
      std::string text = store.ReadString(section, name, "");
      if (AnsiSameText(name, TMruManager::kOrderEntry)) {
        stored.order = text;
      } else if (AnsiSameText(name, TMruManager::kKeepItemsEntry)) {
        stored.hasKeepItems = true;
        stored.keepItems = ParseStoredKeepItems(text, keepItems);
      } else {
        stored.entries.emplace_back(name, std::move(text));
      }
    }
  } catch (const Exception&) {
    // A read that fails partway discards what was already read rather than planning from part of
    // the section.
    stored = TMruManager::TStoredSection{};
    stored.keepItems = keepItems;
  }
  return stored;
}

TMruManager::TStoredSection readNode(const TRegNode& node, int keepItems) {
  TMruManager::TStoredSection stored;
  stored.keepItems = keepItems;
  for (const auto& [name, value] : node.Values) {
    std::optional<std::string> text = TSimpleRegIniFile::ValueText(value);
    // Values without a text form are left out of the plan entirely.
    if (!text) continue;
    if (AnsiSameText(name, TMruManager::kOrderEntry)) {
      stored.order = *text;
    } else if (AnsiSameText(name, TMruManager::kKeepItemsEntry)) {
      stored.hasKeepItems = true;
      stored.keepItems = ParseStoredKeepItems(*text, keepItems);
    } else {
      stored.entries.emplace_back(name, std::move(*text));
    }
  }
  return stored;
}

// Deletes name only stored entries and writes only fresh names that no stored entry has, even
// apart from case, so the two lists never share a name. The order is set on every call; the result
// is true when any step reported a change.
bool applyToNode(const TMruManager::TSavePlan& plan, int keepItems, TRegNode& node) {
  bool changed = false;
  if (plan.writeKeepItems)
    changed |= node.SetValue(TMruManager::kKeepItemsEntry, TRegValue::DWord(static_cast<uint32_t>(keepItems)));
  for (const std::string& name : plan.deletes) changed |= node.DeleteValue(name);
  for (const auto& [name, text] : plan.writes) changed |= node.SetValue(name, TRegValue::String(text));
  changed |= node.SetValue(TMruManager::kOrderEntry, TRegValue::String(plan.order));
  return changed;
}

// Clears the pending addition when Add's notification returns, also on error.
class PendingScope {
public:
  // The slot is a reference to pending_: the destructor clears it even when OnChange throws.
  PendingScope(const std::string*& slot, const std::string& text) : slot_(slot) { slot_ = &text; }
  ~PendingScope() { slot_ = nullptr; }
  PendingScope(const PendingScope&) = delete;
  PendingScope& operator=(const PendingScope&) = delete;

private:
  const std::string*& slot_;
};

}  // namespace

// Examples: " 12 " gives 12; "12x", "-3", "200000" and a number too large for int give fallback.
int ParseStoredKeepItems(std::string_view text, int fallback) {
  std::string t = trimmed(text);
  int value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value, 10);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return fallback;
  if (value < 0 || value > TMruManager::kMaxStoredKeepItems) return fallback;
  return value;
}

// ---- the list ---------------------------------------------------------------

std::string TMruManager::Get(int index) const {
  if (index < 0 || index >= Count()) return {};
  return items_[static_cast<size_t>(index)];
}

int TMruManager::indexOf(std::string_view text) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (sameText(items_[i], text, CaseSensitive)) return static_cast<int>(i);
  return -1;
}

bool TMruManager::isRemoved(std::string_view text) const { return contains(removed_, text, CaseSensitive); }

// Without all only one trailing "/" goes: "/a//" gives "/a/" for Add, "/a" for Load; "/" stays
// "/".
std::string TMruManager::stripped(std::string text, bool all) const {
  if (!StripPaths) return text;
  // Port decision: folder paths end in "/"; the root folder "/" keeps its one.
  while (text.size() > 1 && text.back() == '/') {
    text.pop_back();
    if (!all) break;
  }
  return text;
}

void TMruManager::trim(int limit) {
  // A limit of 0 or less means unlimited, and nothing is dropped.
  if (limit <= 0) return;
  while (static_cast<int>(items_.size()) > limit) {
    // Items leave from the back, the oldest first, and each text enters removed_ once.
    if (!isRemoved(items_.back())) removed_.push_back(items_.back());
    items_.pop_back();
  }
}

void TMruManager::Add(const std::string& added) {
  const std::string text = stripped(added, false);
  int at = indexOf(text);
  // Already the newest item: no change and no notification.
  if (at == 0) return;
  if (at > 0) {
    // Brings the item at at to the front and keeps the others in sequence: [a,b,c,d] with at 2
    // gives [c,a,b,d].
    std::rotate(items_.begin(), items_.begin() + at, items_.begin() + at + 1);
  } else {
    items_.insert(items_.begin(), text);
    // A text added again is no longer one that fell off: its stored entry stays.
    std::erase_if(removed_, [&](const std::string& s) { return sameText(s, text, CaseSensitive); });
    trim(keepItems_);
  }
  // The stored spelling of a moved item is the one to save.
  const std::string newest = items_.front();
  // pending_ points at this local copy, not into items_, so it stays valid while OnChange runs
  // even if the handler changes the list.
  PendingScope pending(pending_, newest);
  // A Save called from OnChange sees hasPending and merges only this text into the store.
  Changed(true);
}

// Takes the strings as they are: no stripping, no duplicate check, no trim, removed_ untouched and
// no notification.
void TMruManager::Assign(const TStrings* strings) {
  items_.clear();
  if (strings)
    for (int i = 0; i < strings->Count(); ++i) items_.push_back(strings->Get(i));
}

void TMruManager::AssignTo(TStrings& strings) const {
  // EndUpdate runs on the normal and the throwing path alike.
  strings.BeginUpdate();
  try {
    strings.Clear();
    for (const std::string& item : items_) strings.Add(item);
  } catch (...) {
    strings.EndUpdate();
    throw;
  }
  strings.EndUpdate();
}

void TMruManager::SetKeepItems(int value) {
  // A negative limit becomes 0, unlimited; the owner hears of it only when items were dropped.
  keepItems_ = std::max(value, 0);
  size_t before = items_.size();
  trim(keepItems_);
  if (items_.size() != before) Changed(true);
}

void TMruManager::Changed(bool modified) {
  if (modified) clean_ = false;
  // With modified false this reports the current state unchanged.
  if (OnChange) OnChange(*this, !clean_);
}

// ---- loading and saving -----------------------------------------------------

void TMruManager::Load(TCustomIniFile& store, const std::string& section) {
  items_.clear();
  std::string limit = store.ReadString(section, kKeepItemsEntry, "");
  // A limit held as text is range-checked; when the store gives no text, the integer read falls
  // back to the current limit and is range-checked the same way.
  if (!limit.empty())
    keepItems_ = ParseStoredKeepItems(limit, keepItems_);
  else
    keepItems_ = ParseStoredKeepItems(std::to_string(store.ReadInteger(section, kKeepItemsEntry, keepItems_)), keepItems_);
  for (const std::string& name : orderNames(store.ReadString(section, kOrderEntry, ""), false)) {
    // Stops at the limit unless it is 0.
    if (keepItems_ != 0 && Count() >= keepItems_) break;
    // Empty texts and texts already listed, compared by CaseSensitive, are skipped; removed_ is
    // left as it is.
    std::string text = stripped(store.ReadString(section, name, ""), true);
    if (!text.empty() && indexOf(text) < 0) items_.push_back(std::move(text));
  }
  clean_ = true;
  Changed(false);
}

TMruManager::TState TMruManager::State() const {
  TState state;
  state.items = items_;
  state.removed = removed_;
  // True only during Add's notification, so only a save made from OnChange plans a merge.
  state.hasPending = pending_ != nullptr;
  if (pending_) state.pending = *pending_;
  state.keepItems = keepItems_;
  state.caseSensitive = CaseSensitive;
  return state;
}

TMruManager::TSavePlan TMruManager::PlanSave(const TState& state, const TStoredSection& stored) {
  TSavePlan plan;
  const StoredEntries entries(stored);
  // A valid stored limit, possibly written by another program, wins over this manager's limit.
  const int storedLimit = stored.hasKeepItems ? stored.keepItems : state.keepItems;
  auto removed = [&](const std::string& text) { return contains(state.removed, text, state.caseSensitive); };

  int counter = 1;
  std::vector<std::string> made;
  // Yields the smallest number not used by a stored name, compared apart from case, nor by a name
  // made in this plan: with stored "1", "2", "4" it gives "3", then "5".
  auto newName = [&] {
    std::string name;
    do name = std::to_string(counter++);
    while (entries.Has(name) || std::find(made.begin(), made.end(), name) != made.end());
    made.push_back(name);
    return name;
  };

  // Here the older form keeps only ASCII letters, while Load reads every non-blank byte as a name.
  const std::vector<std::string> oldOrder = orderNames(stored.order, true);
  std::vector<std::string> order;
  for (const std::string& name : oldOrder) {
    const std::string* value = entries.ValueOf(name);
    if (!value) continue;
    // Stored entries whose text fell off are deleted; in a merge the other ordered names keep
    // their places.
    if (removed(*value))
      addUnique(plan.deletes, name);
    else if (state.hasPending)
      addUnique(order, name);
  }
  // Entries that the order does not name are deleted too when their text fell off.
  for (const auto& [name, value] : stored.entries)
    if (removed(value)) addUnique(plan.deletes, name);

  if (!state.hasPending) {
    order.clear();
    for (const std::string& item : state.items) {
      const std::string* name = entries.NameOf(item, oldOrder);
      // Items past the stored limit and removed items are not ordered, and their stored entry
      // goes: with limit 2 and items [x,y,z], z's entry is deleted.
      if (removed(item) || (storedLimit > 0 && static_cast<int>(order.size()) >= storedLimit)) {
        if (name) addUnique(plan.deletes, *name);
        continue;
      }
      if (name) {
        addUnique(order, *name);
      } else {
        std::string fresh = newName();
        plan.writes.emplace_back(fresh, item);
        order.push_back(fresh);
      }
    }
  } else {
    // Merge: with stored order "3,1,2" and the pending text stored under "2" the order becomes
    // "2,3,1"; a text stored nowhere gets a fresh name at the front.
    const std::string* name = entries.NameOf(state.pending, oldOrder);
    if (!name) {
      std::string fresh = newName();
      plan.writes.emplace_back(fresh, state.pending);
      order.insert(order.begin(), fresh);
    } else {
      std::erase(order, *name);
      order.insert(order.begin(), *name);
    }
    if (storedLimit > 0)
      while (static_cast<int>(order.size()) > storedLimit) {
        addUnique(plan.deletes, order.back());
        order.pop_back();
      }
  }

  plan.order = joinNames(order);
  // The limit is written only when the section lacks one and this manager has one.
  plan.writeKeepItems = state.keepItems != 0 && !stored.hasKeepItems;
  plan.changesStore = !plan.deletes.empty() || !plan.writes.empty() || plan.writeKeepItems || plan.order != stored.order;
  return plan;
}

void TMruManager::Save(TCustomIniFile& store, const std::string& section) {
  if (auto* registry = dynamic_cast<TSimpleRegIniFile*>(&store)) {
    // One locked read-modify-write of the section: another program's save
    // cannot come between what this one reads and what it writes.
    registry->ChangeSection(section, [state = State()](TRegNode& node) {
      // The section is read and the plan made inside the locked change, on the tree as it is at
      // that moment.
      TSavePlan plan = PlanSave(state, readNode(node, state.keepItems));
      return applyToNode(plan, state.keepItems, node);
    });
    return;
  }
  // Other stores are read and then written in separate calls, in the same sequence as applyToNode.
  TSavePlan plan = PlanSave(State(), readSection(store, section, keepItems_));
  if (plan.writeKeepItems) store.WriteInteger(section, kKeepItemsEntry, keepItems_);
  for (const std::string& name : plan.deletes) store.DeleteKey(section, name);
  for (const auto& [name, text] : plan.writes) store.WriteString(section, name, text);
  store.WriteString(section, kOrderEntry, plan.order);
  // The store is flushed only when the plan changes something.
  if (plan.changesStore) {
    try {
      store.UpdateFile();
    } catch (const Exception&) {
      // The entries are written; a failing flush is not the history's failure.
    }
  }
}

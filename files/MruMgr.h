#pragma once
// TMruManager: a history of texts the user entered or opened (find texts,
// folders, files, commands), newest first and limited in length, stored in
// one section of a settings store.
//
// Store layout, in the section:
//   "KeepItems"  the limit (a number, or a text holding a decimal number)
//   "MRU"        the value names of the items, newest first, joined by ","
//                (an older form is a string of single letters: "abc")
//   "1", "2" ... one value per item holding its text (letters in the older form)
// Other entries of the section are left alone.
//
// Every text keeps the value name it was stored under, and a save that
// follows a single addition merges that addition into what is stored at that
// moment, so two running programs adding to one history keep both additions.
// In the registry store that merge is one locked read-modify-write of the
// section and one write of the settings file.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TCustomIniFile;
class TStrings;

class TMruManager {
public:
  // needsSaving: the list changed and the owner should save it now.
  using TChangeEvent = std::function<void(TMruManager& sender, bool needsSaving)>;

  static constexpr int kDefaultKeepItems = 8;
  // A stored limit below 0 or above this is damage, not a wish: the owner's
  // limit stays.
  static constexpr int kMaxStoredKeepItems = 100000;
  static constexpr const char* kKeepItemsEntry = "KeepItems";
  static constexpr const char* kOrderEntry = "MRU";

  TMruManager() = default;
  virtual ~TMruManager() = default;
  TMruManager(const TMruManager&) = delete;
  TMruManager& operator=(const TMruManager&) = delete;

  // Makes text the newest item: an item equal to it moves to the front
  // (keeping its spelling); a new text is inserted and the list trimmed to
  // KeepItems. The owner is then told that the list needs saving, unless the
  // text already was the newest item.
  void Add(const std::string& text);
  int Count() const { return static_cast<int>(items_.size()); }
  // "" out of range; 0 is the newest.
  std::string Get(int index) const;
  const std::vector<std::string>& Items() const { return items_; }
  // Replaces the items by the strings; none clears them.
  void Assign(const TStrings* strings);
  // Replaces the list's items by this history, newest first.
  void AssignTo(TStrings& strings) const;

  int KeepItems() const { return keepItems_; }
  // 0 means unlimited. Trims the list; when that dropped items the owner is
  // told that the list needs saving.
  void SetKeepItems(int value);

  // Replaces the items by the stored history. Never fails on missing
  // entries; the owner is told that the list changed, without needing a save.
  void Load(TCustomIniFile& store, const std::string& section);
  // Writes the history into the store (see the header comment). Raises when
  // the store cannot be written.
  void Save(TCustomIniFile& store, const std::string& section);
  // Load and Save into SectionName().
  void Load(TCustomIniFile& store) { Load(store, SectionName()); }
  void Save(TCustomIniFile& store) { Save(store, SectionName()); }

  // MruName when set, else Name.
  std::string SectionName() const { return MruName.empty() ? Name : MruName; }
  bool Clean() const { return clean_; }
  // Texts dropped off the end by the limit since the manager was created,
  // and not added again since; a save deletes their stored entries.
  const std::vector<std::string>& RemovedItems() const { return removed_; }

  // With modified, the list is no longer clean; then OnChange(self, !clean).
  virtual void Changed(bool modified);

  // The texts are folder paths: a trailing "/" is removed from them (never
  // the one of the root folder "/").
  bool StripPaths = false;
  // Items equal only when equal byte for byte. Without it (the default)
  // texts are compared without regard to case; file histories set it, since
  // two names differing only in case are two files.
  bool CaseSensitive = false;
  std::string Name;
  std::string MruName;
  // The owner's number for this history (the editor keeps a message number here).
  intptr_t Tag = 0;
  TChangeEvent OnChange;

  // What a save depends on: the manager's state at the moment of the save.
  struct TState {
    std::vector<std::string> items;
    std::vector<std::string> removed;
    bool hasPending = false;
    std::string pending;
    int keepItems = kDefaultKeepItems;
    bool caseSensitive = false;
  };
  // What the section holds now.
  struct TStoredSection {
    std::string order;  // "MRU"
    bool hasKeepItems = false;
    int keepItems = 0;  // the stored limit when valid, else the manager's
    // Entries other than "MRU" and "KeepItems", as name and text.
    std::vector<std::pair<std::string, std::string>> entries;
  };
  // What a save writes.
  struct TSavePlan {
    std::vector<std::string> deletes;
    std::vector<std::pair<std::string, std::string>> writes;
    std::string order;
    bool writeKeepItems = false;
    // Anything besides the order is written, or the order changed.
    bool changesStore = false;
  };
  TState State() const;
  static TSavePlan PlanSave(const TState& state, const TStoredSection& stored);

private:
  int indexOf(std::string_view text) const;
  bool isRemoved(std::string_view text) const;
  void trim(int limit);
  std::string stripped(std::string text, bool all) const;

  std::vector<std::string> items_;
  std::vector<std::string> removed_;
  int keepItems_ = kDefaultKeepItems;
  bool clean_ = true;
  // The text being added, only while Add tells the owner.
  const std::string* pending_ = nullptr;
};

// A stored limit: a decimal text, else fallback; negative or absurd values
// give fallback too.
int ParseStoredKeepItems(std::string_view text, int fallback);

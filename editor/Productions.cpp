/*
 * Keeps the productions in memory and moves them to and from an ini-style store, one section per
 * production named after it. Load rebuilds the list from the sections and gives missing IDs; Save
 * checks every name before writing anything, then writes each production and erases the sections
 * no longer listed. IDs come from NewID, which skips those already in the list.
 */
#include "editor/Productions.h"

#include <algorithm>
#include <random>
#include <set>

#include "files/CustomIniFile.h"
#include "platform/Format.h"
#include "platform/StringList.h"

namespace {

void WriteOrDelete(TCustomIniFile& store, const std::string& section, const char* ident, const std::string& value) {
  if (value.empty())
    store.DeleteKey(section, ident);
  else
    store.WriteString(section, ident, value);
}

}  // namespace

void TProductions::Load(TCustomIniFile& store) {
  items_.clear();
  storedNames_.clear();
  TStringList sections;
  store.ReadSections(sections);
  for (int i = 0; i < sections.Count(); ++i) {
    std::string name = sections[i];
    // Every section name is recorded here, including those skipped below for having no command.
    storedNames_.push_back(name);
    TProduction p;
    p.Command = store.ReadString(name, kProductionCommand, "");
    if (p.Command.empty()) continue;
    p.Name = name;
    p.FileName = store.ReadString(name, kProductionFileName, "");
    p.Path = store.ReadString(name, kProductionPath, "");
    p.IsProject = store.ReadBool(name, kProductionIsProject, false);
    p.ViewOutput = store.ReadBool(name, kProductionViewOutput, false);
    p.ID = store.ReadInteger(name, kProductionID, -1);
    items_.push_back(std::move(p));
  }
  // IDs are handed out only after all items are read, so NewID sees every loaded ID and gives no
  // duplicate; each new ID is written back at once.
  for (TProduction& p : items_)
    if (p.ID < 0) {
      p.ID = NewID();
      store.WriteInteger(p.Name, kProductionID, p.ID);
    }
  loaded_ = true;
}

void TProductions::Save(TCustomIniFile& store) {
  std::set<std::string> names;
  for (const TProduction& p : items_) {
    if (p.Name.empty()) throw Exception("A production needs a name");
    if (!names.insert(p.Name).second) throw Exception(Format("Two productions are named \"%s\"", p.Name));
  }
  for (TProduction& p : items_) {
    store.WriteString(p.Name, kProductionCommand, p.Command);
    // An empty file name or path removes its key, so a value cleared in the list does not linger
    // in the store.
    WriteOrDelete(store, p.Name, kProductionFileName, p.FileName);
    WriteOrDelete(store, p.Name, kProductionPath, p.Path);
    store.WriteBool(p.Name, kProductionIsProject, p.IsProject);
    store.WriteBool(p.Name, kProductionViewOutput, p.ViewOutput);
    store.WriteInteger(p.Name, kProductionID, p.ID);
    p.Modified = false;
  }
  TStringList sections;
  store.ReadSections(sections);
  // Stored sections whose names are not in the list are erased, including those Load skipped for
  // having no command.
  for (int i = 0; i < sections.Count(); ++i)
    if (!names.count(sections[i])) store.EraseSection(sections[i]);
  storedNames_.assign(names.begin(), names.end());
}

int TProductions::Add(TProduction production) {
  if (production.ID <= 0) production.ID = NewID();
  items_.push_back(std::move(production));
  return Count() - 1;
}

void TProductions::Delete(int index) {
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

int TProductions::IndexOf(const std::string& name) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)].Name == name) return i;
  return -1;
}

int32_t TProductions::NewID() const {
  // The generator is seeded once per process; the random start is raised past each taken ID, so
  // start 7 with 7 and 8 taken gives 9.
  static std::mt19937 random{std::random_device{}()};
  int32_t id = static_cast<int32_t>(random() % 256);
  auto taken = [&](int32_t candidate) {
    return std::any_of(items_.begin(), items_.end(), [&](const TProduction& p) { return p.ID == candidate; });
  };
  while (taken(id)) ++id;
  return id;
}

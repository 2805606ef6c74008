#pragma once
// The user's external tools ("productions"): a named command line with
// placeholders for a file and a folder, stored one section per production
// under the editor's key "Productions".
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exceptions.h"

class TCustomIniFile;

inline constexpr const char* kProductionsKey = "Software\\Orvel\\Quillon2\\Productions";
inline constexpr const char* kProductionCommand = "Command";
inline constexpr const char* kProductionFileName = "FileName";
inline constexpr const char* kProductionPath = "Path";
inline constexpr const char* kProductionIsProject = "IsProject";
inline constexpr const char* kProductionViewOutput = "ViewOutput";
inline constexpr const char* kProductionID = "ID";
// The placeholders of a production's command.
inline constexpr const char* kPlaceholderFileName = "$(FileName)";
inline constexpr const char* kPlaceholderFirstParam = "%1";
inline constexpr const char* kPlaceholderPath = "$(Path)";

struct TProduction {
  std::string Name;
  std::string Command;
  std::string FileName;  // empty: the current (or project) file
  std::string Path;      // empty: the file's folder
  int32_t ID = -1;       // names the production's output window; -1: none yet
  bool Modified = false;
  bool IsProject = false;
  bool ViewOutput = false;
};

class TProductions {
public:
  // Reads every section with a non-empty command; productions without an ID
  // get one, written back.
  void Load(TCustomIniFile& store);
  // Writes every production and erases the sections of names no longer in
  // the list. Raises Exception, writing nothing, when two productions share
  // a name (they would share one section) or a name is empty.
  void Save(TCustomIniFile& store);

  int Count() const { return static_cast<int>(items_.size()); }
  TProduction& operator[](int index) { return items_[static_cast<size_t>(index)]; }
  const TProduction& operator[](int index) const { return items_[static_cast<size_t>(index)]; }
  const std::vector<TProduction>& Items() const { return items_; }
  // Adds a copy; one without a positive ID gets a new one. Answers its index.
  int Add(TProduction production);
  void Delete(int index);
  // The index of the production of that name (exact), -1 when none.
  int IndexOf(const std::string& name) const;
  // An ID no production of the list has, counting up from a random start
  // below 256.
  int32_t NewID() const;
  bool Loaded() const { return loaded_; }

private:
  std::vector<TProduction> items_;
  std::vector<std::string> storedNames_;  // the sections read or last written
  bool loaded_ = false;
};

#pragma once
// TEditOptions: the editor settings of a document, kept as a chain of levels.
// The global level ("$Global") is the root; below it one level per file type
// (named by the extension, ".pas"), below that one level per file (named by
// its full path). A level stores only the options set on it (its own set);
// every other option carries its parent's value and follows it when the
// parent changes, so a change ripples down the chain to every open document.
//
// Each level is kept in the settings registry below the editor's key as a
// section named after the level (see SectionNameOf for how a name becomes a
// key name). Only own options are written.
//
// Engine code: no widgets. The change handler is how a frame applies the
// values to its editing control.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RefCounted.h"

class TCustomIniFile;

// The editor's key in the settings registry; option levels are its sections.
constexpr std::string_view kEditorRegistryKey = "Software\\Orvel\\Quillon2";
constexpr std::string_view kGlobalOptionsName = "$Global";

// Option ids: the bit of each option in the own and changed sets.
enum TEditOptionId : int {
  eoAutoIndent = 0,
  eoWordWrap = 1,
  eoWordSelect = 2,
  eoSmartTab = 3,
  eoTrimRight = 4,
  eoUseTab = 5,
  eoBackUnindent = 6,
  eoBackup = 7,
  eoSelectBar = 8,
  eoUpdateHistory = 9,
  eoSnapProd = 10,
  eoDispRtf = 11,
  eoStoreRtf = 12,
  eoIsCode = 13,
  eoIndentSpaces = 14,
  eoTabSize = 15,
  eoProduction = 16,
  eoHighlighter = 17,
  eoFileFilter = 18,
  eoLineEndStyle = 19,
  eoConversion = 20,
  eoNavigator = 21,
  eoFontColor = 22,
  eoWinColor = 23,
};
constexpr int kEditOptionCount = 24;

using TEditOptionSet = uint32_t;
constexpr TEditOptionSet EditOptionBit(TEditOptionId id) { return TEditOptionSet{1} << id; }
constexpr TEditOptionSet kAllEditOptions = (TEditOptionSet{1} << kEditOptionCount) - 1;

enum class TEditOptionKind : uint8_t { Bool, Integer, String, Color, LineEndStyle };

struct TEditOptionInfo {
  std::string_view ValueName;  // the registry value name
  TEditOptionKind Kind;
  int32_t Default;  // for every kind but String (whose default is empty)
};
const TEditOptionInfo& EditOptionInfo(TEditOptionId id);

// A colour option with this value is not set: it is inherited.
constexpr int32_t kColorNotSet = 0x20000000;
// Line-end styles of the LineEndStyle option.
enum TLineEndStyle : int32_t { lesDos = 0, lesMac = 1, lesUnix = 2 };
// The highlighter option's value that asks for no highlighter at all (an
// empty value chooses one automatically).
constexpr std::string_view kNoHighlighterName = "(none)";

// Ranges of the numeric options; values outside are pulled in.
constexpr int32_t kMinTabSize = 1;
constexpr int32_t kMaxTabSize = 64;
constexpr int32_t kMinIndentSpaces = 0;
constexpr int32_t kMaxIndentSpaces = 64;

class TEditOptions : public TRefCounted {
public:
  // Gets the options that changed since the last call; runs after the
  // values are in place and before the change ripples to the children.
  using TChangeHandler = std::function<void(TEditOptions& options, TEditOptionSet changed)>;

  // All defaults, then everything inherited from the parent when one is given.
  explicit TEditOptions(TEditOptions* parent = nullptr, std::string name = {});
  ~TEditOptions() override;

  // ---- the chain
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TEditOptions* Parent() const { return parent_; }
  // Leaves the old parent, joins the new one (holding a use of it) and
  // inherits from it.
  void SetParent(TEditOptions* parent);
  const std::vector<TEditOptions*>& Children() const { return children_; }
  // Takes the parent's value for every option that is not own; the changes
  // are notified and ripple on to the children.
  void InheritFromParent();

  // ---- values
  bool Bool(TEditOptionId id) const { return numbers_[id] != 0; }
  int32_t Number(TEditOptionId id) const { return numbers_[id]; }
  const std::string& String(TEditOptionId id) const { return strings_[id]; }
  bool AutoIndent() const { return Bool(eoAutoIndent); }
  bool SmartTab() const { return Bool(eoSmartTab); }
  bool UseTab() const { return Bool(eoUseTab); }
  bool BackUnindent() const { return Bool(eoBackUnindent); }
  bool TrimRight() const { return Bool(eoTrimRight); }
  bool SelectBar() const { return Bool(eoSelectBar); }
  int32_t TabSize() const { return Number(eoTabSize); }
  int32_t IndentSpaces() const { return Number(eoIndentSpaces); }
  int32_t LineEndStyle() const { return Number(eoLineEndStyle); }
  const std::string& Highlighter() const { return String(eoHighlighter); }

  // Setting makes the option own; a different value marks it changed and
  // notifies. Integers are pulled into their option's range; a colour of
  // kColorNotSet makes the option inherited instead; a line-end style
  // outside 0..2 is ignored.
  void SetBool(TEditOptionId id, bool value);
  void SetNumber(TEditOptionId id, int32_t value);
  void SetString(TEditOptionId id, std::string_view value);
  void SetLineEndStyle(int32_t style) { SetNumber(eoLineEndStyle, style); }

  TEditOptionSet OwnSet() const { return own_; }
  bool IsOwn(TEditOptionId id) const { return (own_ & EditOptionBit(id)) != 0; }
  // Makes an option inherited again: its value becomes the parent's (the
  // default on a level without parent).
  void ClearOwn(TEditOptionId id);
  TEditOptionSet ChangedSet() const { return changed_; }

  // Copies all values and the own set of another object, notifying once.
  // Name, parent, stored flag and handler stay.
  void Assign(const TEditOptions& source);

  // ---- notification
  void BeginUpdate() { ++updateCount_; }
  // At the outermost end the changes held meanwhile are notified.
  void EndUpdate();
  int32_t UpdateCount() const { return updateCount_; }
  bool Inheriting() const { return inheriting_; }
  void SetChangeHandler(TChangeHandler handler) { onChange_ = std::move(handler); }

  // ---- storage
  // Changed since loading or saving (inheriting does not count).
  bool Modified() const { return modified_; }
  void SetModified(bool value) { modified_ = value; }
  // Whether the level is written back; on for new objects.
  bool Stored() const { return stored_; }
  void SetStored(bool value) { stored_ = value; }
  // A level is saved only when modified, stored and named.
  bool NeedsSave() const { return modified_ && stored_ && !name_.empty(); }

  // The section of a level in the registry. Level names are data: a file
  // path may hold backslashes (which would otherwise nest keys) and be
  // longer than a key name may be, so both are encoded; "$Global" and
  // extensions stay as they are.
  static std::string SectionNameOf(std::string_view levelName);
  std::string SectionName() const { return SectionNameOf(name_); }

  // Reads the options present in the section: those become own, the others
  // inherited. A value that cannot be read as its type leaves the option
  // inherited. Clears modified.
  void Load(TCustomIniFile& ini, const std::string& section);
  // Writes the own options and deletes the values of the others, in one
  // update of the settings file: the new values go first, so a failure on
  // the way never leaves the section without the level's options. Clears
  // modified when it succeeds.
  void Save(TCustomIniFile& ini, const std::string& section);
  // Loads from the level's own section when it exists; answers whether it did.
  bool LoadLevel(TCustomIniFile& ini);
  // Saves to the level's own section when NeedsSave; answers whether it did.
  bool SaveLevel(TCustomIniFile& ini);

private:
  // Stores a value (own or inherited); answers whether it differed.
  bool storeNumber(TEditOptionId id, int32_t value);
  bool storeString(TEditOptionId id, std::string_view value);
  // Copies one option's value from source (or the default without one).
  void takeValue(TEditOptionId id, const TEditOptions* source);
  void makeOwn(TEditOptionId id);
  void notify();
  void addChild(TEditOptions* child);
  void removeChild(TEditOptions* child);

  std::string name_;
  TEditOptions* parent_ = nullptr;
  std::vector<TEditOptions*> children_;
  std::array<int32_t, kEditOptionCount> numbers_{};
  std::array<std::string, kEditOptionCount> strings_;
  TEditOptionSet own_ = 0;
  TEditOptionSet changed_ = 0;
  bool modified_ = false;
  bool stored_ = true;
  bool inheriting_ = false;
  int32_t updateCount_ = 0;
  TChangeHandler onChange_;
};

// The value an integer option is pulled into (tab size 1..64, indentation
// 0..64); other options unchanged.
int32_t ClampEditOption(TEditOptionId id, int32_t value);

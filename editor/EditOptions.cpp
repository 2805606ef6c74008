/*
 * Keeps editor options as a chain of levels, each with a value per option id, a set of options it
 * owns and a set changed since the last notification. Setters check each value against its kind in
 * the option table, make the option own and notify. Notify calls the change handler and then has
 * every child re-take its inherited values, so a change flows down the chain. BeginUpdate and
 * EndUpdate hold notifications until the outermost end. Load and Save move own values to and from
 * a settings section, and a child holds a use of its parent while attached.
 */
#include "editor/EditOptions.h"

#include <QCryptographicHash>

#include <algorithm>
#include <climits>
#include <optional>

#include "files/CustomIniFile.h"
#include "files/SimpleRegIniFile.h"
#include "platform/RegistryFormat.h"
#include "util/DiagLog.h"

namespace {

using K = TEditOptionKind;

// Indexed by option id, so the order must follow TEditOptionId; the Default of String entries is
// unused, since takeValue gives them an empty string.
constexpr TEditOptionInfo kOptionInfo[kEditOptionCount] = {
    {"AutoIndent", K::Bool, 1},      {"WordWrap", K::Bool, 0},         {"WordSelect", K::Bool, 0},
    {"SmartTab", K::Bool, 1},        {"TrimRight", K::Bool, 0},        {"UseTab", K::Bool, 0},
    {"BackUnindent", K::Bool, 1},    {"Backup", K::Bool, 0},           {"SelectBar", K::Bool, 0},
    {"UpdateHistory", K::Bool, 1},   {"SnapProd", K::Bool, 0},         {"DispRtf", K::Bool, 0},
    {"StoreRtf", K::Bool, 0},        {"IsCode", K::Bool, 0},           {"IndentSpaces", K::Integer, 2},
    {"TabSize", K::Integer, 8},      {"Production", K::String, 0},     {"Highlighter", K::String, 0},
    {"FileFilter", K::String, 0},    {"LineEndStyle", K::LineEndStyle, lesDos},
    {"Conversion", K::String, 0},    {"Navigator", K::String, 0},      {"FontColor", K::Color, kColorNotSet},
    {"WinColor", K::Color, kColorNotSet},
};

// Valid only for 0 to kEditOptionCount - 1, the range every loop here walks.
constexpr TEditOptionId optionId(int i) { return static_cast<TEditOptionId>(i); }

bool isString(TEditOptionId id) { return kOptionInfo[id].Kind == K::String; }

// Reads a value that exists; none when it cannot be read as its type. The
// typed readers answer their default for a value they cannot read, so a
// value is readable exactly when two different defaults give one answer.
std::optional<int32_t> readNumber(TCustomIniFile& ini, const std::string& section, TEditOptionId id) {
  const std::string name(kOptionInfo[id].ValueName);
  // A Bool read with defaults false and true agrees only when the stored value parses.
  if (kOptionInfo[id].Kind == K::Bool) {
    bool a = ini.ReadBool(section, name, false);
    bool b = ini.ReadBool(section, name, true);
    if (a != b) return std::nullopt;
    return a ? 1 : 0;
  }
  // For example a stored "8" reads 8 under both defaults, while text that is not a number reads
  // INT32_MIN and then INT32_MAX and so gives none.
  int32_t a = ini.ReadInteger(section, name, INT32_MIN);
  int32_t b = ini.ReadInteger(section, name, INT32_MAX);
  if (a != b) return std::nullopt;
  switch (kOptionInfo[id].Kind) {
    case K::LineEndStyle:
      // An out-of-range style is rejected rather than pulled in, so the option stays inherited.
      if (a < lesDos || a > lesUnix) return std::nullopt;
      break;
    case K::Color:
      // A stored kColorNotSet counts as unset, so the colour is inherited.
      if (a == kColorNotSet) return std::nullopt;
      break;
    default:
      // For example a stored tab size of 100 loads as 64.
      a = ClampEditOption(id, a);
  }
  return a;
}

}  // namespace

const TEditOptionInfo& EditOptionInfo(TEditOptionId id) { return kOptionInfo[id]; }

// Only tab size and indentation have ranges; for example a tab size of 0 becomes 1 and an
// indentation of -3 becomes 0.
int32_t ClampEditOption(TEditOptionId id, int32_t value) {
  switch (id) {
    case eoTabSize: return std::clamp(value, kMinTabSize, kMaxTabSize);
    case eoIndentSpaces: return std::clamp(value, kMinIndentSpaces, kMaxIndentSpaces);
    default: return value;
  }
}

// ---- life and chain ----------------------------------------------------------

TEditOptions::TEditOptions(TEditOptions* parent, std::string name) : name_(std::move(name)) {
  // Nothing is own yet, so every option can be replaced by the parent's value in SetParent.
  for (int i = 0; i < kEditOptionCount; ++i) numbers_[i] = kOptionInfo[i].Default;
  if (parent) SetParent(parent);
}

// Children lose their parent but keep their current values; then the use of this level's parent is
// released only after this level is off its child list.
TEditOptions::~TEditOptions() {
  for (TEditOptions* child : children_) child->parent_ = nullptr;
  children_.clear();
  if (parent_) {
    TEditOptions* parent = parent_;
    parent_ = nullptr;
    parent->removeChild(this);
    parent->Release();
  }
}

void TEditOptions::addChild(TEditOptions* child) { children_.push_back(child); }

void TEditOptions::removeChild(TEditOptions* child) { std::erase(children_, child); }

void TEditOptions::SetParent(TEditOptions* parent) {
  // Same parent: no new use is taken, the values are only refreshed.
  if (parent == parent_) {
    InheritFromParent();
    return;
  }
  // Walking up from the new parent finds this level only if the link would close a cycle; the call
  // is then ignored.
  for (TEditOptions* p = parent; p; p = p->parent_)
    if (p == this) return;  // a level never becomes its own ancestor
  // The use taken here is released when the level changes parent or is destroyed; a null parent
  // detaches the level, which keeps its current values.
  if (parent) {
    parent->AddRef();
    parent->addChild(this);
  }
  TEditOptions* old = parent_;
  parent_ = parent;
  if (old) {
    old->removeChild(this);
    old->Release();
  }
  InheritFromParent();
}

// Without a parent nothing changes, and inherited values never set modified_.
void TEditOptions::InheritFromParent() {
  if (!parent_) return;
  // The bracket gathers all taken values into one notification; inheriting_ lets the handler tell
  // such changes from direct settings.
  BeginUpdate();
  inheriting_ = true;
  for (int i = 0; i < kEditOptionCount; ++i)
    if (!(own_ & EditOptionBit(optionId(i)))) takeValue(optionId(i), parent_);
  inheriting_ = false;
  EndUpdate();
}

// ---- values --------------------------------------------------------------------

bool TEditOptions::storeNumber(TEditOptionId id, int32_t value) {
  // An equal value marks nothing, so re-inheriting unchanged values notifies no one.
  if (numbers_[id] == value) return false;
  numbers_[id] = value;
  changed_ |= EditOptionBit(id);
  return true;
}

bool TEditOptions::storeString(TEditOptionId id, std::string_view value) {
  if (strings_[id] == value) return false;
  strings_[id] = value;
  changed_ |= EditOptionBit(id);
  return true;
}

void TEditOptions::takeValue(TEditOptionId id, const TEditOptions* source) {
  // Without a source, strings fall back to empty and numbers to the table default.
  if (isString(id))
    storeString(id, source ? source->strings_[id] : std::string());
  else
    storeNumber(id, source ? source->numbers_[id] : kOptionInfo[id].Default);
}

void TEditOptions::makeOwn(TEditOptionId id) {
  // Making an option own marks the level modified even when the value stays equal.
  if (own_ & EditOptionBit(id)) return;
  own_ |= EditOptionBit(id);
  modified_ = true;
}

void TEditOptions::SetBool(TEditOptionId id, bool value) { SetNumber(id, value ? 1 : 0); }

void TEditOptions::SetNumber(TEditOptionId id, int32_t value) {
  // Out-of-range ids and string options are ignored silently.
  if (id < 0 || id >= kEditOptionCount || isString(id)) return;
  switch (kOptionInfo[id].Kind) {
    case K::Bool:
      // Any nonzero value is stored as 1.
      value = value ? 1 : 0;
      break;
    case K::Color:
      // Setting kColorNotSet hands the colour back to the parent instead of storing it.
      if (value == kColorNotSet) {
        ClearOwn(id);
        return;
      }
      break;
    case K::LineEndStyle:
      // An invalid style is dropped without making the option own.
      if (value < lesDos || value > lesUnix) return;
      break;
    default:
      value = ClampEditOption(id, value);
  }
  makeOwn(id);
  if (storeNumber(id, value)) modified_ = true;
  // Does nothing inside an update bracket or when the value was unchanged.
  notify();
}

void TEditOptions::SetString(TEditOptionId id, std::string_view value) {
  if (id < 0 || id >= kEditOptionCount || !isString(id)) return;
  makeOwn(id);
  if (storeString(id, value)) modified_ = true;
  notify();
}

void TEditOptions::ClearOwn(TEditOptionId id) {
  // Options that are not own are left alone.
  if (id < 0 || id >= kEditOptionCount || !(own_ & EditOptionBit(id))) return;
  own_ &= ~EditOptionBit(id);
  modified_ = true;
  // Takes the parent's value, or the default on a root level.
  takeValue(id, parent_);
  notify();
}

void TEditOptions::Assign(const TEditOptions& source) {
  // Self-assignment is a no-op.
  if (&source == this) return;
  BeginUpdate();
  if (own_ != source.own_) modified_ = true;
  own_ = source.own_;
  // Every value is copied, own or not, and the whole copy notifies once at EndUpdate.
  for (int i = 0; i < kEditOptionCount; ++i)
    if (isString(optionId(i)) ? storeString(optionId(i), source.strings_[i])
                              : storeNumber(optionId(i), source.numbers_[i]))
      modified_ = true;
  EndUpdate();
}

// ---- notification ---------------------------------------------------------------

void TEditOptions::EndUpdate() {
  // An extra EndUpdate at zero does nothing.
  if (updateCount_ > 0 && --updateCount_ == 0) notify();
}

void TEditOptions::notify() {
  if (updateCount_ > 0 || changed_ == 0) return;
  // The set is cleared before the handler runs, so changes the handler makes start a new set and
  // notify on their own.
  TEditOptionSet changed = changed_;
  changed_ = 0;
  if (onChange_) {
    try {
      onChange_(*this, changed);
    } catch (...) {
      // A failing handler is logged and swallowed so the children still inherit.
      LogException(nullptr, "TEditOptions change handler");
    }
  }
  // A child may leave the list while it inherits (its handler may drop the
  // last use of it), so walk a copy and skip the ones that went.
  std::vector<TEditOptions*> children = children_;
  for (TEditOptions* child : children)
    if (std::find(children_.begin(), children_.end(), child) != children_.end()) child->InheritFromParent();
}

// ---- storage --------------------------------------------------------------------

std::string TEditOptions::SectionNameOf(std::string_view levelName) {
  std::string out;
  out.reserve(levelName.size());
  // Escaping '%' as well keeps the encoding reversible: a name of C:\a%b becomes C:%5Ca%25b.
  for (char c : levelName) {
    if (c == '\\')
      out += "%5C";
    else if (c == '%')
      out += "%25";
    else
      out += c;
  }
  if (out.size() <= kRegMaxKeyNameLength) return out;
  // Too long for a key name: a readable head and the digest of the whole name.
  QByteArray digest = QCryptographicHash::hash(QByteArray(levelName.data(), static_cast<qsizetype>(levelName.size())),
                                               QCryptographicHash::Md5)
                          .toHex();
  // The head is cut so that head, '~' and the hex digest fill exactly kRegMaxKeyNameLength; the
  // digest covers the whole unencoded name, so long names with the same head stay apart.
  out.resize(kRegMaxKeyNameLength - 1 - static_cast<size_t>(digest.size()));
  out += '~';
  out.append(digest.constData(), static_cast<size_t>(digest.size()));
  return out;
}

void TEditOptions::Load(TCustomIniFile& ini, const std::string& section) {
  BeginUpdate();
  // The own set is built apart and applied only after all reads.
  TEditOptionSet own = 0;
  for (int i = 0; i < kEditOptionCount; ++i) {
    TEditOptionId id = optionId(i);
    const std::string name(kOptionInfo[id].ValueName);
    // Absent values are filled from the parent below.
    if (!ini.ValueExists(section, name)) continue;
    // A string present in the section becomes own even when empty.
    if (isString(id)) {
      storeString(id, ini.ReadString(section, name, ""));
      own |= EditOptionBit(id);
    } else if (std::optional<int32_t> value = readNumber(ini, section, id)) {
      storeNumber(id, *value);
      own |= EditOptionBit(id);
    }
  }
  // Options owned before but absent from the section become inherited.
  own_ = own;
  for (int i = 0; i < kEditOptionCount; ++i)
    if (!(own_ & EditOptionBit(optionId(i)))) takeValue(optionId(i), parent_);
  // Loading itself does not count as a modification.
  modified_ = false;
  EndUpdate();
}

void TEditOptions::Save(TCustomIniFile& ini, const std::string& section) {
  // On the registry the level is written in one replacement of the settings
  // file, at the end of the update bracket.
  auto* reg = dynamic_cast<TSimpleRegIniFile*>(&ini);
  // Only the registry-backed file gets the update bracket.
  if (reg) reg->BeginUpdate();
  try {
    for (int i = 0; i < kEditOptionCount; ++i) {
      TEditOptionId id = optionId(i);
      if (!(own_ & EditOptionBit(id))) continue;
      const std::string name(kOptionInfo[id].ValueName);
      switch (kOptionInfo[id].Kind) {
        // Colours and line-end styles are written as integers, like the integer options.
        case K::Bool: ini.WriteBool(section, name, numbers_[id] != 0); break;
        case K::String: ini.WriteString(section, name, strings_[id]); break;
        default: ini.WriteInteger(section, name, numbers_[id]);
      }
    }
    // Deleting runs after all writes, so a failure midway leaves the new values in place.
    for (int i = 0; i < kEditOptionCount; ++i) {
      TEditOptionId id = optionId(i);
      if (own_ & EditOptionBit(id)) continue;
      const std::string name(kOptionInfo[id].ValueName);
      if (ini.ValueExists(section, name)) ini.DeleteKey(section, name);
    }
  } catch (...) {
    // The bracket is closed and its own error dropped so the original error propagates; modified_
    // stays set.
    if (reg) {
      try {
        reg->EndUpdate();
      } catch (...) {
      }
    }
    throw;
  }
  if (reg) reg->EndUpdate();
  modified_ = false;
}

bool TEditOptions::LoadLevel(TCustomIniFile& ini) {
  // An unnamed level has no section.
  if (name_.empty()) return false;
  std::string section = SectionName();
  if (!ini.SectionExists(section)) return false;
  Load(ini, section);
  return true;
}

bool TEditOptions::SaveLevel(TCustomIniFile& ini) {
  // Unmodified, unstored or unnamed levels are not written.
  if (!NeedsSave()) return false;
  Save(ini, SectionName());
  return true;
}

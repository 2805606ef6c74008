/*
 * Keeps a process-wide register of conversion kinds and implements the chain of conversions a file
 * carries. The register sits behind a mutex, is seeded with the suite's kinds on first use, and
 * lists kinds newest first. DetectAll walks a copy of the register in that order and creates one
 * instance of each kind that accepts the content and is not yet a member. Each member records in
 * owners_ the chains that list it, so Add, Remove and the member's destructor keep both lists in
 * step. Decode runs members first to last; Encode runs them last to first on a working copy.
 */
#include "files/CustomConvert.h"

#include <algorithm>
#include <mutex>

#include "files/DfmConvert.h"
#include "files/UnicodeConvert.h"
#include "files/Utf8Convert.h"
#include "platform/CodePage.h"

// ---- the register -------------------------------------------------------------

namespace {

// The entries are read or changed only while lock is held; every public accessor below takes it.
struct Register {
  std::mutex lock;
  std::vector<TConvertRegistration> entries;  // newest first
};

// Entries are matched by the address of their TConvertClass, not by name, so two different classes
// registered under one name both stay, while one class never appears twice.
void addEntry(std::vector<TConvertRegistration>& entries, const TConvertClass& cls, const std::string& name,
              const std::string& extensions) {
  std::erase_if(entries, [&](const TConvertRegistration& e) { return e.Class == &cls; });
  entries.insert(entries.begin(), TConvertRegistration{&cls, name, extensions});
}

// The suite's kinds, registered in the order the programs register them at
// start. The UTF-8 conversion comes last, so detection asks it first.
Register& convertRegister() {
  // Built once, on the first call, by a function-local static, so concurrent first callers get one
  // register; it is never deleted, so it outlives the other statics of the process.
  static Register* reg = [] {
    auto* r = new Register;
    // Each insert goes to index 0, so after these three calls the order is UTF-8, Unicode, DFM.
    addEntry(r->entries, TDfmConvert::StaticClass(), "DFM bin<->text", ".dfm");
    addEntry(r->entries, TUnicodeConvert::StaticClass(), "Unicode<->Ansi", "");
    addEntry(r->entries, TUtf8Convert::StaticClass(), "UTF-8<->Ansi", "");
    return r;
  }();
  return *reg;
}

}  // namespace

void RegisterConvert(const TConvertClass& cls, const std::string& name, const std::string& extensions) {
  Register& reg = convertRegister();
  std::lock_guard guard(reg.lock);
  addEntry(reg.entries, cls, name, extensions);
}

const TConvertRegistration* FindConvertClass(std::string_view name) {
  Register& reg = convertRegister();
  std::lock_guard guard(reg.lock);
  // Newest first, so when two classes share a name the newer registration wins.
  for (const TConvertRegistration& e : reg.entries)
    if (AnsiSameText(e.Name, name)) return &e;
  return nullptr;
}

// Answers a copy taken under the lock, so a caller such as DetectAll can walk it while other code
// registers kinds.
std::vector<TConvertRegistration> ConvertRegister() {
  Register& reg = convertRegister();
  std::lock_guard guard(reg.lock);
  return reg.entries;
}

// ---- TCustomConvert --------------------------------------------------------------

TCustomConvert::TCustomConvert(const TConvertClass& cls) : convertName_(cls.ClassName) {
  Register& reg = convertRegister();
  std::lock_guard guard(reg.lock);
  // There is no early exit, but addEntry keeps at most one entry per class, so at most one entry
  // matches.
  for (const TConvertRegistration& e : reg.entries)
    if (e.Class == &cls) convertName_ = e.Name;
}

// Only the chains' item lists are edited here; no Release is made on this object.
TCustomConvert::~TCustomConvert() {
  // Leave every chain that still lists this conversion.
  for (TConverts* owner : std::vector<TConverts*>(owners_)) std::erase(owner->items_, this);
}

// The base conversion changes nothing, so a kind may override just one direction.
void TCustomConvert::Decode(std::string&, TCustomFile*) {}
void TCustomConvert::Encode(std::string&, TCustomFile*) {}

// ---- TConverts ------------------------------------------------------------------

namespace {

// The chain's own class accepts no content and its factory creates an empty chain.
bool acceptsNothing(const std::string&, std::string_view) { return false; }
TCustomConvert* createConverts() { return new TConverts; }

}  // namespace

const TConvertClass& TConverts::StaticClass() {
  static const TConvertClass cls{"TConverts", acceptsNothing, createConverts};
  return cls;
}

TConverts::TConverts() : TCustomConvert(StaticClass()) {}

TConverts::~TConverts() {
  MarkDestroying();
  // Clear releases the members one by one, from the last to the first.
  Clear();
}

TCustomConvert* TConverts::Items(int index) const {
  // An index out of range answers null rather than raising.
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

int TConverts::IndexOfClass(const TConvertClass& cls) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (&items_[i]->Class() == &cls) return static_cast<int>(i);
  return -1;
}

int TConverts::AddClass(const TConvertClass& cls) {
  TRefPtr<TCustomConvert> convert(cls.Create());
  // If Create answers null, Add answers -1.
  return Add(convert.get());
}

int TConverts::Add(TCustomConvert* convert) {
  if (!convert || convert == this) return -1;
  auto it = std::find(items_.begin(), items_.end(), convert);
  // A convert that is already a member answers its existing index and takes no further use.
  if (it != items_.end()) return static_cast<int>(it - items_.begin());
  convert->AddRef();
  convert->owners_.push_back(this);
  items_.push_back(convert);
  return Count() - 1;
}

void TConverts::Remove(TCustomConvert* convert) {
  auto it = std::find(items_.begin(), items_.end(), convert);
  if (it == items_.end()) return;
  // The member is taken out of both lists before Release, because Release may destroy it, after
  // which its owners_ could no longer be touched.
  items_.erase(it);
  std::erase(convert->owners_, this);
  convert->Release();
}

void TConverts::Clear() {
  while (!items_.empty()) Remove(items_.back());
}

bool TConverts::DetectAll(const std::string& fileName, std::string_view content) {
  bool added = false;
  for (const TConvertRegistration& e : ConvertRegister()) {
    // Kinds that are already members are skipped, so running detection again on a reload adds
    // nothing twice.
    if (IndexOfClass(*e.Class) >= 0 || !e.Class->Accepts(fileName, content)) continue;
    AddClass(*e.Class);
    added = true;
  }
  return added;
}

void TConverts::Decode(std::string& text, TCustomFile* file) {
  // A member may leave the chain while it runs (its last holder drops it):
  // walk a held copy.
  std::vector<TRefPtr<TCustomConvert>> members(items_.begin(), items_.end());
  for (const auto& member : members) member->Decode(text, file);
}

void TConverts::Encode(std::string& text, TCustomFile* file) {
  std::vector<TRefPtr<TCustomConvert>> members(items_.begin(), items_.end());
  // With a single member the member works on the text in place and keeps its own contract of
  // leaving the text unchanged when it raises.
  if (members.size() == 1) {
    members[0]->Encode(text, file);
    return;
  }
  // The text stays as it was when a member refuses.
  std::string work = text;
  // Members encode in reverse: for members [DFM, Encoding], Encoding runs first and DFM last. If
  // any member raises, work is dropped and text keeps its value.
  for (auto it = members.rbegin(); it != members.rend(); ++it) (*it)->Encode(work, file);
  text = std::move(work);
}

void TConverts::AcceptLoss() {
  // Forwards the choice to every current member, so each one stores what it can on the next
  // Encode.
  for (TCustomConvert* member : items_) member->AcceptLoss();
}

std::string TConverts::DecodeNotes() const {
  std::string notes;
  // Members with empty notes are skipped, so the notes "A", "" and "B" give "A\nB", with no
  // trailing newline.
  for (const TCustomConvert* member : items_) {
    if (member->DecodeNote().empty()) continue;
    if (!notes.empty()) notes += '\n';
    notes += member->DecodeNote();
  }
  return notes;
}

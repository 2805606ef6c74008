/*
 * Keeps a singly linked register of highlighter kinds, plus the code that reads and writes their
 * colour configuration. Each registration is prepended, so every lookup walks from the newest
 * entry to the oldest and the first hit wins. The suite's own kinds are added once, on the first
 * call that touches the register. CreateHighlighter turns the entry chosen by name or class into a
 * set-up instance, and the configuration functions copy each element's values between its INI
 * section and the THiAttrib.
 */
#include "highlight/Highlighters.h"

#include <sys/stat.h>

#include <mutex>

#include "files/IniMem.h"
#include "highlight/CHighlighter.h"
#include "highlight/DiffHighlighter.h"
#include "highlight/PascalHighlighter.h"
#include "highlight/ProgHighlighter.h"
#include "platform/Registry.h"
#include "platform/StringList.h"
#include "util/FileText.h"
#include "util/StrUtils.h"

namespace {

struct TRegisterEntry {
  const TRegisterEntry* Next;
  const THighlighterClass* Class;
  std::string Name;
  std::string Extensions;  // ";.pas;.dpr;" in lower case
  THighlighterSniffer Sniffer;
  THighlighterFactory Factory;
};

const TRegisterEntry* registerHead = nullptr;

// Lower-cases the list and wraps it in ';' so a lookup can search for ";.ext;" as a whole item:
// ".inc;.int" becomes ";.inc;.int;". The new entry becomes the head.
void prepend(const THighlighterClass& cls, std::string_view name, std::string_view extensions,
             THighlighterSniffer sniffer, THighlighterFactory factory) {
  std::string list(extensions);
  AnsiLoStr(list.data(), list.size());
  if (!list.starts_with(';')) list.insert(list.begin(), ';');
  if (!list.ends_with(';')) list.push_back(';');
  // Entries live as long as the program.
  registerHead = new TRegisterEntry{registerHead, &cls, std::string(name), std::move(list), sniffer, factory};
}

// The suite's own kinds, oldest first, so that lookups try "C" first.
void registerOwnKinds() {
  prepend(HighlighterClassOf<TDiffHighlighter>(), "Diff", ".diff", IsDiffText, nullptr);
  prepend(HighlighterClassOf<TProgHighlighter>(), "DFM", ".dfm",
          [](const std::string&, std::string_view text) { return IsFormFileText(text); }, CreateFormFileHighlighter);
  prepend(HighlighterClassOf<TProgHighlighter>(), "SQL", ".sql", IsSqlText, CreateSqlHighlighter);
  prepend(HighlighterClassOf<TPascalHighlighter>(), "PascalInc", ".inc;.int", nullptr, CreatePascalHighlighter);
  prepend(HighlighterClassOf<TPascalHighlighter>(), "Pascal", ".pas;.dpr;.dpk", IsPascalText, CreatePascalHighlighter);
  prepend(HighlighterClassOf<TCHighlighter>(), "C", ".c;.h;.c*", IsCText, nullptr);
}

// std::call_once runs registerOwnKinds exactly once, even if several threads arrive first; later
// calls only answer the head.
const TRegisterEntry* firstEntry() {
  static std::once_flag once;
  std::call_once(once, registerOwnKinds);
  return registerHead;
}

// Answers the text from the last dot, lower-cased and wrapped in ';', or empty when the last path
// component has no dot: "src.v2/Unit1.PAS" gives ";.pas;", "src.v2/Makefile" gives empty.
std::string normalisedExtension(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = ";" + fileName.substr(dot) + ";";
  AnsiLoStr(ext.data(), ext.size());
  return ext;
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void RegisterHighlighter(const THighlighterClass& cls, std::string_view name, std::string_view extensions,
                         THighlighterSniffer sniffer, THighlighterFactory factory) {
  firstEntry();  // the suite's kinds come first, so later registrations are tried before them
  prepend(cls, name, extensions, sniffer, factory);
}

std::string HighlighterNameOf(const THighlighterClass& cls) {
  for (const TRegisterEntry* e = firstEntry(); e; e = e->Next)
    if (e->Class == &cls) return e->Name;
  return {};
}

// Unnamed entries are skipped; with a null list the loop stops at the first named entry.
bool EnumHighlighters(TStrings* list) {
  bool any = false;
  for (const TRegisterEntry* e = firstEntry(); e; e = e->Next) {
    if (e->Name.empty()) continue;
    any = true;
    if (!list) break;
    list->AddObject(e->Name, const_cast<THighlighterClass*>(e->Class));
  }
  return any;
}

bool FindHighlighterName(const std::string& fileName, std::optional<std::string_view> firstText, std::string& name) {
  const std::string ext = normalisedExtension(fileName);
  for (const TRegisterEntry* e = firstEntry(); e; e = e->Next) {
    // With a first text and a sniffer, the sniffer alone decides for that entry and the extension
    // is not looked at. Otherwise the ";.ext;" item must occur in the entry's list, so a file
    // without extension matches nothing. For "x.inc" with text, the C and Pascal sniffers are
    // asked before PascalInc matches by extension.
    const bool matches = firstText && e->Sniffer ? e->Sniffer(fileName, *firstText)
                                                 : !ext.empty() && e->Extensions.find(ext) != std::string::npos;
    if (matches) {
      name = e->Name;
      return true;
    }
  }
  return false;
}

TCustomHighlighter* CreateHighlighter(const THighlighterClass* cls, THighlighterOwner* owner, std::string_view name,
                                      TCustomHighlighter* reuse) {
  if (cls == &HighlighterClassOf<TCustomHighlighter>()) cls = nullptr;
  const TRegisterEntry* entry = nullptr;
  const TRegisterEntry* byClass = nullptr;
  // A name match, case ignored, ends the walk at once. byClass is overwritten at each entry of the
  // class, so after a full walk it holds the oldest registration: TPascalHighlighter with an
  // unknown name gives "PascalInc", not "Pascal".
  for (const TRegisterEntry* e = firstEntry(); e; e = e->Next) {
    if (AnsiSameText(e->Name, name)) {
      entry = e;
      break;
    }
    if (cls && e->Class == cls) byClass = e;
  }
  if (!entry) entry = byClass;
  if (!entry) return nullptr;
  // The dynamic type must equal the entry's class exactly, a descendant does not count, and the
  // name must match too; otherwise a new instance is made and `reuse` is not touched.
  if (reuse && typeid(*reuse) == entry->Class->Type && AnsiSameText(reuse->HighlighterName(), entry->Name))
    return reuse;
  TCustomHighlighter* h;
  // A factory builds and sets up the instance itself and may answer null, which passes through;
  // without one, Setup runs as the second phase after Construct.
  if (entry->Factory) {
    h = entry->Factory(owner);
  } else {
    h = entry->Class->Construct();
    h->Setup(owner);
  }
  if (h) h->SetHighlighterName(entry->Name);
  return h;
}

TCustomHighlighter* FindOwnedHighlighter(const THighlighterClass& cls, THighlighterOwner* owner, intptr_t tag) {
  if (!owner) return nullptr;
  const std::vector<TCustomHighlighter*>& held = owner->Highlighters();
  // Walking backwards answers the most recently added match; IsA also accepts descendants.
  for (auto it = held.rbegin(); it != held.rend(); ++it)
    if (cls.IsA(*it) && (tag == 0 || (*it)->Tag == tag)) return *it;
  return nullptr;
}

// ---- configuration

std::string HighlightConfigPath() {
  TRegKey key;
  if (TRegKey::Open(TRegRootKey::CurrentUser, kHighlightRegKey, false, false, key) == TRegResult::Ok) {
    if (std::optional<TRegValue> v = key.GetValue(kHighlightRegValue);
        v && (v->Type == regString || v->Type == regExpandString)) {
      std::string path = v->Data;
      while (!path.empty() && path.back() == '\0') path.pop_back();
      if (v->Type == regExpandString) path = ExpandEnvironmentStrings(path);
      if (fileExists(path)) return path;
    }
  }
  return UserConfigDir() + "/" + kHighlightConfigName;
}

std::unique_ptr<TMemoryIniFile> OpenHighlightConfig() {
  const std::string path = HighlightConfigPath();
  auto config = std::make_unique<TMemoryIniFile>(path);
  // The INI object keeps the user path but takes its text from the shipped file;
  // SetModified(false) keeps that loaded text from counting as a change of its own.
  if (!fileExists(path)) {
    // Until the user saves a configuration of their own, the shipped one is read.
    const std::string shipped = ProgramDataDir() + "/" + kHighlightConfigName;
    if (!ProgramDataDir().empty() && fileExists(shipped)) {
      config->SetText(StrLoadFile(shipped));
      config->SetModified(false);
    }
  }
  return config;
}

void LoadHighlighterAttribs(TMemoryIniFile* config, TCustomHighlighter& highlighter, std::string_view name) {
  std::unique_ptr<TMemoryIniFile> opened;
  if (!config) {
    opened = OpenHighlightConfig();
    config = opened.get();
  }
  std::string prefix(name.empty() ? std::string_view(highlighter.HighlighterName()) : name);
  const std::string source = DoTrim(config->ReadString(prefix, "Source", ""));
  // Only one level is followed; a "Source" in the target section is not read. With Source=Pascal
  // in "[PascalInc]", the elements are read from "[Pascal:<element>]".
  if (!source.empty()) prefix = source;
  TStringList values;
  const int count = highlighter.AttribCount();
  for (int i = 0; i < count; ++i) {
    THiAttrib* attrib = highlighter.AttribByIndex(i);
    if (!attrib) continue;
    values.Clear();
    config->ReadSectionValues(prefix + ":" + attrib->Name(), values);
    attrib->Assign(values);
  }
}

void SaveHighlighterAttribs(TMemoryIniFile& config, TCustomHighlighter& highlighter, std::string_view name) {
  const std::string prefix(name);
  // The update is ended on every path: an exception ends it before being rethrown.
  config.BeginUpdate();
  try {
    TStringList values;
    const int count = highlighter.AttribCount();
    for (int i = 0; i < count; ++i) {
      THiAttrib* attrib = highlighter.AttribByIndex(i);
      if (!attrib) continue;
      const std::string section = prefix + ":" + attrib->Name();
      values.Clear();
      attrib->SaveToStrings(values);
      for (int k = 0; k < values.Count(); ++k)
        config.WriteString(section, DoTrim(values.Names(k)), DoTrim(values.ValueFromIndex(k)));
      // Keys in the section that SaveToStrings did not write are deleted, so the section holds
      // exactly the written values; names are compared trimmed.
      TStringList present;
      config.ReadSection(section, present);
      for (int k = 0; k < present.Count(); ++k)
        if (values.IndexOfName(DoTrim(present[k])) < 0) config.DeleteKey(section, present[k]);
    }
    // Without the redirect, later loads read the sections just written.
    config.DeleteKey(prefix, "Source");
  } catch (...) {
    config.EndUpdate();
    throw;
  }
  config.EndUpdate();
}

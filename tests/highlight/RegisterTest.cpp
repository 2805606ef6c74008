// The register of highlighter kinds: lookups by extension and content,
// creation by name and class, sharing per owner; and the colour
// configuration: round trips, the "Source" redirection and where the file is.
#include <gtest/gtest.h>

#include <cstdlib>

#include "files/IniMem.h"
#include "highlight/CHighlighter.h"
#include "highlight/Highlighters.h"
#include "highlight/PascalHighlighter.h"
#include "platform/Registry.h"
#include "platform/StringList.h"
#include "tests/common/TestFiles.h"
#include "tests/highlight/FakeView.h"

namespace {

// With no text (std::nullopt) only the extension decides, and case is ignored. "dir.pas/file" and
// "x." find nothing, so a dot in a folder name or a bare trailing dot gives no kind. "x.cpp" finds
// nothing here, though the next test finds C for it when text is given.
TEST(HighlighterRegister, ByExtensionAlone) {
  struct Case {
    const char* file;
    const char* kind;  // "" = none
  } cases[] = {
      {"a.pas", "Pascal"}, {"A.PAS", "Pascal"},   {"x.dpr", "Pascal"}, {"x.Inc", "PascalInc"}, {"x.c", "C"},
      {"x.h", "C"},        {"dir/x.sql", "SQL"},  {"f.dfm", "DFM"},    {"x.cpp", ""},          {"x.pa", ""},
      {"noext", ""},       {"dir.pas/file", ""},  {"x.", ""},
  };
  for (const Case& c : cases) {
    std::string name;
    const bool found = FindHighlighterName(c.file, std::nullopt, name);
    // An empty kind string marks a row where no match is expected. The name is compared only after
    // a hit, since it carries no meaning after a miss.
    EXPECT_EQ(*c.kind != 0, found) << c.file;
    if (found) {
      EXPECT_EQ(c.kind, name) << c.file;
    }
  }
}

// With text, a kind that has a content test decides by the text, so a file of any name can be
// claimed ("noext", "q.txt"). A kind without a test still goes by extension ("x.inc", "q.sql").
// When two tests match, the one tried first wins: C over SQL in the "update" row. The Diff rows
// show that only the first four lines are inspected.
TEST(HighlighterRegister, ByContentWhenTheKindHasATest) {
  struct Case {
    const char* file;
    const char* text;
    const char* kind;
  } cases[] = {
      {"a.pas", "unit Foo;\ninterface", "Pascal"},
      {"a.pas", "{ header }\r\nprogram P (input);", ""},
      {"a.pas", "  // c\n library L ;", "Pascal"},
      {"a.pas", "unit System.SysUtils;", "Pascal"},
      {"a.pas", "begin end.", ""},  // a fragment is not a Pascal file
      {"noext", "package Pk;", "Pascal"},
      {"x.inc", "anything", "PascalInc"},  // no content test: by extension
      {"x.cpp", "int x;", "C"},
      {"x.CC", "int x;", "C"},
      {"x.c++", "int x;", "C"},
      {"x.cs", "int x;", ""},
      {"x.cxx", "int x;", ""},
      {"x.gawk", "BEGIN {}", "C"},
      {"noext", "// a\n// b\n#include <x.h>", "C"},
      {"noext", "#DEFINE X", "C"},
      {"noext", "/* c */", "C"},
      {"q.txt", "  select * from t", "SQL"},
      {"q.txt", "/* a */ /* b */ update t set x=1", "C"},  // the C test comes first
      {"q.txt", "selection", ""},
      {"q.sql", "anything", "SQL"},
      {"form", "  object Form1: TForm1", "DFM"},
      {"form", "objects", ""},
      {"merged", "  |same\r\n< |gone\r\n> |new\r\n", "Diff"},
      {"merged", "  |a\n  |b\n  |c\n> |d\n", "Diff"},
      {"merged", "  |a\n  |b\n  |c\n  |d\n> |e\n", ""},  // only the first four lines count
      {"merged", "<tag>\n> x\n", ""},                  // starting with "<" is not diff output
      {"x.diff", "anything", ""},                       // the content test decides, when there is text
  };
  for (const Case& c : cases) {
    std::string name;
    // Wrapping the text in a string_view engages the optional, unlike std::nullopt above, and that
    // is what turns the content tests on.
    const bool found = FindHighlighterName(c.file, std::string_view(c.text), name);
    EXPECT_EQ(*c.kind != 0, found) << c.file << ": " << c.text;
    if (found) {
      EXPECT_EQ(c.kind, name) << c.file << ": " << c.text;
    }
  }
}

// Only the relative order of five names is checked. Any further kinds in the list may sit
// anywhere.
TEST(HighlighterRegister, EnumeratesNewestFirst) {
  TStringList list;
  ASSERT_TRUE(EnumHighlighters(&list));
  ASSERT_GE(list.Count(), 5);
  const int c = list.IndexOf("C");
  EXPECT_LT(c, list.IndexOf("Pascal"));
  EXPECT_LT(list.IndexOf("Pascal"), list.IndexOf("PascalInc"));
  EXPECT_LT(list.IndexOf("PascalInc"), list.IndexOf("SQL"));
  EXPECT_LT(list.IndexOf("SQL"), list.IndexOf("DFM"));
  // The object slot beside each name holds that kind's class record, the same one
  // HighlighterClassOf returns.
  EXPECT_EQ(&HighlighterClassOf<TCHighlighter>(), list.Objects(c));
  // A null list is accepted and still reports success.
  EXPECT_TRUE(EnumHighlighters(nullptr));
  // HighlighterNameOf maps a class record back to its registered name.
  EXPECT_EQ("Pascal", HighlighterNameOf(HighlighterClassOf<TPascalHighlighter>()));
}

TEST(HighlighterRegister, CreatesByNameOrClassAndSharesPerOwner) {
  THighlighterOwner owner;
  // Names are matched without regard to case. The instance then reports the registered spelling
  // "Pascal".
  TCustomHighlighter* pas = CreateHighlighter(nullptr, &owner, "pascal");
  ASSERT_NE(nullptr, pas);
  EXPECT_EQ(typeid(TPascalHighlighter), typeid(*pas));
  EXPECT_EQ("Pascal", pas->HighlighterName());
  // Passing an existing highlighter of the asked kind as the last argument returns that very
  // instance.
  EXPECT_EQ(pas, CreateHighlighter(nullptr, &owner, "Pascal", pas));  // reused as it is
  // The Pascal factory shares one instance per owner.
  EXPECT_EQ(pas, CreateHighlighter(nullptr, &owner, "PascalInc"));
  EXPECT_EQ("PascalInc", pas->HighlighterName());

  // A class argument wins over the name. An unknown name together with the C class still gives a
  // highlighter named "C".
  TCustomHighlighter* c = CreateHighlighter(&HighlighterClassOf<TCHighlighter>(), &owner, "no such kind");
  ASSERT_NE(nullptr, c);
  EXPECT_EQ("C", c->HighlighterName());
  // With no known name and no class, creation fails. The abstract base class with an empty name
  // fails too.
  EXPECT_EQ(nullptr, CreateHighlighter(nullptr, &owner, "no such kind"));
  EXPECT_EQ(nullptr, CreateHighlighter(&HighlighterClassOf<TCustomHighlighter>(), &owner, ""));

  TCustomHighlighter* sql = CreateHighlighter(nullptr, &owner, "SQL");
  TCustomHighlighter* dfm = CreateHighlighter(nullptr, &owner, "DFM");
  EXPECT_NE(sql, dfm);
  // Lookup by the common base class finds the derived SQL and DFM instances. The tag picks SQL,
  // while tag 0 returns the last one created.
  EXPECT_EQ(sql, FindOwnedHighlighter(HighlighterClassOf<TProgHighlighter>(), &owner, kGenProgHighlighterTag));
  EXPECT_EQ(dfm, FindOwnedHighlighter(HighlighterClassOf<TProgHighlighter>(), &owner, 0));  // the last one
  // No C instance exists on this owner, so looking up by the C class finds nothing, whatever the
  // tag.
  EXPECT_EQ(nullptr, FindOwnedHighlighter(HighlighterClassOf<TCHighlighter>(), &owner, kGenProgHighlighterTag));
  // The owner's end frees them (the leak checker watches).
}

// Points the settings folder and the data folder at temporary folders.
class HighlightConfig : public testing::Test {
protected:
  // Each old value is read inside saveEnv before setenv overwrites it, so TearDown can put it
  // back.
  void SetUp() override {
    saveEnv("ORVEL_CONFIG_HOME", config.Path().string());
    saveEnv("ORVEL_DATA_DIR", data.Path().string());
  }
  void TearDown() override {
    // A variable that had a value gets it back, and one that was unset is removed again. Later
    // tests thus see the environment as it was.
    for (auto& [name, value] : saved) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  void saveEnv(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    // An unset variable is stored as nullopt rather than an empty string, so TearDown can tell
    // unset apart from set-but-empty.
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
  }
  // Both folders are members, built before SetUp runs, so their paths exist when the variables are
  // pointed at them.
  TTempDir config{"hl-config"}, data{"hl-data"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(HighlightConfig, SaveAndLoadGiveEqualElements) {
  THighlighterOwner owner;
  TCustomHighlighter* a = CreateHighlighter(nullptr, &owner, "C");
  a->AttribCount();
  a->FindAttrib("Keyword")->SetColor(0, 0x102030);
  a->FindAttrib("Comment")->SetColor(1, clBtnFace);
  a->FindAttrib("String")->SetStyle(fsUnderline | fsItalic);
  TMemoryIniFile ini(config / "x.cfg");
  SaveHighlighterAttribs(ini, *a, "C");
  // Sections are named "<kind>:<element>". A numeric colour is written as six hex digits (0x102030
  // gives "102030"), and a system colour is written by its constant name. Italic plus underline is
  // written as "iu", and a colour left unset is written as "Default".
  EXPECT_EQ("102030", ini.ReadString("C:Keyword", "Color", ""));
  EXPECT_EQ("clBtnFace", ini.ReadString("C:Comment", "Background", ""));
  EXPECT_EQ("iu", ini.ReadString("C:String", "Style", ""));
  EXPECT_EQ("Default", ini.ReadString("C:Digit", "Color", ""));

  // b is made on another owner and gets its values only from the ini. Any equality below therefore
  // comes from the round trip alone.
  THighlighterOwner other;
  TCustomHighlighter* b = CreateHighlighter(nullptr, &other, "C");
  LoadHighlighterAttribs(&ini, *b);
  ASSERT_EQ(a->AttribCount(), b->AttribCount());
  // Elements are compared by index, so loading must also keep the order of the elements.
  for (int i = 0; i < a->AttribCount(); ++i) {
    const THiAttrib* x = a->AttribByIndex(i);
    const THiAttrib* y = b->AttribByIndex(i);
    EXPECT_EQ(x->Name(), y->Name());
    EXPECT_EQ(x->Flags, y->Flags) << x->Name();
    EXPECT_EQ(x->Color, y->Color) << x->Name();
    EXPECT_EQ(x->Background, y->Background) << x->Name();
    EXPECT_EQ(x->Style, y->Style) << x->Name();
  }
}

// The ini redirects PascalInc to Pascal and also holds a PascalInc:Keyword section with other
// values and a key the highlighter does not know.
TEST_F(HighlightConfig, SavingRemovesForeignKeysAndTheRedirection) {
  TMemoryIniFile ini;
  ini.SetText("[PascalInc]\nSource=Pascal\n[Pascal:Keyword]\nColor=0000FF\nStyle=u\n"
              "[PascalInc:Keyword]\nColor=00FF00\nStale=1\n");
  THighlighterOwner owner;
  TCustomHighlighter* inc = CreateHighlighter(nullptr, &owner, "PascalInc");
  inc->AttribCount();
  // The redirection wins: Keyword takes blue and underline from [Pascal:Keyword], not green from
  // [PascalInc:Keyword].
  LoadHighlighterAttribs(&ini, *inc);
  // Read through the redirection: the [Pascal:...] sections.
  EXPECT_EQ(0x0000FF, inc->FindAttrib("Keyword")->Color);
  EXPECT_EQ(fsUnderline, inc->FindAttrib("Keyword")->Style);

  // Saving writes the kind's own sections. The Source line and the unknown Stale key are dropped,
  // and the values read through the redirection now land under PascalInc.
  SaveHighlighterAttribs(ini, *inc, "PascalInc");
  EXPECT_FALSE(ini.ValueExists("PascalInc", "Source"));
  EXPECT_FALSE(ini.ValueExists("PascalInc:Keyword", "Stale"));
  EXPECT_EQ("0000FF", ini.ReadString("PascalInc:Keyword", "Color", ""));
}

TEST_F(HighlightConfig, ShippedFileIsReadUntilTheUserSavesTheirOwn) {
  // Only the shipped copy in the data folder exists at this point.
  WriteTestFile(data / kHighlightConfigName, "[C:Keyword]\nColor=0000FF\n");
  std::unique_ptr<TMemoryIniFile> ini = OpenHighlightConfig();
  // The file is read from the data folder but named after the user's settings path, so a save goes
  // there.
  EXPECT_EQ(config / kHighlightConfigName, ini->FileName());
  EXPECT_EQ("0000FF", ini->ReadString("C:Keyword", "Color", ""));
  ini->WriteString("C:Keyword", "Color", "00FF00");
  ini->UpdateFile();
  // Saving left the shipped file byte for byte as it was.
  EXPECT_EQ("[C:Keyword]\nColor=0000FF\n", ReadTestFile(data / kHighlightConfigName));
  // A fresh open now finds the user's file and prefers it to the shipped one.
  EXPECT_EQ("00FF00", OpenHighlightConfig()->ReadString("C:Keyword", "Color", ""));
}

TEST_F(HighlightConfig, ARegistryValueMayNameAnotherFile) {
  // Registry keys for the current user are kept in a file inside the temporary settings folder.
  SetRegistryRootFile(TRegRootKey::CurrentUser, config / "user.reg", false);
  const std::string elsewhere = data / "mine.cfg";
  TRegKey key;
  ASSERT_EQ(TRegResult::Ok, TRegKey::Open(TRegRootKey::CurrentUser, kHighlightRegKey, true, true, key));
  key.SetString(kHighlightRegValue, elsewhere);
  // A registry value naming a file that does not exist is passed over in favour of the default
  // settings path.
  EXPECT_EQ(config / kHighlightConfigName, HighlightConfigPath());  // the named file does not exist yet
  WriteTestFile(elsewhere, "");
  // Once the named file exists, even empty, it becomes the configuration path.
  EXPECT_EQ(elsewhere, HighlightConfigPath());
  key.DeleteValue(kHighlightRegValue);
}

}  // namespace

// Each line is one run whose element follows its first character: "<" gives Del, ">" gives Add,
// and anything else gives none. The name "diff" is matched regardless of case.
TEST(DiffHighlighter, EachLineTakesTheLookOfItsFirstCharacter) {
  TFakeView view("  |same\r\n< |gone\r\n> |new\r\nplain\r\n");
  TCustomHighlighter* h = CreateHighlighter(nullptr, &view, "diff");
  ASSERT_TRUE(h);
  EXPECT_EQ(h, view.Highlighter());
  MakeElementsDistinct(*h);
  using TRuns = TFakeView::TRuns;
  EXPECT_EQ(view.PaintLine(0), (TRuns{{"  |same", ""}}));
  EXPECT_EQ(view.PaintLine(1), (TRuns{{"< |gone", "Del"}}));
  EXPECT_EQ(view.PaintLine(2), (TRuns{{"> |new", "Add"}}));
  // Scrolled three characters in, the first visible character is "g". The look still comes from
  // the hidden "<".
  EXPECT_EQ(view.PaintLine(1, 3), (TRuns{{"gone", "Del"}})) << "scrolled sideways the line keeps its look";
  EXPECT_EQ(view.PaintLine(3), (TRuns{{"plain", ""}}));
  std::string name;
  // With no text the ".diff" extension alone finds Diff. The register test shows that with text
  // the content test decides instead.
  EXPECT_TRUE(FindHighlighterName("changes.diff", std::nullopt, name));
  EXPECT_EQ(name, "Diff");
}

/*
 * Tests TEditOptions, a reference-counted level of editor options linked to an optional parent
 * level. Each option is either own to a level or read from the nearest ancestor that owns it,
 * falling back to a built-in default. The plain TEST cases cover defaults, inheritance, clamping
 * of values to their ranges, and change notices held by BeginUpdate and EndUpdate. They also cover
 * Assign, parent and child links, and how level names become section names. The EditOptionsStore
 * cases use the fixture's temporary settings file to check that SaveLevel writes and deletes only
 * option values, that LoadLevel reads them back, and that unreadable values stay inherited.
 * TLevels builds the global, ".pas" and file chain.
 */
#include "editor/EditOptions.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "files/SimpleRegIniFile.h"
#include "platform/Registry.h"
#include "platform/StringList.h"
#include "tests/editor/EditOptionsStoreFixture.h"

namespace {

// The three levels of one Pascal document, as the main window builds them.
struct TLevels {
  // Members are built in this order, so each level's parent already exists when the level is
  // constructed.
  TRefPtr<TEditOptions> global{new TEditOptions(nullptr, "$Global")};
  TRefPtr<TEditOptions> pas{new TEditOptions(global.get(), ".pas")};
  TRefPtr<TEditOptions> file{new TEditOptions(pas.get(), "/src/unit1.pas")};
};

using EditOptionsStore = EditOptionsStoreFixture;

}  // namespace

// A level without a parent gives the built-in defaults, owns nothing, is unmodified and counts as
// stored.
TEST(EditOptions, DefaultsOfEveryKind) {
  TRefPtr<TEditOptions> o(new TEditOptions);
  EXPECT_TRUE(o->AutoIndent());
  EXPECT_TRUE(o->SmartTab());
  EXPECT_FALSE(o->UseTab());
  EXPECT_TRUE(o->Bool(eoUpdateHistory));
  EXPECT_EQ(o->TabSize(), 8);
  EXPECT_EQ(o->IndentSpaces(), 2);
  EXPECT_EQ(o->LineEndStyle(), lesDos);
  EXPECT_EQ(o->Number(eoFontColor), kColorNotSet);
  EXPECT_EQ(o->Highlighter(), "");
  EXPECT_EQ(o->OwnSet(), 0u);
  EXPECT_FALSE(o->Modified());
  EXPECT_TRUE(o->Stored());
}

TEST(EditOptions, InheritanceFollowsTheNearestOwnLevel) {
  TLevels l;
  // Neither ".pas" nor the file owns TabSize, so the file reads the global 4 through two levels.
  l.global->SetNumber(eoTabSize, 4);
  EXPECT_EQ(l.file->TabSize(), 4) << "a .pas level that does not set the tab size inherits the global one";
  EXPECT_FALSE(l.file->IsOwn(eoTabSize));

  l.pas->SetNumber(eoTabSize, 2);
  EXPECT_EQ(l.file->TabSize(), 2);
  l.global->SetNumber(eoTabSize, 6);
  EXPECT_EQ(l.file->TabSize(), 2) << "the global level no longer reaches a document below an own .pas value";
  EXPECT_EQ(l.pas->TabSize(), 2);

  // With the own bit gone, the lookup passes ".pas" and reaches the global value set at 273.
  l.pas->ClearOwn(eoTabSize);
  EXPECT_EQ(l.file->TabSize(), 6) << "set back to inherited, the type follows the global level again";

  // An own value on the file wins over any later global change. ".pas" owns nothing, so it still
  // follows the global level.
  l.file->SetBool(eoUseTab, true);
  l.global->SetBool(eoUseTab, false);
  EXPECT_TRUE(l.file->UseTab());
  EXPECT_FALSE(l.pas->UseTab());
}

TEST(EditOptions, ChangesRippleOnceThroughUpdateBrackets) {
  TLevels l;
  std::vector<TEditOptionSet> seen;
  // The handler sits on the file, two levels below the one that changes, so it sees changes that
  // ripple down.
  l.file->SetChangeHandler([&](TEditOptions&, TEditOptionSet changed) { seen.push_back(changed); });

  l.global->BeginUpdate();
  l.global->SetNumber(eoTabSize, 3);
  l.global->SetBool(eoSmartTab, false);
  l.global->SetString(eoHighlighter, "Pascal");
  EXPECT_TRUE(seen.empty()) << "notifications are held inside the bracket";
  // Inside the bracket the new global value does not reach the file yet; it still reads the
  // default 8.
  EXPECT_EQ(l.file->TabSize(), 8);
  l.global->EndUpdate();

  ASSERT_EQ(seen.size(), 1u);
  // EndUpdate sends one notice whose set is the union of the three changed options' bits.
  EXPECT_EQ(seen[0], EditOptionBit(eoTabSize) | EditOptionBit(eoSmartTab) | EditOptionBit(eoHighlighter));
  EXPECT_EQ(l.file->Highlighter(), "Pascal");

  seen.clear();
  l.global->SetNumber(eoTabSize, 3);
  EXPECT_TRUE(seen.empty()) << "setting the same value changes nothing";
  // Making ".pas" own 3 leaves what the file reads unchanged, so the file gets no notice. ".pas"
  // itself still counts as modified.
  l.pas->SetNumber(eoTabSize, 3);
  EXPECT_TRUE(seen.empty()) << "an own value equal to the inherited one changes nothing below";
  EXPECT_TRUE(l.pas->IsOwn(eoTabSize));
  EXPECT_TRUE(l.pas->Modified()) << "becoming own is a change of the level";
}

TEST(EditOptions, ValuesArePulledIntoRange) {
  struct {
    TEditOptionId id;
    int32_t set;
    int32_t expect;
    bool own;
  } cases[] = {
      {eoTabSize, 0, 1, true},           {eoTabSize, -7, 1, true},         {eoTabSize, 1000, 64, true},
      {eoIndentSpaces, -1, 0, true},     {eoIndentSpaces, 65, 64, true},   {eoLineEndStyle, 2, lesUnix, true},
      {eoLineEndStyle, 3, lesDos, false}, {eoLineEndStyle, -1, lesDos, false}, {eoFontColor, 0xFF, 0xFF, true},
      {eoFontColor, kColorNotSet, kColorNotSet, false},
  };
  for (const auto& c : cases) {
    // A fresh parentless level for each row, so the rows do not affect one another.
    TRefPtr<TEditOptions> o(new TEditOptions);
    o->SetNumber(c.id, c.set);
    EXPECT_EQ(o->Number(c.id), c.expect) << EditOptionInfo(c.id).ValueName << " set to " << c.set;
    EXPECT_EQ(o->IsOwn(c.id), c.own) << EditOptionInfo(c.id).ValueName << " set to " << c.set;
  }
}

TEST(EditOptions, ColourNotSetMakesTheOptionInheritedAgain) {
  TLevels l;
  l.global->SetNumber(eoWinColor, 0xFFFFFF);
  l.file->SetNumber(eoWinColor, 0x00FF00);
  EXPECT_EQ(l.file->Number(eoWinColor), 0x00FF00);
  // kColorNotSet clears the file's own colour, and the global 0xFFFFFF shows through again.
  l.file->SetNumber(eoWinColor, kColorNotSet);
  EXPECT_FALSE(l.file->IsOwn(eoWinColor));
  EXPECT_EQ(l.file->Number(eoWinColor), 0xFFFFFF);
}

TEST(EditOptions, AssignCopiesValuesAndOwnSetAndNotifiesOnce) {
  TLevels l;
  // The copy is made under global, the same parent as ".pas", and it is edited there as a working
  // copy would be.
  TRefPtr<TEditOptions> copy(new TEditOptions(l.global.get()));
  copy->Assign(*l.pas);
  copy->SetNumber(eoTabSize, 5);
  copy->SetBool(eoTrimRight, true);
  int calls = 0;
  TEditOptionSet changed = 0;
  // Installed only after the copy's edits, so the counted call comes from Assign alone. The comma
  // operator counts the call and records the set.
  l.pas->SetChangeHandler([&](TEditOptions&, TEditOptionSet c) { ++calls, changed = c; });
  l.pas->Assign(*copy);
  EXPECT_EQ(calls, 1);
  // Only the two options whose values differ are reported, in one notice. The copied own set
  // reaches the file below.
  EXPECT_EQ(changed, EditOptionBit(eoTabSize) | EditOptionBit(eoTrimRight));
  EXPECT_EQ(l.pas->OwnSet(), EditOptionBit(eoTabSize) | EditOptionBit(eoTrimRight));
  EXPECT_EQ(l.file->TabSize(), 5);
  EXPECT_TRUE(l.file->TrimRight());
  EXPECT_EQ(l.pas->Name(), ".pas") << "the name is not copied";
}

TEST(EditOptions, ChildrenOutliveAndLeaveTheirParents) {
  TRefPtr<TEditOptions> global(new TEditOptions(nullptr, "$Global"));
  TEditOptions* child = new TEditOptions(global.get(), ".c");
  // The child holds its own reference; the raw pointer does not keep it alive.
  child->AddRef();
  EXPECT_EQ(global->Children().size(), 1u);
  EXPECT_EQ(global->RefCount(), 2) << "a child holds a use of its parent";
  // The child's last Release removes it from its parent's children and returns the use it held on
  // the parent.
  child->Release();
  EXPECT_TRUE(global->Children().empty());
  EXPECT_EQ(global->RefCount(), 1);

  TRefPtr<TEditOptions> a(new TEditOptions(nullptr, "a"));
  TRefPtr<TEditOptions> b(new TEditOptions(a.get(), "b"));
  // b is a's child, so making b a's parent would form a loop. The call leaves a without a parent.
  a->SetParent(b.get());
  EXPECT_EQ(a->Parent(), nullptr) << "a level never becomes its own ancestor";
  // Moving b under global takes it out of a's children.
  b->SetParent(global.get());
  EXPECT_TRUE(a->Children().empty());
  EXPECT_EQ(global->Children().size(), 1u);
}

TEST(EditOptions, SectionNamesAreData) {
  EXPECT_EQ(TEditOptions::SectionNameOf("$Global"), "$Global");
  EXPECT_EQ(TEditOptions::SectionNameOf(".pas"), ".pas");
  // A backslash becomes %5C and a percent sign becomes %25, so "a\b%5C" comes out as "a%5Cb%255C".
  // Decoding stays unambiguous, and no backslash reaches the section name.
  EXPECT_EQ(TEditOptions::SectionNameOf("/home/u/a\\b%5C.txt"), "/home/u/a%5Cb%255C.txt");
  std::string longName = "/" + std::string(300, 'x');
  std::string other = longName + "y";
  // A name of 301 characters is cut to at most 255. It still differs from a name that is longer by
  // one character, and it comes out the same on every call.
  std::string a = TEditOptions::SectionNameOf(longName);
  EXPECT_LE(a.size(), 255u);
  EXPECT_NE(a, TEditOptions::SectionNameOf(other));
  EXPECT_EQ(a, TEditOptions::SectionNameOf(longName));
}

TEST_F(EditOptionsStore, SaveWritesOwnValuesOnlyAndLoadReadsThemBack) {
  TLevels l;
  l.pas->SetNumber(eoTabSize, 2);
  l.pas->SetBool(eoTrimRight, true);
  l.pas->SetString(eoHighlighter, "Pascal");
  l.pas->SetLineEndStyle(lesUnix);
  // NeedsSave is true once the level has own values that are not yet stored.
  ASSERT_TRUE(l.pas->NeedsSave());
  {
    TSimpleRegIniFile ini{std::string(kEditorRegistryKey)};
    EXPECT_TRUE(l.pas->SaveLevel(ini));
  }
  EXPECT_FALSE(l.pas->Modified());
  // The values come out in a fixed order (TrimRight before TabSize), not in the order the Set
  // calls were made.
  EXPECT_EQ(SectionText(".pas"),
            "\"TrimRight\"=sz:\"1\"\n\"TabSize\"=dword:00000002\n\"Highlighter\"=sz:\"Pascal\"\n"
            "\"LineEndStyle\"=dword:00000002\n");

  TRefPtr<TEditOptions> global(new TEditOptions(nullptr, "$Global"));
  // The new global owns IndentSpaces 7, which shows that values not stored for ".pas" are
  // inherited after loading.
  global->SetNumber(eoIndentSpaces, 7);
  TRefPtr<TEditOptions> again(new TEditOptions(global.get(), ".pas"));
  TSimpleRegIniFile ini{std::string(kEditorRegistryKey)};
  ASSERT_TRUE(again->LoadLevel(ini));
  EXPECT_EQ(again->OwnSet(), l.pas->OwnSet());
  EXPECT_EQ(again->TabSize(), 2);
  EXPECT_EQ(again->Highlighter(), "Pascal");
  EXPECT_EQ(again->IndentSpaces(), 7);
  // Loading sets the own values without marking the level as modified.
  EXPECT_FALSE(again->Modified());
}

TEST_F(EditOptionsStore, UnreadableOrOutOfRangeStoredValues) {
  struct {
    const char* value;  // as written in the settings file
    TEditOptionId id;
    int32_t expect;
    bool own;
  } cases[] = {
      {"\"TabSize\"=sz:\"abc\"", eoTabSize, 3, false},          // not a number: inherited, not 0
      {"\"TabSize\"=dword:00000000", eoTabSize, 1, true},
      {"\"TabSize\"=dword:00001000", eoTabSize, 64, true},
      {"\"TabSize\"=sz:\"12\"", eoTabSize, 12, true},
      {"\"IndentSpaces\"=dword:FFFFFFFB", eoIndentSpaces, 0, true},
      {"\"LineEndStyle\"=dword:00000007", eoLineEndStyle, lesMac, false},
      {"\"AutoIndent\"=sz:\"maybe\"", eoAutoIndent, 0, false},
      {"\"AutoIndent\"=sz:\"1\"", eoAutoIndent, 1, true},
      {"\"FontColor\"=dword:20000000", eoFontColor, 0x0000FF, false},
      {"\"FontColor\"=dword:00FF0000", eoFontColor, 0xFF0000, true},
  };
  for (const auto& c : cases) {
    // Each row replaces the whole settings file with one ".c" section holding one value.
    WriteSettings(std::string("[Software\\Orvel\\Quillon2\\.c]\n") + c.value + "\n");
    TRefPtr<TEditOptions> global(new TEditOptions(nullptr, "$Global"));
    global->SetNumber(eoTabSize, 3);
    global->SetLineEndStyle(lesMac);
    global->SetBool(eoAutoIndent, false);
    global->SetNumber(eoFontColor, 0x0000FF);
    TRefPtr<TEditOptions> c_(new TEditOptions(global.get(), ".c"));
    TSimpleRegIniFile ini{std::string(kEditorRegistryKey)};
    ASSERT_TRUE(c_->LoadLevel(ini)) << c.value;
    EXPECT_EQ(c_->Number(c.id), c.expect) << c.value;
    EXPECT_EQ(c_->IsOwn(c.id), c.own) << c.value;
  }
}

TEST_F(EditOptionsStore, SaveDeletesOnlyTheSurplusValues) {
  // "Comment" is not an option name; it is there to show that saving leaves values it does not
  // know alone.
  WriteSettings(
      "[Software\\Orvel\\Quillon2\\.pas]\n\"TabSize\"=dword:00000002\n\"UseTab\"=sz:\"1\"\n\"Comment\"=sz:\"mine\"\n");
  TRefPtr<TEditOptions> global(new TEditOptions(nullptr, "$Global"));
  TRefPtr<TEditOptions> pas(new TEditOptions(global.get(), ".pas"));
  TSimpleRegIniFile ini{std::string(kEditorRegistryKey)};
  ASSERT_TRUE(pas->LoadLevel(ini));
  // Only TabSize goes back to inherited. UseTab stays own, so its stored value is kept.
  pas->ClearOwn(eoTabSize);
  ASSERT_TRUE(pas->SaveLevel(ini));
  EXPECT_EQ(SectionText(".pas"), "\"UseTab\"=sz:\"1\"\n\"Comment\"=sz:\"mine\"\n")
      << "a value set back to inherited goes; values that are no option stay";
}

TEST_F(EditOptionsStore, AFailedSaveKeepsTheStoredLevel) {
  WriteSettings("[Software\\Orvel\\Quillon2\\.pas]\n\"TabSize\"=dword:00000002\n");
  TRefPtr<TEditOptions> pas(new TEditOptions(nullptr, ".pas"));
  TSimpleRegIniFile ini{std::string(kEditorRegistryKey)};
  ASSERT_TRUE(pas->LoadLevel(ini));
  pas->ClearOwn(eoTabSize);
  pas->SetBool(eoUseTab, true);
  const std::string before = SettingsText();
  // The hook throws before the settings file would be replaced. SaveLevel lets the exception
  // through instead of returning false.
  TRegistryRoot::SetBeforeReplaceHook([] { throw std::runtime_error("disk full"); });
  EXPECT_ANY_THROW(pas->SaveLevel(ini));
  // The hook is cleared first so that the retry at 478 can write.
  TRegistryRoot::SetBeforeReplaceHook(nullptr);
  EXPECT_EQ(SettingsText(), before);
  // The own set and the modified flag survive the failed save, so a second SaveLevel writes the
  // same change.
  EXPECT_TRUE(pas->Modified()) << "the level is still to be saved";
  ASSERT_TRUE(pas->SaveLevel(ini));
  EXPECT_EQ(SectionText(".pas"), "\"UseTab\"=sz:\"1\"\n");
}

TEST_F(EditOptionsStore, AFileLevelWithBackslashesIsOneSection) {
  TRefPtr<TEditOptions> file(new TEditOptions(nullptr, "/tmp/odd\\name.pas"));
  file->SetNumber(eoTabSize, 3);
  TSimpleRegIniFile ini{std::string(kEditorRegistryKey)};
  // The backslash in the name is escaped as in SectionNameOf, so the save makes exactly one
  // section and no nested key.
  ASSERT_TRUE(file->SaveLevel(ini));
  TStringList sections;
  ini.ReadSections(sections);
  ASSERT_EQ(sections.Count(), 1);
  EXPECT_EQ(sections[0], "/tmp/odd%5Cname.pas");
  TRefPtr<TEditOptions> again(new TEditOptions(nullptr, "/tmp/odd\\name.pas"));
  // A level with the same raw name finds the escaped section again.
  ASSERT_TRUE(again->LoadLevel(ini));
  EXPECT_EQ(again->TabSize(), 3);
}

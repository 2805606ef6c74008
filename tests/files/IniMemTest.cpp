/*
 * Exercises the in-memory settings-file class through its text, file, stream and list interfaces,
 * with the rule that anything not edited keeps its original bytes. Most tests build an object with
 * fromText, apply edits and compare GetText or the file on disk with exact expected strings. File
 * tests run in a TTempDir and go through UpdateFile, ReloadIfChanged, the after-replace hook and
 * save-on-destroy. Other tests cover change listeners with nested BeginUpdate/EndUpdate, the two
 * Merge modes, refusal of names and values that would add lines, and a read failure being raised
 * instead of loading as empty.
 */
#include "files/IniMem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "platform/StringList.h"
#include "platform/Streams.h"
#include "util/DualStringList.h"
#include "tests/common/TestFiles.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Loads the text into a new object and clears the modified flag, so a later Modified() check
// reflects only what the test did afterwards.
std::unique_ptr<TMemoryIniFile> fromText(const std::string& text) {
  auto ini = std::make_unique<TMemoryIniFile>();
  ini->SetText(text);
  ini->SetModified(false);
  return ini;
}

// Copies a TStrings into a vector so that whole lists can be compared with EXPECT_EQ and printed
// when they differ.
std::vector<std::string> items(const TStrings& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Get(i));
  return out;
}

}  // namespace

// Reading and writing back a file unchanged gives the same bytes, whatever
// its line breaks, comments, leading text or last line.
TEST(MemoryIniFile, UnchangedFilesAreWrittenBackByteForByte) {
  // Each text covers one layout that must not be normalised: CR, LF, CRLF and mixed breaks, a
  // missing final break, text before the first header, unclosed and duplicate headers, and bytes
  // that are not valid UTF-8. The s suffix keeps the embedded NUL inside the string.
  const std::string texts[] = {
      "",
      "no sections at all\r\njust text\r\n",
      "; leading comment\n\n[A]\nk=v\n",
      "[A]\r\nk=v\r\n; comment\r\n\r\n[B]\r\nx = y \r\n",
      "[A]\rk=v\r[B]\rx=y\r",
      "[A]\nk=v",                       // no final line break
      "[A]",                            // header at the very end
      "[A]\n[B]\n\n\n[C]\n",            // empty sections and blank lines
      "  [A] ; trailing\t\nk=v\n [a]\nk=w\n",
      "[A\n[unclosed]x]\nk=1\n",
      "[A]\nnul\0byte=1\n\xFF\xFE=\x80\n"s,
      "[A]\r\nmixed=1\nbreaks=2\rlast=3",
  };
  TTempDir dir;
  // Each text is checked twice: in memory through GetText, and on disk, where loading the file and
  // calling UpdateFile with no edits must leave the same bytes.
  for (const std::string& text : texts) {
    EXPECT_EQ(fromText(text)->GetText(), text);
    std::string file = dir / "t.ini";
    WriteTestFile(file, text);
    {
      // The inner scope destroys the object before the file is read back, so anything done at
      // destruction is also covered.
      TMemoryIniFile ini(file);
      ini.UpdateFile();
    }
    EXPECT_EQ(ReadTestFile(file), text);
  }
}

// Each change rewrites only its own line; the rest of the text stays.
TEST(MemoryIniFile, ChangesTouchOnlyTheirLines) {
  // what labels a failure, before is loaded with fromText, change is the edit under test, and
  // after is the exact text expected.
  struct Case {
    const char* what;
    std::string before;
    std::function<void(TMemoryIniFile&)> change;
    std::string after;
  } cases[] = {
      {"comments and blank lines stay", "; top\n[A]\n; c\nk=1\n\nx=2\n",
       [](auto& i) { i.WriteString("A", "k", "5"); }, "; top\n[A]\n; c\nk=5\n\nx=2\n"},
      {"blanks around = and the value", "[A]\r\nkey = value \r\n", [](auto& i) { i.WriteString("A", "KEY", "new"); },
       "[A]\r\nKEY=new\r\n"},
      {"new key before the blank lines that end a section", "[A]\nk=v\n\n[B]\n",
       [](auto& i) { i.WriteString("A", "n", "1"); }, "[A]\nk=v\nn=1\n\n[B]\n"},
      {"new key in a section without a final break", "[A]\nk=v", [](auto& i) { i.WriteString("A", "n", "1"); },
       "[A]\nk=v\nn=1"},
      {"the same with CR line breaks", "[A]\rk=v", [](auto& i) { i.WriteString("A", "n", "1"); }, "[A]\rk=v\rn=1"},
      {"new key below a header at the end", "[A]", [](auto& i) { i.WriteString("A", "n", "1"); }, "[A]\nn=1\n"},
      {"new section after the last, apart by a blank line", "[A]\r\nk=v", [](auto& i) { i.WriteString("B", "x", "1"); },
       "[A]\r\nk=v\r\n\r\n[B]\r\nx=1\r\n"},
      {"new section in an empty file", "", [](auto& i) { i.WriteString("S", "k", "v"); }, "[S]\nk=v\n"},
      {"new section after leading text only", "; just a comment\n", [](auto& i) { i.WriteString("S", "k", "v"); },
       "; just a comment\n[S]\nk=v\n"},
      {"[A] and [a]: the first one is written", "[A]\nk=1\n[a]\nk=2\n", [](auto& i) { i.WriteString("a", "k", "3"); },
       "[A]\nk=3\n[a]\nk=2\n"},
      {"deleting a key takes its line", "[A]\nk=1\nx=2\n", [](auto& i) { i.DeleteKey("A", "k"); }, "[A]\nx=2\n"},
      {"erasing a section takes its header and body", "; top\n[A]\nk=1\n[B]\nx=2\n",
       [](auto& i) { i.EraseSection("a"); }, "; top\n[B]\nx=2\n"},
      {"a comment line is not a key", "[A]\n;k=1\n", [](auto& i) { i.WriteString("A", "k", "2"); }, "[A]\n;k=1\nk=2\n"},
      {"a longer key is another key", "[A]\nkey2=1\n", [](auto& i) { i.WriteString("A", "key", "2"); },
       "[A]\nkey2=1\nkey=2\n"},
      {"an indented key is found", "[A]\n  k = 1\n", [](auto& i) { i.WriteString("A", "k", "2"); }, "[A]\nk=2\n"},
      {"writing the same value changes nothing", "[A]\nk=1\n", [](auto& i) { i.WriteString("A", "k", "1"); },
       "[A]\nk=1\n"},
  };
  // The cases show where new text goes: a new key sits before the blank lines that end its
  // section, and a new section takes the file's break style. For example "[A]\r\nk=v" plus B/x
  // gives "\r\n\r\n[B]\r\nx=1\r\n" after k=v, while an empty file gets LF.
  for (Case& c : cases) {
    auto ini = fromText(c.before);
    c.change(*ini);
    EXPECT_EQ(ini->GetText(), c.after) << c.what;
    // The result reads back to the same text.
    EXPECT_EQ(fromText(ini->GetText())->GetText(), c.after) << c.what;
  }
}

TEST(MemoryIniFile, EditedLinesReadBackAsTheSameLines) {
  // A body line next to a CR-only break must not merge with it on reading.
  auto ini = fromText("\n[A]\r");
  ini->FindSection("A")->AddLine("");
  auto back = fromText(ini->GetText());
  EXPECT_EQ(back->FindSection("A")->GetBody(), ini->FindSection("A")->GetBody());
  // If the added empty line were ended with LF, "[A]\r\n" would read back as a header with one
  // CRLF and no body line; a count of 1 shows the line survived.
  EXPECT_EQ(back->FindSection("A")->LineCount(), 1);
}

// The second cycle repeats the same writes on the file the first one wrote; every value is already
// there, so the bytes must not change.
TEST(MemoryIniFile, TwoWriteCyclesGiveTheSameBytes) {
  TTempDir dir;
  std::string file = dir / "c.ini";
  WriteTestFile(file, "; settings\r\n[Main]\r\nA=1\r\n[Other]\r\nB=2");
  std::string first;
  for (int cycle = 0; cycle < 2; ++cycle) {
    TMemoryIniFile ini(file);
    ini.WriteString("Main", "A", "7");
    ini.WriteString("Other", "C", "3");
    ini.WriteString("New", "D", "4");
    ini.UpdateFile();
    if (cycle == 0) first = ReadTestFile(file);
  }
  EXPECT_EQ(ReadTestFile(file), first);
  // A is edited in place, C goes after B=2 and gets a CRLF added even though the file had no final
  // break, and [New] follows one blank CRLF line.
  EXPECT_EQ(first, "; settings\r\n[Main]\r\nA=7\r\n[Other]\r\nB=2\r\nC=3\r\n\r\n[New]\r\nD=4\r\n");

  // A file written from scratch: LF line breaks, one empty line between
  // sections, new keys at the end of their section.
  std::string fresh = dir / "fresh.ini";
  // Cycle 0 creates the file; cycles 1 and 2 read it again, and n, added from cycle 1 on, must
  // land after k=1 and before the blank line that separates [B].
  for (int cycle = 0; cycle < 3; ++cycle) {
    TMemoryIniFile ini(fresh);
    ini.WriteString("A", "k", "1");
    ini.WriteString("B", "x", "2");
    if (cycle > 0) ini.WriteString("A", "n", "3");
    ini.UpdateFile();
    EXPECT_EQ(ReadTestFile(fresh), cycle == 0 ? "[A]\nk=1\n\n[B]\nx=2\n" : "[A]\nk=1\nn=3\n\n[B]\nx=2\n") << cycle;
  }
}

TEST(MemoryIniFile, LookupsAndLists) {
  // The text mixes ; and # comments, a blank line, padded names and values, a line without =, a
  // line with an empty name, and a second section differing only in case.
  auto owner = fromText(
      "lead=not a key\n[Sec]\n; c=1\n# d=2\n\n  name = value  \nempty=\nblank =   \nnoequals\n=novalue\n"
      "dup=1\n[SEC]\ndup=2\n[Other]\n");
  TMemoryIniFile& ini = *owner;
  // Section and key names match without case, and blanks around the name and the value are
  // trimmed.
  EXPECT_EQ(ini.ReadString("sec", "NAME", "def"), "value");
  EXPECT_EQ(ini.ReadString("Sec", "empty", "def"), "");
  EXPECT_EQ(ini.ReadString("Sec", "blank", "def"), "");
  // dup is found in the first of [Sec] and [SEC], so the result is 1, not 2.
  EXPECT_EQ(ini.ReadString("Sec", "dup", "def"), "1");
  EXPECT_EQ(ini.ReadString("Sec", "", "def"), "def") << "an empty key matches no line";
  EXPECT_EQ(ini.ReadString("Sec", "c", "def"), "def");
  EXPECT_EQ(ini.ReadString("Sec", "noequals", "def"), "def");
  EXPECT_EQ(ini.ReadString("", "lead", "def"), "def") << "leading text belongs to no section";
  EXPECT_EQ(ini.ReadString("Missing", "x", "def"), "def");
  EXPECT_TRUE(ini.SectionExists("other"));
  EXPECT_FALSE(ini.SectionExists("Missing"));
  // A key with an empty value exists; a commented-out one does not.
  EXPECT_TRUE(ini.ValueExists("Sec", "empty"));
  EXPECT_FALSE(ini.ValueExists("Sec", "c"));

  TStringList names, values, sections;
  ini.ReadSection("Sec", names);
  ini.ReadSectionValues("Sec", values);
  ini.ReadSections(sections);
  // ReadSection lists only the names of key lines, so noequals and =novalue are left out.
  EXPECT_EQ(items(names), (std::vector<std::string>{"name", "empty", "blank", "dup"}));
  // ReadSectionValues gives every body line that is neither a comment nor blank, exactly as
  // written and untrimmed.
  EXPECT_EQ(items(values), (std::vector<std::string>{"name = value  ", "empty=", "blank =   ", "noequals", "=novalue", "dup=1"}));
  // Both spellings of the duplicated section are listed, in file order.
  EXPECT_EQ(items(sections), (std::vector<std::string>{"Sec", "SEC", "Other"}));
}

// Each case carries a line break, a bracket, an =, a leading ; or blank, or an empty key, any of
// which would write a line that reads back as another section or key.
TEST(MemoryIniFile, TextsThatWouldInjectLinesAreRefused) {
  struct {
    std::string section, key, value;
  } cases[] = {
      {"A", "k", "1\n[Injected]"}, {"A", "k", "1\rx=2"}, {"A", "k\nx", "1"}, {"A\n", "k", "1"},
      {"A]x", "k", "1"},           {"A", "", "1"},       {"A", "k=x", "1"}, {"A", "[B]", "1"},
      {"A", ";k", "1"},            {"A", " k", "1"},
  };
  auto owner = fromText("[A]\nk=0\n");
  TMemoryIniFile& ini = *owner;
  for (const auto& c : cases)
    EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), EIniFileException) << c.section << "/" << c.key << "/" << c.value;
  TMemIniSection& section = *ini.FindSection("A");
  // Edits made through a section object are checked the same way as writes through the file
  // object.
  EXPECT_THROW(section.AddLine(" [B]"), EIniFileException);
  EXPECT_THROW(section.SetLine(0, "x\ny"), EIniFileException);
  EXPECT_THROW(section.SetBody("k=1\n[B]\n"), EIniFileException);
  // After every refusal the text and the Modified flag are unchanged, so a refused write leaves no
  // partial edit.
  EXPECT_EQ(ini.GetText(), "[A]\nk=0\n");
  EXPECT_FALSE(ini.Modified());
}

TEST(MemoryIniFile, ReadOnlyObjectsIgnoreChanges) {
  TTempDir dir;
  std::string file = dir / "ro.ini";
  WriteTestFile(file, "[A]\nk=1\n");
  TMemoryIniFile ini(file);
  // With the read-only flag set, writes, deletes and erases are dropped without an error, and
  // UpdateFile leaves the file as it was.
  ini.SetReadOnly(true);
  ini.WriteString("A", "k", "2");
  ini.DeleteKey("A", "k");
  ini.EraseSection("A");
  ini.UpdateFile();
  EXPECT_EQ(ini.ReadString("A", "k", ""), "1");
  EXPECT_FALSE(ini.Modified());
  EXPECT_EQ(ReadTestFile(file), "[A]\nk=1\n");
}

TEST(MemoryIniFile, UpdateFileIsAtomicKeepsTheModeAndReportsFailure) {
  TTempDir dir;
  std::string file = dir / "m.ini";
  WriteTestFile(file, "[A]\nk=1\n");
  ::chmod(file.c_str(), 0640);
  TMemoryIniFile ini(file);
  ini.WriteString("A", "k", "2");
  ini.UpdateFile();
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_FALSE(ini.Modified());

  // A file whose folder has gone cannot be written: the caller hears of it.
  std::string lost = dir / "gone/x.ini";
  // The folder of this path never existed: UpdateFile must throw, leave Modified set so the edit
  // is not taken as saved, and create no file.
  TMemoryIniFile orphan(lost);
  orphan.WriteString("A", "k", "1");
  EXPECT_THROW(orphan.UpdateFile(), Exception);
  EXPECT_TRUE(orphan.Modified());
  EXPECT_FALSE(fs::exists(lost));
}

TEST(MemoryIniFile, AnOutsideReplaceRightAfterUpdateFileIsSeen) {
  TTempDir dir;
  std::string file = dir / "m.ini";
  TMemoryIniFile ini(file);
  ini.WriteString("A", "k", "mine");
  // Another program replaces the file the moment ours is in place.
  SetAfterReplaceHook([&] {
    WriteTestFile(file + ".new", "[A]\nk=theirs\n");
    fs::rename(file + ".new", file);
  });
  ini.UpdateFile();
  // Clearing the hook keeps later tests from running it.
  SetAfterReplaceHook(nullptr);
  EXPECT_TRUE(ini.ReloadIfChanged(true));
  EXPECT_EQ(ini.ReadString("A", "k", ""), "theirs");
}

TEST(MemoryIniFile, ReloadIfChangedSeesEveryChangeOnDisk) {
  TTempDir dir;
  std::string file = dir / "r.ini";
  WriteTestFile(file, "[A]\nk=1\n");
  TMemoryIniFile ini(file);
  EXPECT_FALSE(ini.ReloadIfChanged(true));
  // Same size, within the same second.
  WriteTestFile(file, "[A]\nk=2\n");
  // Passing false only reports the change, so the old value 1 is still read; the call with true
  // loads 2, and the next call finds nothing new.
  EXPECT_TRUE(ini.ReloadIfChanged(false));
  EXPECT_EQ(ini.ReadString("A", "k", ""), "1");
  EXPECT_TRUE(ini.ReloadIfChanged(true));
  EXPECT_EQ(ini.ReadString("A", "k", ""), "2");
  EXPECT_FALSE(ini.ReloadIfChanged(true));
  // Our own write is not a change from outside.
  ini.WriteString("A", "k", "3");
  ini.UpdateFile();
  // UpdateFile must update whatever ReloadIfChanged compares; otherwise this call would report the
  // file just written.
  EXPECT_FALSE(ini.ReloadIfChanged(true));
  fs::remove(file);
  // A removed file counts as a change and reloads as empty, with no sections.
  EXPECT_TRUE(ini.ReloadIfChanged(true));
  EXPECT_EQ(ini.SectionCount(), 0);
}

// A write outside a bracket notifies at once; inside nested BeginUpdate calls the notice waits for
// the outermost EndUpdate and comes once. The throwing listener checks that its exception escapes
// neither WriteString nor EndUpdate.
TEST(MemoryIniFile, ListenersHearOnceAfterAnUpdateBracket) {
  TMemoryIniFile ini;
  std::vector<bool> heard;
  ini.AddChangeListener([&](TMemoryIniFile&, bool modified) { heard.push_back(modified); });
  int failing = ini.AddChangeListener([](TMemoryIniFile&, bool) { throw Exception("listener failure"); });
  ini.WriteString("A", "k", "1");
  EXPECT_EQ(heard.size(), 1u);
  ini.BeginUpdate();
  ini.BeginUpdate();
  ini.WriteString("A", "k", "2");
  ini.WriteString("B", "k", "3");
  ini.EndUpdate();
  EXPECT_EQ(heard.size(), 1u);
  ini.EndUpdate();
  EXPECT_EQ(heard, (std::vector<bool>{true, true}));
  // AddChangeListener returns an id, and RemoveChangeListener takes that id.
  ini.RemoveChangeListener(failing);
  ini.BeginUpdate();
  ini.EndUpdate();
  EXPECT_EQ(heard.size(), 2u) << "an empty bracket tells nobody";
}

// Saving on destruction happens only while the file on disk is still the one loaded: in the second
// block the outside write wins, and the third block, which never set SetSaveOnDestroy, writes
// nothing.
TEST(MemoryIniFile, SaveOnDestroyOnlyWhenTheFileWasNotChangedMeanwhile) {
  TTempDir dir;
  std::string file = dir / "d.ini";
  WriteTestFile(file, "[A]\nk=1\n");
  {
    TMemoryIniFile ini(file);
    ini.SetSaveOnDestroy(true);
    ini.WriteString("A", "k", "2");
  }
  EXPECT_EQ(ReadTestFile(file), "[A]\nk=2\n");
  {
    TMemoryIniFile ini(file);
    ini.SetSaveOnDestroy(true);
    ini.WriteString("A", "k", "3");
    WriteTestFile(file, "[A]\nk=other program\n");
  }
  EXPECT_EQ(ReadTestFile(file), "[A]\nk=other program\n");
  {
    TMemoryIniFile ini(file);
    ini.WriteString("A", "k", "4");  // not asked to save
  }
  EXPECT_EQ(ReadTestFile(file), "[A]\nk=other program\n");
}

// Merging by entry keeps the target's comment and m, overwrites k and appends n; merging by whole
// section replaces [A]'s body with the source's, comment included. Both add [C] after a blank
// line.
TEST(MemoryIniFile, MergeByEntryOrByWholeSection) {
  auto source = fromText("[A]\n; from source\nk=new\nn=1\n[C]\nc=1\n");
  auto byEntry = fromText("[A]\n; mine\nk=old\nm=0\n");
  byEntry->Merge(*source, false);
  EXPECT_EQ(byEntry->GetText(), "[A]\n; mine\nk=new\nm=0\nn=1\n\n[C]\nc=1\n");
  auto whole = fromText("[A]\n; mine\nk=old\nm=0\n");
  whole->Merge(*source, true);
  EXPECT_EQ(whole->GetText(), "[A]\n; from source\nk=new\nn=1\n\n[C]\nc=1\n");
}

TEST(MemoryIniFile, StreamsListsAndSections) {
  TMemoryStream in;
  in.WriteString("[A]\r\nk=1\r\n");
  in.SetPosition(0);
  TMemoryIniFile ini;
  ini.LoadFromStream(in);
  EXPECT_EQ(ini.ReadString("A", "k", ""), "1");
  TMemoryStream out;
  ini.SaveToStream(out);
  // The stream output keeps the CRLF breaks of the loaded input.
  EXPECT_EQ(out.ToString(), "[A]\r\nk=1\r\n");

  TStringList lines;
  ini.SaveToStrings(lines);
  EXPECT_EQ(items(lines), (std::vector<std::string>{"[A]", "k=1"}));
  lines.Add("[B]");
  lines.Add("x=2");
  ini.LoadFromStrings(lines);
  // LoadFromStrings replaces the whole content, and the rebuilt text ends every line with CRLF,
  // including the two added lines.
  EXPECT_EQ(ini.GetText(), "[A]\r\nk=1\r\n[B]\r\nx=2\r\n");

  TMemIniSection* b = ini.FindSection("b");
  ASSERT_NE(b, nullptr);
  TStringList body;
  body.Add("; replaced");
  body.Add("y=3");
  // Assign from a plain list replaces the whole body, which is why x is no longer found.
  b->Assign(body);
  EXPECT_EQ(ini.ReadString("B", "y", ""), "3");
  EXPECT_EQ(ini.ReadString("B", "x", "gone"), "gone");
  TStringList back;
  b->AssignTo(back);
  EXPECT_EQ(items(back), (std::vector<std::string>{"; replaced", "y=3"}));

  TDualStringList pairs;
  pairs.AddValue("p", "1");
  pairs.AddValue("q", "two words");
  b->Assign(pairs);
  // Each pair of the TDualStringList is written as name=value on its own CRLF-ended line.
  EXPECT_EQ(b->GetBody(), "p=1\r\nq=two words\r\n");
  EXPECT_EQ(ini.ReadString("B", "q", ""), "two words");

  // An item or a value holding a line break would add lines of its own.
  TDualStringList twoLines;
  twoLines.AddValue("p", "1\ninjected=2");
  EXPECT_THROW(b->Assign(twoLines), EIniFileException);
  TStringList brokenItem;
  brokenItem.Add("p=1\rinjected=2");
  EXPECT_THROW(b->Assign(brokenItem), EIniFileException);
  // Both refused assigns leave the body from the previous assign untouched.
  EXPECT_EQ(b->GetBody(), "p=1\r\nq=two words\r\n");
}

// A folder cannot be read as a file: the constructor must throw an EIniFileException that names
// the path, instead of starting empty.
TEST(MemoryIniFile, AFileThatCannotBeReadIsReportedNotTakenAsEmpty) {
  TTempDir dir;
  std::string folder = dir / "folder.ini";
  fs::create_directory(folder);
  try {
    TMemoryIniFile ini(folder);
    ADD_FAILURE() << "a folder was read as a settings file";
  } catch (const EIniFileException& e) {
    EXPECT_NE(e.Message().find("folder.ini"), std::string::npos) << e.Message();
  }
}

/*
 * Tests the most-recently-used list manager on its own and when stored through the registry-backed
 * settings file or the in-memory one. The fixture points the current-user registry root at a file
 * in a temp folder and turns off the key-close timer. stored() reloads a section into a new
 * manager to show what really reached the store. saveOnChange wires OnChange to Save, so every Add
 * is followed by a save. The last test forks two processes that add to one section at once and
 * checks that no addition is lost.
 */
#include "files/MruMgr.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "files/IniMem.h"
#include "files/SimpleRegIniFile.h"
#include "platform/StringList.h"
#include "tests/common/TestFiles.h"

namespace {

// Key path shared by the stores in these tests; the leading backslash added at each use makes it
// count from the root of the current user instead of below the default folder.
constexpr const char* kKey = "Software\\Orvel\\Quillon2\\MRU";

class MruTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Each test gets its own user registry file inside its temp folder, so every store starts
    // empty.
    SetRegistryRootFile(TRegRootKey::CurrentUser, dir_ / "user.reg", false);
    // With no hook, section keys close after each operation, so no timer callback outlives the
    // test.
    TSimpleRegIniFile::SetKeyCloseTimerHook(nullptr);
  }

  // The items of a history freshly loaded from the registry.
  std::vector<std::string> stored(const std::string& section, int keep = 0) {
    TSimpleRegIniFile store(std::string("\\") + kKey);
    TMruManager mru;
    // keep is set before Load; a KeepItems value stored in the section can still override it, as
    // StoredLimitAndDamagedLimits shows.
    mru.SetKeepItems(keep);
    mru.Load(store, section);
    return mru.Items();
  }

  TTempDir dir_{"quill-mru"};
};

// Saves on every change that needs it, as the owners do.
void saveOnChange(TMruManager& mru, TCustomIniFile& store, const std::string& section) {
  // The lambda copies section but refers to store, so store must outlive the manager's last
  // change.
  mru.OnChange = [&store, section](TMruManager& m, bool needsSaving) {
    if (needsSaving) m.Save(store, section);
  };
}

std::vector<std::string> v(std::initializer_list<const char*> items) { return {items.begin(), items.end()}; }

}  // namespace

// Add moves an existing item to the front, matching without case and keeping the stored spelling;
// adding the current front item does nothing and fires no save.
TEST(MruList, AddMovesIgnoringCaseAndTrimsToTheLimit) {
  TMruManager mru;
  int saves = 0;
  mru.OnChange = [&](TMruManager&, bool needsSaving) { saves += needsSaving; };
  mru.Add("x");
  mru.Add("ABC");
  EXPECT_EQ(saves, 2);
  mru.Add("abc");  // already the newest: nothing happens
  EXPECT_EQ(mru.Items(), v({"ABC", "x"}));
  EXPECT_EQ(saves, 2);
  mru.Add("X");  // moves with its stored spelling
  EXPECT_EQ(mru.Items(), v({"x", "ABC"}));
  EXPECT_EQ(saves, 3);

  mru.SetKeepItems(3);
  mru.Add("c");
  mru.Add("d");
  EXPECT_EQ(mru.Items(), v({"d", "c", "x"}));
  // ABC falls off when d makes four items against a limit of three; that Add's single notification
  // also covers the trim.
  EXPECT_EQ(mru.RemovedItems(), v({"ABC"}));
  mru.SetKeepItems(2);
  EXPECT_EQ(mru.Items(), v({"d", "c"}));
  EXPECT_EQ(saves, 6);  // the two adds and the trim
}

TEST(MruList, CaseSensitiveHistoriesKeepNamesDifferingInCase) {
  TMruManager mru;
  mru.CaseSensitive = true;
  mru.Add("/src/Unit.pas");
  mru.Add("/src/unit.pas");
  EXPECT_EQ(mru.Count(), 2);
}

// Trailing separators are stripped, except from the root path itself, which would otherwise become
// empty.
TEST(MruList, StripPathsKeepsTheRootFolder) {
  TMruManager mru;
  mru.StripPaths = true;
  mru.Add("/usr/lib/");
  mru.Add("/");
  EXPECT_EQ(mru.Items(), v({"/", "/usr/lib"}));
}

// Only trimmed decimal text from 0 upward is taken; negative, too large, non-numeric, empty or
// partly numeric text gives the fallback, 8 here.
TEST(MruList, StoredLimitParsing) {
  struct {
    const char* text;
    int expected;
  } cases[] = {{"12", 12}, {" 7 ", 7}, {"0", 0}, {"-3", 8}, {"999999999", 8}, {"x", 8}, {"", 8}, {"4x", 8}};
  for (const auto& c : cases) EXPECT_EQ(ParseStoredKeepItems(c.text, 8), c.expected) << c.text;
}

// Each item is stored under a number name, MRU lists those names newest first, and KeepItems holds
// the limit. Adding "one" again only rewrites the order, from 2,1 to 1,2.
TEST_F(MruTest, SaveAndLoadRoundTripWithTheLayoutOfTheStore) {
  TSimpleRegIniFile store(std::string("\\") + kKey);
  TMruManager mru;
  saveOnChange(mru, store, "FindMRU");
  mru.Add("one");
  mru.Add("two");
  EXPECT_EQ(store.ReadString("FindMRU", "MRU", ""), "2,1");
  EXPECT_EQ(store.ReadString("FindMRU", "2", ""), "two");
  EXPECT_EQ(store.ReadInteger("FindMRU", "KeepItems", 0), 8);
  mru.Add("one");
  EXPECT_EQ(store.ReadString("FindMRU", "MRU", ""), "1,2");
  EXPECT_EQ(stored("FindMRU"), v({"one", "two"}));
}

// Older sections name entries by letters, with MRU a string of those letters; a multi-digit MRU
// such as 12 in T is one name, not 1 and 2. The new item d is stored as 1 and listed in front of
// the letters.
TEST_F(MruTest, OlderLetterOrderLoadsAndNewEntriesGetNumbers) {
  TSimpleRegIniFile store(std::string("\\") + kKey);
  store.WriteString("S", "MRU", "abc");
  store.WriteString("S", "a", "first");
  store.WriteString("S", "b", "second");
  store.WriteString("S", "c", "third");
  store.WriteString("T", "MRU", "12");
  store.WriteString("T", "12", "only");
  EXPECT_EQ(stored("T"), v({"only"}));

  TMruManager mru;
  mru.Load(store, "S");
  EXPECT_EQ(mru.Items(), v({"first", "second", "third"}));
  saveOnChange(mru, store, "S");
  mru.Add("d");
  EXPECT_EQ(store.ReadString("S", "MRU", ""), "1,a,b,c");
  EXPECT_EQ(store.ReadString("S", "1", ""), "d");
}

// A stored limit of 3 beats the caller's 40; a stored -1 or an out-of-range value is ignored and
// the caller's 4 applies.
TEST_F(MruTest, StoredLimitAndDamagedLimits) {
  TSimpleRegIniFile store(std::string("\\") + kKey);
  for (int i = 1; i <= 5; ++i) store.WriteString("L", std::to_string(i), "t" + std::to_string(i));
  store.WriteString("L", "MRU", "1,2,3,4,5");
  store.WriteString("L", "KeepItems", "3");
  EXPECT_EQ(stored("L", 40), v({"t1", "t2", "t3"}));
  store.WriteInteger("L", "KeepItems", -1);
  EXPECT_EQ(stored("L", 4), v({"t1", "t2", "t3", "t4"}));
  store.WriteString("L", "KeepItems", "2000000000");
  EXPECT_EQ(stored("L", 4).size(), 4u);
}

// With a limit of three, a's entry, named 1, is deleted when it falls off. Adding a again must
// write a new entry, and the later full Save must not delete it, even though a was once among the
// removed items.
TEST_F(MruTest, FallenOffTextsAreDeletedButNotOnceAddedAgain) {
  TSimpleRegIniFile store(std::string("\\") + kKey);
  TMruManager mru;
  mru.SetKeepItems(3);
  saveOnChange(mru, store, "F");
  for (const char* t : {"a", "b", "c", "d"}) mru.Add(t);
  EXPECT_EQ(stored("F"), v({"d", "c", "b"}));
  TStringList names;
  store.ReadSection("F", names);
  EXPECT_EQ(names.IndexOf("1"), -1) << "the stored entry of a is deleted";

  mru.Add("a");  // b falls off, a comes back
  EXPECT_EQ(stored("F"), v({"a", "d", "c"}));
  mru.Add("d");
  // a full save (as after an Assign) must keep a's entry too
  mru.Save(store, "F");
  EXPECT_EQ(stored("F"), v({"d", "a", "c"}));
}

// Load strips every trailing separator, not just the last one, and still keeps / whole.
TEST_F(MruTest, StripPathsLoadDropsAllTrailingSeparators) {
  TSimpleRegIniFile store(std::string("\\") + kKey);
  store.WriteString("P", "MRU", "1,2");
  store.WriteString("P", "1", "/home/u/src//");
  store.WriteString("P", "2", "/");
  TMruManager mru;
  mru.StripPaths = true;
  mru.Load(store, "P");
  EXPECT_EQ(mru.Items(), v({"/home/u/src", "/"}));
}

TEST_F(MruTest, WorksOnAMemoryIniFileToo) {
  TMemoryIniFile ini(dir_ / "h.ini");
  TMruManager mru;
  saveOnChange(mru, ini, "H");
  mru.Add("x");
  mru.Add("y");
  TMemoryIniFile again(dir_ / "h.ini");
  TMruManager loaded;
  loaded.Load(again, "H");
  EXPECT_EQ(loaded.Items(), v({"y", "x"}));
}

// The 30 items go into the registry file in one replacement, counted through SetBeforeReplaceHook.
TEST_F(MruTest, OneSaveIsOneWriteOfTheSettingsFile) {
  TSimpleRegIniFile store(std::string("\\") + kKey);
  TMruManager mru;
  mru.SetKeepItems(40);
  TStringList texts;
  for (int i = 0; i < 30; ++i) texts.Add("text " + std::to_string(i));
  mru.Assign(&texts);
  TRegistryRoot& root = RegistryRoot(TRegRootKey::CurrentUser);
  int writes = 0;
  TRegistryRoot::SetBeforeReplaceHook([&] { ++writes; });
  mru.Save(store, "Bulk");
  TRegistryRoot::SetBeforeReplaceHook(nullptr);
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(stored("Bulk").size(), 30u);
  (void)root;
}

// Each child adds 15 items with no limit to one section and saves after every Add; all 30 must
// survive, so each save has to keep what the other process wrote.
TEST_F(MruTest, TwoProcessesAddingAtOnceKeepEveryAddition) {
  constexpr int kPerProcess = 15;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      bool ok = true;
      try {
        TSimpleRegIniFile store(std::string("\\") + kKey);
        TMruManager mru;
        mru.SetKeepItems(0);
        mru.Load(store, "Shared");
        saveOnChange(mru, store, "Shared");
        for (int i = 0; i < kPerProcess; ++i) mru.Add("p" + std::to_string(c) + "-" + std::to_string(i));
      } catch (...) {
        // Failure is reported through the exit status, because a gtest failure inside a child
        // never reaches the parent; _exit ends the child without running the exit handlers copied
        // from the parent.
        ok = false;
      }
      ::_exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::string> items = stored("Shared");
  std::set<std::string> unique(items.begin(), items.end());
  // Equal unique and total counts mean that no item was lost and none was stored twice.
  EXPECT_EQ(unique.size(), 2u * kPerProcess);
  EXPECT_EQ(items.size(), 2u * kPerProcess);
}

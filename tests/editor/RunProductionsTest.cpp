/*
 * Tests the list of productions: loading the ini sections that have a command, and saving with
 * deleted sections erased and duplicate or empty names refused. It also tests that the list
 * assigns unique ids. The remaining tests cover the tool runner. One checks how it derives the
 * file, folder and argument list from a production and the host's active and project files.
 * Another checks that the last production and the list persist across runner instances through the
 * settings and productions stores.
 */
#include <gtest/gtest.h>

#include "editor/Productions.h"
#include "editor/URun.h"
#include <set>

#include "files/IniMem.h"
#include "platform/StringList.h"
#include "RunTestHost.h"
#include "tests/common/QtTestApp.h"

namespace {

// An id of -1 leaves choosing the id to the list when the production is added.
TProduction Make(const std::string& name, const std::string& command, int32_t id = -1) {
  TProduction p;
  p.Name = name;
  p.Command = command;
  p.ID = id;
  return p;
}

}  // namespace

TEST(Productions, LoadSkipsEmptyCommandsAndGivesEveryProductionAnId) {
  TMemoryIniFile store;
  store.WriteString("make", "Command", "make -C $(Path)");
  store.WriteString("make", "Path", "/src");
  store.WriteString("lint", "Command", "lint %1");
  store.WriteInteger("lint", "ID", 300);
  store.WriteBool("lint", "ViewOutput", true);
  // This section has no Command, so loading skips it and only two productions remain.
  store.WriteString("empty", "FileName", "x");
  TProductions list;
  list.Load(store);
  ASSERT_EQ(list.Count(), 2);
  int make = list.IndexOf("make");
  int lint = list.IndexOf("lint");
  ASSERT_GE(make, 0);
  ASSERT_GE(lint, 0);
  EXPECT_EQ(list[make].Path, "/src");
  EXPECT_EQ(list[lint].ID, 300);
  EXPECT_TRUE(list[lint].ViewOutput);
  // make had no stored ID, so it receives one that is non-negative and distinct from lint's 300,
  // and that id is written back to the store.
  EXPECT_GE(list[make].ID, 0);
  EXPECT_NE(list[make].ID, 300);
  EXPECT_EQ(store.ReadInteger("make", "ID", -1), list[make].ID);  // written back
}

TEST(Productions, SaveWritesEachSectionAndErasesTheRemovedOnes) {
  TMemoryIniFile store;
  store.WriteString("old", "Command", "gone");
  store.WriteString("keep", "Command", "x");
  store.WriteString("keep", "FileName", "/stale");
  TProductions list;
  list.Load(store);
  list.Delete(list.IndexOf("old"));
  // A cleared file name makes Save delete the key rather than write an empty value.
  list[list.IndexOf("keep")].FileName.clear();
  TProduction added = Make("new one", "cc \"%1\"");
  added.IsProject = true;
  list.Add(added);
  list.Save(store);

  EXPECT_FALSE(store.SectionExists("old"));
  EXPECT_FALSE(store.ValueExists("keep", "FileName"));  // an empty file name is deleted
  EXPECT_EQ(store.ReadString("new one", "Command", ""), "cc \"%1\"");
  // Booleans are written as "1" and "0", and ViewOutput is written even at its default.
  EXPECT_EQ(store.ReadString("new one", "IsProject", ""), "1");
  EXPECT_EQ(store.ReadString("new one", "ViewOutput", ""), "0");
  TProductions again;
  again.Load(store);
  EXPECT_EQ(again.Count(), 2);
}

TEST(Productions, TwoProductionsCannotShareOneName) {
  TMemoryIniFile store;
  store.WriteString("a", "Command", "old");
  TProductions list;
  list.Add(Make("a", "one"));
  list.Add(Make("a", "two"));
  // The duplicate is refused before anything is written, so the old command stays in the store.
  EXPECT_THROW(list.Save(store), Exception);
  EXPECT_EQ(store.ReadString("a", "Command", ""), "old");  // nothing written
  TProductions unnamed;
  // An empty name is refused in the same way.
  unnamed.Add(Make("", "x"));
  EXPECT_THROW(unnamed.Save(store), Exception);
}

TEST(Productions, NewIdsAreUnique) {
  TProductions list;
  // Three hundred productions added with id -1 must each receive a distinct id.
  for (int i = 0; i < 300; ++i) list.Add(Make("p" + std::to_string(i), "x"));
  std::set<int32_t> ids;
  for (const TProduction& p : list.Items()) ids.insert(p.ID);
  EXPECT_EQ(ids.size(), 300u);
}

TEST(ToolRunner, PreparesFileFolderAndArgumentsFromTheActiveDocument) {
  EnsureQtApp();
  TFakeRunHost host;
  // The spaces and quotes in this path check that each file argument stays a single, unaltered
  // element.
  host.active = "/p/my dir/a \"b\".pas";
  host.project = "/proj/main.dpr";
  // The runner works with no settings or productions store at all.
  TToolRunner runner(host, nullptr, nullptr);
  struct Case {
    TProduction production;
    std::string file, folder;
    std::vector<std::string> args;
  } cases[] = {
      {Make("c", "compiler \"%1\""), host.active, "/p/my dir", {"compiler", host.active}},
      {Make("c", "cc -I$(PATH) $(filename)"), host.active, "/p/my dir", {"cc", "-I/p/my dir", host.active}},
      {[] {
         TProduction p = Make("proj", "build %1");
         p.IsProject = true;
         p.FileName = "/stored/x.pas";
         return p;
       }(),
       "/proj/main.dpr", "/proj", {"build", "/proj/main.dpr"}},
      {[] {
         TProduction p = Make("stored", "tool $(Path)");
         p.FileName = "/stored/x.pas";
         p.Path = "/elsewhere//";
         return p;
       }(),
       "/stored/x.pas", "/elsewhere", {"tool", "/elsewhere"}},
  };
  for (const Case& c : cases) {
    TPreparedRun run = runner.Prepare(c.production);
    EXPECT_EQ(run.File, c.file) << c.production.Command;
    EXPECT_EQ(run.Folder, c.folder) << c.production.Command;
    EXPECT_EQ(run.Arguments, c.args) << c.production.Command;
  }
}

TEST(ToolRunner, KeepsTheLastProductionAndTheProductionsInTheirStores) {
  EnsureQtApp();
  TFakeRunHost host;
  TMemoryIniFile settings, productions;
  productions.WriteString("make", "Command", "make");
  {
    TToolRunner runner(host, &settings, &productions);
    EXPECT_EQ(runner.Productions().Count(), 1);
    runner.SetLastProductionName("make");
    // A copy is edited and passed to SaveProductions, which writes it to the productions store.
    TProductions list = runner.Productions();
    list.Add(Make("grep", "grep -n x %1"));
    runner.SaveProductions(list);
  }
  TToolRunner again(host, &settings, &productions);
  EXPECT_EQ(again.LastProductionName(), "make");
  EXPECT_EQ(again.Productions().Count(), 2);
  // The last production is kept in the settings store, in section EditFrame under key
  // LastProduction.
  EXPECT_EQ(settings.ReadString("EditFrame", "LastProduction", ""), "make");
}

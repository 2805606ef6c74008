/*
 * Exercises the file-backed settings registry, from its text format to several processes sharing
 * one file. SerializeRegistry and ParseRegistryText turn a TRegNode tree into text and back.
 * TRegKey handles, opened through a root key, read and change that tree, and each change to a
 * writable root is written to its file at once unless a TRegistryUpdate bracket is open. The
 * fixture gives every test fresh root files, and fork-based helpers let a second process read or
 * write the same file, so the tests can check merging, change polling, and crash and failure
 * handling. Replace hooks inject faults at the moment the file is replaced.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Format.h"
#include "tests/common/TestFiles.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Each test gets its own settings folder and points the user and machine
// roots at files in it.
class RegistryTest : public ::testing::Test {
protected:
  // Both roots are registered before any file exists; the config folder appears only when
  // something is first written, which AnUpdateBracketCreatesTheSettingsFolder relies on. The
  // LocalMachine root, registered with true, refuses writes in
  // ReadOnlyRootsReadTheirFileAndRefuseWrites.
  void SetUp() override {
    userFile_ = dir_ / "config/user.reg";
    machineFile_ = dir_ / "machine.reg";
    SetRegistryRootFile(TRegRootKey::CurrentUser, userFile_, false);
    SetRegistryRootFile(TRegRootKey::LocalMachine, machineFile_, true);
  }
  void TearDown() override {
    // The before-replace hook is process-wide, so a hook that exits or throws would otherwise
    // reach the next test.
    TRegistryRoot::SetBeforeReplaceHook(nullptr);
  }

  // Opens or creates a user key for writing; as the tests below show, Open's first flag asks for
  // write access and the second creates missing keys. A failed open is recorded by EXPECT_EQ, and
  // an unopened key is returned.
  TRegKey userKey(const std::string& path) {
    TRegKey key;
    EXPECT_EQ(TRegKey::Open(TRegRootKey::CurrentUser, path, true, true, key), TRegResult::Ok);
    return key;
  }

  // Runs body in a child process and answers its exit status.
  template <class F>
  static pid_t spawn(F body) {
    // The child runs body and leaves with _exit, so no destructor of the fixture and no exit
    // handler of gtest runs in the child; an exception escaping body becomes exit code 99. The
    // parent gets the child's pid.
    pid_t pid = ::fork();
    if (pid == 0) {
      int code = 0;
      try {
        code = body();
      } catch (...) {
        code = 99;
      }
      ::_exit(code);
    }
    return pid;
  }
  static int waitFor(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A normal exit gives its code; a death by signal gives 128 plus the signal number, so a child
    // ended by SIGALRM (14) reports 142, which never equals the 0 the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Every file a test writes lies under this folder, which NamesNeverBecomePaths lists in full.
  TTempDir dir_{"quill-registry"};
  std::string userFile_;
  std::string machineFile_;
};

// Builds a tree with every value kind these tests know. It has the unnamed default value, control
// bytes, a high byte and a zero byte in one string, and an expandable string. It has DWords in
// both byte orders, empty and non-empty binaries, multi-strings with empty items and a QWord held
// as binary. Key and value names are made of quotes, brackets, backslashes and dots, and one value
// sits on the root itself.
TRegNode sampleTree() {
  TRegNode root;
  TRegNode& key = root.AddSubKey("Software").AddSubKey("Orvel");
  key.SetValue("", TRegValue::String("default"));
  // The s suffix makes a std::string literal, so the zero byte and the text after it are kept; a
  // plain char pointer would end at the zero.
  key.SetValue("Text", TRegValue::String("quote \" backslash \\ tab \t newline \n cr \r high \xE9 zero \x00 end"s));
  key.SetValue("Path", TRegValue::String("%HOME%/x", regExpandString));
  key.SetValue("Count", TRegValue::DWord(0x2A));
  key.SetValue("Swapped", TRegValue::DWord(0x01020304, regDWordBigEndian));
  key.SetValue("Bytes", TRegValue::Binary("\x01\x00\xFF"s));
  key.SetValue("NoBytes", TRegValue::Binary(""));
  // Empty items in the middle and at the end check that the list's separators never swallow an
  // empty string.
  key.SetValue("List", TRegValue::MultiString({"a", "", "b", ""}));
  key.SetValue("EmptyList", TRegValue::MultiString({}));
  key.SetValue("Q", TRegValue::Binary("12345678", regQWord));
  key.SetValue("odd \"name\" = [x] \\ ../..", TRegValue::String("v"));
  key.AddSubKey("Empty key");
  key.AddSubKey("..").AddSubKey("% [weird] \xE9 name");
  root.SetValue("RootValue", TRegValue::DWord(1));
  return root;
}

// Values are compared with their container's equality, so order and exact spelling of names count;
// subkeys are walked in step only after their counts are found equal, so ib never passes its end.
bool sameTree(const TRegNode& a, const TRegNode& b) {
  if (a.Values != b.Values || a.SubKeys.size() != b.SubKeys.size()) return false;
  for (auto ia = a.SubKeys.begin(), ib = b.SubKeys.begin(); ia != a.SubKeys.end(); ++ia, ++ib)
    if (ia->first != ib->first || !sameTree(*ia->second, *ib->second)) return false;
  return true;
}

}  // namespace

TEST(RegistryFormat, EveryTypeAndNameSurvivesTheFile) {
  TRegNode tree = sampleTree();
  std::string text = SerializeRegistry(tree);
  auto back = ParseRegistryText(text, "test");
  EXPECT_TRUE(sameTree(tree, *back)) << text;
  // Serializing the parsed tree again must give the same bytes, so one tree has one text form.
  EXPECT_EQ(SerializeRegistry(*back), text);
  // Lookups spelled in another case still reach the key and the value.
  EXPECT_EQ(back->FindSubKey("SOFTWARE")->FindSubKey("orvel")->FindValue("list")->MultiStringItems(),
            (std::vector<std::string>{"a", "", "b", ""}));
  // Every line is printable ASCII.
  for (char c : text) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(static_cast<unsigned char>(c));
}

// Each damaged text must raise ERegistryError whose message names the file in quotes and the
// 1-based line of the fault; a text that parses is reported as a failure.
TEST(RegistryFormat, DamagedFilesAreReportedWithTheirLine) {
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"something else\n", "line 1: not a settings file"},
      {"orvel-registry 2\n", "line 1: format version 2 is newer"},
      {"orvel-registry 1\n[A]\n\"x\"=sz:\"open\n", "line 3: closing quote expected"},
      {"orvel-registry 1\n[A]\n\"x\"=dword:\n", "line 3: hexadecimal number expected"},
      {"orvel-registry 1\n[A]\n\"x\"=binary:0\n", "line 3: hex byte expected"},
      {"orvel-registry 1\n[A\\\\B]\n", "line 2: bad key path"},
      {"orvel-registry 1\n[A]\n\"x\"=float:1\n", "line 3: unknown value type \"float\""},
      {"orvel-registry 1\n[A]\n\"x\"=sz:\"a\" trailing\n", "line 3: text after the value"},
      {"orvel-registry 1\n[A]\n\"x\"=sz:\"\\q\"\n", "line 3: unknown escape"},
  };
  for (const Case& c : cases) {
    try {
      ParseRegistryText(c.text, "f.reg");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ERegistryError& e) {
      EXPECT_NE(e.Message().find("\"f.reg\""), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
    }
  }
}

TEST_F(RegistryTest, KeysValuesAndEnumeration) {
  TRegKey key = userKey("Software\\Orvel\\Quillon2");
  EXPECT_EQ(key.SetString("Name", "value"), TRegResult::Ok);
  EXPECT_EQ(key.SetString("", "default"), TRegResult::Ok);
  EXPECT_EQ(key.SetDWord("Count", 7), TRegResult::Ok);
  TRegKey sub;
  // The two-level path creates MRU and MRU\Files in one call.
  ASSERT_EQ(key.OpenSubKey("MRU\\Files", true, true, sub), TRegResult::Ok);
  sub.SetString("1", "a");

  // Names compare without regard to case; values keep their creation order.
  TRegKey again;
  ASSERT_EQ(TRegKey::Open(TRegRootKey::CurrentUser, "SOFTWARE\\orvel\\QUILLON2", false, false, again), TRegResult::Ok);
  EXPECT_EQ(again.GetValue("name")->Data, "value");
  EXPECT_EQ(again.GetValue("")->Data, "default");
  // Values keep creation order with the default value in its place, and only direct subkeys are
  // listed.
  EXPECT_EQ(again.ValueNames(), (std::vector<std::string>{"Name", "", "Count"}));
  EXPECT_EQ(again.SubKeyNames(), (std::vector<std::string>{"MRU"}));
  // again was opened without write access, so writing through it is refused even though the same
  // key is writable through key.
  EXPECT_EQ(again.SetString("x", "y"), TRegResult::AccessDenied);

  // Deletion matches names without regard to case, and deleting the same value a second time
  // reports NotFound.
  EXPECT_EQ(key.DeleteValue("NAME"), TRegResult::Ok);
  EXPECT_EQ(key.DeleteValue("Name"), TRegResult::NotFound);
  EXPECT_FALSE(key.ValueExists("Name"));
  // An empty subkey name is refused; deleting MRU also removes MRU\Files, and the handle sub then
  // sees its key gone.
  EXPECT_EQ(key.DeleteSubKeyTree(""), TRegResult::InvalidName);
  EXPECT_EQ(key.DeleteSubKeyTree("mru"), TRegResult::Ok);
  EXPECT_FALSE(sub.Exists());
  EXPECT_TRUE(key.SubKeyNames().empty());

  TRegKey missing;
  EXPECT_EQ(TRegKey::Open(TRegRootKey::CurrentUser, "No\\Such", false, false, missing), TRegResult::NotFound);
  // An empty component between two backslashes is an invalid name, as is a component of 256
  // characters.
  EXPECT_EQ(TRegKey::Open(TRegRootKey::CurrentUser, "A\\\\B", true, true, missing), TRegResult::InvalidName);
  EXPECT_EQ(TRegKey::Open(TRegRootKey::CurrentUser, std::string(256, 'k'), true, true, missing),
            TRegResult::InvalidName);
}

TEST_F(RegistryTest, ChangesAreInTheFileAtOnceAndReadBackByAFreshProcess) {
  TRegKey key = userKey("Software\\Orvel");
  key.SetValue("List", TRegValue::MultiString({"", "x", ""}));
  // The file already holds the list right after SetValue, with no bracket; each empty item is
  // written as a pair of quotes.
  EXPECT_NE(ReadTestFile(userFile_).find("\"List\"=multi_sz:\"\",\"x\",\"\""), std::string::npos);
  pid_t child = spawn([&] {
    // A process that never saw the tree reads the file.
    SetRegistryRootFile(TRegRootKey::CurrentUser, userFile_, false);
    TRegKey k;
    if (TRegKey::Open(TRegRootKey::CurrentUser, "Software\\Orvel", false, false, k) != TRegResult::Ok) return 1;
    return k.GetValue("List")->MultiStringItems() == std::vector<std::string>{"", "x", ""} ? 0 : 2;
  });
  EXPECT_EQ(waitFor(child), 0);
}

TEST_F(RegistryTest, NamesNeverBecomePaths) {
  TRegKey key = userKey("..");
  TRegKey sub;
  // Key and value names made of dots, slashes and backslashes are stored only as names: the
  // recursive listing of the test folder afterwards finds just the config folder, the user file
  // and its lock file.
  ASSERT_EQ(key.OpenSubKey("..\\..\\etc", true, true, sub), TRegResult::Ok);
  sub.SetString("../../../escape", "x");
  sub.SetString("/tmp/abs", "x");
  sub.SetString("a\\b", "x");
  std::vector<std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(dir_.Path())) entries.push_back(e.path().filename().string());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"config", "user.reg", "user.reg.lock"}));
  // A backslash inside a value name stays part of the name, while in a key path it separates
  // levels.
  EXPECT_EQ(sub.GetValue("a\\b")->Data, "x");
}

TEST_F(RegistryTest, ReadOnlyRootsReadTheirFileAndRefuseWrites) {
  WriteTestFile(machineFile_, "orvel-registry 1\n[SOFTWARE\\Vendor]\n\"Version\"=dword:00000003\n");
  SetRegistryRootFile(TRegRootKey::LocalMachine, machineFile_, true);
  TRegKey key;
  // A write open of an existing key on the read-only root is refused; the same open without write
  // access succeeds next.
  EXPECT_EQ(TRegKey::Open(TRegRootKey::LocalMachine, "Software\\Vendor", true, true, key), TRegResult::AccessDenied);
  ASSERT_EQ(TRegKey::Open(TRegRootKey::LocalMachine, "Software\\Vendor", false, false, key), TRegResult::Ok);
  uint32_t v = 0;
  EXPECT_TRUE(key.GetValue("Version")->GetDWord(v));
  EXPECT_EQ(v, 3u);
  // The Users root has no file in this fixture and refuses a write open of its top key as well.
  EXPECT_EQ(TRegKey::Open(TRegRootKey::Users, "", true, false, key), TRegResult::AccessDenied);
}

TEST_F(RegistryTest, ADamagedFileIsKeptAndReported) {
  fs::create_directories(dir_ / "config");
  const std::string damaged = "orvel-registry 1\n[Software]\n\"x\"=sz:\"unterminated\n";
  WriteTestFile(userFile_, damaged);
  TRegistryRoot& root = RegistryRoot(TRegRootKey::CurrentUser);
  // Loading the damaged file records the parse error with its line instead of throwing.
  EXPECT_NE(root.LoadError().find("line 3"), std::string::npos) << root.LoadError();
  TRegKey key;
  // The damaged tree reads as empty, and write opens are refused, so the user's file stays byte
  // for byte as it was.
  EXPECT_EQ(TRegKey::Open(TRegRootKey::CurrentUser, "Software", false, false, key), TRegResult::NotFound);
  EXPECT_EQ(TRegKey::Open(TRegRootKey::CurrentUser, "Software", true, true, key), TRegResult::AccessDenied);
  EXPECT_EQ(ReadTestFile(userFile_), damaged);
  // Once the user repairs it, it is read again.
  WriteTestFile(userFile_, "orvel-registry 1\n[Software]\n\"x\"=sz:\"fixed\"\n");
  // LoadError reflects the repaired file without the root being registered again, so the root
  // reads its file anew when it changes.
  EXPECT_EQ(root.LoadError(), "");
  ASSERT_EQ(TRegKey::Open(TRegRootKey::CurrentUser, "Software", true, false, key), TRegResult::Ok);
  EXPECT_EQ(key.GetValue("x")->Data, "fixed");
}

TEST_F(RegistryTest, OtherProcessesChangesAreSeenAndAnnounced) {
  TRegKey key = userKey("Software\\Orvel");
  key.SetString("v", "1");
  TRegistryRoot& root = RegistryRoot(TRegRootKey::CurrentUser);
  int calls = 0;
  int id = root.AddChangeListener([&](TRegistryRoot&) { ++calls; });
  // A first poll settles whatever the earlier write left pending, and the counter is reset so only
  // later notifications count.
  root.PollChanges();
  calls = 0;
  uint64_t generation = root.Generation();
  EXPECT_FALSE(root.PollChanges());
  EXPECT_EQ(key.GetValue("v")->Data, "1");
  EXPECT_EQ(root.Generation(), generation) << "an unchanged file is not read again";

  // Same size, same second: the other process's value is still seen.
  EXPECT_EQ(waitFor(spawn([&] {
              TRegKey k;
              // The forked child inherits this process's root and writes one character over
              // another, so the file keeps its size and most likely its modification second; the
              // poll must still see the change.
              TRegKey::Open(TRegRootKey::CurrentUser, "Software\\Orvel", true, false, k);
              k.SetString("v", "2");
              return 0;
            })),
            0);
  // One poll announces one change to the listener and raises the generation.
  EXPECT_TRUE(root.PollChanges());
  EXPECT_EQ(calls, 1);
  EXPECT_GT(root.Generation(), generation);
  EXPECT_EQ(key.GetValue("v")->Data, "2");
  // A write by this process notifies listeners too, once per real change.
  key.SetString("v", "3");
  EXPECT_EQ(calls, 2);
  key.SetString("v", "3");
  EXPECT_EQ(calls, 2) << "writing the same value changes nothing";
  // The listener captures the local counter by reference, so it is removed before the counter goes
  // out of scope.
  root.RemoveChangeListener(id);
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceKeepAllTheirValues) {
  // The key exists before the fork, so both writers open an existing key.
  userKey("Software\\Race");
  constexpr int kValues = 60;
  auto writer = [&](const char* prefix) {
    return spawn([&, prefix] {
      TRegKey k;
      if (TRegKey::Open(TRegRootKey::CurrentUser, "Software\\Race", true, true, k) != TRegResult::Ok) return 1;
      for (int i = 0; i < kValues; ++i) {
        k.SetDWord(Format("%s%d", prefix, i), static_cast<uint32_t>(i));
        if (i % 10 == 0) {
          TRegKey sub;
          k.OpenSubKey(Format("%s-sub%d", prefix, i), true, true, sub);
        }
      }
      return 0;
    });
  };
  pid_t a = writer("a"), b = writer("b");
  EXPECT_EQ(waitFor(a), 0);
  EXPECT_EQ(waitFor(b), 0);
  TRegKey key = userKey("Software\\Race");
  // Each writer adds 60 values and a subkey at i = 0, 10, ..., 50, six in all; 120 values and 12
  // subkeys are all present only if every write merged with the other process's latest file
  // instead of replacing it.
  EXPECT_EQ(key.ValueNames().size(), 2u * kValues);
  EXPECT_EQ(key.SubKeyNames().size(), 2u * kValues / 10);
  uint32_t v = 0;
  EXPECT_TRUE(key.GetValue("b59")->GetDWord(v));
  EXPECT_EQ(v, 59u);
}

TEST_F(RegistryTest, AnUpdateBracketWritesOnceAndKeepsOtherProcessesValues) {
  TRegKey key = userKey("Software\\Orvel");
  key.SetString("base", "0");
  const std::string before = ReadTestFile(userFile_);
  {
    // While the bracket lives, changes stay in this process and the file keeps its old bytes; the
    // file is written when the bracket closes.
    TRegistryUpdate update(RegistryRoot(TRegRootKey::CurrentUser));
    key.SetString("mine", "1");
    key.DeleteValue("base");
    EXPECT_EQ(key.GetValue("mine")->Data, "1") << "the process reads its own changes";
    EXPECT_EQ(ReadTestFile(userFile_), before) << "nothing written before the bracket closes";
    EXPECT_EQ(waitFor(spawn([&] {
                // Another process: it has no bracket of its own.
                SetRegistryRootFile(TRegRootKey::CurrentUser, userFile_, false);
                TRegKey k;
                TRegKey::Open(TRegRootKey::CurrentUser, "Software\\Orvel", true, false, k);
                k.SetString("theirs", "2");
                return 0;
              })),
              0);
    // GetValue returns an optional; value_or turns a missing value into an empty one, so the check
    // fails instead of dereferencing nothing. Reading inside the bracket sees the other process's
    // value with this process's pending set and delete applied on top.
    EXPECT_EQ(key.GetValue("theirs").value_or(TRegValue{}).Data, "2");
    EXPECT_EQ(key.GetValue("mine").value_or(TRegValue{}).Data, "1") << "kept changes apply to the re-read file";
    EXPECT_FALSE(key.ValueExists("base"));
  }
  // After the bracket closes, a fresh reader of the file finds both processes' values and not the
  // deleted one.
  pid_t child = spawn([&] {
    SetRegistryRootFile(TRegRootKey::CurrentUser, userFile_, false);
    TRegKey k;
    TRegKey::Open(TRegRootKey::CurrentUser, "Software\\Orvel", false, false, k);
    return k.GetValue("mine") && k.GetValue("theirs") && !k.GetValue("base") ? 0 : 1;
  });
  EXPECT_EQ(waitFor(child), 0);
}

TEST_F(RegistryTest, AnUpdateBracketCreatesTheSettingsFolder) {
  // A first start: the settings folder does not exist yet.
  ASSERT_FALSE(fs::exists(dir_ / "config"));
  {
    // The bracket opens before the key or the config folder exists; closing it writes the file and
    // creates the folder.
    TRegistryUpdate update(RegistryRoot(TRegRootKey::CurrentUser));
    TRegKey key = userKey("Software\\Orvel");
    key.SetString("first", "1");
  }
  EXPECT_NE(ReadTestFile(userFile_).find("\"first\"=sz:\"1\""), std::string::npos);
}

TEST_F(RegistryTest, ACrashBeforeTheRenameLeavesTheOldFile) {
  TRegKey key = userKey("Software\\Orvel");
  key.SetString("kept", "old");
  const std::string before = ReadTestFile(userFile_);
  pid_t child = spawn([&] {
    // The hook runs in the child just before its new file replaces the old one; _exit(42) stands
    // for a crash at that moment and is told apart from other exits by its code.
    TRegistryRoot::SetBeforeReplaceHook([] { ::_exit(42); });
    TRegKey k;
    TRegKey::Open(TRegRootKey::CurrentUser, "Software\\Orvel", true, false, k);
    k.SetString("kept", "new");
    return 0;
  });
  EXPECT_EQ(waitFor(child), 42);
  // The old file is untouched, the parent's cached value is unchanged, and nothing the child left
  // behind counts as a damaged file.
  EXPECT_EQ(ReadTestFile(userFile_), before);
  EXPECT_EQ(key.GetValue("kept")->Data, "old");
  EXPECT_EQ(RegistryRoot(TRegRootKey::CurrentUser).LoadError(), "");
  // A later write by the parent must not carry the crashed child's value into the file.
  key.SetString("after", "ok");
  EXPECT_EQ(key.GetValue("kept")->Data, "old");
}

TEST_F(RegistryTest, AFailedWriteRaisesAndDropsTheChange) {
  TRegKey key = userKey("Software\\Orvel");
  key.SetString("a", "1");
  // The hook throws a stream error right before the replace, and SetString reports it as
  // ERegistryError.
  TRegistryRoot::SetBeforeReplaceHook([] { throw EStreamError("disk full"); });
  EXPECT_THROW(key.SetString("a", "2"), ERegistryError);
  // Cleared at once so the reads below run without the hook.
  TRegistryRoot::SetBeforeReplaceHook(nullptr);
  // The failed change is dropped from memory as well, so the key and the file both still hold 1.
  EXPECT_EQ(key.GetValue("a")->Data, "1");
  EXPECT_NE(ReadTestFile(userFile_).find("\"a\"=sz:\"1\""), std::string::npos);
}

TEST(RegistryEnvironment, ExpandsSetVariablesOnly) {
  ::setenv("QUILL_TEST_VAR", "value", 1);
  ::unsetenv("QUILL_TEST_UNSET");
  // Only variables that are set are expanded. Trace of the fourth case: the first two percent
  // signs enclose an unset name, so "%QUILL_TEST_UNSET" is copied and the scan resumes at the
  // second sign, which with the third encloses QUILL_TEST_VAR and becomes value. A lone percent
  // sign, or two with no name between, stays as written.
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"%QUILL_TEST_VAR%", "value"},
      {"a%QUILL_TEST_VAR%b%QUILL_TEST_VAR%", "avaluebvalue"},
      {"%QUILL_TEST_UNSET%", "%QUILL_TEST_UNSET%"},
      {"%QUILL_TEST_UNSET%QUILL_TEST_VAR%", "%QUILL_TEST_UNSETvalue"},
      {"100%", "100%"},
      {"%%", "%%"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandEnvironmentStrings(c.in), c.out) << c.in;
}

TEST(RegistryData, TheShippedRootsAreValidSettingsFiles) {
  // Both data files shipped with the sources must parse without error.
  for (const char* name : {"machine.reg", "classes.reg"}) {
    std::string file = std::string(QUILL_SOURCE_DIR) + "/data/" + name;
    EXPECT_NO_THROW(ParseRegistryText(ReadTestFile(file), file)) << file;
  }
  auto classes = ParseRegistryText(ReadTestFile(std::string(QUILL_SOURCE_DIR) + "/data/classes.reg"), "classes.reg");
  // classes.reg maps the ISO-8859-2 charset to code page 1250 under MIME\Database\Charset.
  const TRegNode* charset = classes->FindSubKey("MIME")->FindSubKey("Database")->FindSubKey("Charset");
  ASSERT_NE(charset, nullptr);
  uint32_t codePage = 0;
  EXPECT_TRUE(charset->FindSubKey("ISO-8859-2")->FindValue("Codepage")->GetDWord(codePage));
  EXPECT_EQ(codePage, 1250u);
}

TEST(RegistryFolders, TheUserFolderFollowsTheEnvironment) {
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  } saved[] = {{"ORVEL_CONFIG_HOME", {}}, {"XDG_CONFIG_HOME", {}}, {"HOME", {}}};
  // The three variables are saved here and restored or unset at the end, so later tests see the
  // environment they started with.
  for (Saved& s : saved)
    if (const char* v = std::getenv(s.name)) s.value = v;
  ::setenv("HOME", "/home/u", 1);
  ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
  ::setenv("ORVEL_CONFIG_HOME", "/orvel", 1);
  // ORVEL_CONFIG_HOME is used as is; without it an absolute XDG_CONFIG_HOME gets orvel appended;
  // otherwise the folder is HOME/.config/orvel.
  EXPECT_EQ(UserConfigDir(), "/orvel");
  ::unsetenv("ORVEL_CONFIG_HOME");
  EXPECT_EQ(UserConfigDir(), "/xdg/orvel");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(UserConfigDir(), "/home/u/.config/orvel");
  for (const Saved& s : saved) {
    if (s.value)
      ::setenv(s.name, s.value->c_str(), 1);
    else
      ::unsetenv(s.name);
  }
}

TEST_F(RegistryTest, AnOutsideReplaceRightAfterOurWriteIsNotMissed) {
  TRegKey key = userKey("Software\\Orvel");
  key.SetString("a", "1");
  // Another program replaces the file the moment ours is in place.
  SetAfterReplaceHook([&] {
    WriteTestFile(userFile_ + ".other", "orvel-registry 1\n[Software\\Orvel]\n\"a\"=sz:\"outside\"\n");
    std::filesystem::rename(userFile_ + ".other", userFile_);
  });
  key.SetString("a", "2");
  SetAfterReplaceHook(nullptr);
  // The key reads the outside value, so the root does not take its own write as the file's current
  // content.
  EXPECT_EQ(key.GetValue("a")->Data, "outside");
}

TEST_F(RegistryTest, AKeyWithManyValuesParsesInLinearTime) {
  // A scan per value made this take minutes; it takes well under a second.
  constexpr int kValues = 200000;
  std::string text = "orvel-registry 1\n[K]\n";
  for (int i = 0; i < kValues; ++i) text += "\"value" + std::to_string(i) + "\"=dword:00000001\n";
  // A name differing only in case replaces value7 in place, so the key still holds 200000 values
  // and value7 reads 2.
  text += "\"VALUE7\"=dword:00000002\n";  // the same name in another case replaces it
  pid_t child = spawn([&] {
    ::alarm(60);
    std::unique_ptr<TRegNode> root = ParseRegistryText(text, "big.reg");
    const TRegNode* k = root->FindSubKey("k");
    uint32_t n = 0;
    // Return codes 1 to 4 tell which check failed.
    if (!k || k->Values.size() != kValues) return 1;
    if (!k->FindValue("Value7")->GetDWord(n) || n != 2) return 2;
    if (!k->FindValue("value199999") || k->FindValue("value200000")) return 3;
    TRegNode copy;
    // On a plain node, deleting the even names by their upper-case spelling leaves 500 values in
    // creation order, starting with v1.
    for (int i = 0; i < 1000; ++i) copy.SetValue("v" + std::to_string(i), TRegValue::DWord(static_cast<uint32_t>(i)));
    for (int i = 0; i < 1000; i += 2) copy.DeleteValue("V" + std::to_string(i));
    if (copy.Values.size() != 500 || copy.Values.front().first != "v1" || !copy.FindValue("v999")->GetDWord(n) || n != 999)
      return 4;
    return 0;
  });
  EXPECT_EQ(waitFor(child), 0);
}

// The viewer window offscreen: loading and storing with their safety rules,
// UTF-16 round trips checked with iconv and cmp, modes checked with stat,
// auto-refresh over appends and touches, edit mode, the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "files/SimpleRegIniFile.h"
#include "platform/FileStamp.h"
#include "platform/MessageDialogs.h"
#include "tests/common/QtTestApp.h"
#include "tests/common/TestFiles.h"
#include "tests/viewer/ToolOutput.h"
#include "textbuf/TextEditor.h"
#include "viewer/HexView.h"
#include "viewer/UFileViewer.h"
#include "viewer/ViewerFiles.h"

namespace {

// Each viewer test gets a fresh temporary folder whose "cache" subfolder becomes XDG_CACHE_HOME,
// so backups land inside it. It also gets a recording sink that answers message dialogs from
// queued answers and keeps their texts. cache can be built from dir because dir is declared, and
// so constructed, first.
struct ViewerFixture : testing::Test {
  ViewerFixture() : cache(dir / "cache") {
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    // scoped is declared after sink, so it is destroyed first, and the sink outlives its
    // installation.
    scoped = std::make_unique<TScopedMessageSink>(sink);
  }
  ~ViewerFixture() override { ::unsetenv("XDG_CACHE_HOME"); }

  QApplication& app = EnsureQtApp();
  TTempDir dir;
  std::string cache;
  TRecordingMessageSink sink;
  std::unique_ptr<TScopedMessageSink> scoped;
};

// Returns only the permission and special bits, or 0 when stat fails.
mode_t modeOf(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST_F(ViewerFixture, Utf16FilesStoreBackByteForByte) {
  if (!ToolAvailable("iconv") || !ToolAvailable("cmp")) GTEST_SKIP() << "iconv or cmp is missing";
  // The same text is converted by iconv into each byte order. A copy taken before loading is the
  // reference that cmp compares the stored file against.
  for (const std::string order : {"UTF-16LE", "UTF-16BE"}) {
    const std::string utf8 = dir / "text.utf8";
    WriteTestFile(utf8, "\xef\xbb\xbfZa\xc5\xbe\xc3\xad \xc4\x8d\x65sk\xc3\xbd\r\nline two\n");
    const std::string file = dir / ("text-" + order);
    ASSERT_EQ(std::system(("iconv -f UTF-8 -t " + order + " '" + utf8 + "' > '" + file + "'").c_str()), 0);
    const std::string original = dir / ("orig-" + order);
    std::filesystem::copy_file(file, original);
    TFViewer viewer;
    ASSERT_TRUE(viewer.LoadFile(file));
    EXPECT_EQ(viewer.ConvertedFlags() & cfUnicode, cfUnicode) << order;
    EXPECT_NE(viewer.windowTitle().toStdString().find("[Converted]"), std::string::npos);
    EXPECT_EQ(viewer.ShownText().substr(0, 2), "Za");
    sink.QueueAnswer(mrYes);  // store converted back
    ASSERT_TRUE(viewer.StoreFile());
    // cmp -s exits with 0 only when the two files are identical.
    EXPECT_EQ(std::system(("cmp -s '" + file + "' '" + original + "'").c_str()), 0) << order;
  }
}

TEST_F(ViewerFixture, Utf16WithAnOddLastByteKeepsIt) {
  const std::string file = dir / "odd.txt";
  // Seven bytes, an odd count, so the last byte does not complete a 16-bit unit.
  const std::string bytes("\xff\xfe" "a\0b\0" "c", 7);
  WriteTestFile(file, bytes);
  TFViewer viewer;
  // Turns off the question about storing converted text, so only a note about the odd byte can
  // ask.
  viewer.SetAutoCvt(acAll & ~acAskStoreConverted);
  ASSERT_TRUE(viewer.LoadFile(file));
  sink.QueueAnswer(mrYes);  // a note about the odd byte may ask
  ASSERT_TRUE(viewer.StoreFile());
  // The stored file must equal the original, including its single trailing byte.
  EXPECT_EQ(ReadTestFile(file), bytes);
}

TEST_F(ViewerFixture, DumpCommandGetsTheFileAsOneArgumentAndKeepsOtherPercents) {
  const std::string file = dir / "two words.exe";
  WriteTestFile(file, "MZ");
  // The file name contains a space. The expected echo output shows it arrives whole in the
  // brackets, while "100%" and "%d" pass through unchanged.
  TSimpleRegIniFile(kViewerRegistryKey).WriteString("Default", "DumpCmd", "echo [%s] 100% %d");
  TFViewer viewer;
  TViewerOptions options;
  options.FileName = file;
  options.Mode = vmDump;
  viewer.Start(options);
  EXPECT_EQ(viewer.ShownText(), "[" + file + "] 100% %d\n");
  EXPECT_EQ(viewer.ConvertedFlags() & cfDump, cfDump);
  // "-dump" on a file that is no image shows it as text.
  WriteTestFile(file, "plain");
  options.DumpDetectPending = true;
  TFViewer second;
  second.Start(options);
  EXPECT_EQ(second.ViewMode(), vmText);
  EXPECT_EQ(second.ShownText(), "plain");
}

TEST_F(ViewerFixture, LostCharactersAreAskedAboutBeforeStoring) {
  const std::string file = dir / "greek.txt";
  WriteTestFile(file, std::string("\xff\xfe\xb1\x03x\0", 6));  // alpha has no place in code page 1250
  TFViewer viewer;
  viewer.SetAutoCvt(acAll & ~acAskStoreConverted);
  ASSERT_TRUE(viewer.LoadFile(file));
  // Answering No to the lost-character question must make StoreFile fail and leave the original
  // six bytes unchanged.
  sink.QueueAnswer(mrNo);
  EXPECT_FALSE(viewer.StoreFile());
  EXPECT_EQ(ReadTestFile(file), std::string("\xff\xfe\xb1\x03x\0", 6));
  ASSERT_FALSE(sink.Texts().empty());
  // The last recorded message is that question, and it must contain a quoted question mark.
  EXPECT_NE(sink.Texts().back().find("\"?\""), std::string::npos);
}

TEST_F(ViewerFixture, StoringKeepsTheModeAndLeavesAPrivateBackup) {
  const std::string file = dir / "script.sh";
  WriteTestFile(file, "echo one\n");
  ::chmod(file.c_str(), 0750);
  TFViewer viewer;
  ASSERT_TRUE(viewer.LoadFile(file));
  viewer.SetEditMode(true);
  viewer.Editor()->SetText("echo two\n");
  ASSERT_TRUE(viewer.StoreFile());
  EXPECT_EQ(ReadTestFile(file), "echo two\n");
  EXPECT_EQ(modeOf(file), 0750u);
  // Backups go to an "orvel" folder under the cache with mode 0700. A "~" is put before the
  // extension, so script.sh becomes script.~sh, kept with mode 0600 and the old content.
  EXPECT_EQ(modeOf(cache + "/orvel"), 0700u);
  EXPECT_EQ(ReadTestFile(cache + "/orvel/script.~sh"), "echo one\n");
  EXPECT_EQ(modeOf(cache + "/orvel/script.~sh"), 0600u);
  // A successful store clears the editor's modified flag.
  EXPECT_FALSE(viewer.Editor()->Modified());
}

TEST_F(ViewerFixture, ABackupNeverFollowsALinkInTheBackupFolder) {
  const std::string file = dir / "notes.txt";
  WriteTestFile(file, "old\n");
  const std::string victim = dir / "victim";
  WriteTestFile(victim, "keep\n");
  std::filesystem::create_directories(cache + "/orvel");
  ::chmod((cache + "/orvel").c_str(), 0700);
  // A symbolic link sits at the exact backup name and points at another file. WriteBackupCopy must
  // throw rather than write through it.
  std::filesystem::create_symlink(victim, cache + "/orvel/notes.~txt");
  EXPECT_THROW(WriteBackupCopy(file), std::exception);
  EXPECT_EQ(ReadTestFile(victim), "keep\n");
}

TEST_F(ViewerFixture, ReadOnlyQuestionOnlyWithoutWritePermission) {
  const std::string file = dir / "ro.txt";
  WriteTestFile(file, "abc\n");
  TFViewer viewer;
  ASSERT_TRUE(viewer.LoadFile(file));
  // A writable file stores without any message mentioning read-only.
  ASSERT_TRUE(viewer.StoreFile());
  for (const std::string& text : sink.Texts()) EXPECT_EQ(text.find("read-only"), std::string::npos) << text;
  // Root bypasses permission bits, so the 0444 step below would not block storing.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  ::chmod(file.c_str(), 0444);
  sink.QueueAnswer(mrNo);
  EXPECT_FALSE(viewer.StoreFile());
  EXPECT_NE(sink.Texts().back().find("read-only"), std::string::npos);
}

TEST_F(ViewerFixture, AFileThatCouldNotBeReadIsNeverStoredOver) {
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TFViewer viewer;
  EXPECT_FALSE(viewer.LoadFile(fifo));  // returns at once: no writer is waited for
  ASSERT_FALSE(sink.Texts().empty());
  EXPECT_NE(sink.Texts()[0].find("not a regular file"), std::string::npos);
  // After a failed load, storing under the same name is refused, so the special file is never
  // written to. Storing under another name still succeeds.
  EXPECT_FALSE(viewer.StoreFile());
  EXPECT_TRUE(viewer.StoreFile(dir / "copy.txt"));  // Save As still works

  // "-store" on an unreadable file ends with a failure and leaves it alone.
  const std::string locked = dir / "locked.txt";
  WriteTestFile(locked, "secret\n");
  // As root, mode 0 would not block reading, so this part runs only for other users.
  if (::geteuid() != 0) {
    ::chmod(locked.c_str(), 0);
    TViewerOptions options;
    options.FileName = locked;
    options.Store = true;
    TFViewer storer;
    // Start returns 1 for the failed store. The mode is restored before the content is read back
    // to check it.
    EXPECT_EQ(storer.Start(options), 1);
    ::chmod(locked.c_str(), 0600);
    EXPECT_EQ(ReadTestFile(locked), "secret\n");
  }
}

TEST_F(ViewerFixture, DelfileDeletesOnlyAfterASuccessfulRead) {
  const std::string file = dir / "temp.txt";
  WriteTestFile(file, "shown\n");
  TViewerOptions options;
  options.FileName = file;
  options.DeleteFile = true;
  TFViewer viewer;
  // With DeleteFile, a successful read makes Start return -1 and delete the file. The text stays
  // shown and the viewer keeps no file name.
  EXPECT_EQ(viewer.Start(options), -1);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(viewer.ShownText(), "shown\n");
  EXPECT_TRUE(viewer.FileName().empty());

  // A fifo fails to load, so the delete option must leave it in place.
  const std::string fifo = dir / "fifo";
  ::mkfifo(fifo.c_str(), 0600);
  options.FileName = fifo;
  TFViewer second;
  second.Start(options);
  EXPECT_TRUE(std::filesystem::exists(fifo));
}

TEST_F(ViewerFixture, AutoRefreshReadsTheTailOfAGrownFileAndWholeAfterReplace) {
  const std::string file = dir / "app.log";
  WriteTestFile(file, "line 1\n");
  TFViewer viewer;
  ASSERT_TRUE(viewer.LoadFile(file));
  // The hex presentation holds its own bytes, which tail reads must grow as well: four 7-byte
  // lines give 28.
  viewer.SetViewMode(vmHex);
  // Whole reads are counted from here, so only the refresh reads are measured.
  const int64_t wholeBefore = viewer.WholeReads();
  for (int i = 2; i <= 4; ++i) {
    std::system(("echo 'line " + std::to_string(i) + "' >> '" + file + "'").c_str());
    viewer.AutoRefreshTick();
  }
  EXPECT_EQ(viewer.ShownText(), "line 1\nline 2\nline 3\nline 4\n");
  // Each of the three appends is picked up by reading only the new tail, with no whole read.
  EXPECT_EQ(viewer.TailReads(), 3);
  EXPECT_EQ(viewer.WholeReads(), wholeBefore);
  EXPECT_EQ(viewer.HexView()->DataSize(), 28);
  // A touch changes only the time: read again whole, same text.
  std::system(("touch -d '2001-01-01' '" + file + "'").c_str());
  viewer.AutoRefreshTick();
  // Only the time changed, yet it still triggers one whole read.
  EXPECT_EQ(viewer.WholeReads(), wholeBefore + 1);
  // Rewritten longer with other bytes: the old end no longer matches, read whole.
  WriteTestFile(file, "another text, longer than the first\n");
  viewer.AutoRefreshTick();
  EXPECT_EQ(viewer.ShownText(), "another text, longer than the first\n");
  EXPECT_EQ(viewer.WholeReads(), wholeBefore + 2);
}

TEST_F(ViewerFixture, UnsavedEditsAreNeverReloadedOver) {
  const std::string file = dir / "edit.txt";
  WriteTestFile(file, "one\n");
  TFViewer viewer;
  ASSERT_TRUE(viewer.LoadFile(file));
  viewer.SetEditMode(true);
  viewer.Editor()->SetText("mine\n");
  // The flag is set explicitly, so the viewer treats the text as unsaved edits.
  viewer.Editor()->SetModified(true);
  WriteTestFile(file, "theirs, written by another program\n");
  viewer.AutoRefreshTick();
  // The tick only marks the file as changed on disk. The editor's text is left alone.
  EXPECT_TRUE(viewer.ChangedOnDisk());
  std::string text;
  viewer.Editor()->GetAllText(text);
  EXPECT_EQ(text, "mine\n");
  sink.QueueAnswer(mrNo);  // Refresh asks to store first; No keeps the edits
  viewer.Refresh();
  viewer.Editor()->GetAllText(text);
  EXPECT_EQ(text, "mine\n");
}

TEST_F(ViewerFixture, ShortTextIsConfirmedAndPresentationsSwitch) {
  const std::string file = dir / "data.bin";
  // Fourteen bytes: two control bytes, then "hello" and "world", each followed by a NUL.
  WriteTestFile(file, std::string("\x01\x02hello\0world\0", 14));
  TFViewer viewer;
  ASSERT_TRUE(viewer.LoadFile(file));
  viewer.SetViewMode(vmStrings);
  EXPECT_EQ(viewer.CurrentView()->TextLength(), 12);  // "hello\nworld\n"
  viewer.SetViewMode(vmHex);
  EXPECT_EQ(viewer.CurrentView(), viewer.HexView());
  EXPECT_EQ(viewer.HexView()->DataSize(), 14);
  viewer.SetViewMode(vmText);
  viewer.SetEditMode(true);
  viewer.Editor()->SetText("x");
  sink.QueueAnswer(mrNo);
  EXPECT_FALSE(viewer.StoreFile());
  // Storing 1 byte over a 14-byte file asks first, quoting both sizes. Answering No leaves all 14
  // bytes on disk.
  EXPECT_NE(sink.Texts().back().find("much shorter (1 < 14)"), std::string::npos);
  EXPECT_EQ(ReadTestFile(file).size(), 14u);
}

TEST(ViewerCommandLine, OptionsFilesAndValues) {
  TTempDir dir;
  const std::string file = dir / "a.txt";
  WriteTestFile(file, "a");
  // Option letters match in either case. The first existing file becomes the file name. The
  // missing file and the unknown option after it do not replace it.
  TViewerOptions o = ParseViewerCommandLine({"/H", "-LN", "12", file, "-high", "Pascal", "missing.txt", "-unknown"},
                                            [] { return std::string(); });
  EXPECT_EQ(o.FileName, file);
  EXPECT_EQ(o.Mode, vmHex);
  EXPECT_EQ(o.GotoLine, 12);
  EXPECT_EQ(o.Highlighter, "Pascal");
  // "-" takes the file name from the callback. "-ln x" is no number, so GotoLine stays -1. "-log"
  // turns on scrolling to the bottom and auto-refresh.
  o = ParseViewerCommandLine({"-", "-ln", "x", "-log"}, [&] { return file; });
  EXPECT_EQ(o.FileName, file);
  EXPECT_EQ(o.GotoLine, -1);
  EXPECT_TRUE(o.ScrollBottom);
  EXPECT_EQ(o.AutoRefresh, true);
  // A "/" parameter that is an existing path is the file, not an option.
  o = ParseViewerCommandLine({file.substr(0, 0) + dir.Path().string() + "/a.txt"}, {});
  EXPECT_EQ(o.FileName, file);
  o = ParseViewerCommandLine({"-diff", "one"}, {});
  EXPECT_TRUE(o.Diff);
  // "-diff" with one name pads the list with an empty second name.
  EXPECT_EQ(o.DiffFiles, (std::vector<std::string>{"one", ""}));
}

TEST(ViewerProgram, HelpAndVersionNeedNoDisplay) {
  const std::string program = std::string(QUILL_BINARY_DIR) + "/bin/scrivel";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "scrivel is not built";
  // DISPLAY and WAYLAND_DISPLAY are removed while xcb is forced, so help and version output must
  // come before any display connection.
  EXPECT_NE(ToolOutput("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb '" + program + "' --help").find("Usage: scrivel"),
            std::string::npos);
  EXPECT_EQ(ToolOutput("env -u DISPLAY QT_QPA_PLATFORM=xcb '" + program + "' --version").rfind("scrivel ", 0), 0u);
  // std::system returns the wait status, so 2 << 8 means exit code 2 for "-diff" with a single
  // file.
  EXPECT_EQ(std::system(("'" + program + "' -diff one 2>/dev/null").c_str()), 2 << 8);
  // "-store" never waits on a dialog: a failure is told on standard error with exit code 1.
  TTempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // timeout 20 bounds a possible hang. The shell appends the exit status to the captured output so
  // it can be checked.
  const std::string output =
      ToolOutput("QT_QPA_PLATFORM=offscreen XDG_CACHE_HOME='" + (dir / "cache") + "' timeout 20 '" + program +
                 "' -store '" + fifo + "' 2>&1; echo \"exit=$?\"");
  EXPECT_NE(output.find("not a regular file"), std::string::npos) << output;
  EXPECT_NE(output.find("exit=1"), std::string::npos) << output;
}

}  // namespace

// Runs the pipster program against a stand-in viewer: a script named
// "scrivel" beside a copy of the program, which records its arguments, the
// mode and bytes of the file it was given, and deletes the file when told
// "-delfile", as the viewer does.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include "platform/ProcessRunner.h"
#include "tests/common/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// The argument list goes to a .part file that is renamed to record.args only at the end, so once
// record.args exists the mode, the copy and any deletion are done. The script deletes its first
// argument only when -delfile appears among the arguments.
const char* const kStandInViewer = R"(#!/bin/sh
rec="$(dirname "$0")/record"
printf '%s\n' "$@" > "$rec.args.part"
stat -c %a "$1" > "$rec.mode"
cp -- "$1" "$rec.file"
for a in "$@"; do [ "$a" = -delfile ] && rm -f -- "$1"; done
mv "$rec.args.part" "$rec.args"
)";

// Exit code and the captured standard output and error of one pipster run.
struct TRun {
  int exitCode;
  std::string output, errors;
};

class PipsterProgram : public ::testing::Test {
protected:
  // Each test gets a bin folder holding a copy of the program and a private tmp folder used as
  // TMPDIR; the viewer goes beside the copy because the PATH that Run sets holds no viewer.
  void SetUp() override {
    bin_ = root_ / "bin";
    temp_ = root_ / "tmp";
    fs::create_directories(bin_);
    fs::create_directories(temp_);
    fs::copy_file(PIPSTER_PROGRAM, bin_ / "pipster");
  }

  void InstallStandInViewer(const std::string& name = "scrivel") {
    WriteTestFile(bin_ / name, kStandInViewer);
    // owner_all includes the execute bit the script needs to be started.
    fs::permissions(bin_ / name, fs::perms::owner_all);
  }

  // Runs pipster with TMPDIR on the test's own folder and PATH on a folder
  // without any viewer; `shellPrefix` runs before it in a shell (limits).
  TRun Run(const std::vector<std::string>& args, const std::string& input, const std::string& shellPrefix = "") {
    TProcessOptions options;
    // The shell runs the prefix, then execs pipster in its own place with $0 and $@ taken from the
    // arguments after the command, so limits and redirections apply to pipster itself.
    std::string command = shellPrefix + " exec \"$0\" \"$@\"";
    // With TMPDIR on the test's folder, any temporary file pipster makes can be counted by
    // TempFolderEntries; the narrowed PATH leaves bin as the only place a viewer can be found.
    options.Arguments = {"env", "TMPDIR=" + temp_.string(), "PATH=/usr/bin:/bin", "sh", "-c", command,
                         (bin_ / "pipster").string()};
    options.Arguments.insert(options.Arguments.end(), args.begin(), args.end());
    options.Folder = root_.string();
    options.Input = TChildInput::Data;
    options.InputData = input;
    options.Errors = TChildOutput::Capture;
    TProcessRunner runner(options);
    runner.Start();
    // Waits at most 30 seconds; tests then read the viewer's record through ViewerArguments, which
    // polls for it.
    runner.Wait(30000);
    return {runner.ExitCode(), runner.Output(), runner.Errors()};
  }

  // The arguments the stand-in viewer got, once it has finished.
  std::vector<std::string> ViewerArguments() {
    fs::path args = bin_ / "record.args";
    // Polls up to 1000 times at 10 ms, about ten seconds, and reads the file afterwards whether or
    // not it appeared.
    for (int i = 0; i < 1000 && !fs::exists(args); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> lines;
    std::istringstream in(ReadTestFile(args));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::vector<std::string> TempFolderEntries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp_)) names.push_back(entry.path().filename());
    return names;
  }

  // dir_ is declared before root_, so it is constructed first and root_ can take its path in its
  // initializer.
  TTempDir dir_{"pipster-test"};
  const fs::path root_ = dir_.Path();
  fs::path bin_, temp_;
};

// The fixed seed gives the same bytes on every call and every run, so a failure repeats.
std::string RandomBytes(size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

TEST_F(PipsterProgram, PipedBytesReachTheViewerInATemporaryFileItDeletes) {
  InstallStandInViewer();
  // Several copy blocks and a partial one, every byte value included.
  std::string input = RandomBytes(3 * 65536 + 1234);
  // -W should reach the viewer lower-cased as -w, with the option values unchanged, after a
  // -delfile that pipster puts first.
  TRun run = Run({"-W", "-high", "pascal", "-ln", "12"}, input);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  std::vector<std::string> args = ViewerArguments();
  ASSERT_EQ(args.size(), 7u);
  EXPECT_EQ(fs::path(args[0]).parent_path(), temp_);
  // The temporary file lies in TMPDIR and its name starts with "Qpd".
  EXPECT_EQ(fs::path(args[0]).filename().string().substr(0, 3), "Qpd");
  EXPECT_EQ((std::vector<std::string>(args.begin() + 1, args.end())),
            (std::vector<std::string>{"-delfile", "-w", "-high", "pascal", "-ln", "12"}));
  // stat reports mode 600: the temporary file is readable and writable by its owner alone.
  EXPECT_EQ(ReadTestFile(bin_ / "record.mode"), "600\n");
  EXPECT_TRUE(ReadTestFile(bin_ / "record.file") == input) << "the viewer got other bytes than were piped";
  // Once the viewer has deleted its file, tmp must be empty, so pipster left nothing else behind.
  EXPECT_TRUE(TempFolderEntries().empty());
}

TEST_F(PipsterProgram, InputRedirectedFromAFileArrivesWhole) {
  InstallStandInViewer();
  std::string input = RandomBytes(5 * 65536 + 17);
  WriteTestFile(root_ / "input.bin", input);
  // The prefix makes a regular file pipster's standard input instead of a pipe; 5 * 65536 + 17
  // bytes spans several blocks and a partial one.
  TRun run = Run({}, "", "exec < input.bin;");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  // Called only to wait for the viewer to finish before its copy is read.
  ViewerArguments();
  EXPECT_TRUE(ReadTestFile(bin_ / "record.file") == input);
}

TEST_F(PipsterProgram, EmptyInputStillStartsTheViewer) {
  InstallStandInViewer();
  TRun run = Run({}, "");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  // Even with no input the viewer gets the temporary file and -delfile, two arguments.
  EXPECT_EQ(ViewerArguments().size(), 2u);
  EXPECT_EQ(ReadTestFile(bin_ / "record.file"), "");
}

TEST_F(PipsterProgram, NamedFileGoesAsOneArgumentAndIsKept) {
  InstallStandInViewer("Scrivel.exe");  // the sibling rule ignores case and ".exe"
  WriteTestFile(root_ / "my log -delfile.txt", "text\n");
  TRun run = Run({"my log -delfile.txt", "-a"}, "ignored");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  // A name with spaces and "-delfile" in it reaches the viewer as one argument, and no -delfile is
  // added for a named file, so the file survives and tmp stays empty.
  EXPECT_EQ(ViewerArguments(), (std::vector<std::string>{"my log -delfile.txt", "-a"}));
  EXPECT_TRUE(fs::exists(root_ / "my log -delfile.txt"));
  EXPECT_TRUE(TempFolderEntries().empty());
}

TEST_F(PipsterProgram, DosConversionMatchesIconv) {
  // Each OEM byte on a line of its own; iconv -c leaves the line empty
  // where the ANSI page has no such character.
  std::string probe;
  // 128 lines, one for each byte from 0x80 to 0xFF.
  for (int b = 0x80; b <= 0xFF; ++b) probe += {static_cast<char>(b), '\n'};
  WriteTestFile(root_ / "probe", probe);
  TProcessOptions iconv;
  iconv.Arguments = {"sh", "-c", "iconv -c -f CP852 -t CP1250 probe"};
  iconv.Folder = root_.string();
  TProcessRunner probeRun(iconv);
  probeRun.Start();
  probeRun.Wait(10000);
  // Skips only when iconv failed and printed nothing; a nonzero exit that still produced lines
  // goes ahead.
  if (probeRun.ExitCode() != 0 && probeRun.Output().empty()) GTEST_SKIP() << "iconv lacks CP852 or CP1250";
  std::string input, expected;
  std::istringstream lines(probeRun.Output());
  std::string line;
  // Line i of iconv's output belongs to byte 0x80 + i; an empty line marks a byte without a CP1250
  // counterpart, left out of both input and expectation.
  for (int b = 0x80; b <= 0xFF && std::getline(lines, line); ++b) {
    if (line.empty()) continue;
    input += static_cast<char>(b);
    expected += line;
  }
  // More than 80 of the 128 bytes must map, so the comparison covers most of the upper half.
  ASSERT_GT(input.size(), 80u);
  // Plain ASCII with CR LF must pass through the conversion unchanged.
  input += "plain ASCII\r\n";
  expected += "plain ASCII\r\n";

  InstallStandInViewer();
  // The exports choose code pages 852 and 1250, the same pair the iconv probe used.
  TRun converted = Run({"-d"}, input, "export ORVEL_OEMCP=852 ORVEL_ACP=1250;");
  ASSERT_EQ(converted.exitCode, 0) << converted.errors;
  ViewerArguments();
  EXPECT_TRUE(ReadTestFile(bin_ / "record.file") == expected);
  // A successful conversion writes nothing to standard error.
  EXPECT_EQ(converted.errors, "");

  // Without removing the record, the next ViewerArguments would return at once with the first
  // run's record.
  fs::remove(bin_ / "record.args");
  TRun unconverted = Run({}, input);
  ASSERT_EQ(unconverted.exitCode, 0) << unconverted.errors;
  ViewerArguments();
  // Without -d the bytes reach the viewer as they were piped.
  EXPECT_TRUE(ReadTestFile(bin_ / "record.file") == input);
}

TEST_F(PipsterProgram, FailuresExitOneAndLeaveNoTemporaryFile) {
  struct TCase {
    const char* name;
    bool viewer;
    std::string prefix;
    const char* message;
  };
  // Every failure must exit with 1, print its message and the usage on standard error, leave tmp
  // empty and never start the viewer.
  const TCase cases[] = {
      {"no viewer beside it nor on PATH", false, "", "Error: Cannot execute \"scrivel\""},
      // A file-size limit makes the copy fail part way: never show a
      // truncated input as the whole.
      {"write fails", true, "ulimit -f 16;", "Error: Cannot write the temporary file"},
      {"write fails, input from a file", true, "exec < big.bin; ulimit -f 16;",
       "Error: Cannot write the temporary file"},
  };
  // The redirected case reads this file; 200000 bytes are more than ulimit -f 16 lets a file grow
  // to.
  WriteTestFile(root_ / "big.bin", RandomBytes(200000));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A viewer installed by one case stays for the later ones, so the case without a viewer has to
    // come first.
    if (c.viewer) InstallStandInViewer();
    TRun run = Run({"-w"}, RandomBytes(200000), c.prefix);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("Usage:  x??x | pipster [-d]"), std::string::npos);
    EXPECT_TRUE(TempFolderEntries().empty());
    // Gives a viewer that was wrongly started time to write its record before its absence is
    // checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(bin_ / "record.args"));
  }
}

TEST_F(PipsterProgram, TerminalInputIsRefused) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal";
  InstallStandInViewer();
  // The slave side of a fresh pseudo-terminal becomes standard input, so pipster sees a terminal
  // and no piped data.
  TRun run = Run({}, "", std::string("exec < ") + ::ptsname(master) + ";");
  ::close(master);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.errors.find("Error: Cannot read console!"), std::string::npos) << run.errors;
  EXPECT_TRUE(TempFolderEntries().empty());
}

TEST_F(PipsterProgram, InterruptedCopyDeletesTheTemporaryFile) {
  InstallStandInViewer();
  TProcessOptions options;
  options.Arguments = {"env", "TMPDIR=" + temp_.string(), (bin_ / "pipster").string()};
  // Started directly, with a pipe for input that the test never writes or closes.
  options.Input = TChildInput::Pipe;
  TProcessRunner runner(options);
  runner.Start();
  // The input stays open: pipster waits in the copy with its file made.
  for (int i = 0; i < 1000 && TempFolderEntries().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Exactly one temporary file exists while the copy waits for more input.
  ASSERT_EQ(TempFolderEntries().size(), 1u);
  ::kill(runner.Pid(), SIGINT);
  runner.Wait(10000);
  // Pipster ends with 128 + SIGINT, its temporary file deleted and the viewer never started.
  EXPECT_EQ(runner.ExitCode(), 128 + SIGINT);
  EXPECT_TRUE(TempFolderEntries().empty());
  EXPECT_FALSE(fs::exists(bin_ / "record.args"));
}

TEST_F(PipsterProgram, HelpGoesToStandardOutput) {
  TRun run = Run({"/?"}, "");
  EXPECT_EQ(run.exitCode, 0);
  // rfind with position 0 equals 0 only when the usage text starts the output.
  EXPECT_EQ(run.output.rfind("Usage:  x??x | pipster [-d]\n\nSends std-in to Scrivel.exe program...\n\n -d\t", 0), 0u)
      << run.output;
  EXPECT_EQ(run.errors, "");
}

}  // namespace

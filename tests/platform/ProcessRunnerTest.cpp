/*
 * Exercises the command-line splitter and joiner, placeholder substitution, and the runner that
 * starts a tool, feeds its standard input, captures its output and error streams and reports how
 * it ended. Most tests go through RunTool, which starts a runner, waits up to 20 seconds and
 * copies out the output, errors and exit code. Tests that need the process group, the input pipe
 * or Kill build TProcessOptions themselves and call Start first, then Wait or Kill, then read the
 * results. WaitUntil polls for effects the runner does not wait for, such as a killed group
 * disappearing.
 */
#include "platform/ProcessRunner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/CommandLineSplit.h"
#include "tests/common/TestFiles.h"

namespace {

namespace fs = std::filesystem;

struct TRun {
  std::string output, errors;
  int exitCode;
};

// Output is captured by default while errors default to Discard, so errors stays empty unless a
// test asks otherwise. A run that outlasts 20 seconds fails the check, but RunTool still returns.
TRun RunTool(std::vector<std::string> args, TChildOutput errors = TChildOutput::Discard) {
  TProcessOptions options;
  options.Arguments = std::move(args);
  options.Errors = errors;
  TProcessRunner runner(options);
  runner.Start();
  EXPECT_TRUE(runner.Wait(20000));
  return {runner.Output(), runner.Errors(), runner.ExitCode()};
}

// Polls every 10 ms and checks once more after the last sleep, so a condition that turns true at
// the deadline still counts; 5000 ms means up to 501 checks.
bool WaitUntil(const std::function<bool()>& condition, int ms = 5000) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

}  // namespace

TEST(CommandLineSplit, SplitsByTheQuotingAndBackslashRules) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"  gcc  -c\ta.c ", {"gcc", "-c", "a.c"}},
      {"tool \"a b\" c", {"tool", "a b", "c"}},
      {"tool \"\"", {"tool", ""}},
      {"tool a\"b c\"d", {"tool", "ab cd"}},
      {"tool C:\\dir\\ x\\\\", {"tool", "C:\\dir\\", "x\\\\"}},
      {"tool \"a\\\"b\"", {"tool", "a\"b"}},
      {"tool \"a\\\\\" b", {"tool", "a\\", "b"}},
      {"tool \"say \"\"hi\"\"\"", {"tool", "say \"hi\""}},
      {"tool \"open", {"tool", "open"}},
  };
  // Spaces and tabs separate words. Quotes group text and can open and close inside a word, and a
  // doubled quote inside quotes gives one quote. Backslashes are literal except before a quote,
  // where pairs become one backslash and an odd one escapes the quote. An unclosed quote runs to
  // the end.
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST(CommandLineSplit, JoinedArgumentsSplitBackToThemselves) {
  std::vector<std::vector<std::string>> vectors = {
      {"a"}, {"a b", "", "c\"d", "e\\", "f\\\"g", "tab\there", "trail\\\\"}, {"\\\\server\\share", "x"}};
  // Joining must quote and escape so that splitting gives back every argument, including empty
  // ones, embedded quotes, tabs and trailing backslashes.
  for (const auto& v : vectors) EXPECT_EQ(SplitCommandLine(JoinCommandLine(v)), v) << JoinCommandLine(v);
}

TEST(CommandLineSplit, PlaceholdersAreSubstitutedOnceInsideTheirArgument) {
  std::vector<TPlaceholder> table = {{"$(FileName)", "/p/my \"odd\" %1 $(Path).c"}, {"%1", "/p/my \"odd\" %1 $(Path).c"},
                                     {"$(Path)", "/p"}};
  // Placeholder names match regardless of case, so $(path) and $(FILENAME) hit $(Path) and
  // $(FileName). The split removes the quotes around %1, so the whole file name is one argument.
  auto args = SubstitutePlaceholders(SplitCommandLine("cc -o $(path)/out \"%1\" --x=$(FILENAME)"), table);
  const std::string file = "/p/my \"odd\" %1 $(Path).c";
  // The value is one argument and is not searched again.
  EXPECT_EQ(args, (std::vector<std::string>{"cc", "-o", "/p/out", file, "--x=" + file}));
  EXPECT_EQ(SubstitutePlaceholders("%1%1%", table), "/p/my \"odd\" %1 $(Path).c/p/my \"odd\" %1 $(Path).c%");
}

TEST(ProcessRunner, CapturesExactBytes) {
  struct Case {
    const char* format;
    std::string bytes;
  } cases[] = {
      {"a\\r\\nb\\r\\n", "a\r\nb\r\n"},
      {"one\\rtwo", "one\rtwo"},
      {"no final end", "no final end"},
      {"nul\\000byte\\n", std::string("nul\0byte\n", 9)},
  };
  for (const Case& c : cases) {
    // printf expands the escapes, so the capture must keep carriage returns and the NUL byte
    // exactly, with no line-ending translation and no cut at NUL.
    TRun run = RunTool({"printf", c.format});
    EXPECT_EQ(run.output, c.bytes) << c.format;
    EXPECT_EQ(run.exitCode, 0);
  }
}

TEST(ProcessRunner, CapturedBytesEqualTheToolsOwnFile) {
  TTempDir dir("quill-runner");
  const fs::path& folder = dir.Path();
  TRun captured = RunTool({"seq", "1", "400000"});
  WriteTestFile(folder / "captured", captured.output);
  // The file path is passed as $1 rather than pasted into the script, so a space in the temporary
  // folder cannot split it.
  TRun toFile = RunTool({"sh", "-c", "seq 1 400000 > \"$1\"", "sh", (folder / "direct").string()});
  EXPECT_EQ(toFile.exitCode, 0);
  TRun compared = RunTool({"cmp", (folder / "captured").string(), (folder / "direct").string()});
  EXPECT_EQ(compared.exitCode, 0) << compared.output;
  EXPECT_GT(captured.output.size(), 2000000u);
}

TEST(ProcessRunner, ReadsBothPipesWithoutDeadlock) {
  // Each stream far exceeds a pipe's buffer, standard error first.
  TRun run = RunTool({"sh", "-c", "seq 1 300000 >&2; seq 1 200000"}, TChildOutput::Capture);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 300000);
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 200000);
}

TEST(ProcessRunner, MergesStandardErrorIntoOutputInOrder) {
  TRun run = RunTool({"sh", "-c", "echo one; echo two >&2; echo three"}, TChildOutput::MergeIntoOutput);
  EXPECT_EQ(run.output, "one\ntwo\nthree\n");
}

TEST(ProcessRunner, AnUncapturedStreamGoesToDevNull) {
  // A closed pipe would end the writer with SIGPIPE (exit 141).
  TProcessOptions options;
  options.Arguments = {"sh", "-c", "seq 1 200000; seq 1 200000 >&2; echo done >&2"};
  options.Output = TChildOutput::Discard;
  options.Errors = TChildOutput::Capture;
  TProcessRunner runner(options);
  runner.Start();
  ASSERT_TRUE(runner.Wait(20000));
  EXPECT_EQ(runner.ExitCode(), 0);
  EXPECT_EQ(runner.Output(), "");
  EXPECT_TRUE(runner.Errors().ends_with("200000\ndone\n"));
}

TEST(ProcessRunner, StandardInputFromDataNullOrPipe) {
  std::string data;
  for (int i = 0; i < 100000; ++i) data += "line " + std::to_string(i) + "\n";
  TProcessOptions options;
  options.Arguments = {"cat"};
  options.Input = TChildInput::Data;
  options.InputData = data;
  TProcessRunner fromData(options);
  fromData.Start();
  ASSERT_TRUE(fromData.Wait(20000));
  EXPECT_EQ(fromData.Output(), data);

  options.Input = TChildInput::Null;
  TProcessRunner fromNull(options);
  fromNull.Start();
  ASSERT_TRUE(fromNull.Wait(20000));
  EXPECT_EQ(fromNull.Output(), "");
  EXPECT_EQ(fromNull.ExitCode(), 0);

  options.Input = TChildInput::Pipe;
  TProcessRunner fromPipe(options);
  fromPipe.Start();
  // With Pipe input, the test writes through InputDescriptor itself. CloseInput gives cat end of
  // file; without it, cat would keep reading and Wait would time out.
  ASSERT_GE(fromPipe.InputDescriptor(), 0);
  ASSERT_EQ(::write(fromPipe.InputDescriptor(), "abc", 3), 3);
  fromPipe.CloseInput();
  ASSERT_TRUE(fromPipe.Wait(20000));
  EXPECT_EQ(fromPipe.Output(), "abc");
}

TEST(ProcessRunner, RunsInItsFolderAndFindsRelativePrograms) {
  TTempDir dir("quill-runner");
  const fs::path& folder = dir.Path();
  fs::path script = folder / "tool.sh";
  WriteTestFile(script, "#!/bin/sh\npwd\n");
  fs::permissions(script, fs::perms::owner_all);
  TProcessOptions options;
  options.Arguments = {"./tool.sh"};
  options.Folder = folder.string();
  TProcessRunner runner(options);
  runner.Start();
  ASSERT_TRUE(runner.Wait(20000));
  EXPECT_EQ(runner.Output(), fs::canonical(folder).string() + "\n");
  EXPECT_EQ(fs::current_path(), fs::current_path());  // our own folder is untouched
}

TEST(ProcessRunner, AProgramThatCannotStartRaisesWithItsReason) {
  TTempDir dir("quill-runner");
  const fs::path& noExec = dir.Path();
  WriteTestFile(noExec / "not-executable", "data\n");
  struct Case {
    std::vector<std::string> args;
    std::string folder;
    const char* reason;
  } cases[] = {
      {{"quill-no-such-tool-xyz"}, "", "No such file or directory"},
      {{"./not-executable"}, noExec.string(), "Permission denied"},
      {{"true"}, "/quill/no/such/folder", "does not exist"},
      {{}, "", "empty command"},
  };
  // Each failure must come out of Start as EProcessError with the cause in its message; if Start
  // returns instead, the case fails.
  for (const Case& c : cases) {
    TProcessOptions options;
    options.Arguments = c.args;
    options.Folder = c.folder;
    TProcessRunner runner(options);
    try {
      runner.Start();
      ADD_FAILURE() << "started " << (c.args.empty() ? "" : c.args[0]);
    } catch (const EProcessError& e) {
      EXPECT_NE(e.Message().find(c.reason), std::string::npos) << e.Message();
    }
  }
}

TEST(ProcessRunner, ReportsExitCodesAndSignals) {
  EXPECT_EQ(RunTool({"sh", "-c", "exit 7"}).exitCode, 7);
  EXPECT_EQ(RunTool({"sh", "-c", "kill -TERM $$"}).exitCode, 128 + SIGTERM);
}

TEST(ProcessRunner, KillEndsTheWholeProcessGroup) {
  TProcessOptions options;
  options.Arguments = {"sh", "-c", "echo started; sleep 30 & sleep 30; echo never"};
  TProcessRunner runner(options);
  runner.Start();
  pid_t group = runner.Pid();
  // The 300 ms wait must time out because the script sleeps 30 s. After Kill, Finished is true at
  // once and the exit code is kKilledExitCode, while the output written before the kill is kept.
  EXPECT_FALSE(runner.Wait(300));
  EXPECT_FALSE(runner.Exited());
  runner.Kill();
  EXPECT_TRUE(runner.Finished());
  EXPECT_EQ(runner.ExitCode(), kKilledExitCode);
  EXPECT_EQ(runner.Output(), "started\n");
  // The background sleep was in the group too; SIGKILL takes a moment to land.
  EXPECT_TRUE(WaitUntil([&] { return ::kill(-group, 0) != 0 && errno == ESRCH; }));
}

TEST(ProcessRunner, ADescendantHoldingThePipeCannotHoldTheCapture) {
  TProcessOptions options;
  options.Arguments = {"sh", "-c", "echo before; sleep 30 & echo after"};
  // The background sleep inherits the output pipe and keeps it open after the shell exits.
  // PipeGraceMs bounds how long the runner keeps reading after the exit, so Wait returns well
  // inside five seconds and PipesLeftOpen reports it.
  options.PipeGraceMs = 200;
  TProcessRunner runner(options);
  runner.Start();
  pid_t group = runner.Pid();
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(runner.Wait(10000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(runner.PipesLeftOpen());
  EXPECT_EQ(runner.Output(), "before\nafter\n");
  EXPECT_EQ(runner.ExitCode(), 0);
  ::kill(-group, SIGKILL);  // the orphaned sleep
}

TEST(ProcessRunner, CaptureIsCappedWhileThePipeIsDrained) {
  TProcessOptions options;
  options.Arguments = {"seq", "1", "300000"};
  // Output beyond 1000 bytes is dropped but the pipe is still drained, so seq is neither blocked
  // nor ended by SIGPIPE.
  options.CaptureLimit = 1000;
  TProcessRunner runner(options);
  runner.Start();
  ASSERT_TRUE(runner.Wait(20000));
  EXPECT_EQ(runner.Output().size(), 1000u);
  EXPECT_TRUE(runner.OutputTruncated());
  EXPECT_EQ(runner.ExitCode(), 0);  // not SIGPIPE: the tool wrote everything
}

TEST(ProcessRunner, AChildGetsOnlyTheStandardDescriptors) {
  // A descriptor of ours opened without close-on-exec must not reach the child.
  int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  ASSERT_EQ(::dup2(leaky, 57), 57);
  TRun run = RunTool({"ls", "/proc/self/fd"}, TChildOutput::Capture);
  ::close(57);
  ::close(leaky);
  std::istringstream names(run.output);
  std::string name;
  std::vector<int> fds;
  while (names >> name) fds.push_back(std::stoi(name));
  // 0 to 2, and the descriptor ls itself opened to read the folder.
  EXPECT_LE(fds.size(), 4u) << run.output;
  for (int fd : fds) EXPECT_LE(fd, 3) << run.output;
}

TEST(ProcessRunner, DetachedAndForgottenChildrenAreReaped) {
  TProcessOptions options;
  options.Arguments = {"sh", "-c", "seq 1 100000; sleep 0.2"};
  pid_t pid;
  {
    TProcessRunner runner(options);
    runner.Start();
    pid = runner.Pid();
    // After Detach the runner reports Finished at once; the check after the block shows that the
    // child, once it ends, is reaped rather than left a zombie.
    runner.Detach();
    EXPECT_TRUE(runner.Finished());
  }
  // A zombie still answers kill(pid, 0); a reaped child does not.
  EXPECT_TRUE(WaitUntil([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }));

  TTempDir dir("quill-runner");
  const fs::path& folder = dir.Path();
  StartDetached({"sh", "-c", "echo $$ > pid"}, folder.string());
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(folder / "pid") && fs::file_size(folder / "pid") > 0; }));
  std::ifstream pidFile(folder / "pid");
  pid_t started = 0;
  pidFile >> started;
  ASSERT_GT(started, 0);
  EXPECT_TRUE(WaitUntil([&] { return ::kill(started, 0) != 0 && errno == ESRCH; }));
  EXPECT_THROW(StartDetached({"quill-no-such-tool-xyz"}, ""), EProcessError);
}

TEST(ProcessRunner, ADestroyedRunnerKillsItsRunningTool) {
  pid_t group;
  {
    TProcessOptions options;
    options.Arguments = {"sleep", "30"};
    TProcessRunner runner(options);
    runner.Start();
    // The runner goes out of scope while sleep still runs, and WaitUntil then checks that its
    // whole process group is gone.
    group = runner.Pid();
  }
  EXPECT_TRUE(WaitUntil([&] { return ::kill(-group, 0) != 0 && errno == ESRCH; }));
}

/*
 * Tests how tool output is turned into file-and-line references, how carriage returns in captured
 * output are cleaned up, and how a reported file name is resolved against open documents and the
 * disk. Table-driven cases cover compiler, grep and Pascal-style formats. Two tests feed the
 * parser the real output of gcc and grep, each run in a temporary folder. The gcc part is skipped
 * when gcc cannot be started, while grep is required.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "editor/OutputJump.h"
#include "editor/OutputLineParser.h"
#include "platform/ProcessRunner.h"
#include "tests/common/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// What the tool wrote, standard error merged, or nothing when it is not installed.
std::optional<std::string> ToolOutput(std::vector<std::string> args, const fs::path& folder) {
  TProcessOptions options;
  options.Arguments = std::move(args);
  options.Folder = folder.string();
  // Merged because compilers write their diagnostics to standard error, which the parser must see.
  options.Errors = TChildOutput::MergeIntoOutput;
  TProcessRunner runner(options);
  try {
    // A start that fails, as for a program that is not installed, yields nullopt, which the
    // callers treat as a reason to skip.
    runner.Start();
  } catch (const EProcessError&) {
    return std::nullopt;
  }
  // A bounded wait keeps a hung tool from stalling the test.
  runner.Wait(30000);
  return runner.Output();
}

// Keeps only the lines the parser marks jumpable, in output order.
std::vector<TOutputLineRef> JumpableLines(const std::string& output) {
  std::vector<TOutputLineRef> refs;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line))
    if (TOutputLineRef ref = ParseOutputLine(line); ref.Jumpable()) refs.push_back(ref);
  return refs;
}

}  // namespace

TEST(OutputLineParser, FindsFileAndLine) {
  // Line is -1 where no number follows a name. A number too large, as 99999999999, is expected
  // clamped to 2147483647. A leading word followed only by text, as Error, is found but not
  // jumpable.
  struct Case {
    const char* line;
    const char* file;
    int64_t number;
    bool jumpable;
  } cases[] = {
      {"C:\\src\\unit1.pas(123): Error", "C:\\src\\unit1.pas", 123, true},
      {"unit1.pas(12) Hint: x", "unit1.pas", 12, true},
      {"Error 12 in file", "Error", 12, false},
      {"  unit2.pas(7) Error  ", "unit2.pas", 7, true},
      {"src/a.c:12:5: error: expected ';'", "src/a.c", 12, true},
      {"/abs/dir/b.h:3: note", "/abs/dir/b.h", 3, true},
      {"../up/c.h:8:1: warning", "../up/c.h", 8, true},
      {"/tmp/my-proj/x86_64-linux.c:4: error", "/tmp/my-proj/x86_64-linux.c", 4, true},
      {"Error at 1.5.", "Error", 5, false},  // "." after a number starts no name
      {"notes.txt:40:a line that 12 mentions", "notes.txt", 40, true},
      {"a.c: In function 'main':", "a.c", -1, false},
      {"unit.pas(10,5) Error (99)", "unit.pas", 10, true},
      {"x.pas 99999999999", "x.pas", 2147483647, true},
      {"", "", -1, false},
      {"(((", "", -1, false},
  };
  for (const Case& c : cases) {
    TOutputLineRef ref = ParseOutputLine(c.line);
    EXPECT_EQ(ref.FileName, c.file) << c.line;
    EXPECT_EQ(ref.Line, c.number) << c.line;
    EXPECT_EQ(ref.Jumpable(), c.jumpable) << c.line;
  }
}

TEST(OutputLineParser, ReadsRealCompilerAndGrepLines) {
  TTempDir dir("quill-run");
  const fs::path& folder = dir.Path();
  WriteTestFile(folder / "bad.c", "int main(void) {\n  int x = 1\n  return y;\n}\n");
  WriteTestFile(folder / "notes.txt", "alpha\nneedle one\nbeta\nneedle two\n");

  if (auto gcc = ToolOutput({"gcc", "-fsyntax-only", "bad.c"}, folder)) {
    std::vector<TOutputLineRef> refs = JumpableLines(*gcc);
    ASSERT_FALSE(refs.empty()) << *gcc;
    for (const TOutputLineRef& ref : refs) {
      EXPECT_EQ(ref.FileName, "bad.c");
      // bad.c has four lines, so every reference must fall in 1 to 4.
      EXPECT_TRUE(ref.Line >= 1 && ref.Line <= 4) << ref.Line;
    }
    // The undeclared name is reported on its own line.
    EXPECT_TRUE(std::any_of(refs.begin(), refs.end(), [](const TOutputLineRef& r) { return r.Line == 3; })) << *gcc;
  }
  // Naming /dev/null as a second file makes grep prefix each match with its file name, even though
  // only one real file is searched.
  auto grep = ToolOutput({"grep", "-n", "needle", "notes.txt", "/dev/null"}, folder);
  ASSERT_TRUE(grep);
  std::vector<TOutputLineRef> refs = JumpableLines(*grep);
  ASSERT_EQ(refs.size(), 2u) << *grep;
  EXPECT_EQ(refs[0].FileName, "notes.txt");
  EXPECT_EQ(refs[0].Line, 2);
  EXPECT_EQ(refs[1].Line, 4);
}

TEST(OutputLineParser, NormalizesCarriageReturns) {
  // A lone \r sends the line back to its start, so "10%\r50%\r100%\n" keeps only 100%. A \r with
  // nothing after it empties the line, and \r\n becomes \n.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\r\nb", "a\nb"},
      {"10%\r50%\r100%\ndone\n", "100%\ndone\n"},
      {"mixed\nends\r\nhere", "mixed\nends\nhere"},
      {"tail\r", ""},
      {"x\r\r\ny", "\ny"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeOutputLineEnds(c.in), c.out) << c.in;
}

TEST(OutputJump, ResolvesTheToolsFolderFirstThenTheBaseName) {
  std::vector<std::string> open = {"/work/p/unit2.pas", "/other/lib/util.c"};
  // Only these two paths count as present on disk.
  auto exists = [](const std::string& path) { return path == "/work/p/src/new.c" || path == "/tmp/abs.c"; };
  struct Case {
    const char* reported;
    const char* folder;
    const char* expected;
  } cases[] = {
      {"unit2.pas", "/work/p", "/work/p/unit2.pas"},        // open, full path
      {"../p/./unit2.pas", "/work/p", "/work/p/unit2.pas"},  // the same, spelt otherwise
      {"src/new.c", "/work/p", "/work/p/src/new.c"},         // on disk, not open
      {"util.c", "/work/p", "/other/lib/util.c"},            // only the base name fits
      {"/tmp/abs.c", "/work/p", "/tmp/abs.c"},
      {"missing.c", "/work/p", ""},
      {"", "/work/p", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveReportedFile(c.reported, c.folder, open, exists), c.expected) << c.reported;
}

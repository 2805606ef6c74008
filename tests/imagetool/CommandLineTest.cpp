/*
 * Runs the imagor command line end to end through RunTool, which returns the exit code and the
 * captured standard output and error, and checks the messages, exit codes and usage text for
 * missing, malformed, unknown and help parameters. Fixture images from FixturePath and temporary
 * copies in a TTempDir are the inputs. The last test calls RunImagor directly with its own sinks,
 * so that a failing flush of the output can be seen. The exit codes checked here are 0 for success
 * and long help, 1 for an unknown parameter, 2 for an image that cannot be opened, 5 for a failed
 * write, and 99 or 100 for usage errors and short help.
 */
#include "imagetool/CommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "imagetool/Imagor.h"

namespace {

// The first two lines of the short usage; a run is taken to have written the usage when its output
// starts with this text.
const char* const kUsageStart = "Usage: imagor File.exe -flags...\n -e               \tStandard listing (-lh -le -li -lr)\n";

TEST(CommandLine, EndsWithTheSpecifiedMessagesAndExitCodes) {
  std::string lib = FixturePath("imagor_lib.dll");
  // Each case gives the arguments after the program name, the expected exit code, the exact
  // standard error and whether the output begins with the usage.
  struct Case {
    std::vector<std::string> params;
    int exitCode;
    const char* err;
    bool usage;
  };
  // An empty file name counts as missing. The values 40000g and 123456789 are not accepted for
  // -rebase and are reported as a missing parameter, with the option spelled as given. -h and /?
  // end with 100, while --help ends with 0.
  const Case cases[] = {
      {{}, 99, "Error: Missing exe-file name!\n", true},
      {{"", "-lh"}, 99, "Error: Missing exe-file name!\n", true},
      {{lib, "-rebase"}, 99, "Error: Required parameter missing for \"-rebase\"!\n", true},
      {{lib, "-REBASE", "40000g"}, 99, "Error: Required parameter missing for \"-REBASE\"!\n", true},
      {{lib, "-rebase", "123456789"}, 99, "Error: Required parameter missing for \"-rebase\"!\n", true},
      {{"-h", lib}, 100, "", true},
      {{"/?"}, 100, "", true},
      {{"--help"}, 0, "", true},
  };
  for (const Case& c : cases) {
    TRunResult r = RunTool(c.params);
    // The last argument labels a failing expectation; an empty argument list is labelled (none).
    std::string what = c.params.empty() ? "(none)" : c.params.back();
    EXPECT_EQ(r.exitCode, c.exitCode) << what;
    EXPECT_EQ(r.err, c.err) << what;
    // rfind starting at position 0 can only match at the very start, so this tests whether the
    // output begins with the usage.
    EXPECT_EQ(r.out.rfind(kUsageStart, 0) == 0, c.usage) << what;
  }
  // -? writes the short usage of 20 lines: entry 15 is -raw, entry 16 is an empty line and the
  // last one is -w8loss.
  std::vector<std::string> usage = Lines(RunTool({"-?"}).out);
  ASSERT_EQ(usage.size(), 20u);
  EXPECT_EQ(usage[15], " -raw             \tRaw list...");
  EXPECT_EQ(usage[16], "");
  EXPECT_EQ(usage[19], " -w8loss          \tPerform weight-loss");
}

TEST(CommandLine, VersionNamesTheProgram) {
  TRunResult r = RunTool({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  // Only the program name and a blank at the start are checked; the version text after them is
  // not.
  EXPECT_EQ(r.out.rfind("imagor ", 0), 0u);
}

TEST(CommandLine, SlashOptionsAreOptionsOnlyWhenTheyAreNoFile) {
  // "/LH" is "-lh"; an absolute path is the image even though it starts with "/".
  TRunResult r = RunTool({FixturePath("imagor_lib.dll"), "/LH"});
  EXPECT_EQ(r.exitCode, 0);
  // With -lh alone only the header is listed: the output starts with FileSize: and holds no import
  // listing.
  EXPECT_EQ(r.out.rfind("FileSize:", 0), 0u);
  EXPECT_EQ(r.out.find("Imports from"), std::string::npos);

  TTempDir dir;
  std::string named = CopyFixture(dir, "imagor_lib.dll");
  // The copy is named lh, the text of the -lh option without its dash, and is passed by its full
  // path.
  std::filesystem::path shadow = std::filesystem::path(named).parent_path() / "lh";
  std::filesystem::copy_file(named, shadow);
  // A file whose name is also an option stays a file.
  ASSERT_TRUE(IsKnownOption("-lh"));
  r = RunTool({shadow.string(), "-li"});
  EXPECT_EQ(r.exitCode, 0);
  // Only -li is given, so the output starts with the import listing rather than the header.
  EXPECT_EQ(r.out.rfind("Imports from imagor_dep.dll", 0), 0u);
}

// A second name that is not an option is reported as unknown with exit code 1, yet the first
// file's listing is still written, followed by the usage.
TEST(CommandLine, ASecondFileIsUnknownButTheFirstIsStillListed) {
  std::string lib = FixturePath("imagor_lib.dll");
  // The error names only the second file, although -nosuchoption is given as well.
  TRunResult r = RunTool({lib, "-li", FixturePath("imagor_app.exe"), "-nosuchoption"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Error: Unknown param \"" + FixturePath("imagor_app.exe") + "\" !\n");
  EXPECT_EQ(r.out.rfind("Imports from imagor_dep.dll\n", 0), 0u);
  EXPECT_NE(r.out.find(kUsageStart), std::string::npos);
}

TEST(CommandLine, WithoutListingOptionsTheStandardListingIsWritten) {
  TRunResult r = RunTool({FixturePath("imagor_lib.dll")});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("FileSize:"), std::string::npos);
  EXPECT_NE(r.out.find("Imports from imagor_dep.dll"), std::string::npos);
  // An export line in name=address (ordinal) form, which shows that the standard listing includes
  // the exports.
  EXPECT_NE(r.out.find("lib_alpha=$10001000 (3)"), std::string::npos);
}

TEST(CommandLine, ImagesThatCannotBeOpenedEndWithCode2) {
  TTempDir dir;
  TTestImage t;
  // The optional header magic 0x20B makes the image 64-bit, which the tool refuses with error -64.
  t.magic = 0x20B;
  std::string wide = WriteFile(dir / "wide.dll", t.Build());
  // 100 bytes of text with no image header at all, which fails with error 9.
  std::string text = WriteFile(dir / "text.txt", TBytes(100, 'a'));
  struct Case {
    std::vector<std::string> params;
    std::string err;
  };
  // Each failure writes two error lines: the open error with its code, then a plain explanation.
  // -strip fails on a 64-bit image in the same way as a listing does.
  const Case cases[] = {
      {{text, "-lh"}, "Error: Cannot open exe-file \"" + text + "\" (Error 9)!\nError: Not a 32-bit executable image.\n"},
      {{wide, "-lh"},
       "Error: Cannot open exe-file \"" + wide + "\" (Error -64)!\nError: 64-bit (PE32+) images are not supported.\n"},
      {{wide, "-strip"},
       "Error: Cannot open exe-file \"" + wide + "\" (Error -64)!\nError: 64-bit (PE32+) images are not supported.\n"},
  };
  for (const Case& c : cases) {
    TRunResult r = RunTool(c.params);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, c.err);
    // Nothing reaches standard output when the image cannot be opened.
    EXPECT_EQ(r.out, "");
  }
  // With an unknown parameter as well, the usage is written and the higher code stays.
  TRunResult r = RunTool({text, "-lh", "-nosuchoption", "second-name"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out.rfind(kUsageStart, 0), 0u);
  // The unknown parameter is reported before the open error.
  EXPECT_EQ(r.err, "Error: Unknown param \"second-name\" !\nError: Cannot open exe-file \"" + text +
                       "\" (Error 9)!\nError: Not a 32-bit executable image.\n");
}

// --help writes a long help that must contain each of these phrases.
TEST(CommandLine, HelpStatesThePortDecisions) {
  TRunResult r = RunTool({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* note : {"Lines end with LF", "Exit codes:", "2 the image cannot be opened", "highest code",
                           "ordinal base", "-rsz alone", ".drc"})
    EXPECT_NE(r.out.find(note), std::string::npos) << note;
  // The short usage of -h and of errors stays as it was.
  EXPECT_EQ(Lines(RunTool({"-h"}).out).size(), 20u);
}

// -rsz given alone still lists the resources: the output starts with the Resources: heading and
// includes the (Strings) entry.
TEST(CommandLine, ResourcesBySizeAloneListsTheResources) {
  TRunResult r = RunTool({FixturePath("imagor_lib.dll"), "-rsz"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.rfind("Resources:\n", 0), 0u);
  EXPECT_NE(r.out.find("(Strings)"), std::string::npos);
}

}  // namespace

namespace {

// An output sink that discards every write and reports every flush as failed.
class TFailingSink : public TOutputSink {
public:
  void Write(std::string_view) override {}
  bool Flush() override { return false; }
};

// RunImagor takes the full argument vector, including the program name. The failed flush turns an
// otherwise successful -lh listing into exit code 5 with exactly one error line.
TEST(CommandLine, AFailedWriteOfTheOutputEndsWithCode5) {
  TFailingSink out;
  TStringSink err;
  EXPECT_EQ(RunImagor({"imagor", FixturePath("imagor_lib.dll"), "-lh"}, out, err), 5);
  EXPECT_EQ(err.Text(), "Error: Writing the standard output failed\n");
}

}  // namespace

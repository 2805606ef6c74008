/*
 * Checks how ParsePipsterArguments sorts a command line into the file to show, the parameters
 * passed on, the DOS-conversion flag and the help and version requests. Whether a file exists
 * comes from a predicate handed in, here a lookup in a fixed set of names, so no case touches the
 * disk. The table test runs each case under a trace carrying its name. The second test checks that
 * every help spelling sets Help even with options around it, and that --version sets Version.
 */
#include <gtest/gtest.h>

#include <set>

#include "forwarder/PipsterOptions.h"

namespace {

using Args = std::vector<std::string>;

// One parse: the arguments given, and the FileName, ExtraParameters and DosConvert expected back.
struct TCase {
  const char* name;
  Args args;
  std::string file;
  Args extras;
  bool dos;
};

TEST(PipsterOptions, FileOptionsAndValuesAreSortedOut) {
  // "pascal" and "12" count as existing files so that the option-value case shows a value is not
  // taken as the file even when a file of that name exists.
  const std::set<std::string> existing{"log.txt", "pascal", "12", "/tmp/out", "a b.txt"};
  auto exists = [&](const std::string& name) { return existing.count(name) > 0; };
  // In the -diff case the two arguments after it stay extras although log.txt exists, so only the
  // later log.txt becomes the file; "-d" never reaches the extras and only sets DosConvert.
  const TCase cases[] = {
      {"nothing", {}, "", {}, false},
      {"empty parameters skipped", {"", "log.txt", ""}, "log.txt", {}, false},
      {"first existing file only", {"log.txt", "a b.txt"}, "log.txt", {"a b.txt"}, false},
      {"missing file goes on", {"nope.txt"}, "", {"nope.txt"}, false},
      {"options lower-cased, -d kept", {"-W", "-D", "log.txt"}, "log.txt", {"-w"}, true},
      {"slash option", {"/W", "/d"}, "", {"-w"}, true},
      {"slash path is a file", {"/tmp/out"}, "/tmp/out", {}, false},
      {"option values are not files", {"-high", "pascal", "-ln", "12", "log.txt"}, "log.txt",
       {"-high", "pascal", "-ln", "12"}, false},
      {"value keeps its case", {"-CHARSET", "ISO-8859-2"}, "", {"-charset", "ISO-8859-2"}, false},
      {"charset synonyms", {"-cp", "pascal", "-cvt", "x", "-chs", "y"}, "",
       {"-cp", "pascal", "-cvt", "x", "-chs", "y"}, false},
      {"diff takes two", {"-diff", "log.txt", "a b.txt", "log.txt"}, "log.txt",
       {"-diff", "log.txt", "a b.txt"}, false},
      {"value missing at the end", {"-ln"}, "", {"-ln"}, false},
      {"order kept", {"-w", "-high", "pascal", "-a"}, "", {"-w", "-high", "pascal", "-a"}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPipsterOptions o = ParsePipsterArguments(c.args, exists);
    EXPECT_EQ(o.FileName, c.file);
    EXPECT_EQ(o.ExtraParameters, c.extras);
    EXPECT_EQ(o.DosConvert, c.dos);
    // No case uses a help spelling, so Help must stay false in all of them.
    EXPECT_FALSE(o.Help);
  }
}

TEST(PipsterOptions, HelpAndVersionEndTheParsing) {
  auto none = [](const std::string&) { return false; };
  for (const char* help : {"-h", "-H", "/?", "-?", "--help"}) {
    SCOPED_TRACE(help);
    EXPECT_TRUE(ParsePipsterArguments({"-w", help, "-d"}, none).Help);
  }
  EXPECT_TRUE(ParsePipsterArguments({"--version"}, none).Version);
}

}  // namespace

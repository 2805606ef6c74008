// Replace and replace all over a text: results checked against perl's
// s///g applied line by line, termination of loops over empty and growing
// matches, undo handling, the count and abort messages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/MessageDialogs.h"
#include "search/FindReplace.h"
#include "tests/search/SearchTestTarget.h"

namespace {

// One replace-all case. regExp chooses between a regular-expression search and a plain-text
// search, and the same choice picks the perl pattern form.
struct ReplaceCase {
  const char* name;
  std::string text;
  std::string find;
  std::string replace;
  bool regExp;
};

// Holds leading, repeated and trailing blanks, an empty line, and a final line end, so that perl
// -l rebuilds exactly the same line layout.
const std::string kText =
    "program Demo;\n"
    "  xx := aaa + 12;   x\n"
    "\n"
    "abcdab cd ab\n"
    "  end. boo foo\n"
    "a\n";

const ReplaceCase kCases[] = {
    {"plain", kText, "ab", "[AB]", false},
    {"plain growing", kText, "a", "aa", false},
    {"plain shrinking", kText, "aa", "a", false},
    {"plain to nothing", kText, " ", "", false},
    {"plain with regex characters", "a.b a*b a.b\n", "a.b", "$", false},
    {"quote every line", kText, "^", "> ", true},
    {"regex growing", kText, "a", "aa", true},
    {"regex empty matches", kText, "x*", "", true},
    {"regex never joins lines", kText, "x.*", "", true},
    {"regex line end", kText, "b$", "B", true},
    {"regex digits", kText, "[0-9]+", "#", true},
    {"regex alternatives", kText, "(ab|cd)+", "-", true},
    {"regex set of blanks", kText, "[ ]+", " ", true},
    {"regex any", kText, "o.", "0", true},
    // The text is searched as it stood: a deletion at the line start does
    // not bring the next character under "^".
    {"regex anchored deletion", "xxa\nxb\nx\n", "^x", "", true},
    {"regex deletion before a match", "aab ab\n", "a(b)?", "", true},
};

// The process id in the name keeps parallel test runs from sharing files.
std::string tempPath(const char* tag) {
  std::string path = ::testing::TempDir() + "quill_replace_" + tag + "_" + std::to_string(getpid());
  return path;
}

void writeFile(const std::string& path, const std::string& text) {
  // Binary mode writes the bytes unchanged, so cmp compares exactly what the target holds.
  std::ofstream(path, std::ios::binary) << text;
}

// perl -lpe 's/PAT/REP/g' over the text: each line without its line end,
// the pattern quoted for plain text, the replacement taken literally.
bool runPerl(const ReplaceCase& c, const std::string& input, const std::string& output) {
  // Passing the pattern and the replacement through the environment keeps the shell from seeing
  // their characters.
  setenv("QUILL_PAT", c.find.c_str(), 1);
  setenv("QUILL_REP", c.replace.c_str(), 1);
  const std::string expr = c.regExp ? "s/$ENV{QUILL_PAT}/$ENV{QUILL_REP}/g" : "s/\\Q$ENV{QUILL_PAT}\\E/$ENV{QUILL_REP}/g";
  const std::string command = "perl -lpe '" + expr + "' < '" + input + "' > '" + output + "'";
  // Fails only when perl exits non-zero.
  return std::system(command.c_str()) == 0;
}

// Each call uses a fresh search state and request. The final true asks ReplaceText to replace
// every match, and it returns the number of replacements.
int replaceAll(TStringTarget& target, const std::string& find, const std::string& replace, uint16_t options,
               uint8_t flags) {
  TTextSearch search;
  TTxFindInfo request;
  request.FindText = find;
  request.Options = options;
  request.Flags = flags;
  return ReplaceText(target, search, request, replace, true);
}

TEST(ReplaceAll, AgreesWithPerlLineByLine) {
  // The comparison needs perl, so the test is skipped without it rather than failed.
  if (std::system("perl -e 1 2>/dev/null") != 0) GTEST_SKIP() << "perl is not installed";
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  const std::string input = tempPath("in"), expected = tempPath("perl"), actual = tempPath("ours");
  for (const ReplaceCase& c : kCases)
    for (bool lineSource : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (lineSource ? " (line source)" : " (block source)"));
      writeFile(input, c.text);
      ASSERT_TRUE(runPerl(c, input, expected));
      TStringTarget target(c.text, lineSource);
      replaceAll(target, c.find, c.replace, frDown | frMatchCase, c.regExp ? ffRegExp : 0);
      writeFile(actual, target.text);
      // cmp -s exits with 0 only when the two files are byte-for-byte the same.
      EXPECT_EQ(std::system(("cmp -s '" + expected + "' '" + actual + "'").c_str()), 0) << target.text;
      EXPECT_EQ(target.updates, 0) << "the update bracket is closed";
      EXPECT_EQ(target.detached, 0) << "the selection-change handler is back";
    }
  std::remove(input.c_str());
  std::remove(expected.c_str());
  std::remove(actual.c_str());
}

TEST(ReplaceAll, UpwardsReplacesEachMatchOnce) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  struct {
    const char* text;
    const char* find;
    const char* expected;
  } cases[] = {
      {"aaaa", "a+", "R"},  // the matches of a line are those found going down
      {"aa", "a$", "aR"},   // the first "a" is not at the line end
      {"xab ab", "ab", "xR R"},
      {"ab\nab", "^", "Rab\nRab"},
  };
  for (const auto& c : cases) {
    TStringTarget target(c.text);
    // The caret starts at the end of the text, so the upward replace all covers the whole text.
    target.selStart = static_cast<int64_t>(std::string(c.text).size());
    replaceAll(target, c.find, "R", frMatchCase, ffRegExp);
    EXPECT_EQ(target.text, c.expected) << c.find;
  }
}

TEST(ReplaceAll, FromTheMiddleWithWrapCoversTheTextOnce) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  for (uint16_t direction : {uint16_t{frDown}, uint16_t{0}}) {
    TStringTarget target("a b a b a");
    // Offset 4 is the second of the three "a" characters.
    target.selStart = 4;  // at the middle "a"
    // With wrapping, each of the three "a" characters is replaced exactly once, even though every
    // replacement adds a new "a".
    EXPECT_EQ(replaceAll(target, "a", "aa", direction | frMatchCase, ffWrap), 3);
    EXPECT_EQ(target.text, "aa b aa b aa") << (direction ? "down" : "up");
    EXPECT_EQ(sink.Texts().back(), "3  occurences of \"a\" replaced.");
  }
}

TEST(ReplaceAll, AsksOnlyWhenTheFirstMatchNeedsAWrap) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  TStringTarget target("a b c");
  // From offset 2 going down, the only "a" lies behind the caret, so reaching it needs a wrap and
  // the restart question.
  target.selStart = 2;
  sink.QueueAnswer(mrNo);
  EXPECT_EQ(replaceAll(target, "a", "x", frDown, ffWrap), 0);
  EXPECT_EQ(target.text, "a b c");
  ASSERT_EQ(sink.Texts().size(), 1u) << "declining ends the command without a further message";
  EXPECT_EQ(sink.Texts()[0], "No occurence of \"a\"\r\nfound in this direction!\r\nRestart from beginning?");

  sink.Clear();
  sink.QueueAnswer(mrYes);
  // Answering Yes wraps to the start and replaces that one match.
  EXPECT_EQ(replaceAll(target, "a", "x", frDown, ffWrap), 1);
  EXPECT_EQ(target.text, "x b c");

  sink.Clear();
  // "q" is not in the text at all, so only the not-found message appears, with no question.
  EXPECT_EQ(replaceAll(target, "q", "x", frDown, ffWrap), 0);
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0], "No occurence of \"q\"\r\nfound.");
}

TEST(Replace, OneAtATimeFromTheCaret) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  TStringTarget target("ab ab ab");
  // A match must start at or after the caret, so the "ab" at 0 is passed over: the first call
  // replaces the one at 3, the second the one at 6.
  target.selStart = 1;
  TTextSearch search;
  for (const char* expected : {"ab xy ab", "ab xy xy"}) {
    TTxFindInfo request;
    request.FindText = "ab";
    request.Options = frDown | frReplace;
    EXPECT_EQ(ReplaceText(target, search, request, "xy", false), 1);
    EXPECT_EQ(target.text, expected);
  }
  EXPECT_TRUE(sink.Texts().empty()) << "a single replace reports no count";
}

// With ffNoUndo, the earlier undo history survives only when every replacement keeps the length of
// its match.
TEST(ReplaceAll, UndoOffKeepsHistoryOnlyWhenLengthsStay) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  struct {
    const char* find;
    const char* replace;
    bool regExp;
    bool historyKept;
  } cases[] = {
      {"ab", "xy", false, true},
      {"ab", "x", false, false},
      {"a+", "b", true, false},  // "a" keeps its length, "aa" does not
      {"a+", "bb", true, false},
      {"[ab]", "z", true, true},
  };
  for (const auto& c : cases) {
    TStringTarget target("ab aab");
    target.undoSteps = {"earlier edit"};
    replaceAll(target, c.find, c.replace, frDown, ffNoUndo | (c.regExp ? ffRegExp : 0));
    EXPECT_EQ(target.undoSteps.size(), c.historyKept ? 1u : 0u) << c.find << " -> " << c.replace;
  }
}

TEST(ReplaceAll, StopsWhenAbortedAndRefusesASecondRun) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  TStringTarget target("a a a a a a");
  int nestedCount = -1;
  int messages = 0;
  // Called during the run. The first call tries a nested replace all, and the third call sets the
  // abort flag.
  target.onMessages = [&] {
    if (nestedCount < 0) nestedCount = replaceAll(target, "a", "b", frDown, 0);
    if (++messages == 3) target.aborted = true;  // after the third match
  };
  const int count = replaceAll(target, "a", "b", frDown, 0);
  EXPECT_EQ(nestedCount, 0) << "a second replace all does not start while one runs";
  EXPECT_EQ(count, 3);
  EXPECT_EQ(target.text, "b b b a a a") << "the matches found before the abort are replaced";
  // The three replacements made before the abort are expected to arrive as a single edit of the
  // target.
  EXPECT_EQ(target.edits, 1);
  EXPECT_EQ(sink.Texts().back(), "Replace operation aborted!");
  EXPECT_EQ(target.updates, 0);
}

TEST(ReplaceAll, ShowsTheLineEveryHundredLines) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  std::string text;
  for (int i = 0; i < 250; ++i) text += "x\n";
  TStringTarget target(text);
  EXPECT_EQ(replaceAll(target, "x", "y", frDown, 0), 250);
  EXPECT_EQ(target.statuses, (std::vector<std::string>{"R 1", "R 101", "R 201"}));
}

}  // namespace

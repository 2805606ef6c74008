// Find next over a text: the sequence of matches that repeated find-next
// commands select, forwards and backwards, plain and regular, with and
// without wrapping, through a block source and through a line source.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/MessageDialogs.h"
#include "search/FindReplace.h"
#include "tests/search/SearchTestTarget.h"

namespace {

using Match = std::pair<int64_t, int32_t>;

// One row of the find-next table; options and flags are OR-ed bit sets, and caret is the byte
// offset stored in selStart before the first command.
struct FindCase {
  const char* name;
  std::string text;
  std::string find;
  uint16_t options;  // frDown, frMatchCase, frWholeWord
  uint8_t flags;     // ffRegExp, ffWrap
  int64_t caret;
  std::vector<Match> expected;  // the matches selected, in order, until the search stops
};

// Offsets in expected count bytes of text, so a "\r\n" line end counts as two, as the 4-byte
// matches of the block-mode case show. An empty expected list means the first command already
// reports failure.
const FindCase kCases[] = {
    {"plain down", "ab xab\nab", "ab", frDown, 0, 0, {{0, 2}, {4, 2}, {7, 2}}},
    {"plain up", "ab xab\nab", "ab", 0, 0, 9, {{7, 2}, {4, 2}, {0, 2}}},
    {"plain overlapping", "aaaa", "aa", frDown, 0, 0, {{0, 2}, {1, 2}, {2, 2}}},
    {"plain ignores case", "AbC abc", "abc", frDown, 0, 0, {{0, 3}, {4, 3}}},
    {"plain matches case", "AbC abc", "abc", frDown | frMatchCase, 0, 0, {{4, 3}}},
    {"cp1250 letters fold", "\x8A\x9A x \xC8", "\x9A", frDown, 0, 0, {{0, 1}, {1, 1}}},
    {"whole words", "ab abc cab ab_ x.ab 1ab", "ab", frDown | frWholeWord, 0, 0, {{0, 2}, {17, 2}}},
    {"whole words, edge not a word character", "a.b x.b", ".b", frDown | frWholeWord, 0, 0, {{1, 2}, {5, 2}}},
    {"line break: block mode across lines", "a\r\nb a\r\nb", "a\r\nb", frDown, 0, 0, {{0, 4}, {5, 4}}},
    {"wrap from the middle", "ab ab ab", "ab", frDown, ffWrap, 4, {{6, 2}, {0, 2}, {3, 2}, {6, 2}}},
    {"wrap up", "ab ab ab", "ab", 0, ffWrap, 4, {{3, 2}, {0, 2}, {6, 2}, {3, 2}}},
    {"no wrap stops", "ab ab ab", "ab", frDown, 0, 4, {{6, 2}}},
    {"regex down through a line", "aa b aaa\naa", "a+", frDown | frMatchCase, ffRegExp, 0, {{0, 2}, {5, 3}, {9, 2}}},
    {"regex up", "aa b aaa\naa", "a+", frMatchCase, ffRegExp, 11, {{9, 2}, {5, 3}, {0, 2}}},
    {"regex from the caret column", "xab ab", "ab", frDown, ffRegExp, 2, {{4, 2}}},
    {"regex ^ is the line start", "ab\nab ab", "^ab", frDown, ffRegExp, 1, {{3, 2}}},
    {"regex $ at the line end, not the line end characters", "ab\r\nab ab\nab", "ab$", frDown, ffRegExp, 0,
     {{0, 2}, {7, 2}, {10, 2}}},
    {"regex ignores case", "Foo fOO", "fo+", frDown, ffRegExp, 0, {{0, 3}, {4, 3}}},
    {"regex ignores case in sets, not escapes", "AB ab 1", "[a-b]\\W", frDown, ffRegExp, 0, {{1, 2}, {4, 2}}},
    {"regex whole words", "ab abc xab ab", "a.", frDown | frWholeWord, ffRegExp, 0, {{0, 2}, {11, 2}}},
    {"regex empty matches step on", "axb\nx", "x*", frDown, ffRegExp, 0, {{1, 1}, {4, 1}}},
    {"regex never crosses a line", "ab\ncd", "b.c", frDown, ffRegExp | ffBlock, 0, {}},
    {"regex in block mode goes line by line", "ab\ncd", "c.", frDown, ffRegExp | ffBlock, 0, {{3, 2}}},
    {"empty find text finds nothing", "abc", "", frDown, ffWrap, 0, {}},
};

// Runs find next until it stops (or for as many steps as expected when
// wrapping), answering Yes to the restart question.
std::vector<Match> runFindNext(const FindCase& c, bool lineSource, std::vector<std::string>& messages) {
  // The second argument picks the line source or the block source, so one table checks both search
  // paths.
  TStringTarget target(c.text, lineSource);
  target.selStart = c.caret;
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  TTextSearch search;
  std::vector<Match> selected;
  // The loop allows one step more than expected. Without wrapping, that extra step must fail,
  // which proves the search stops. If it succeeded, selected would grow by one and the comparison
  // would fail.
  for (size_t step = 0; step < c.expected.size() + 1; ++step) {
    // With ffWrap the matches cycle without end, so the run stops after exactly expected.size()
    // selections.
    if ((c.flags & ffWrap) && step == c.expected.size()) break;
    TTxFindInfo request;
    request.FindText = c.find;
    request.Options = c.options;
    request.Flags = c.flags;
    // An answer is queued before every command, so any restart question asked during that command
    // is answered Yes.
    sink.QueueAnswer(mrYes);
    if (!FindNext(target, search, request)) break;
    // The selection the command leaves behind is the match it found, as the pair (start, length).
    selected.emplace_back(target.selStart, static_cast<int32_t>(target.selLength));
  }
  messages = sink.Texts();
  return selected;
}

TEST(FindNext, SelectsEveryMatchInOrder) {
  for (const FindCase& c : kCases)
    for (bool lineSource : {false, true}) {
      std::vector<std::string> messages;
      // The same expected sequence must come from both sources.
      EXPECT_EQ(runFindNext(c, lineSource, messages), c.expected)
          << c.name << (lineSource ? " (line source)" : " (block source)");
    }
}

TEST(FindNext, AsksBeforeWrappingAndSaysWhenNothingIsThere) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  TTextSearch search;
  TStringTarget target("ab ab");
  target.selStart = 4;
  TTxFindInfo request;
  request.FindText = "ab";
  request.Options = frDown;
  request.Flags = ffWrap;
  // Declining the restart question makes FindNext return false and leaves the selection untouched.
  sink.QueueAnswer(mrNo);
  EXPECT_FALSE(FindNext(target, search, request));
  EXPECT_EQ(target.selStart, 4) << "No leaves the caret where it was";
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0], "No occurence of \"ab\"\r\nfound in this direction!\r\nRestart from beginning?");

  sink.Clear();
  // Resetting the request clears Options, so this search runs upwards. Because "zz" occurs
  // nowhere, the plain not-found text is shown instead of the restart question.
  request = {};
  request.FindText = "zz";
  request.Flags = ffWrap;
  EXPECT_FALSE(FindNext(target, search, request));
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0], "No occurence of \"zz\"\r\nfound.");
}

// A selection that already covers the only match counts as found in both directions, with no
// question and no message.
TEST(FindNext, OnlyMatchSelectedStaysSelected) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  TTextSearch search;
  for (uint16_t direction : {uint16_t{frDown}, uint16_t{0}}) {
    TStringTarget target("xx abc yy");
    target.SelectMatch(3, 3);
    TTxFindInfo request;
    request.FindText = "abc";
    request.Options = direction;
    request.Flags = ffWrap;
    EXPECT_TRUE(FindNext(target, search, request));
    EXPECT_EQ(target.selStart, 3);
    EXPECT_EQ(target.selLength, 3);
    EXPECT_TRUE(sink.Texts().empty()) << "no question and no not-found message";
  }
}

// ffRestart makes the search begin at offset 0 whatever the caret is, and FindNext clears the flag
// afterwards.
TEST(FindNext, RestartIgnoresTheCaret) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  TTextSearch search;
  TStringTarget target("ab ab ab");
  target.selStart = 5;
  TTxFindInfo request;
  request.FindText = "ab";
  request.Options = frDown;
  request.Flags = ffRestart;
  EXPECT_TRUE(FindNext(target, search, request));
  EXPECT_EQ(target.selStart, 0);
  EXPECT_FALSE(request.Flags & ffRestart) << "a restart is used once";
}

TEST(FindText, UnicodeFormIsFoundAfterTheEightBitForm) {
  // The UTF-16 form of a long text is not cut short.
  const std::string word(300, 'q');
  // Builds the 16-bit little-endian form of word plus the letter: 301 characters, so 602 bytes.
  std::string wide;
  for (char c : word + "\x8A") {
    wide.push_back(c == '\x8A' ? '\x60' : c);  // Š is U+0160
    wide.push_back(c == '\x8A' ? '\x01' : '\0');
  }
  // Layout: "xx" at 0, the wide form at 2..603, "yy" at 604, then the 8-bit form at 606, which is
  // 301 bytes long.
  const std::string text = "xx" + wide + "yy" + word + "\x9A";
  TBlockFindSource source(text);
  TTxFindInfo request;
  request.FindText = word + "\x9A";
  request.Options = frDown;
  request.Flags = ffUnicode;
  // To is the last offset at which a match may start; here it is the end of the text.
  request.To = static_cast<int64_t>(text.size());
  ASSERT_TRUE(FindText(source, request));
  EXPECT_EQ(request.FoundPos, 2);
  EXPECT_EQ(request.FoundLen, 602) << "the upper-case UTF-16 form matches without match case";
  // Starting at 3 skips the wide form at 2, so the next hit is the 8-bit form at 2 + 602 + 2 =
  // 606.
  request.From = 3;
  request.To = static_cast<int64_t>(text.size());
  ASSERT_TRUE(FindText(source, request));
  EXPECT_EQ(request.FoundPos, static_cast<int64_t>(2 + wide.size() + 2));
  EXPECT_EQ(request.FoundLen, 301);
}

// With Options left at 0 the search goes up from From. A downward match may start anywhere from
// From up to and including To.
TEST(FindText, RangeBoundsAndBadExpressions) {
  const std::string text = "a-a-a";
  TBlockFindSource source(text);
  TTxFindInfo request;
  request.FindText = "a";
  // Going up from offset 0 still tests offset 0.
  request.From = 0;
  request.To = 0;
  ASSERT_TRUE(FindText(source, request));
  EXPECT_EQ(request.FoundPos, 0);
  // From before the text going up finds nothing (and does not wrap without the flag).
  request.From = -1;
  EXPECT_FALSE(FindText(source, request));
  // Downwards a match must start at or before To.
  request.Options = frDown;
  request.From = 1;
  request.To = 3;
  // In "a-a-a" the candidates are 0, 2 and 4. From 1 to 3, the first hit is 2.
  ASSERT_TRUE(FindText(source, request));
  EXPECT_EQ(request.FoundPos, 2);
  request.From = 3;
  request.To = 3 + 0;
  request.To = 4;
  // A match starting exactly at To still counts: with From 3 and To 4, it finds 4.
  ASSERT_TRUE(FindText(source, request));
  EXPECT_EQ(request.FoundPos, 4);

  TBlockFindSource empty("");
  request.From = request.To = 0;
  // An empty source yields no match, even at From = To = 0.
  EXPECT_FALSE(FindText(empty, request));

  request.FindText = "(a";
  request.Flags = ffRegExp;
  request.From = 0;
  request.To = 5;
  // An unbalanced group makes FindText throw ERegExpr rather than return false.
  EXPECT_THROW(FindText(source, request), ERegExpr);
}

}  // namespace

// The text work behind the frame's commands, without a window: brackets,
// case, wrapping, entities, completion candidates, go-to numbers, digests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "editor/BracketMatch.h"
#include "editor/FGotoLine.h"
#include "editor/FShctCalc.h"
#include "editor/TextCommands.h"
#include "editor/TextDigest.h"
#include "editor/WordCompletion.h"
#include "tests/common/QtTestApp.h"

namespace {

// Serves blocks of a string the way the bracket functions read text. A negative or past-the-end
// offset gives 0, and a block that runs past the end is cut: asking 32 at offset 5 of a 7-byte
// text returns 2. When given, reads counts the calls and largest keeps the biggest count asked.
// The string is captured by reference, so it must outlive the reader.
TTextBlockReader readerOf(const std::string& text, int* reads = nullptr, int64_t* largest = nullptr) {
  return [&text, reads, largest](int64_t offset, int64_t count, char* out) -> int64_t {
    if (reads) ++*reads;
    if (largest) *largest = std::max(*largest, count);
    if (offset < 0 || offset >= static_cast<int64_t>(text.size())) return 0;
    count = std::min<int64_t>(count, static_cast<int64_t>(text.size()) - offset);
    text.copy(out, static_cast<size_t>(count), static_cast<size_t>(offset));
    return count;
  };
}

// Splits on "\n" and passes each line to the sink without its line end. A text ending in "\n"
// yields a final empty line, and an empty text yields one empty line.
TTextPieces linesOf(const std::string& text) {
  return [text](const std::function<void(std::string_view)>& sink) {
    size_t at = 0;
    while (at <= text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      sink(std::string_view(text).substr(at, end - at));
      at = end + 1;
    }
  };
}

// Turns each pair of hex digits into one byte; a trailing odd digit is ignored.
std::string fromHex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

}  // namespace

TEST(EditFrameBrackets, MatchesAtOrBeforeTheCaret) {
  struct {
    std::string text;
    int64_t caret;
    int64_t bracket;
    int64_t partner;
  } cases[] = {
      {"f(a)(b)", 4, 4, 6},           // between ")" and "(": the one at the caret, matched forward
      {"f(a)", 4, 3, 1},              // after the closing bracket: matched backward
      {"x = [a(b)c]", 4, 4, 10},
      {"{[()]}", 0, 0, 5},
      {"(()", 0, 0, -1},
      {"abc", 1, -1, -1},
      {"", 0, -1, -1},
  };
  // Each case gives the bracket used and its partner as offsets, -1 when absent. In "x = [a(b)c]"
  // the caret at 4 sits on "[", whose partner is at 10. "(()" finds the bracket at 0 but no
  // partner.
  for (const auto& c : cases) {
    TBracketPair p = MatchBracketAt(readerOf(c.text), static_cast<int64_t>(c.text.size()), c.caret, "");
    EXPECT_EQ(p.Bracket, c.bracket) << c.text << " at " << c.caret;
    EXPECT_EQ(p.Partner, c.partner) << c.text << " at " << c.caret;
  }
}

TEST(EditFrameBrackets, ReachAndDepthAreBounded) {
  // The opening bracket is at 0, so the partner is at 251 in near and at 300 in far.
  std::string near = "(" + std::string(250, 'x') + ")";
  std::string far = "(" + std::string(299, 'x') + ")";
  EXPECT_EQ(FindBracketPartner(readerOf(near), static_cast<int64_t>(near.size()), 0, kDefaultBrackets), 251);
  int reads = 0;
  int64_t largest = 0;
  EXPECT_EQ(FindBracketPartner(readerOf(far, &reads, &largest), static_cast<int64_t>(far.size()), 0, kDefaultBrackets), -1)
      << "a partner 300 characters away is not matched";
  // No block exceeds kBracketBlock, and the number of reads stays within the whole blocks the
  // reach needs, plus one.
  EXPECT_LE(largest, kBracketBlock);
  EXPECT_LE(reads, 1 + static_cast<int>(kBracketReach / kBracketBlock)) << "the text is read in 32-character blocks";

  // 70 nested pairs put the partner of the first "(" at 139, deeper than the search follows. 60
  // pairs put it at 119, and that one is matched.
  std::string deep = std::string(70, '(') + std::string(70, ')');
  EXPECT_EQ(FindBracketPartner(readerOf(deep), static_cast<int64_t>(deep.size()), 0, kDefaultBrackets), -1)
      << "62 levels give up";
  std::string shallow = std::string(60, '(') + std::string(60, ')');
  EXPECT_EQ(FindBracketPartner(readerOf(shallow), static_cast<int64_t>(shallow.size()), 0, kDefaultBrackets), 119);

  // A bracket string "<>" is matched the same way: the inner pair at 2 and 4 is skipped, and the
  // outer "<" at 0 pairs with 5.
  EXPECT_EQ(FindBracketPartner(readerOf("<a<b>>"), 6, 0, "<>"), 5) << "the highlighter's bracket string";
}

TEST(EditFrameBrackets, EnclosingOpenBracket) {
  // Brackets sit at 1 "(", 3 "(", 5 ")" and 7 "[". Only characters before from are scanned. From 6
  // the pair 3..5 is already closed, so the open bracket is 1; from 1 nothing opens, which gives
  // -1.
  std::string text = "f(a(b)c[d";
  struct {
    int64_t from;
    int64_t open;
  } cases[] = {{5, 3}, {6, 1}, {9, 7}, {2, 1}, {1, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(FindEnclosingOpenBracket(readerOf(text), c.from, kDefaultBrackets), c.open) << c.from;
}

TEST(EditFrameText, CaseFollowsTheCp1250Codec) {
  // The expected bytes are Python's str.upper / str.lower through the
  // "cp1250" codec, for 0x20 ... 0xFF (a character without a one-character
  // counterpart in the code page stays).
  const std::string source = [] {
    // The 224 bytes 0x20 to 0xFF in order, so byte i of each table is the expected result for byte
    // 0x20 + i.
    std::string s;
    for (int b = 0x20; b <= 0xFF; ++b) s += static_cast<char>(b);
    return s;
  }();
  const std::string upper = fromHex(
      "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f404142434445464748494a4b4c4d4e4f5051525354"
      "55565758595a5b5c5d5e5f604142434445464748494a4b4c4d4e4f505152535455565758595a7b7c7d7e7f80818283848586878889"
      "8a8b8c8d8e8f909192939495969798998a9b8c8d8e8fa0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2a3b4b5b6b7b8a5aabbbcbdbca"
      "fc0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedfc0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4"
      "d5d6f7d8d9dadbdcdddeff");
  const std::string lower = fromHex(
      "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f406162636465666768696a6b6c6d6e6f7071727374"
      "75767778797a5b5c5d5e5f606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f80818283848586878889"
      "9a8b9c9d9e9f909192939495969798999a9b9c9d9e9fa0a1a2b3a4b9a6a7a8a9baabacadaebfb0b1b2b3b4b5b6b7b8b9babbbebdbeb"
      "fe0e1e2e3e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6d7f8f9fafbfcfdfedfe0e1e2e3e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4"
      "f5f6f7f8f9fafbfcfdfeff");
  const std::string toggled = fromHex(
      "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f406162636465666768696a6b6c6d6e6f7071727374"
      "75767778797a5b5c5d5e5f604142434445464748494a4b4c4d4e4f505152535455565758595a7b7c7d7e7f80818283848586878889"
      "9a8b9c9d9e9f909192939495969798998a9b8c8d8e8fa0a1a2b3a4b9a6a7a8a9baabacadaebfb0b1b2a3b4b5b6b7b8a5aabbbebdbca"
      "fe0e1e2e3e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6d7f8f9fafbfcfdfedfc0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4"
      "d5d6f7d8d9dadbdcdddeff");
  const char* acp = std::getenv("ORVEL_ACP");
  // The tables hold only for that code page, so a different ORVEL_ACP skips the test; if the
  // variable is unset, the test runs.
  if (acp && std::string(acp) != "1250") GTEST_SKIP() << "the tables are those of code page 1250";
  // Compares byte by byte and reports the source byte in hex on each mismatch.
  auto check = [&](const std::string& got, const std::string& want, const char* what) {
    for (size_t i = 0; i < source.size(); ++i)
      EXPECT_EQ(static_cast<unsigned char>(got[i]), static_cast<unsigned char>(want[i]))
          << what << " of byte " << std::hex << (0x20 + i);
  };
  check(UpperCaseText(source), upper, "upper case");
  check(LowerCaseText(source), lower, "lower case");
  check(ToggleCaseText(source), toggled, "toggled case");
  EXPECT_EQ(ToggleCaseText("aB1"), "Ab1");
}

TEST(EditFrameText, WrapTables) {
  // Bracket wrap 1 puts a pair around the selection, while wrap 7 inserts fixed text before and
  // after it.
  EXPECT_TRUE(BracketWrapCommand(1).UsesPair);
  EXPECT_FALSE(BracketWrapCommand(7).UsesPair);
  EXPECT_STREQ(BracketWrapCommand(7).Before, "</");
  EXPECT_EQ(HtmlWrapCommand(4).CaretOffset, 9);
  EXPECT_STREQ(HtmlWrapCommand(5).Before, "<font >");

  struct {
    std::string answer, before, after;
    int caret;
  } tags[] = {
      {"table border=1", "<table border=1>", "</table>", 16},
      {"a href=\"|\"", "<a href=\"\">", "</a>", 9},
      {"td||x", "<td|x>", "</td|x>", 6},
      {"p", "<p>", "</p>", 3},
  };
  // A single "|" marks the caret and is removed, and "||" stands for a literal bar. Without a mark
  // the caret goes to the end of Before: 16 is the length of "<table border=1>", and 9 is the
  // offset inside the quotes of "<a href="">".
  for (const auto& t : tags) {
    THtmlTagWrap w = HtmlTagWrap(t.answer);
    EXPECT_EQ(w.Before, t.before) << t.answer;
    EXPECT_EQ(w.After, t.after) << t.answer;
    EXPECT_EQ(w.CaretOffset, t.caret) << t.answer;
  }

  struct {
    std::string selection;
    std::optional<std::string> entity;
  } entities[] = {{"<", "&lt;"}, {">", "&gt;"}, {"&", "&amp;"}, {"\"", "&quot;"}, {"'", "&apos;"},
                  {"   ", "&nbsp;&nbsp;&nbsp;"}, {"", std::nullopt}, {"<<", std::nullopt}, {" x", std::nullopt}};
  // Only a selection made of one special character, or only of blanks, gets an entity. An empty
  // selection, two specials or mixed text get none.
  for (const auto& e : entities) EXPECT_EQ(HtmlEntityFor(e.selection), e.entity) << e.selection;
}

TEST(EditFrameText, GotoNumbersSaturate) {
  // Leading zeros are dropped, numbers past INT64_MAX clamp to it, and an empty entry gives no
  // number.
  EXPECT_EQ(ParseGotoNumber("42"), 42);
  EXPECT_EQ(ParseGotoNumber("0007"), 7);
  EXPECT_EQ(ParseGotoNumber("99999999999999999999999"), INT64_MAX);
  EXPECT_EQ(ParseGotoNumber("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(ParseGotoNumber("9223372036854775808"), INT64_MAX);
  EXPECT_EQ(ParseGotoNumber(""), std::nullopt);
}

TEST(EditFrameText, DigestsAndIdentifiers) {
  EXPECT_EQ(Md5Hex(Md5Of("Quill digest test\r\n")), "ca08eee0c8561f7aa8df973e25d66d74") << "as md5sum gives it";
  EXPECT_EQ(Md5Hex(Md5Of("")), "d41d8cd98f00b204e9800998ecf8427e");
  // With bytes 1 to 16, the GUID shows the first four bytes, then the next two, then two more,
  // each group reversed, and the last eight in order. The random byte is the first byte.
  TMd5Digest d{};
  for (int i = 0; i < 16; ++i) d[i] = static_cast<uint8_t>(i + 1);
  EXPECT_EQ(FormatGuid(d), "{04030201-0605-0807-0A09-0B0C0D0E0F10}");
  EXPECT_EQ(FormatRandomByte(d), "01");
  EXPECT_NE(FreshDigest(), FreshDigest()) << "the time and the counter move between two calls";
}

TEST(EditFrameCompletion, MostFrequentFirstAndThePrefixItselfLeftOut) {
  std::string text = "Text Textual\nText(Text) tex\nTexture_1 Tex\nmyText";
  // A word counts only where "Tex" starts it, so "myText" is not counted. "(" and ")" split words
  // while "_" and digits do not, so Text occurs three times.
  std::vector<TCompletion> got = CollectCompletions(linesOf(text), "Tex");
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].Word, "Text");
  EXPECT_EQ(got[0].Count, 3);
  EXPECT_EQ(got[1].Word, "tex") << "case is ignored in matching, and only the prefix spelt exactly goes";
  EXPECT_EQ(got[2].Word, "Textual");
  EXPECT_EQ(got[3].Word, "Texture_1");
  EXPECT_TRUE(CollectCompletions(linesOf(text), "zz").empty());
  EXPECT_TRUE(CollectCompletions(linesOf(text), "").empty());
}

TEST(EditFrameDialogs, GotoEntryKeepsDigitsAndHistory) {
  EnsureQtApp();
  TFGotoLine dialog(TFGotoLine::gkLine);
  // Non-digits are dropped as the entry is set.
  dialog.SetEntryText("1a2-b3");
  EXPECT_EQ(dialog.EntryText(), "123");
  EXPECT_TRUE(dialog.OkEnabled());
  dialog.SetEntryText("000");
  EXPECT_FALSE(dialog.OkEnabled()) << "OK needs a digit 1 to 9";
  dialog.SetEntryText("15");
  EXPECT_EQ(dialog.TakeEntry(), 15);
  dialog.SetEntryText("7");
  EXPECT_EQ(dialog.TakeEntry(), 7);
  // Three entries, 15, 7 and 15, leave two history items because the repeat is not stored twice.
  dialog.SetEntryText("15");
  EXPECT_EQ(dialog.TakeEntry(), 15);
  EXPECT_EQ(dialog.HistoryCount(), 2) << "an entry used again moves to the top";
}

TEST(EditFrameDialogs, ShortCutNumbersAndTexts) {
  EnsureQtApp();
  // Shortcut text and number convert both ways, and unknown text gives no shortcut.
  EXPECT_EQ(ShortCutText(ShortCut('S', ssCtrl)), "Ctrl+S");
  EXPECT_EQ(ShortCutFromText("Ctrl+S"), ShortCut('S', ssCtrl));
  EXPECT_EQ(ShortCutFromText("Shift+Alt+F9"), ShortCut(VK_F9, ssShift | ssAlt));
  EXPECT_EQ(ShortCutFromText("no such key"), std::nullopt);
  TFShctCalc dialog;
  // The calculator dialog shows the text for a typed number and the number for typed text.
  dialog.SetNumberText(QString::number(ShortCut('S', ssCtrl)));
  EXPECT_EQ(dialog.ShortCutTextShown(), "Ctrl+S");
  dialog.SetShortCutText("Ctrl+F4");
  EXPECT_EQ(dialog.NumberText(), QString::number(ShortCut(VK_F4, ssCtrl)));
}

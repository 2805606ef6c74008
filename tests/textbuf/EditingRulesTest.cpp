/*
 * Checks the editing rules as free functions. Smart tab targets and backspace unindent widths read
 * neighbouring lines through a TLineReader, while the other rules take plain values. Table cases
 * keep the caret's line last, so each call passes the last index as the current line.
 */
#include "textbuf/EditingRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textbuf/EditBuffer.h"

namespace {

// Lines outside the vector answer false, which is how the rules learn that no line lies above the
// first one.
TLineReader linesOf(const std::vector<std::string>& lines) {
  return [lines](int32_t line, std::string& text) {
    if (line < 0 || line >= static_cast<int32_t>(lines.size())) return false;
    text = lines[static_cast<size_t>(line)];
    return true;
  };
}

TEST(EditingRules, SmartTabAlignsWithTheNextWordOfTheNearestLineAbove) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;  // the caret's line is the last
    int32_t column;
    int32_t target;
  };
  const std::vector<Case> cases = {
      {"to the equals sign", {"foo = bar", ""}, 0, 4},
      {"then to bar", {"foo = bar", "    "}, 4, 6},
      {"then to bar's last character", {"foo = bar", "      "}, 6, 8},
      {"nothing further", {"foo = bar", "        "}, 8, -1},
      {"blank lines are passed over", {"a   b", "  \t ", "", "x"}, 0, 4},
      {"a short line is passed over", {"alpha   beta", "ab", ""}, 3, 8},
      {"a line without a target beyond the column is passed over", {"x    y", "abcdef", ""}, 5, -1},
      {"tabs count as blanks between words", {"if\t\tthen", ""}, 0, 4},
      {"the first line has no line above", {"abc def"}, 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SmartTabTarget(linesOf(c.lines), static_cast<int32_t>(c.lines.size()) - 1, c.column), c.target)
        << c.what;
}

TEST(EditingRules, BackspaceUnindentGoesBackToTheIndentationOfALineAbove) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int32_t column;
    int32_t width;
  };
  const std::vector<Case> cases = {
      {"to the outer level", {"  a", "      b"}, 6, 4},
      {"over a deeper and a blank line", {"  a", "        deeper", "   ", "      b"}, 6, 4},
      {"on an empty line", {"    a", "        b", ""}, 6, 2},
      {"caret inside the text", {"  a", "      b"}, 4, 0},
      {"caret after the text", {"  a", "      b"}, 7, 0},
      {"no line less indented", {"      a", "      b"}, 6, 0},
      {"column 0", {"a", "b"}, 0, 0},
  };
  // Example: "  a" above "      b" with the caret at column 6, the end of that line's indentation,
  // gives 6 - 2 = 4 to reach the outer level. With the caret inside or after the text the width is
  // 0.
  for (const Case& c : cases)
    EXPECT_EQ(UnindentWidth(linesOf(c.lines), static_cast<int32_t>(c.lines.size()) - 1, c.column), c.width)
        << c.what;
}

TEST(EditingRules, IndentationCopyAndUnindentCountTakeOnlyLeadingBlanksAndTabs) {
  // The count caps the copy, so two of the four leading blanks are taken, and a negative count
  // copies nothing.
  EXPECT_EQ(IndentationToCopy("    abc", 2), "  ");
  EXPECT_EQ(IndentationToCopy(" \t abc", 10), " \t ");
  EXPECT_EQ(IndentationToCopy("abc", 3), "");
  EXPECT_EQ(IndentationToCopy("   ", -1), "");
  // Two blanks stand before x, so a limit of 4 still gives 2, while two tabs and two blanks are
  // capped at 3.
  EXPECT_EQ(UnindentCount("  x", 4), 2);
  EXPECT_EQ(UnindentCount("\t\t  x", 3), 3);
  EXPECT_EQ(UnindentCount("x", 4), 0);
  EXPECT_TRUE(IsBlankLine(" \t\x01"));
  EXPECT_FALSE(IsBlankLine(" \xA0"));  // a byte above 127 is a character
}

TEST(EditingRules, ANewLineEndIsTheLinesOwnOrThePreviousLinesAndCrLfOnlyWithoutAny) {
  // The first argument is the line's own end and wins over the previous line's. -1 means none, and
  // CR LF comes only when both are -1.
  EXPECT_EQ(LineEndToInsert(leLF, leCRLF), "\n");
  EXPECT_EQ(LineEndToInsert(-1, leLF), "\n");
  EXPECT_EQ(LineEndToInsert(-1, leCR), "\r");
  EXPECT_EQ(LineEndToInsert(-1, -1), "\r\n");

  TRefPtr<TEditBuffer> lf(new TEditBuffer());
  lf->SetText("a\nb");
  EXPECT_EQ(LineEndToInsert(*lf, 1), "\n") << "the last line without one";
  lf->SetText("a\r\nb\n");
  EXPECT_EQ(LineEndToInsert(*lf, 2), "\n") << "the open line after the final line end";
  lf->SetText("abc");
  EXPECT_EQ(LineEndToInsert(*lf, 0), "\r\n");
}

TEST(EditingRules, TabBlanksReachTheViewsTabStops) {
  struct Case {
    int32_t column, tabSize, blanks;
  };
  // The counts carry column + blanks + 1 to the next multiple of the tab size: 6 + 1 + 1 = 8, and
  // at 7 a whole 8 blanks reach 16.
  for (const Case& c : std::vector<Case>{{0, 8, 7}, {6, 8, 1}, {7, 8, 8}, {8, 8, 7}, {0, 4, 3}, {3, 4, 4}, {5, 1, 1}})
    EXPECT_EQ(TabBlankCount(c.column, c.tabSize), c.blanks) << c.column << " / " << c.tabSize;
}

TEST(EditingRules, AcuteAndCaronTypedTwiceGiveEqualsAndPlus) {
  // Only the same code twice gives a substitute; a mixed pair or an ordinary letter gives 0.
  EXPECT_EQ(AccentPairSubstitute(180, 180), '=');
  EXPECT_EQ(AccentPairSubstitute(161, 161), '+');
  EXPECT_EQ(AccentPairSubstitute(180, 161), 0);
  EXPECT_EQ(AccentPairSubstitute('a', 'a'), 0);
}

}  // namespace

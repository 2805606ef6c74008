/*
 * Tests TLineCompare and its helpers: Compare runs a comparison of two line lists and renders each
 * output entry as its DiffPrefix marker plus its text, and the checks read those three-character
 * markers back. Fixed cases pin the markers for inserted, deleted, changed and moved lines.
 * ExpectBothSidesKept checks on random texts that no line of either side is lost or reordered.
 * Further tests cover normalization, the line hash, the line limit, the message for an unreadable
 * file and FindChange, which walks from one change to the next.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/Exceptions.h"
#include "viewer/DiffPresentation.h"
#include "viewer/LineCompare.h"

namespace {

using Lines = std::vector<std::string>;

// The views point into `lines`, so the vector must outlive any TLineCompare holding them; Compare
// keeps both argument vectors alive for the whole comparison.
std::vector<std::string_view> Views(const Lines& lines) { return {lines.begin(), lines.end()}; }

// The merged lines as the viewer shows them, without line ends.
Lines Compare(const Lines& source, const Lines& destination, uint8_t flags = kViewerCompareFlags) {
  TLineCompare compare;
  compare.Source = Views(source);
  compare.Destination = Views(destination);
  compare.Flags = flags;
  // A false answer is recorded as a test failure, but the output is still rendered, so the later
  // checks also report what was produced.
  EXPECT_TRUE(compare.CompareLines());
  Lines shown;
  // Each Output entry is a uint32_t value that is passed both to DiffPrefix for the marker and to
  // OutputText for the line's text.
  for (uint32_t f : compare.Output) shown.push_back(DiffPrefix(f) + std::string(compare.OutputText(f)));
  return shown;
}

// The texts of the merged lines whose marker does not start with `skip`.
Lines Without(const Lines& shown, char skip) {
  // substr(3) drops the three-character marker, for example "> |new" becomes "new"; skipping '>'
  // keeps the deleted and unmarked lines, which is the source side, and skipping '<' gives the
  // destination side.
  Lines kept;
  for (const std::string& line : shown)
    if (line[0] != skip) kept.push_back(line.substr(3));
  return kept;
}

Lines Normalized(const Lines& lines, uint8_t flags) {
  Lines out;
  for (const std::string& line : lines) out.push_back(NormalizeLine(line, flags));
  return out;
}

size_t Changes(const Lines& shown) {
  size_t n = 0;
  for (const std::string& line : shown) n += line[0] == '<' || line[0] == '>';
  return n;
}

// Every line of both sides appears once and in order: without the deleted
// lines the merged text is the destination byte for byte; without the
// inserted ones it is the source, up to normalization.
void ExpectBothSidesKept(const Lines& source, const Lines& destination, const Lines& shown, uint8_t flags) {
  // With the inserted lines dropped, exactly as many lines must remain as the source had.
  EXPECT_EQ(Without(shown, '>').size(), source.size());
  // The destination side is compared byte for byte because a 'W' line shows the destination's
  // text, as in "W |BEGIN " for a source line "  Begin".
  EXPECT_TRUE(Without(shown, '<') == destination) << "destination not kept";
  // The source side matches only after normalizing both sides, since its 'W' lines carry
  // destination text.
  EXPECT_TRUE(Normalized(Without(shown, '>'), flags) == Normalized(source, flags)) << "source not kept";
}

TEST(LineCompare, MarkersShowTheKindOfEachLine) {
  EXPECT_EQ(Compare({"a", "b", "c"}, {"a", "b", "c"}), (Lines{"  |a", "  |b", "  |c"}));
  EXPECT_EQ(Compare({"a", "b", "c"}, {"a", "b", "new", "c"}), (Lines{"  |a", "  |b", "> |new", "  |c"}));
  EXPECT_EQ(Compare({"a", "b", "c"}, {"a", "c"}), (Lines{"  |a", "< |b", "  |c"}));
  // The two lines differ only in case and blanks, which kViewerCompareFlags ignores, so they pair
  // as one 'W' line instead of a deletion plus an insertion.
  EXPECT_EQ(Compare({"a", "  Begin", "c"}, {"a", "BEGIN ", "c"}), (Lines{"  |a", "W |BEGIN ", "  |c"}));
  // Lines that differ in any other way show as the deleted source line directly followed by the
  // inserted destination line.
  EXPECT_EQ(Compare({"a", "x", "c"}, {"a", "y", "c"}), (Lines{"  |a", "< |x", "> |y", "  |c"}));
  EXPECT_EQ(Compare({}, {"a"}), (Lines{"> |a"}));
  EXPECT_EQ(Compare({"a"}, {}), (Lines{"< |a"}));
  EXPECT_TRUE(Compare({}, {}).empty());
}

TEST(LineCompare, ALineMovedFarIsMarkedOnBothSides) {
  Lines source, destination;
  for (int i = 0; i < 40; ++i) source.push_back("line " + std::to_string(i));
  destination = source;
  destination.erase(destination.begin() + 30);
  destination.insert(destination.begin() + 5, "line 30");
  Lines shown = Compare(source, destination);
  ExpectBothSidesKept(source, destination, shown, kViewerCompareFlags);
  // Two changes: the deleted copy and the inserted copy of the moved line, while the other 39
  // lines stay unmarked.
  EXPECT_EQ(Changes(shown), 2u);
  for (const std::string& line : shown)
    if (line[0] == '<' || line[0] == '>') {
      EXPECT_EQ(line, std::string(1, line[0]) + "M|line 30");
    }
}

TEST(LineCompare, PrefixesAndLineSplitting) {
  EXPECT_EQ(DiffPrefix(0), "  |");
  EXPECT_EQ(DiffPrefix(kDiffDeleted | kDiffMoved), "<M|");
  EXPECT_EQ(DiffPrefix(kDiffInserted), "> |");
  EXPECT_EQ(DiffPrefix(kDiffChanged), "W |");
  EXPECT_EQ(DiffPrefix(kDiffMoved), "M |");
  EXPECT_EQ(DiffPrefix(kDiffChanged | kDiffMoved), "WM|");
  using Views = std::vector<std::string_view>;
  // CR LF, a lone CR and a lone LF each end a line, and a last line without a line end still
  // counts.
  EXPECT_EQ(SplitCompareLines("a\r\nb\rc\nd"), (Views{"a", "b", "c", "d"}));
  // A trailing line end adds no empty last line, but an empty line between two line ends does
  // count.
  EXPECT_EQ(SplitCompareLines("a\n\nb\n"), (Views{"a", "", "b"}));
  EXPECT_EQ(SplitCompareLines("\r\n"), (Views{""}));
  EXPECT_TRUE(SplitCompareLines("").empty());
}

TEST(LineCompare, NormalizationAndHash) {
  // lcTrimBlanks removes leading and trailing spaces and tabs but keeps the inner blank; adding
  // lcRemoveBlanks also removes the inner ones.
  EXPECT_EQ(NormalizeLine("  a b\t", lcTrimBlanks), "a b");
  EXPECT_EQ(NormalizeLine(" a b\t", lcRemoveBlanks | lcTrimBlanks), "ab");
  EXPECT_EQ(NormalizeLine(" \xe8\x61 ", lcIgnoreCase | lcTrimBlanks), "\xc8" "A");  // c-caron in 1250
  // With flags 0, the callback's result is returned unchanged, including its trailing blank.
  EXPECT_EQ(NormalizeLine("x", 0, [](std::string_view s) { return std::string(s) + " y "; }), "x y ");
  EXPECT_EQ(LineHash(""), 0);
  EXPECT_EQ(LineHash("A"), 0x0820);
  EXPECT_EQ(LineHash("AB"), 0x0C41);
}

TEST(LineCompare, TooManyLinesAreRefused) {
  Lines three{"a", "b", "c"};
  TLineCompare compare;
  compare.Source = Views(three);
  // Three source lines against a limit of 2 make CompareLines throw an Exception instead of
  // answering false, while a limit equal to the line count is accepted.
  compare.LineLimit = 2;
  EXPECT_THROW(compare.CompareLines(), Exception);
  compare.LineLimit = 3;
  EXPECT_TRUE(compare.CompareLines());
}

TEST(LineCompare, UnreadableFileIsNamed) {
  try {
    // The message names the source file, which is the first file to fail loading.
    CompareFiles("/nonexistent/old.txt", "/nonexistent/new.txt");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "File \"/nonexistent/old.txt\" not loaded!");
  }
}

// Random texts from a small vocabulary (so lines repeat, some are empty or
// differ only in case and blanks), edited in random places.
class RandomTexts {
public:
  // Each instance has its own generator, so a given seed reproduces the same texts, edits and Next
  // values.
  explicit RandomTexts(unsigned seed) : random_(seed) {}

  std::string Line() {
    static const char* const words[] = {"begin", "end;", "", "  x := x + 1;", "BEGIN", "if a then", "  end;"};
    // One line in three comes from the word list, which includes an empty line and entries
    // differing from "begin" or "end;" only in case or blanks.
    if (random_() % 3 == 0) return words[random_() % 7];
    return "line " + std::to_string(random_() % 500);
  }
  Lines Text(size_t n) {
    Lines lines;
    for (size_t i = 0; i < n; ++i) lines.push_back(Line());
    return lines;
  }
  Lines Edited(Lines lines, int edits) {
    for (int e = 0; e < edits; ++e) {
      // at is 0 for an empty list, so an insertion still works; the erase and replace cases check
      // for an empty list before using it.
      size_t at = lines.empty() ? 0 : random_() % lines.size();
      switch (random_() % 4) {
        case 0: lines.insert(lines.begin() + at, Line()); break;
        case 1: if (!lines.empty()) lines.erase(lines.begin() + at); break;
        case 2: if (!lines.empty()) lines[at] = Line(); break;
        case 3:  // move a block
          // Moves a block of five lines only when there are more than 10; from lies below size-5,
          // so the block fits, and to lies below the size left after the erase.
          if (lines.size() > 10) {
            size_t from = random_() % (lines.size() - 5), to = random_() % (lines.size() - 5);
            Lines block(lines.begin() + from, lines.begin() + from + 5);
            lines.erase(lines.begin() + from, lines.begin() + from + 5);
            lines.insert(lines.begin() + std::min(to, lines.size()), block.begin(), block.end());
          }
          break;
      }
    }
    return lines;
  }
  unsigned Next() { return random_(); }

private:
  std::mt19937 random_;
};

TEST(LineCompare, EveryLineOfBothSidesIsKeptInOrder) {
  for (unsigned seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE(seed);
    RandomTexts texts(seed);
    // Between 0 and 119 lines, so an empty source is among the cases.
    Lines source = texts.Text(texts.Next() % 120);
    Lines destination = texts.Edited(source, 1 + int(texts.Next() % 12));
    // On every tenth seed the destination is replaced by an unrelated random text.
    if (seed % 10 == 0) destination = texts.Text(texts.Next() % 120);  // little in common
    // Each pair is compared with no normalization, with the viewer's flags, and with blank removal
    // alone.
    for (uint8_t flags : {uint8_t(0), kViewerCompareFlags, uint8_t(lcRemoveBlanks)}) {
      Lines shown = Compare(source, destination, flags);
      ExpectBothSidesKept(source, destination, shown, flags);
    }
    // A text compared with itself shows no '<' or '>' line.
    EXPECT_EQ(Changes(Compare(source, source)), 0u);
  }
}

TEST(LineCompare, RepeatedLinesStillPairWithoutAnchors) {
  // More repeats than the bound on both sides: they anchor nothing and pair
  // by growing from the unique lines around them.
  Lines source{"head"}, destination{"new head"};
  for (int i = 0; i < 200; ++i) {
    source.push_back("end;");
    destination.push_back("end;");
  }
  source.push_back("unique");
  destination.push_back("unique");
  source.push_back("tail a");
  destination.push_back("tail b");
  Lines shown = Compare(source, destination);
  ExpectBothSidesKept(source, destination, shown, kViewerCompareFlags);
  // Four changes: "head"/"new head" and "tail a"/"tail b" each show as a deletion plus an
  // insertion, while the 200 "end;" lines and "unique" stay unmarked.
  EXPECT_EQ(Changes(shown), 4u);
}

}  // namespace

namespace {

TEST(LineCompare, WalkingFromChangeToChange) {
  const std::string firsts = "  <> W  M";  // first characters of nine lines
  auto first = [&](int64_t line) { return firsts[size_t(line)]; };
  const int64_t n = int64_t(firsts.size());
  struct TCase {
    int64_t from;
    int direction;
    int64_t expected;
  };
  // Forward, adjacent changed lines are one stop: from 2, the '>' at 3 is skipped and the answer
  // is 5. Backward, the nearest changed line is the answer, so from 5 it is 3. The answer is -1
  // when nothing lies beyond.
  const TCase cases[] = {
      {0, +1, 2}, {2, +1, 5}, {3, +1, 5}, {5, +1, 8}, {8, +1, -1},  // the last change: no more
      {8, -1, 5}, {5, -1, 3}, {2, -1, -1}, {1, -1, -1},
  };
  for (const TCase& c : cases) {
    // Encodes the case in one number, for example from 5 going -1 shows as 49.
    SCOPED_TRACE(c.from * 10 + c.direction);
    EXPECT_EQ(FindChange(n, c.from, c.direction, first), c.expected);
  }
}

}  // namespace

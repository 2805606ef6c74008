// The tokenizer: each option, the order in which token kinds are
// recognised, comment events, line counting, and the line source.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "highlight/LineSource.h"
#include "highlight/Tokenizer.h"

namespace {

// Tokens as "<kind letter>:<text>" joined by blanks: I identifier, K keyword,
// S string, N number, Y symbol.
std::string tokens(TTokenizer& t) {
  // Kind() indexes this string, so its letters follow the numeric order of the token kinds. Index
  // 0 prints "-".
  static const char kLetters[] = "-ISNKY";
  std::string out;
  // Next() returns false at the end of the text, which ends the loop. Tokens are joined by single
  // blanks.
  while (t.Next()) {
    if (!out.empty()) out += ' ';
    out += kLetters[t.Kind()];
    out += ':';
    out += t.TokenText();
  }
  return out;
}

// Bit flags, combined with "|" in the table rows. configure() tests each bit on its own.
enum Opt : unsigned { kDollar = 1, kZeroX = 2, kSingle = 4, kDouble = 8, kPascalComments = 16, kCComments = 32 };

void configure(TTokenizer& t, unsigned opts) {
  t.DollarHex = opts & kDollar;
  t.ZeroXHex = opts & kZeroX;
  t.SingleQuote = opts & kSingle;
  t.DoubleQuote = opts & kDouble;
  // The Pascal setting gives two block pairs. The C setting gives one pair and empty strings for
  // the second.
  if (opts & kPascalComments) {
    t.SetLineComment("//");
    t.SetBlockComments("{", "}", "(*", "*)");
  }
  if (opts & kCComments) {
    t.SetLineComment("//");
    t.SetBlockComments("/*", "*/", "", "");
  }
}

// Each row turns on only the options in opts. Without kDollar, "$ff" splits into a symbol and an
// identifier, and without kZeroX "0x1F" splits after the 0. A lone "<<" is taken before "=" in
// "<<=". 0xA0 is a symbol. An unterminated string stops at its line end, while an unclosed block
// comment hides the rest of the text.
TEST(Tokenizer, TokenTable) {
  struct Case {
    unsigned opts;
    const char* text;
    const char* expected;
  } cases[] = {
      // numbers
      {0, "1..10", "N:1 Y:.. N:10"},
      {0, "1.5e-3 2E+7 3.", "N:1.5e-3 N:2E+7 N:3."},
      {0, "1e x", "N:1e I:x"},
      {0, "$ff", "Y:$ I:ff"},
      {kDollar, "$ff $g", "N:$ff Y:$ I:g"},
      {0, "0x1F", "N:0 I:x1F"},
      {kZeroX, "0x1F 0XaZ", "N:0x1F N:0Xa I:Z"},
      // strings
      {kSingle, "'it''s' 'a'", "S:'it''s' S:'a'"},
      {0, "'a'", "Y:' I:a Y:'"},
      {kDouble, R"("a\"b" "c")", R"(S:"a\"b" S:"c")"},
      {kSingle, "'unterminated\r\nnext", "S:'unterminated I:next"},
      {kDouble, "\"open\nx", "S:\"open I:x"},
      {kDouble, "\"ends in \\", "S:\"ends in \\"},
      // identifiers: letters, "_", digits after the first, bytes 0xA1 to 0xFF
      {0, "_a1 b\xE1z \xA0x", "I:_a1 I:b\xE1z Y:\xA0 I:x"},
      // symbols
      {0, ":= <> <= >= << >> && || .. += -= *= /= ;", "Y::= Y:<> Y:<= Y:>= Y:<< Y:>> Y:&& Y:|| Y:.. Y:+= Y:-= Y:*= Y:/= Y:;"},
      {0, "a<<=b", "I:a Y:<< Y:= I:b"},
      // comments
      {kPascalComments, "a { b } c (* d *) e // f\r\ng", "I:a I:c I:e I:g"},
      {kPascalComments, "a { never closed\nb", "I:a"},
      {kCComments, "x /* y */ z // w", "I:x I:z"},
      {kCComments, "a // at the end", "I:a"},
      // strings, numbers and identifiers come before comment openers
      {kSingle | kPascalComments, "'{' x", "S:'{' I:x"},
      {kDouble | kCComments, "\"/*\" y", "S:\"/*\" I:y"},
  };
  // A fresh tokenizer for each row, so no option or state carries over from the row before.
  for (const Case& c : cases) {
    TTokenizer t;
    configure(t, c.opts);
    t.SetText(c.text);
    EXPECT_EQ(c.expected, tokens(t)) << c.text;
  }
}

// Strings, numbers and identifiers are recognised before comment openers. "rem" becomes an
// identifier, "'c" starts a string, and "9(" is a number and then a symbol, so none of these
// comments ever takes effect.
TEST(Tokenizer, OpenersStartingWithALetterOrAnEnabledQuoteAreNeverSeen) {
  TTokenizer t;
  t.SingleQuote = true;
  t.SetLineComment("rem");
  t.SetBlockComments("'c", "c'", "9(", ")9");
  t.SetText("rem x 'c y c' 9( z )9");
  EXPECT_EQ("I:rem I:x S:'c y c' N:9 Y:( I:z Y:) N:9", tokens(t));
}

TEST(Tokenizer, KeywordsComeFromTheKeywordList) {
  TTokenizer t;
  // In "begin=3;end", begin is given the value 3 and end is listed without one.
  TKeywordList* k = TKeywordList::AcquireShared("begin=3;end");
  t.SetKeywords(k);
  // The test drops its own reference at once, and the tokenizer still matches keywords below.
  k->Release();
  t.SetText("Begin x END");
  ASSERT_TRUE(t.Next());
  EXPECT_TRUE(t.IsKind(tkKeyword));
  EXPECT_EQ(3, t.KeywordValue());
  EXPECT_TRUE(t.TokenIs("BEGIN"));
  EXPECT_TRUE(t.TokenIsZ("begin"));
  EXPECT_FALSE(t.TokenIs("begi"));
  ASSERT_TRUE(t.Next());
  EXPECT_TRUE(t.IsKind(tkIdent));
  // Once Next has moved on to "x", PrevStart and PrevLength still describe "Begin": offset 0,
  // length 5.
  EXPECT_EQ(0, t.PrevStart());
  EXPECT_EQ(5, t.PrevLength());
  ASSERT_TRUE(t.Next());
  // END, listed without a value, reports 4, and it starts at offset 8 of "Begin x END".
  EXPECT_EQ(4, t.KeywordValue());
  EXPECT_EQ(8, t.TokenStart());
}

TEST(Tokenizer, CommentEventsGiveOpenerAndCloserOffsets) {
  const std::string text = "a{b}c(*\nd*)e//f\ng";
  TTokenizer t;
  t.SetLineComment("//");
  t.SetBlockComments("{", "}", "(*", "*)");
  std::vector<std::pair<int64_t, int>> events;
  t.OnComment = [&](int64_t offset, int kind) { events.emplace_back(offset, kind); };
  t.SetText(text);
  EXPECT_EQ("I:a I:c I:e I:g", tokens(t));
  // Block openers are reported at their first character and closers just past their last. "}" sits
  // at 3 and is reported at 4, and "*)" ends at 10 and is reported at 11. The "//" is reported at
  // 12, its start.
  const std::vector<std::pair<int64_t, int>> expected = {
      {1, ceBlockOpened}, {4, ceBlockClosed}, {5, ceBlockOpened}, {11, ceBlockClosed}, {12, ceLineComment}};
  EXPECT_EQ(expected, events);
}

TEST(Tokenizer, LineNumbersCountLineEndsOnce) {
  TTokenizer t;
  t.SetText("a\r\nb\n\nc\rd\n\re");
  std::vector<int32_t> lines;
  while (t.Next()) lines.push_back(t.LineNo());
  EXPECT_EQ((std::vector<int32_t>{0, 1, 3, 4, 5}), lines);
}

// The same text through a line source, with a block far smaller than the
// text so that lines straddle blocks.
TEST(Tokenizer, LineSourceGivesTheSameTokensWithOffsetsAndLineNumbers) {
  const std::string text = "unit X;\r\n{ open\r\n still }\r\n\r\nvar s: string = 'abc';\nx := $1F; // c\n";
  // A null source makes the tokenizer read the text through SetText. Every token's text must equal
  // the substring at TokenStart and Length, which shows that offsets through the source are
  // positions in the whole text.
  auto run = [&](TTokenLineSource* source) {
    TTokenizer t(source);
    t.SingleQuote = t.DollarHex = true;
    t.SetLineComment("//");
    t.SetBlockComments("{", "}", "(*", "*)");
    if (!source) t.SetText(text);
    std::string out;
    while (t.Next()) {
      EXPECT_EQ(t.TokenText(), text.substr(static_cast<size_t>(t.TokenStart()), static_cast<size_t>(t.Length())));
      out += std::to_string(t.LineNo()) + ":" + t.TokenText() + " ";
    }
    return out;
  };
  // The reader copies at most size bytes from offset and returns how many it copied. The minimum
  // keeps the final block short.
  auto* source = new TBlockLineSource(
      [&](char* buffer, int64_t size, int64_t offset) {
        const int64_t n = std::min<int64_t>(size, static_cast<int64_t>(text.size()) - offset);
        text.copy(buffer, static_cast<size_t>(n), static_cast<size_t>(offset));
        return n;
      },
      static_cast<int64_t>(text.size()), 16);
  // The test takes its own reference before the tokenizer uses the source and drops it when both
  // runs are done.
  source->AddRef();
  const std::string expected = "0:unit 0:X 0:; 4:var 4:s 4:: 4:string 4:= 4:'abc' 4:; 5:x 5::= 5:$1F 5:; ";
  EXPECT_EQ(expected, run(source));
  EXPECT_EQ(expected, run(nullptr));
  source->Release();
}

TEST(Tokenizer, WithALineSourceALineCommentEndsWithItsLine) {
  // Lines delivered without line ends: the comment must not run on.
  struct Lines : TTokenLineSource {
    // Each line comes without its line end, at offsets 0, 10 and 20. A line comment that ran on
    // past "a // c" would hide b and c.
    std::vector<std::string> lines{"a // c", "b", "c"};
    bool ReadLine(int64_t index, std::string_view& text, int64_t& offset) override {
      if (index >= static_cast<int64_t>(lines.size())) return false;
      text = lines[static_cast<size_t>(index)];
      offset = index * 10;
      return true;
    }
  };
  auto* lines = new Lines;
  TTokenizer t(lines);
  t.SetLineComment("//");
  EXPECT_EQ("I:a I:b I:c", tokens(t));
  // Reset rewinds to the first line of the source, so the same tokens come out again.
  t.Reset();
  EXPECT_EQ("I:a I:b I:c", tokens(t));  // Reset starts over
}

TEST(BlockLineSource, SplitsAtEveryKindOfLineEndAcrossBlocks) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"a\r\nb\nc\rd", {"a\r\n", "b\n", "c\r", "d"}},
      {"\n\n", {"\n", "\n"}},
      {"x\r", {"x\r"}},
      {std::string(40, 'L') + "\r\n" + std::string(3, 'm'), {std::string(40, 'L') + "\r\n", "mmm"}},
      {"abcdefghijklmno\r\nz", {"abcdefghijklmno\r\n", "z"}},  // CR LF split by the block's end
      {"r\r\r\rs", {"r\r", "\r", "\r", "s"}},
  };
  for (const Case& c : cases) {
    // A 16-byte block makes lines straddle blocks, while a 1 MiB block holds any case whole. Both
    // must split the same way.
    for (int64_t block : {16, 1 << 20}) {
      std::unique_ptr<TBlockLineSource> source(new TBlockLineSource(
          [&](char* buffer, int64_t size, int64_t offset) {
            const int64_t n = std::min<int64_t>(size, static_cast<int64_t>(c.text.size()) - offset);
            c.text.copy(buffer, static_cast<size_t>(n), static_cast<size_t>(offset));
            return n;
          },
          static_cast<int64_t>(c.text.size()), block));
      std::vector<std::string> got;
      std::string_view line;
      int64_t offset = 0, expectedOffset = 0;
      // ReadLine returns false past the last line. Each offset must equal the summed lengths of
      // the lines before it, line ends included.
      for (int64_t i = 0; source->ReadLine(i, line, offset); ++i) {
        EXPECT_EQ(expectedOffset, offset);
        expectedOffset += static_cast<int64_t>(line.size());
        got.emplace_back(line);
      }
      EXPECT_EQ(c.lines, got) << "block " << block;
      // Asking again from the start reads the text again.
      if (!c.lines.empty()) {
        ASSERT_TRUE(source->ReadLine(0, line, offset));
        EXPECT_EQ(c.lines[0], line);
      }
    }
  }
}

}  // namespace

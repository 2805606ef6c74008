// Searching without match case pairs the letters of code page 1250 as
// Python's cp1250 codec does, in plain text and in regular expressions.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "search/TextSearch.h"

namespace {

struct CasePair {
  unsigned char byte, upper, lower;
};

std::vector<CasePair> readPairs() {
  std::ifstream in(std::string(QUILL_FIXTURES_DIR) + "/search/cp1250_case.txt");
  std::vector<CasePair> pairs;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    unsigned b, u, l;
    std::istringstream(line) >> std::hex >> b >> u >> l;
    pairs.push_back({static_cast<unsigned char>(b), static_cast<unsigned char>(u), static_cast<unsigned char>(l)});
  }
  return pairs;
}

bool found(const std::string& text, const std::string& find, bool matchCase, bool regExp) {
  TBlockFindSource source(text);
  TTxFindInfo request;
  request.FindText = find;
  request.Options = frDown | (matchCase ? frMatchCase : 0);
  request.Flags = regExp ? ffRegExp : 0;
  request.To = static_cast<int64_t>(text.size());
  return FindText(source, request);
}

TEST(CaseFolding, PairsTheCodePageLettersAsPython) {
  const std::vector<CasePair> pairs = readPairs();
  ASSERT_GT(pairs.size(), 200u);
  int letters = 0;
  for (const CasePair& p : pairs) {
    // Regular-expression syntax characters are tested as plain text only.
    const bool special = std::string("^$.[]()|?+*\\").find(static_cast<char>(p.byte)) != std::string::npos ||
                         p.byte == 0xF6 || p.byte == 0xD6;
    for (unsigned char other : {p.upper, p.lower}) {
      const std::string text = std::string("- ") + static_cast<char>(other) + " -";
      const std::string find(1, static_cast<char>(p.byte));
      EXPECT_TRUE(found(text, find, false, false)) << std::hex << int(p.byte) << " finds " << int(other);
      if (!special) EXPECT_TRUE(found(text, find, false, true)) << std::hex << int(p.byte) << " as a pattern";
      if (other != p.byte) {
        ++letters;
        EXPECT_FALSE(found(text, find, true, false)) << std::hex << int(p.byte) << " with match case";
      }
    }
    // A byte matches no letter that is not its own case form.
    const unsigned char stranger = p.byte == 'q' || p.byte == 'Q' ? 'z' : 'q';
    EXPECT_FALSE(found(std::string(1, static_cast<char>(stranger)), std::string(1, static_cast<char>(p.byte)), false, false));
  }
  EXPECT_GT(letters, 120) << "the table covers the letters of the code page";
}

TEST(CaseFolding, RegularExpressionKeepsEscapesAndClasses) {
  // \D and \W are not folded into \d and \w; \xC8 is a literal that folds.
  EXPECT_TRUE(found("a1", "\\D1", false, true));
  EXPECT_FALSE(found("11", "\\D1", false, true));
  EXPECT_TRUE(found("\xE8", "\\xC8", false, true));
  EXPECT_TRUE(found("ABC", "[^x]bc", false, true));
  EXPECT_FALSE(found("XBC", "[^x]bc", false, true));
  // The bytes that stand for \d and \D keep that meaning.
  EXPECT_TRUE(found("a7", "a\xF6", false, true));
}

}  // namespace

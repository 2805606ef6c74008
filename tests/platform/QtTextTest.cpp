/*
 * Checks the conversions between the program's single-byte text and Qt's QString: the plain pair,
 * the checked form that also counts characters the code page cannot hold, and the form that writes
 * into a caller's buffer and returns the length. Each character the page cannot hold becomes one
 * question mark.
 */
#include "platform/QtText.h"

#include <gtest/gtest.h>

#include <vector>

TEST(QtText, AnsiTextCrossesTheQtBoundaryBothWays) {
  const std::string ansi = "\x8E" "e\x9Atina \xE8\xE1ry \x80";  // "Žeština čáry €" in 1250
  QString q = ToQString(ansi);
  EXPECT_EQ(q, QString::fromUtf8("Žeština čáry €"));
  EXPECT_EQ(FromQString(q), ansi);
  EXPECT_EQ(FromQString(QString::fromUtf8("a日b")), "a?b");
  EXPECT_TRUE(ToQString("").isEmpty());
}

TEST(QtText, TheCheckedConversionCountsWhatTheCodePageCannotHold) {
  struct Case {
    const char* utf8;
    int64_t unmappable;
  };
  const std::vector<Case> cases = {
      {"plain ASCII", 0},
      {"Žeština čáry €", 0},
      {"a日b", 1},
      {"ĉapelo ŝipo", 2},  // Esperanto letters are not in 1250
      {"emoji \xF0\x9F\x98\x80 counts once", 1},
      {"", 0},
      // Longer than the eight characters taken at a time: what is not ASCII
      // in the middle of a group, at its edge, and a pair across two groups.
      {"sixteen letters and more, \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88", 0},
      {"1234567日90123456", 1},
      {"1234567\xF0\x9F\x98\x80" "9012345678", 1},
      {"12345678ĉ2345678ŝ", 2},
  };
  for (const Case& c : cases) {
    const QString q = QString::fromUtf8(c.utf8);
    // lost starts at -1, so a call that never sets it fails every case.
    int64_t lost = -1;
    const std::string ansi = FromQStringChecked(q, lost);
    EXPECT_EQ(lost, c.unmappable) << c.utf8;
    // The checked form must give the same text as FromQString; only the count is added.
    EXPECT_EQ(ansi, FromQString(q)) << c.utf8;
  }
}

TEST(QtText, TheOnePassConversionPutsOneQuestionMarkForEachCharacterItCannotHold) {
  struct Case {
    const char* utf8;
    const char* ansi;
    int64_t unmappable;
  };
  const std::vector<Case> cases = {
      {"plain ASCII, sixteen and more\r\n", "plain ASCII, sixteen and more\r\n", 0},
      {"1234567\xC4\x8D" "abcdefgh\xE2\x82\xAC", "1234567\xE8" "abcdefgh\x80", 0},
      {"1234567日90123456", "1234567?90123456", 1},
      {"1234567\xF0\x9F\x98\x80" "9012345678", "1234567?9012345678", 1},
      {"\xF0\x9F\x98\x80", "?", 1},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    const QString q = QString::fromUtf8(c.utf8);
    // The buffer gets one byte per UTF-16 unit. In these cases a surrogate pair of two units
    // yields one question mark, so the text fits, and out is then trimmed to the length returned.
    std::string out(static_cast<size_t>(q.size()), '\0');
    int64_t lost = -1;
    out.resize(FromQStringCheckedTo(q, out.data(), lost));
    EXPECT_EQ(out, c.ansi) << c.utf8;
    EXPECT_EQ(lost, c.unmappable) << c.utf8;
  }
}

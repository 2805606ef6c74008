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
  };
  for (const Case& c : cases) {
    const QString q = QString::fromUtf8(c.utf8);
    int64_t lost = -1;
    const std::string ansi = FromQStringChecked(q, lost);
    EXPECT_EQ(lost, c.unmappable) << c.utf8;
    EXPECT_EQ(ansi, FromQString(q)) << c.utf8;
  }
}

// The view's font is fixed-pitch by measurement on any machine.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

#include "ViewTestSupport.h"
#include "view/ViewFont.h"

namespace {

// Looks the family up case-insensitively among installed families, so a case can be skipped on
// machines that lack it instead of measuring whatever substitute Qt picks.
bool familyPresent(const char* family) {
  return QFontDatabase::families().contains(QString::fromLatin1(family), Qt::CaseInsensitive);
}

TEST(ViewFont, MeasuringTellsFixedFromProportional) {
  EnsureQtApp();
  const struct {
    const char* family;
    bool fixed;
  } cases[] = {{"DejaVu Sans Mono", true}, {"DejaVu Sans", false}, {"DejaVu Serif", false}};
  for (const auto& c : cases) {
    // A missing family would resolve to a fallback whose pitch the case does not describe, so it
    // is skipped rather than checked.
    if (!familyPresent(c.family)) continue;
    EXPECT_EQ(c.fixed, MeasuresFixedPitch(QFont(QString::fromLatin1(c.family)))) << c.family;
  }
}

TEST(ViewFont, ChoiceIsFixedPitchWhateverTheNameResolvesTo) {
  EnsureQtApp();
  QFont base;
  base.setPointSize(11);
  // Present and fixed, present but proportional, absent.
  for (const char* family : {"DejaVu Sans Mono", "DejaVu Sans", "Courier New", "No Such Font Qz"}) {
    // Each name, including one no machine has, must come out measuring fixed-pitch and keep the
    // base's point size of 11.
    const QFont font = FixedPitchFont(QString::fromLatin1(family), base);
    EXPECT_TRUE(MeasuresFixedPitch(font)) << family << " -> " << QFontInfo(font).family().toStdString();
    EXPECT_EQ(11, font.pointSize()) << family;
  }
  // The exact family is checked only when it is installed, since otherwise any fixed-pitch
  // fallback is a valid result.
  if (familyPresent("DejaVu Sans Mono"))
    EXPECT_EQ("DejaVu Sans Mono", QFontInfo(FixedPitchFont("DejaVu Sans Mono", base)).family().toStdString());
}

TEST(ViewFont, NewViewStartsFixedPitchAndKeepsTheCellGrid) {
  EnsureQtApp();
  TMemScrivel view;  // the default font, not the tests' pinned one
  RecordProperty("family", QFontInfo(view.font()).family().toStdString());
  EXPECT_TRUE(MeasuresFixedPitch(view.font())) << QFontInfo(view.font()).family().toStdString();
  const QFontMetricsF fm(view.font());
  // The view's cell width must equal the advance of 'W' within one pixel, so the cell grid matches
  // the font actually drawn.
  EXPECT_NEAR(fm.horizontalAdvance(QLatin1Char('W')), view.CharWidth(), 1.0);
}

}  // namespace

#include "view/ViewFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>

#include <cmath>
#include <initializer_list>

namespace {

// Families that are monospace wherever they are installed, in the order they
// are tried after the system's fixed font.
const char* const kKnownMonospaceFamilies[] = {"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono",
                                               "Ubuntu Mono", "FreeMono", "monospace"};

QFont withFamily(const QFont& base, const QString& family) {
  QFont font(base);
  font.setFamilies(QStringList{family});
  font.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
  font.setFixedPitch(true);
  return font;
}

}  // namespace

bool MeasuresFixedPitch(const QFont& font) {
  const QFontMetricsF fm(font);
  const qreal cell = fm.horizontalAdvance(QLatin1Char('x'));
  if (cell <= 0) return false;
  for (const char c : {'i', 'l', '.', 'W', 'm', 'M', ' ', '0'})
    if (std::abs(fm.horizontalAdvance(QLatin1Char(c)) - cell) > cell / 64) return false;
  return true;
}

QFont FixedPitchFont(const QString& family, const QFont& base) {
  // The name as the font system resolves it: the font itself when present,
  // otherwise fontconfig's substitute (often a metric-compatible family).
  const QFont named = withFamily(base, family);
  if (MeasuresFixedPitch(named)) return named;
  QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  system.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() : system.pointSizeF());
  system.setWeight(base.weight());
  system.setItalic(base.italic());
  if (MeasuresFixedPitch(system)) return system;
  for (const char* name : kKnownMonospaceFamilies) {
    const QFont known = withFamily(base, QString::fromLatin1(name));
    if (MeasuresFixedPitch(known)) return known;
  }
  // Nothing measures fixed-pitch: the named font still keeps the cell grid,
  // since the view spaces every character to one cell.
  return named;
}

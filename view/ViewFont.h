#pragma once
// Choosing the view's fixed-pitch font. The view paints on a grid of equal
// cells, so its font must give every character the same advance. Whether a
// font does is decided by measuring: some monospace families do not carry
// the fixed-pitch flag, and the family a name resolves to may be a
// substitute chosen by fontconfig.
#include <QFont>
#include <QString>

// Whether narrow and wide glyphs ("i", "l", ".", "W", "m", "M") all have the
// advance of "x" in the font as it resolves on this machine.
bool MeasuresFixedPitch(const QFont& font);

// A fixed-pitch font for the family name: the named font when it is present
// and fixed-pitch; otherwise what the font system substitutes for the name
// when that measures fixed-pitch; otherwise the system's fixed font or a
// known monospace family, the first that measures fixed-pitch. Point size and
// style come from `base`.
QFont FixedPitchFont(const QString& family, const QFont& base = QFont());

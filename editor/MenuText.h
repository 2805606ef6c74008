#pragma once
// Menu captions made from data (file names, tab captions, window titles):
// an "&" in them is a character, not the mnemonic marker, so it is doubled.
#include <QString>

inline QString MenuTextOf(QString text) { return text.replace('&', QStringLiteral("&&")); }

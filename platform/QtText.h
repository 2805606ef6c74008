#pragma once
// The Qt boundary of the text: 8-bit text in the ANSI code page to and from
// QString, through the code-page service.
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

QString ToQString(std::string_view text);
// Characters outside the ANSI code page become their nearest equivalent or "?".
std::string FromQString(const QString& text);
// As FromQString, and counts in `unmappable` the characters the ANSI code
// page cannot hold (a surrogate pair is one character), so that a caller
// can ask before it takes text with stand-ins.
std::string FromQStringChecked(const QString& text, int64_t& unmappable);

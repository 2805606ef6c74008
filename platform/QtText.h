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
// The checked conversion into out, which holds at least text.size() bytes,
// in one pass: every character the ANSI code page holds becomes its byte,
// every other one a "?" counted in `unmappable` (a surrogate pair is one
// character and one "?"). Answers the number of bytes written. A caller
// that takes text with stand-ins converts it again with FromQString, which
// puts the nearest equivalents in.
size_t FromQStringCheckedTo(const QString& text, char* out, int64_t& unmappable);

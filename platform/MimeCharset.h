#pragma once
// Conversions between the ANSI code page and a character set named as MIME
// names them ("iso-8859-2", "koi8-r", "utf-8"), through iconv. No character
// turns into "?" unnoticed: each one is counted in `lost`.
#include <cstddef>
#include <string>
#include <string_view>

// Whether iconv knows the name (case ignored).
bool MimeCharsetKnown(const std::string& charset);

// Bytes in the charset → ANSI text. A character the code page lacks, or a
// byte that starts no character of the charset, becomes one "?" and counts.
// Raises Exception for a charset iconv does not know.
std::string MimeCharsetToAnsi(std::string_view bytes, const std::string& charset, size_t& lost);

// ANSI text → bytes in the charset. A character the charset lacks becomes
// the charset's "?" and counts. Raises Exception for an unknown charset.
std::string AnsiToMimeCharset(std::string_view text, const std::string& charset, size_t& lost);

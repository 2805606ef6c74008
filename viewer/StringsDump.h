#pragma once
// The Strings presentation: the readable strings found in binary data, one
// per line. At each position the first rule that matches yields a string
// and the scan goes on behind it; otherwise it moves one byte on:
//   - a long-string constant: a 32-bit −1 and a 32-bit length N before a
//     position that is a multiple of 4 (from byte 8 on), N printable bytes,
//     then a zero byte;
//   - a short string (only when asked): a length byte N, then N printable bytes;
//   - a UTF-16 run: 16-bit units with a high byte of at most 3 and a
//     printable low byte at an even position, up to 4096 units;
//   - a zero-terminated run of at most 4095 printable bytes.
// Every string is at least kMinStringLength long, and every 8-bit one holds
// a character from 21 to 7F hexadecimal. The scan keeps the end of the
// current printable run and the next such character, so a long text without
// zero bytes costs one pass, not one scan of the run per position.
#include <cstdint>
#include <string>
#include <string_view>

constexpr int kMinStringLength = 2;
constexpr int kMaxZeroTermString = 4095;
constexpr int kMaxUtf16StringUnits = 4096;

// TAB, LF, CR, 20–7F, A0, A3, A5–A7, A9–B1, B5, B9–FE.
bool IsStringsPrintable(uint8_t byte);

// The strings of `data`, each followed by a line feed; UTF-16 strings are
// converted to the ANSI code page.
std::string StringsDump(std::string_view data, bool pascalShortStrings);

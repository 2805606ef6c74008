#pragma once
// Linker map files: the content test and the rewriting of segment-relative
// addresses ("0001:00012F40") into absolute ones, with the bases taken from
// the program file beside the map. No Qt.
#include <cstdint>
#include <string>
#include <string_view>

// Whether the text is a linker map: after leading blanks it begins "Start ".
bool IsMapText(std::string_view text);

struct TMapBases {
  uint32_t Code = 0x401000;  // segment 1
  uint32_t Data = 0;         // segment 2; 0: its addresses stay as they are
};

// The bases of the program file beside the map: the same name with ".exe",
// ".dll" or ".bpl", the first that exists. Code base = image base + base of
// code, data base = image base + base of data, from the optional header of a
// 32-bit image (a base of data of 0 leaves the data base 0). Without a
// readable image the defaults stand.
TMapBases MapBasesOf(const std::string& mapFileName);

// Replaces in place every "SSSS:OOOOOOOO" (four and eight hexadecimal
// digits, standing apart from other letters and digits) of segment 1 or 2,
// whose base is not 0, by five blanks and the eight lower-case digits of base
// + offset: every line keeps its length. Answers how many were rewritten.
size_t RewriteMapAddresses(std::string& text, const TMapBases& bases);

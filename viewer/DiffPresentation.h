#pragma once
// The viewer's presentation of a comparison: the files split into lines,
// and the merged text in which every line carries a marker and "|".
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/LineCompare.h"

// The lines of a text, ended by CR, LF or CR LF; a final line end does not
// start another line. The views point into `text`.
std::vector<std::string_view> SplitCompareLines(std::string_view text);

// The marker of an output line: "<" deleted, ">" inserted, "W" paired with
// raw texts that differ, else blank; then "M" for a moved line (in the
// first place when that is blank); then "|".
std::string DiffPrefix(uint32_t flags);

// The merged text: every output line with its marker, each ended by CR LF.
std::string FormatComparison(const TLineCompare& compare);

// The normalization the viewer compares with.
constexpr uint8_t kViewerCompareFlags = lcIgnoreCase | lcTrimBlanks;

// Reads both files and answers their merged text. Raises Exception with
// "File \"<name>\" not loaded!" when one cannot be read, and the engine's
// message for files too long to compare.
std::string CompareFiles(const std::string& sourceName, const std::string& destinationName,
                         uint8_t flags = kViewerCompareFlags);

// Walking from change to change in the merged text: from line `from`, past
// the lines of the current change (first character not a blank) and the
// unchanged lines after it, to the next changed line in `direction` (+1 or
// -1). Answers -1 when the text ends first ("No more changes.").
// firstChar(line) gives a line's first character, or ' ' for an empty line.
int64_t FindChange(int64_t lineCount, int64_t from, int direction, const std::function<char(int64_t)>& firstChar);

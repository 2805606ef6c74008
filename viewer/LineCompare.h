#pragma once
// Line-by-line comparison of two texts into one merged list in which every
// line of both texts appears once, in the order of its own text: paired
// lines (equal after normalization), lines only in the source (deleted),
// lines only in the destination (inserted), and lines that exist on both
// sides but at places that do not line up (moved).
//
// The engine pairs the common head and tail, anchors the rest on lines that
// are rare on both sides (longest runs first), grows those anchors over the
// lines around them, and then tidies the merged list so that changed lines
// stand next to their counterparts. It never hangs: candidate runs come from
// one pass, frequent lines give no anchors, and every lookup is hashed.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Bits of an output line's flags; the low 28 bits are a line index.
enum : uint32_t {
  kDiffIndexMask = 0x0FFFFFFF,
  kDiffMoved = 0x10000000,     // the line has a partner elsewhere
  kDiffInserted = 0x20000000,  // only in the destination
  kDiffDeleted = 0x40000000,   // only in the source
  kDiffChanged = 0x80000000,   // paired, but the raw texts differ
};

// Normalization flags.
enum : uint8_t {
  lcIgnoreCase = 1,    // compare upper-cased
  lcTrimBlanks = 2,    // trim blanks at both ends
  lcRemoveBlanks = 4,  // remove every character of code 32 or less
};

// The largest number of lines a side may have: the output keeps an index in
// 28 bits.
constexpr size_t kMaxCompareLines = kDiffIndexMask;

using TLineNormalizer = std::function<std::string(std::string_view)>;

// The text a line is compared by: the normalizer's result when there is
// one, then with lcRemoveBlanks every byte <= 32 removed, else with
// lcTrimBlanks trimmed, then with lcIgnoreCase upper-cased (ANSI code page).
std::string NormalizeLine(std::string_view line, uint8_t flags, const TLineNormalizer& normalizer = {});

// The 16-bit hash of a normalized text: each byte XORed into the low 8 bits,
// then the value rotated left by 5.
uint16_t LineHash(std::string_view normalized);

class TLineCompare {
public:
  // The lines must stay alive while the comparison and its output are used.
  std::vector<std::string_view> Source;
  std::vector<std::string_view> Destination;
  TLineNormalizer Normalizer;
  uint8_t Flags = 0;
  // Lines that occur more often than this on either side anchor nothing;
  // they still pair next to anchored lines, as empty lines do.
  size_t RepeatBound = 16;
  // Longer sides are refused; never above kMaxCompareLines.
  size_t LineLimit = kMaxCompareLines;

  // One entry per merged line. A paired or inserted line carries its
  // destination index, a deleted line its source index.
  std::vector<uint32_t> Output;

  // Compares Source with Destination into Output. Raises Exception when a
  // side has more than LineLimit lines.
  bool CompareLines();

  // The raw text an output entry stands for.
  std::string_view OutputText(uint32_t flags) const {
    uint32_t index = flags & kDiffIndexMask;
    return (flags & kDiffDeleted) ? Source[index] : Destination[index];
  }
};

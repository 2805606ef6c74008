#pragma once
// The check the form-stream fuzzer runs on each input, shared with the test
// that replays the inputs it once failed on. Damaged input must raise
// EFormStreamError, never crash, hang or allocate beyond its size. The first
// byte chooses the direction. The text of every binary the parser made is a
// fixed point: it parses to a binary that reads back to the same text (the
// binary itself may differ, an integral float becoming an integer, as the
// text does not tell them apart). Answers false when that fails.
#include <cstdint>
#include <string>

#include "files/FormStream.h"

inline bool FormStreamRoundTripHolds(const uint8_t* data, size_t size) {
  if (size == 0) return true;
  bool binaryFirst = data[0] & 1;
  std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  auto stable = [](const std::string& binary) {
    std::string text = FormBinaryToText(binary);
    return FormBinaryToText(FormTextToBinary(text)) == text;
  };
  try {
    if (!binaryFirst) return stable(FormTextToBinary(input));
    std::string text = FormBinaryToText(std::string(kFormSignature) + input);
    std::string binary;
    try {
      binary = FormTextToBinary(text);
    } catch (const EFormStreamError&) {
      return true;  // names the text cannot spell (blanks, quotes) in a damaged stream
    }
    return stable(binary);
  } catch (const EFormStreamError&) {
    return true;
  }
}

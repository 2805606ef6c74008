#pragma once
// TDfmConvert: binary form files (a 16-bit resource header of type 10 in
// front of a binary form stream), shown as form text and saved back as
// binary with a header naming the form's class.
#include "files/CustomConvert.h"
#include "files/FormStream.h"

class TDfmConvert : public TCustomConvert {
public:
  static const TConvertClass& StaticClass();
  const TConvertClass& Class() const override { return StaticClass(); }

  TDfmConvert() : TCustomConvert(StaticClass()) {}

  // The content begins with 0xFF 0x0A and "TPF0" begins within its first
  // 256 bytes.
  static bool Accepts(const std::string& fileName, std::string_view content);
  // The class name the header of a form text gets: from the first line
  // "object Name: TClass", "inherited Name: TClass" or, for a root without a
  // name, "object TClass"; upper-cased. Empty when the line names none.
  static std::string ClassNameOfText(std::string_view text);

  // A binary form becomes its form text. A damaged one stays as its raw
  // bytes, with a note saying why, and Encode then saves those bytes as
  // they are.
  void Decode(std::string& text, TCustomFile* file) override;
  // The form text becomes the header and the binary form. Raises
  // EFileConvertError for a text that is not a form or does not parse, so a
  // broken text is never written into a binary form file as if saved.
  void Encode(std::string& text, TCustomFile* file) override;

private:
  bool passThrough_ = false;
  // The memory flags of the header the file was loaded with, so that a form
  // saves back with the header it had.
  uint16_t memoryFlags_ = kFormResourceMemoryFlags;
};

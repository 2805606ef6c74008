#pragma once
// TUtf8Convert: UTF-8 files, recognised by their mark or by content (valid
// UTF-8 with at least one multi-byte character), shown as 8-bit text in the
// ANSI code page when that loses nothing, and saved back as UTF-8 (with the
// mark when they had one), byte for byte as they were when unedited.
// A file with characters the code page lacks opens unconverted, with a note,
// and is saved as it is: nothing is ever stored lossy. Plain ASCII files
// are not UTF-8 files here and stay untouched.
#include "files/CustomConvert.h"

class TUtf8Convert : public TCustomConvert {
public:
  static const TConvertClass& StaticClass();
  const TConvertClass& Class() const override { return StaticClass(); }

  TUtf8Convert() : TCustomConvert(StaticClass()) {}

  static bool Accepts(const std::string& fileName, std::string_view content);

  void Decode(std::string& text, TCustomFile* file) override;
  void Encode(std::string& text, TCustomFile* file) override;

  bool HasMark() const { return hasMark_; }
  // False when the last Decode left the text unconverted.
  bool Converted() const { return !passThrough_; }

private:
  bool hasMark_ = false;
  bool passThrough_ = false;
};

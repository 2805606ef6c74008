#pragma once
// TUnicodeConvert: UTF-16 files with a byte-order mark, shown as 8-bit text
// in the ANSI code page and saved back as UTF-16 in the byte order they had.
#include "files/CustomConvert.h"

class TUnicodeConvert : public TCustomConvert {
public:
  static const TConvertClass& StaticClass();
  const TConvertClass& Class() const override { return StaticClass(); }

  TUnicodeConvert() : TCustomConvert(StaticClass()) {}

  // The first two bytes, read little-endian, are 0xFEFF or 0xFFFE.
  static bool Accepts(const std::string& fileName, std::string_view content);

  // Content with a mark becomes its characters in the ANSI code page. A
  // character the page lacks becomes "?"; they are counted, and the note
  // says so; so does an odd last byte. Content without a mark stays as it
  // is, and Encode then leaves the text alone too.
  void Decode(std::string& text, TCustomFile* file) override;
  // The mark and the text as UTF-16 in the byte order the file had (little-
  // endian for a new one). An empty text stays empty unless it came from a
  // file with a mark, which keeps its mark. Raises when Decode
  // lost characters, until AcceptLoss: saving would store "?" for them.
  void Encode(std::string& text, TCustomFile* file) override;
  void AcceptLoss() override { lost_ = 0; }

  bool BigEndian() const { return bigEndian_; }
  // Characters the last Decode could not convert.
  size_t LostCharacters() const { return lost_; }

private:
  bool bigEndian_ = false;
  bool passThrough_ = false;
  bool loaded_ = false;
  size_t lost_ = 0;
};

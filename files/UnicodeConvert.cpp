/*
 * Recognises UTF-16 content by its leading byte-order mark, converts it to the ANSI code page on
 * load, and converts it back to UTF-16 with the same byte order and a mark on save. Decode records
 * whether the content was UTF-16, its byte order and how many characters became "?"; Encode relies
 * on that state, so it must follow a Decode on the same converter. Content without a mark passes
 * through both unchanged.
 */
#include "files/UnicodeConvert.h"

#include "files/TextEncodings.h"
#include "platform/CodePage.h"
#include "platform/Format.h"

namespace {

// The first two bytes as a little-endian unit, or 0 when there are fewer.
unsigned firstUnit(std::string_view content) {
  if (content.size() < 2) return 0;
  return static_cast<unsigned char>(content[0]) | static_cast<unsigned>(static_cast<unsigned char>(content[1])) << 8;
}

constexpr unsigned kMark = 0xFEFF;
constexpr unsigned kSwappedMark = 0xFFFE;

bool accepts(const std::string& fileName, std::string_view content) { return TUnicodeConvert::Accepts(fileName, content); }
TCustomConvert* create() { return new TUnicodeConvert; }

}  // namespace

const TConvertClass& TUnicodeConvert::StaticClass() {
  static const TConvertClass cls{"TUnicodeConvert", accepts, create};
  return cls;
}

bool TUnicodeConvert::Accepts(const std::string&, std::string_view content) {
  unsigned unit = firstUnit(content);
  return unit == kMark || unit == kSwappedMark;
}

void TUnicodeConvert::Decode(std::string& text, TCustomFile*) {
  SetDecodeNote({});
  lost_ = 0;
  passThrough_ = !Accepts({}, text);
  loaded_ = !passThrough_;
  if (passThrough_) return;
  // Bytes FF FE read little-endian give 0xFEFF, a little-endian file; bytes FE FF give 0xFFFE, so
  // the file is big-endian.
  bigEndian_ = firstUnit(text) == kSwappedMark;
  const TCodePage& cp = AnsiCodePage();
  bool oddByte = false;
  lost_ = Utf16ToCodePage(text, 2, bigEndian_, cp, oddByte);
  if (lost_ == 0) return;
  std::string note;
  // An odd last byte is counted in lost_ but is not a missing character: lost_ of 3 with oddByte
  // gives 2 lacking.
  size_t lacking = lost_ - (oddByte ? 1 : 0);
  if (lacking > 0)
    note = Format("%d characters of this UTF-16 file are not in code page %d; they are shown as \"?\".",
                  static_cast<int64_t>(lacking), cp.Number());
  if (oddByte) {
    if (!note.empty()) note += ' ';
    note += "The file ends in half a character, shown as \"?\".";
  }
  SetDecodeNote(note + " Saving will ask before storing \"?\" in their place.");
}

void TUnicodeConvert::Encode(std::string& text, TCustomFile*) {
  // An empty text of a file that had only its mark keeps the mark; a new
  // empty file stays empty.
  if (passThrough_ || (text.empty() && !loaded_)) return;
  // Any character turned into "?" at load makes the save raise, so no "?" replaces the original
  // text without notice.
  if (lost_ > 0)
    throw EFileConvertError(Format("%d characters of the UTF-16 file could not be shown in code page %d and "
                                   "would be saved as \"?\"",
                                   static_cast<int64_t>(lost_), AnsiCodePage().Number()));
  // The mark skipped at decode (offset 2) is written back in the file's byte order.
  CodePageToUtf16(text, bigEndian_, true, AnsiCodePage());
}

/*
 * Recognises UTF-8 content and converts it to and from the ANSI code page. Decode records whether
 * the text had a mark and whether conversion must be skipped, and writes a note when it is
 * skipped. Encode reads those two flags, so it needs Decode to have run first on the same object.
 */
#include "files/Utf8Convert.h"

#include "files/TextEncodings.h"
#include "platform/CodePage.h"
#include "platform/Format.h"

namespace {

bool hasMark(std::string_view content) { return content.substr(0, kUtf8Mark.size()) == kUtf8Mark; }

bool accepts(const std::string& fileName, std::string_view content) { return TUtf8Convert::Accepts(fileName, content); }
TCustomConvert* create() { return new TUtf8Convert; }

}  // namespace

const TConvertClass& TUtf8Convert::StaticClass() {
  static const TConvertClass cls{"TUtf8Convert", accepts, create};
  return cls;
}

bool TUtf8Convert::Accepts(const std::string&, std::string_view content) {
  if (hasMark(content)) return true;
  TUtf8Scan scan = ScanUtf8(content, nullptr, true);
  return scan.valid && scan.multiByte;
}

void TUtf8Convert::Decode(std::string& text, TCustomFile*) {
  // Clears any note from an earlier Decode, so a file that converts cleanly shows none.
  SetDecodeNote({});
  hasMark_ = hasMark(text);
  const size_t offset = hasMark_ ? kUtf8Mark.size() : 0;
  const TCodePage& cp = AnsiCodePage();
  TUtf8Scan scan = ScanUtf8(std::string_view(text).substr(offset), &cp);
  // One invalid sequence, or one character the page lacks, leaves the whole text unconverted;
  // Encode then returns at once, so the file is saved byte for byte as it was read.
  passThrough_ = !scan.valid || scan.unmapped > 0;
  if (!scan.valid) {
    SetDecodeNote("The file is marked as UTF-8 but is not valid UTF-8; it is shown unconverted and saved as it is.");
  } else if (scan.unmapped > 0) {
    SetDecodeNote(Format("%d characters of this UTF-8 file are not in code page %d; the file is shown unconverted "
                         "and saved as it is.",
                         static_cast<int64_t>(scan.unmapped), cp.Number()));
  }
  if (!passThrough_) Utf8ToCodePage(text, offset, cp);
}

void TUtf8Convert::Encode(std::string& text, TCustomFile*) {
  if (passThrough_) return;
  CodePageToUtf8(text, hasMark_, AnsiCodePage());
}

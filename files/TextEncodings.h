#pragma once
// Bulk conversions of file content between a single-byte code page and the
// Unicode forms, in place: a 100 MB file is converted without a second copy
// of it, so a load or save needs little more memory than the file itself.
#include <cstddef>
#include <string>
#include <string_view>

class TCodePage;

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Reserves room for a text of size bytes. A large buffer is asked for in
// huge pages where the system offers them on request: filling 100 MB of
// fresh memory page by page costs more than converting it.
void ReserveText(std::string& text, size_t size);

// The UTF-16 units of text from offset on (little- or big-endian) become the
// code page's bytes; text becomes exactly the converted characters. Answers
// how many characters the code page lacks (each became "?"; a surrogate pair
// counts once). An odd last byte is not a unit: oddByte tells of it, and it
// becomes one "?" counted among the lacking.
size_t Utf16ToCodePage(std::string& text, size_t offset, bool bigEndian, const TCodePage& cp, bool& oddByte);
// The code page's bytes become UTF-16 units, preceded by the mark U+FEFF
// when withMark. Every byte has a unit, so nothing is lost. The result is
// built beside the text, which is then replaced by it.
void CodePageToUtf16(std::string& text, bool bigEndian, bool withMark, const TCodePage& cp);

struct TUtf8Scan {
  bool valid = true;       // every byte belongs to a well-formed sequence
  bool multiByte = false;  // at least one sequence of two or more bytes
  size_t unmapped = 0;     // well-formed characters the code page lacks (with cp only)
};
// Checks text as UTF-8; with a code page also counts the characters it
// lacks. With stopWhenInvalid the scan ends at the first broken byte.
TUtf8Scan ScanUtf8(std::string_view text, const TCodePage* cp, bool stopWhenInvalid = false);
// ScanUtf8 over a text that arrives in pieces, which may cut a sequence in
// two: valid and multiByte as ScanUtf8 answers them for the whole text.
class TUtf8Check {
public:
  void Add(std::string_view piece);
  // The result for everything added; a sequence cut off at the end is broken.
  TUtf8Scan Result() const;

private:
  void scan(std::string_view part);
  TUtf8Scan scan_;
  std::string tail_;  // the start of a sequence the last piece cut off
};

// The UTF-8 of text from offset on becomes the code page's bytes. Requires
// text that ScanUtf8 found valid with nothing unmapped.
void Utf8ToCodePage(std::string& text, size_t offset, const TCodePage& cp);
// The code page's bytes become UTF-8, preceded by the mark when withMark;
// built beside the text like CodePageToUtf16.
void CodePageToUtf8(std::string& text, bool withMark, const TCodePage& cp);

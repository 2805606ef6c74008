/*
 * Recognizes binary form files by their first bytes and a signature near the start, and converts
 * them between binary and form text with the form-stream routines. Decode reads the resource
 * header, keeps its memory flags and turns the remaining bytes into text. If anything in that
 * fails, it sets passThrough_, which makes the next Encode leave the raw bytes alone. Encode takes
 * the header's class name from the text's first line, writes the header and then the binary, and
 * afterwards patches the size into the header.
 */
#include "files/DfmConvert.h"

#include <algorithm>

#include "files/FormStream.h"
#include "platform/CodePage.h"
#include "platform/Format.h"

namespace {

constexpr size_t kSignatureWindow = 256;

// Adapts the static Accepts to the plain function pointer that TConvertClass needs.
bool accepts(const std::string& fileName, std::string_view content) { return TDfmConvert::Accepts(fileName, content); }
TCustomConvert* create() { return new TDfmConvert; }

// Spaces and every control byte, including tab, CR and LF, end a word.
bool isWordEnd(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The word at pos after blanks; pos moves past it.
std::string_view nextWord(std::string_view line, size_t& pos) {
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  size_t start = pos;
  while (pos < line.size() && !isWordEnd(line[pos]) && line[pos] != ':') ++pos;
  return line.substr(start, pos - start);
}

}  // namespace

const TConvertClass& TDfmConvert::StaticClass() {
  static const TConvertClass cls{"TDfmConvert", accepts, create};
  return cls;
}

bool TDfmConvert::Accepts(const std::string&, std::string_view content) {
  if (content.size() < 2 || static_cast<unsigned char>(content[0]) != 0xFF || content[1] != 0x0A) return false;
  // The window is one byte shorter than window plus signature length, so a signature that begins
  // at the window's last offset is still wholly inside it; substr clamps for shorter content.
  std::string_view window = content.substr(0, kSignatureWindow + kFormSignature.size() - 1);
  return window.find(kFormSignature) != std::string_view::npos;
}

std::string TDfmConvert::ClassNameOfText(std::string_view text) {
  size_t eol = text.find_first_of("\r\n");
  std::string_view line = text.substr(0, eol);
  size_t pos = 0;
  std::string_view keyword = nextWord(line, pos);
  if (!AnsiSameText(keyword, "object") && !AnsiSameText(keyword, "inherited") && !AnsiSameText(keyword, "inline"))
    return {};
  // For "object Form1: TForm1", first is "Form1". The colon found after it moves on to "TForm1",
  // which gives "TFORM1". For "object TForm1" there is no colon, so first itself is the class
  // name.
  std::string_view first = nextWord(line, pos);
  std::string_view className = first;
  size_t colon = pos;
  while (colon < line.size() && (line[colon] == ' ' || line[colon] == '\t')) ++colon;
  if (colon < line.size() && line[colon] == ':') {
    pos = colon + 1;
    className = nextWord(line, pos);
  }
  return AnsiUpperCase(className);
}

void TDfmConvert::Decode(std::string& text, TCustomFile*) {
  SetDecodeNote({});
  passThrough_ = false;
  // Text that is not a binary form is left as it is, with passThrough_ false, so a later Encode
  // still converts it to binary.
  if (!Accepts({}, text)) return;
  try {
    TMemoryStream in;
    in.WriteString(text);
    in.SetPosition(0);
    memoryFlags_ = ReadResourceHeader(in).memoryFlags;
    // The stream position after the header is the offset at which the form stream begins in text.
    const int64_t start = in.Position();
    text = FormBinaryToText(std::string_view(text).substr(static_cast<size_t>(start)));
  } catch (const Exception& e) {
    passThrough_ = true;
    SetDecodeNote(Format("The binary form cannot be read: %s. It is shown as its raw bytes and saved as it is.",
                         e.Message()));
  }
}

void TDfmConvert::Encode(std::string& text, TCustomFile*) {
  if (passThrough_) return;
  std::string className = ClassNameOfText(text);
  if (className.empty())
    throw EFileConvertError("The text does not begin with an object of a form (\"object Name: TClass\"), so it "
                            "cannot be saved as a binary form");
  try {
    std::string binary = FormTextToBinary(text);
    TMemoryStream out;
    // The size is not known until the binary has been written, so the header is written with a
    // place for the size, and FixupResourceHeader fills that place in afterwards.
    int64_t sizePosition = WriteResourceHeader(out, className, memoryFlags_);
    out.WriteString(binary);
    FixupResourceHeader(out, sizePosition);
    text = out.ToString();
  } catch (const EFileConvertError&) {
    // Rethrown as it is, so its message is not wrapped a second time by the handler below.
    throw;
  } catch (const Exception& e) {
    // Any other library error becomes an EFileConvertError, which the caller can offer to the user
    // before saving anyway.
    throw EFileConvertError(Format("The form text cannot be saved as a binary form: %s", e.Message()));
  }
}

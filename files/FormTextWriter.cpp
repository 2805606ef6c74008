// Binary form stream to form text.
#include <cstring>
#include <string>
#include <vector>

#include "files/FormNumbers.h"
#include "files/FormStream.h"
#include "platform/CodePage.h"
#include "platform/Format.h"
#include "platform/Utf8.h"
#include "util/BoundedReader.h"

namespace {

// Quoted strings break their lines after this many characters.
constexpr size_t kStringLineWidth = 64;
// Binary values write this many bytes per line.
constexpr size_t kBinaryBytesPerLine = 32;

// The form stream's bytes; a read past their end is a stream read error.
class TFormBytes : public TBoundedReader {
public:
  using TBoundedReader::TBoundedReader;

protected:
  [[noreturn]] void Outside(uint64_t offset, uint64_t length) const override {
    throw EFormStreamError(Format("Stream read error: the form stream ends before offset %d (%d bytes wanted)",
                                  offset, length));
  }
};

// The UTF-16 units of UTF-8 bytes; a malformed sequence gives U+FFFD per byte.
std::u16string utf8ToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  for (size_t i = 0; i < bytes.size();) {
    char32_t ch = 0;
    const size_t length = DecodeUtf8Sequence(p + i, end, ch);
    if (length == 0) {
      out += u'\xFFFD';
      ++i;
      continue;
    }
    i += length;
    if (ch >= 0x10000) {
      ch -= 0x10000;
      out += char16_t(0xD800 + (ch >> 10));
      out += char16_t(0xDC00 + (ch & 0x3FF));
    } else {
      out += char16_t(ch);
    }
  }
  return out;
}

class TFormTextWriter {
public:
  TFormTextWriter(std::string_view binary, std::string& out) : bytes_(binary), in_(bytes_), out_(out) {}

  void Convert() {
    if (in_.Remaining() < kFormSignature.size() || in_.TakeText(kFormSignature.size()) != kFormSignature)
      throw EFormStreamError("Invalid stream format: the form stream does not start with \"TPF0\"");
    object();
  }
  uint64_t Consumed() const { return in_.Position(); }

private:
  [[noreturn]] void invalid(const char* what, uint64_t offset) {
    throw EFormStreamError(Format("Invalid stream format: %s at offset %d", what, offset));
  }

  // Objects, lists and collections inside each other.
  struct TNest {
    TFormTextWriter& w;
    explicit TNest(TFormTextWriter& writer) : w(writer) {
      if (++w.nesting_ > kMaxFormNesting) w.invalid("objects or values nested too deeply", w.in_.Position());
    }
    ~TNest() { --w.nesting_; }
  };

  void indent() {
    size_t blanks = 2 * size_t(level_);
    out_.append(blanks, ' ');
  }
  void newLine() {
    out_ += "\r\n";
    indent();
  }
  std::string_view shortString() { return in_.TakeText(in_.U8()); }

  // An integer value of type int8 to int64, as a child position or an item index carries it.
  int64_t integerValue() {
    uint64_t at = in_.Position();
    switch (TFormValueType(in_.U8())) {
      case TFormValueType::vaInt8: return int8_t(in_.U8());
      case TFormValueType::vaInt16: return int16_t(in_.U16());
      case TFormValueType::vaInt32: return int32_t(in_.U32());
      case TFormValueType::vaInt64: return int64_t(in_.U64());
      default: invalid("integer value expected", at);
    }
  }

  void object() {
    TNest nest(*this);
    uint8_t flags = 0;
    int64_t childPosition = 0;
    if ((in_.Peek() & 0xF0) == 0xF0) {
      flags = in_.U8() & 0x0F;
      if (flags & ffChildPos) childPosition = integerValue();
    }
    std::string_view className = shortString();
    std::string_view objectName = shortString();
    indent();
    out_ += flags & ffInherited ? "inherited " : flags & ffInline ? "inline " : "object ";
    if (!objectName.empty()) {
      out_ += objectName;
      out_ += ": ";
    }
    out_ += className;
    if (flags & ffChildPos) {
      out_ += " [";
      out_ += std::to_string(childPosition);
      out_ += ']';
    }
    out_ += "\r\n";
    ++level_;
    properties();
    while (in_.Peek() != 0) object();
    in_.U8();
    --level_;
    indent();
    out_ += "end\r\n";
  }

  // Name = value lines up to the zero byte that ends them.
  void properties() {
    while (in_.Peek() != 0) {
      std::string_view name = shortString();
      indent();
      out_ += name;
      out_ += " = ";
      value();
      out_ += "\r\n";
    }
    in_.U8();
  }

  void value() {
    uint64_t at = in_.Position();
    uint8_t type = in_.U8();
    switch (TFormValueType(type)) {
      case TFormValueType::vaNull: out_ += "Null"; break;
      case TFormValueType::vaList: list(); break;
      case TFormValueType::vaInt8: out_ += std::to_string(int8_t(in_.U8())); break;
      case TFormValueType::vaInt16: out_ += std::to_string(int16_t(in_.U16())); break;
      case TFormValueType::vaInt32: out_ += std::to_string(int32_t(in_.U32())); break;
      case TFormValueType::vaInt64: out_ += std::to_string(int64_t(in_.U64())); break;
      case TFormValueType::vaExtended:
        out_ += FormFloatText(ExtendedFromBytes(in_.Take(10)), TFloatWidth::extended);
        break;
      case TFormValueType::vaSingle: {
        float single;
        uint32_t bits = in_.U32();
        std::memcpy(&single, &bits, 4);
        out_ += FormFloatText(single, TFloatWidth::single);
        out_ += 's';
        break;
      }
      case TFormValueType::vaDate: {
        double date;
        uint64_t bits = in_.U64();
        std::memcpy(&date, &bits, 8);
        out_ += FormFloatText(date, TFloatWidth::doubleWidth);
        out_ += 'd';
        break;
      }
      case TFormValueType::vaCurrency:
        out_ += CurrencyText(int64_t(in_.U64()));
        out_ += 'c';
        break;
      case TFormValueType::vaString: ansiString(shortString()); break;
      case TFormValueType::vaLString: ansiString(in_.TakeText(in_.U32())); break;
      case TFormValueType::vaIdent: out_ += shortString(); break;
      case TFormValueType::vaFalse: out_ += "False"; break;
      case TFormValueType::vaTrue: out_ += "True"; break;
      case TFormValueType::vaNil: out_ += "nil"; break;
      case TFormValueType::vaBinary: binary(); break;
      case TFormValueType::vaSet: set(); break;
      case TFormValueType::vaCollection: collection(); break;
      case TFormValueType::vaWString: {
        uint64_t units = in_.CheckCount(in_.U32(), 2);
        const uint8_t* p = in_.Take(units * 2);
        std::u16string text(units, u'\0');
        for (uint64_t i = 0; i < units; ++i) text[i] = char16_t(TBoundedReader::Load16(p + 2 * i));
        wideString(text);
        break;
      }
      case TFormValueType::vaUTF8String: utf8String(in_.TakeText(in_.U32())); break;
      default: invalid(Format("unknown value type %d", type).c_str(), at);
    }
  }

  void list() {
    TNest nest(*this);
    out_ += '(';
    ++level_;
    while (in_.Peek() != 0) {
      newLine();
      value();
    }
    in_.U8();
    --level_;
    out_ += ')';
  }

  void set() {
    out_ += '[';
    bool first = true;
    for (std::string_view name = shortString(); !name.empty(); name = shortString()) {
      if (!first) out_ += ", ";
      out_ += name;
      first = false;
    }
    out_ += ']';
  }

  void binary() {
    static const char kHex[] = "0123456789ABCDEF";
    uint32_t count = in_.U32();
    const uint8_t* data = in_.Take(count);
    out_ += '{';
    ++level_;
    for (uint32_t i = 0; i < count; ++i) {
      if (count >= kBinaryBytesPerLine && i % kBinaryBytesPerLine == 0) newLine();
      out_ += kHex[data[i] >> 4];
      out_ += kHex[data[i] & 15];
    }
    --level_;
    out_ += '}';
  }

  void collection() {
    TNest nest(*this);
    out_ += '<';
    ++level_;
    while (in_.Peek() != 0) {
      newLine();
      out_ += "item";
      uint8_t type = in_.Peek();
      if (type >= uint8_t(TFormValueType::vaInt8) && type <= uint8_t(TFormValueType::vaInt32)) {
        out_ += " [";
        out_ += std::to_string(integerValue());
        out_ += ']';
      }
      if (in_.Peek() != uint8_t(TFormValueType::vaList)) invalid("list marker of a collection item expected", in_.Position());
      in_.U8();
      out_ += "\r\n";
      ++level_;
      properties();
      --level_;
      indent();
      out_ += "end";
    }
    in_.U8();
    --level_;
    out_ += '>';
  }

  // A quoted string of `count` characters; charAt(i) answers the byte of a
  // character written inside quotes (32 to 255, not the apostrophe), or -1 -
  // its code for one written as "#code".
  template <class CharAt>
  void quoted(size_t count, CharAt charAt) {
    if (count == 0) {
      out_ += "''";
      return;
    }
    ++level_;
    if (count > kStringLineWidth) newLine();
    size_t i = 0, lineStart = 0;
    while (i < count) {
      bool lineBreak = false;
      int c = charAt(i);
      if (c < 0) {
        out_ += '#';
        out_ += std::to_string(-1 - c);
        ++i;
        lineBreak = i - lineStart >= kStringLineWidth;
      } else {
        // The ANSI code pages are single-byte, so a run never splits a character.
        out_ += '\'';
        do {
          out_ += char(c);
          ++i;
        } while (i < count && (c = charAt(i)) >= 0 && i - lineStart < kStringLineWidth);
        out_ += '\'';
        lineBreak = i - lineStart >= kStringLineWidth;
      }
      if (lineBreak && i < count) {
        out_ += " +";
        newLine();
        lineStart = i;
      }
    }
    --level_;
  }

  void ansiString(std::string_view text) {
    quoted(text.size(), [&](size_t i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      return c < 32 || c == '\'' ? -1 - int(c) : int(c);
    });
  }

  // Characters from 128 to 255 go through the code page, so that the byte in
  // the text is the same character; one the code page lacks is written as its
  // code, like every character from 256 on, and reads back as that character.
  void wideString(const std::u16string& text) {
    const TCodePage& codePage = AnsiCodePage();
    quoted(text.size(), [&](size_t i) {
      char16_t c = text[i];
      if (c < 32 || c == u'\'' || c >= 256) return -1 - int(c);
      if (c < 128) return int(c);
      int byte = codePage.FromUnicode(c);
      return byte >= 0 ? byte : -1 - int(c);
    });
  }

  // A UTF-8 string reads as the 8-bit string of the same characters; when the
  // code page lacks one of them, it is written by the wide rules instead, so
  // that no character turns into another.
  void utf8String(std::string_view bytes) {
    const TCodePage& codePage = AnsiCodePage();
    std::u16string text = utf8ToUtf16(bytes);
    std::string ansi;
    ansi.reserve(text.size());
    for (char16_t c : text) {
      int byte = c < 128 ? int(c) : codePage.FromUnicode(c);
      if (byte < 0) return wideString(text);
      ansi += char(byte);
    }
    ansiString(ansi);
  }

  TFormBytes bytes_;
  TReadCursor in_;
  std::string& out_;
  int level_ = 0;
  int nesting_ = 0;
};

}  // namespace

std::string FormBinaryToText(std::string_view binary, size_t* consumed, std::string* partial) {
  std::string text;
  text.reserve(binary.size() * 2);
  TFormTextWriter writer(binary, text);
  try {
    writer.Convert();
  } catch (...) {
    if (partial) *partial = std::move(text);
    throw;
  }
  if (consumed) *consumed = size_t(writer.Consumed());
  return text;
}

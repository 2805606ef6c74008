// Form text to binary form stream.
#include <charconv>
#include <cstring>
#include <string>

#include "files/FormNumbers.h"
#include "files/FormStream.h"
#include "platform/CodePage.h"
#include "platform/Format.h"

namespace {

enum class TTokenKind { end, symbol, identifier, number, string, hexDigits };

struct TToken {
  TTokenKind kind = TTokenKind::end;
  std::string_view text;  // identifier, number, symbol, or the hex digits of a binary value
  int line = 1;
};

// The pieces of a string literal: bytes inside quotes and "#code" characters.
// A code of 128 or more makes it a wide string: only the wide rules write
// such codes, and they stand for Unicode characters.
struct TStringValue {
  std::string bytes;
  std::u16string units;
  bool wide = false;

  void addByte(unsigned char byte) {
    if (wide) units += AnsiCodePage().ToUnicode(byte);
    else bytes += char(byte);
  }
  void addCode(uint32_t code) {
    if (code >= 128 && !wide) {
      units = AnsiCodePage().ToUtf16(bytes);
      wide = true;
    }
    if (wide) units += char16_t(code);
    else bytes += char(code);
  }
};

class TFormTextParser {
public:
  TFormTextParser(std::string_view text, std::string& out)
      : p_(text.data()), end_(text.data() + text.size()), out_(out) {}

  // Writes the signature, loads the first token and reads the one top-level object; any token left
  // after its "end" is an error, so a text holds exactly one object.
  void Convert() {
    out_ += kFormSignature;
    next();
    object();
    if (token_.kind != TTokenKind::end) error("End of the text expected");
  }

private:
  [[noreturn]] void error(const std::string& what) const {
    throw EFormStreamError(Format("%s on line %d", what, token_.line));
  }
  // An error inside a string or a binary value, at the line the reading reached.
  [[noreturn]] void lexError(const std::string& what) const {
    throw EFormStreamError(Format("%s on line %d", what, line_));
  }
  [[noreturn]] void expected(const char* what) const {
    std::string found = token_.kind == TTokenKind::end ? std::string("the end of the text") : Format("\"%s\"", token_.text);
    error(Format("%s expected but %s found", what, found));
  }

  // Counts depth for objects, lists and collections; the destructor undoes the count even when an
  // error unwinds, so the limit of kMaxFormNesting applies only to open levels. Sets are not
  // counted because they cannot nest.
  struct TNest {
    TFormTextParser& p;
    explicit TNest(TFormTextParser& parser) : p(parser) {
      if (++p.nesting_ > kMaxFormNesting) p.error("Objects or values nested too deeply");
    }
    ~TNest() { --p.nesting_; }
  };

  // ---- lexer ------------------------------------------------------------------

  static bool identStart(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? true : c == '_' || c >= 128; }
  // The dot is a name character, so a dotted property name such as "Font.Name" is read as one
  // identifier.
  static bool identChar(unsigned char c) { return identStart(c) || (c >= '0' && c <= '9') || c == '.'; }
  static bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

  // Every byte up to 32 counts as a blank, control characters included; only '\n' advances the
  // line count, so CR LF and LF both count one line.
  void skipBlanks() {
    while (p_ < end_ && static_cast<unsigned char>(*p_) <= 32) {
      if (*p_ == '\n') ++line_;
      ++p_;
    }
  }

  void next() {
    skipBlanks();
    token_.line = line_;
    if (p_ >= end_) {
      token_.kind = TTokenKind::end;
      token_.text = {};
      return;
    }
    const char* start = p_;
    unsigned char c = static_cast<unsigned char>(*p_);
    if (identStart(c)) {
      while (p_ < end_ && identChar(static_cast<unsigned char>(*p_))) ++p_;
      token_.kind = TTokenKind::identifier;
    } else if (digit(c) || ((c == '-' || c == '+') && p_ + 1 < end_ && (digit(p_[1]) || identStart(p_[1])))) {
      // Numbers, with "-INF" style names of the special floats.
      ++p_;
      // A number token takes letters, digits and dots, and a sign only right after an 'e' or 'E':
      // "1.5E-7", "12.3456c" and "-INF" are each one token.
      while (p_ < end_ && (identChar(static_cast<unsigned char>(*p_)) ||
                           ((*p_ == '-' || *p_ == '+') && (p_[-1] | 0x20) == 'e')))
        ++p_;
      token_.kind = TTokenKind::number;
    } else if (c == '$') {
      ++p_;
      while (p_ < end_ && identChar(static_cast<unsigned char>(*p_))) ++p_;
      token_.kind = TTokenKind::number;
    } else if (c == '\'' || c == '#') {
      // The token's text is only the opening character, and p_ stays on it, so stringValue() reads
      // the literal from the raw text.
      token_.kind = TTokenKind::string;  // read by stringValue()
      token_.text = std::string_view(start, 1);
      return;
    } else {
      ++p_;
      token_.kind = TTokenKind::symbol;
    }
    token_.text = std::string_view(start, size_t(p_ - start));
  }

  // A symbol token always has exactly one character, so reading text[0] is within bounds.
  bool isSymbol(char c) const { return token_.kind == TTokenKind::symbol && token_.text[0] == c; }
  void expectSymbol(char c) {
    if (!isSymbol(c)) expected(Format("\"%s\"", c).c_str());
    next();
  }
  bool isWord(std::string_view word) const {
    return token_.kind == TTokenKind::identifier && AnsiSameText(token_.text, word);
  }
  std::string_view identifier() {
    if (token_.kind != TTokenKind::identifier) expected("Identifier");
    std::string_view text = token_.text;
    next();
    return text;
  }
  // The first character of the token after the current one, without reading it.
  char peekAfter() const {
    const char* q = p_;
    while (q < end_ && static_cast<unsigned char>(*q) <= 32) ++q;
    return q < end_ ? *q : '\0';
  }

  // ---- output -------------------------------------------------------------------

  void put8(uint8_t v) { out_ += char(v); }
  void put16(uint16_t v) {
    put8(uint8_t(v));
    put8(uint8_t(v >> 8));
  }
  void put32(uint32_t v) {
    put16(uint16_t(v));
    put16(uint16_t(v >> 16));
  }
  void put64(uint64_t v) {
    put32(uint32_t(v));
    put32(uint32_t(v >> 32));
  }
  void putType(TFormValueType type) { put8(uint8_t(type)); }
  // The length goes into one byte, so longer names cannot be stored.
  void putShortString(std::string_view text) {
    if (text.size() > 255) error(Format("Name of %d characters is longer than 255", text.size()));
    put8(uint8_t(text.size()));
    out_ += text;
  }
  // The narrowest integer type that holds the value.
  void putInteger(int64_t v) {
    if (v >= INT8_MIN && v <= INT8_MAX) {
      putType(TFormValueType::vaInt8);
      put8(uint8_t(v));
    } else if (v >= INT16_MIN && v <= INT16_MAX) {
      putType(TFormValueType::vaInt16);
      put16(uint16_t(v));
    } else if (v >= INT32_MIN && v <= INT32_MAX) {
      putType(TFormValueType::vaInt32);
      put32(uint32_t(v));
    } else {
      putType(TFormValueType::vaInt64);
      put64(uint64_t(v));
    }
  }

  // ---- grammar --------------------------------------------------------------------

  void object() {
    TNest nest(*this);
    uint8_t flags = 0;
    if (isWord("inherited")) flags = ffInherited;
    else if (isWord("inline")) flags = ffInline;
    else if (!isWord("object")) expected("\"object\", \"inherited\" or \"inline\"");
    next();
    // The first identifier is taken as the class unless a colon follows. "object Form1: TForm1"
    // gives the name Form1 and the class TForm1, while "object TForm1" gives an empty name.
    std::string_view name, className = identifier();
    if (isSymbol(':')) {
      next();
      name = className;
      className = identifier();
    }
    // The prefix byte comes before the position integer. For example, "inherited B: TButton [2]"
    // writes 0xF3, then vaInt8 and then 2.
    if (isSymbol('[')) {
      next();
      flags |= ffChildPos;
      int64_t position = integer();
      expectSymbol(']');
      put8(uint8_t(0xF0 | flags));
      putInteger(position);
    } else if (flags) {
      put8(uint8_t(0xF0 | flags));
    }
    // The class comes before the name, in the order the binary reader takes them.
    putShortString(className);
    putShortString(name);
    properties();
    while (isWord("object") || isWord("inherited") || isWord("inline")) object();
    if (!isWord("end")) expected("\"end\"");
    next();
    // A zero byte ends the list of children, just as properties() ends its list with one.
    put8(0);
  }

  // name = value lines, ended by a zero byte in the stream.
  void properties() {
    while (token_.kind == TTokenKind::identifier && peekAfter() == '=') {
      putShortString(identifier());
      expectSymbol('=');
      value();
    }
    put8(0);
  }

  int64_t integer() {
    if (token_.kind != TTokenKind::number) expected("Integer");
    auto v = parseInteger(token_.text);
    if (!v) error(Format("\"%s\" is not a valid integer", token_.text));
    next();
    return *v;
  }

  // The sign comes first, then an optional "$" for hex. from_chars reads into an unsigned type, so
  // a second sign fails, and the whole text must be used up, so "1.5" and "12c" answer none and go
  // on to the float path.
  static std::optional<int64_t> parseInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
      negative = text[0] == '-';
      text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text[0] == '$') {
      base = 16;
      text.remove_prefix(1);
    }
    uint64_t magnitude = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    if (base == 16 && !negative) return int64_t(magnitude);  // "$FFFFFFFFFFFFFFFF" is -1, as the bits say
    // A negative value may reach INT64_MAX + 1, so "-9223372036854775808" is accepted. A negative
    // hex value such as "-$10" gives -16 and is range-checked here too.
    if (magnitude > uint64_t(INT64_MAX) + (negative ? 1 : 0)) return std::nullopt;
    // Subtracting as unsigned gives INT64_MIN without signed overflow.
    return negative ? int64_t(uint64_t(0) - magnitude) : int64_t(magnitude);
  }

  void value() {
    switch (token_.kind) {
      case TTokenKind::number: number(); return;
      case TTokenKind::string: stringValue(); return;
      case TTokenKind::identifier: identifierValue(); return;
      case TTokenKind::symbol:
        switch (token_.text[0]) {
          case '(': list(); return;
          case '[': set(); return;
          case '{': binary(); return;
          case '<': collection(); return;
        }
        break;
      default: break;
    }
    // Any other token, such as ")" or the end of the text, cannot start a value.
    expected("Value");
  }

  void number() {
    std::string_view text = token_.text;
    if (auto v = parseInteger(text)) {
      putInteger(*v);
      next();
      return;
    }
    // The last character is folded to lower case, so "S", "C" and "D" act as suffixes too.
    char suffix = char(text.back() | 0x20);
    bool suffixed = (suffix == 's' || suffix == 'c' || suffix == 'd') && text.size() > 1;
    std::string_view number = suffixed ? text.substr(0, text.size() - 1) : text;
    // "12.3456c" is stored as the int64 123456 ten-thousandths.
    if (suffixed && suffix == 'c') {
      auto count = ParseCurrency(number);
      if (!count) error(Format("\"%s\" is not a valid currency amount", text));
      putType(TFormValueType::vaCurrency);
      put64(uint64_t(*count));
      next();
      return;
    }
    // Without a suffix the value is written as the 10-byte extended float; with "s" or "d" it is
    // narrowed to float or double before its bits are written.
    auto v = ParseFormFloat(number);
    if (!v) error(Format("\"%s\" is not a valid number", text));
    if (suffixed && suffix == 's') {
      float single = static_cast<float>(*v);
      uint32_t bits;
      std::memcpy(&bits, &single, 4);
      putType(TFormValueType::vaSingle);
      put32(bits);
    } else if (suffixed && suffix == 'd') {
      double date = static_cast<double>(*v);
      uint64_t bits;
      std::memcpy(&bits, &date, 8);
      putType(TFormValueType::vaDate);
      put64(bits);
    } else {
      uint8_t bytes[10];
      ExtendedToBytes(*v, bytes);
      putType(TFormValueType::vaExtended);
      out_.append(reinterpret_cast<const char*>(bytes), 10);
    }
    next();
  }

  // These keywords match in any case. INF and NAN are passed to number(), which reads the same
  // token text and then advances itself, so this method returns without calling next() a second
  // time.
  void identifierValue() {
    std::string_view text = token_.text;
    if (AnsiSameText(text, "True")) putType(TFormValueType::vaTrue);
    else if (AnsiSameText(text, "False")) putType(TFormValueType::vaFalse);
    else if (AnsiSameText(text, "nil")) putType(TFormValueType::vaNil);
    else if (AnsiSameText(text, "Null")) putType(TFormValueType::vaNull);
    else if (isSpecialFloat(text)) return number();
    else {
      // Any other bare word becomes an identifier value, limited to 255 characters.
      putType(TFormValueType::vaIdent);
      putShortString(text);
    }
    next();
  }

  // INF and NAN, bare or with a float suffix, are floats.
  static bool isSpecialFloat(std::string_view text) {
    // A four-character word whose last letter is a suffix is checked without it, so "INFs" and
    // "NANd" are also taken as floats.
    if (text.size() == 4 && std::strchr("sScCdD", text[3])) text.remove_suffix(1);
    return AnsiSameText(text, "INF") || AnsiSameText(text, "NAN");
  }

  // Quoted pieces and "#code" characters, joined directly or by "+" across lines.
  void stringValue() {
    TStringValue value;
    for (;;) {
      if (p_ < end_ && *p_ == '\'') {
        ++p_;
        for (;;) {
          const char* start = p_;
          while (p_ < end_ && *p_ != '\'' && *p_ != '\n' && *p_ != '\r') ++p_;
          for (const char* q = start; q < p_; ++q) value.addByte(static_cast<unsigned char>(*q));
          if (p_ >= end_ || *p_ != '\'') lexError("Unterminated string");
          ++p_;
          // For example, 'it''s' gives the text it's.
          if (p_ < end_ && *p_ == '\'') {  // a doubled apostrophe stands for one
            value.addByte('\'');
            ++p_;
            continue;
          }
          break;
        }
      } else if (p_ < end_ && *p_ == '#') {
        ++p_;
        const char* start = p_;
        uint32_t code = 0;
        // Decimal digits only. A "#" with no digits after it, or a code above 0xFFFF, is rejected.
        auto result = std::from_chars(start, end_, code);
        if (result.ec != std::errc() || code > 0xFFFF) lexError("Character code after \"#\" missing or above 65535");
        p_ = result.ptr;
        value.addCode(code);
      } else {
        break;
      }
      // "+" at the end of a line continues the string on the next one.
      const char* save = p_;
      int saveLine = line_;
      skipBlanks();
      if (p_ < end_ && *p_ == '+') {
        ++p_;
        skipBlanks();
        if (p_ < end_ && (*p_ == '\'' || *p_ == '#')) continue;
        lexError("String expected after \"+\"");
      }
      p_ = save;
      line_ = saveLine;
    }
    // A wide string writes its UTF-16 unit count and then the units. A narrow string of up to 255
    // bytes becomes vaString; a longer one becomes vaLString with a 32-bit length.
    if (value.wide) {
      putType(TFormValueType::vaWString);
      put32(uint32_t(value.units.size()));
      for (char16_t unit : value.units) put16(unit);
    } else if (value.bytes.size() <= 255) {
      putType(TFormValueType::vaString);
      putShortString(value.bytes);
    } else {
      if (value.bytes.size() > UINT32_MAX) error("String too long");
      putType(TFormValueType::vaLString);
      put32(uint32_t(value.bytes.size()));
      out_ += value.bytes;
    }
    next();
  }

  void list() {
    TNest nest(*this);
    next();
    putType(TFormValueType::vaList);
    // Values are read until ")", and the end of the text is checked first so that an unclosed list
    // raises an error instead of looping.
    while (!isSymbol(')')) {
      if (token_.kind == TTokenKind::end) expected("\")\"");
      value();
    }
    next();
    put8(0);
  }

  // Names are separated by commas, and "[]" writes only vaSet and the zero byte. The zero byte
  // also reads as an empty short string, which is where the binary reader stops.
  void set() {
    next();
    putType(TFormValueType::vaSet);
    if (!isSymbol(']')) {
      for (;;) {
        std::string_view name = identifier();
        if (name.empty()) expected("Identifier");
        putShortString(name);
        if (isSymbol(']')) break;
        expectSymbol(',');
      }
    }
    next();
    put8(0);
  }

  // The count is written as zero first and patched once the digits are counted. Digits are read
  // straight from the text, so blanks and line breaks may appear anywhere between nibbles; for
  // example, "{0 A FF}" gives 2 bytes.
  void binary() {
    // The digits are read here, between the braces, whatever blanks separate them.
    putType(TFormValueType::vaBinary);
    size_t countAt = out_.size();
    put32(0);
    uint64_t count = 0;
    int high = -1;
    for (;;) {
      skipBlanks();
      if (p_ >= end_) lexError("\"}\" expected but the end of the text found");
      char c = *p_++;
      if (c == '}') break;
      int nibble = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
      if (nibble < 0) lexError(Format("Invalid binary digit \"%s\"", c));
      if (high < 0) {
        high = nibble;
      } else {
        put8(uint8_t(high << 4 | nibble));
        high = -1;
        ++count;
      }
    }
    if (high >= 0) lexError("Binary value with an odd number of digits");
    if (count > UINT32_MAX) error("Binary value too long");
    // Patches the four little-endian count bytes at the position saved before the data was
    // written.
    for (int i = 0; i < 4; ++i) out_[countAt + size_t(i)] = char(count >> (8 * i));
    next();
  }

  // Each "item", with an optional "[index]", is written as vaList followed by its properties and
  // their zero byte, and one more zero byte closes the collection.
  void collection() {
    TNest nest(*this);
    next();
    putType(TFormValueType::vaCollection);
    while (!isSymbol('>')) {
      if (!isWord("item")) expected("\"item\"");
      next();
      if (isSymbol('[')) {
        next();
        putInteger(integer());
        expectSymbol(']');
      }
      putType(TFormValueType::vaList);
      properties();
      if (!isWord("end")) expected("\"end\"");
      next();
    }
    next();
    put8(0);
  }

  const char* p_;
  const char* end_;
  // The output is appended to, never cleared. p_ and end_ point into the caller's text, which must
  // outlive the parser.
  std::string& out_;
  TToken token_;
  int line_ = 1;
  int nesting_ = 0;
};

}  // namespace

// The reserved size is only an estimate; the parser appends the signature and the stream into the
// string.
std::string FormTextToBinary(std::string_view text) {
  std::string binary;
  binary.reserve(text.size() / 2 + 16);
  TFormTextParser(text, binary).Convert();
  return binary;
}

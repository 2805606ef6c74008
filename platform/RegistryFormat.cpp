/*
 * Converts between the in-memory key tree and the text file format. TRegValue builds and decodes
 * typed bytes, and TRegNode keeps its values in creation order with an upper-cased name index
 * beside them. SerializeRegistry writes the header and then walks the tree depth-first through
 * appendNode, building each key's escaped path in one shared string. ParseRegistryText reads the
 * text line by line: the header must come first, each key line moves the current node (creating
 * missing keys from the root), and each value line sets a value on that node. A malformed line
 * raises ERegistryError through RegLineReader, naming the file and the line.
 */
#include "platform/RegistryFormat.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/CodePage.h"
#include "platform/Format.h"
#include "platform/HexDigit.h"

// ---- values ----------------------------------------------------------------

TRegValue TRegValue::String(std::string_view text, uint32_t type) {
  return TRegValue{type, std::string(text)};
}

// Each byte is taken by a shift that depends on the type. For example, 0x2A as regDWord gives the
// bytes 2A 00 00 00, and as regDWordBigEndian (shift 24 first) it gives 00 00 00 2A.
TRegValue TRegValue::DWord(uint32_t value, uint32_t type) {
  std::string data(4, '\0');
  for (int i = 0; i < 4; ++i) {
    int shift = type == regDWordBigEndian ? 24 - 8 * i : 8 * i;
    data[static_cast<size_t>(i)] = static_cast<char>((value >> shift) & 0xFF);
  }
  return TRegValue{type, std::move(data)};
}

TRegValue TRegValue::Binary(std::string_view bytes, uint32_t type) {
  return TRegValue{type, std::string(bytes)};
}

// Each item is terminated by one zero, so {"a","","b"} becomes the 5 bytes a,0,0,b,0. An item
// holding a zero is refused because it would read back as two items.
TRegValue TRegValue::MultiString(const std::vector<std::string>& items) {
  TRegValue v{regMultiString, {}};
  for (const std::string& item : items) {
    if (item.find('\0') != std::string::npos) throw ERegistryError("A multi-string item cannot hold a zero byte");
    v.Data += item;
    v.Data += '\0';
  }
  return v;
}

bool TRegValue::GetDWord(uint32_t& value) const {
  // Only exactly 4 bytes decode; a dword-typed value of any other length answers false, and
  // appendValue then writes it as hex(N).
  if ((Type != regDWord && Type != regDWordBigEndian) || Data.size() != 4) return false;
  value = 0;
  for (int i = 0; i < 4; ++i) {
    uint32_t byte = static_cast<unsigned char>(Data[static_cast<size_t>(i)]);
    int shift = Type == regDWordBigEndian ? 24 - 8 * i : 8 * i;
    value |= byte << shift;
  }
  return true;
}

// Each zero ends an item, and the final terminator adds no empty item: a,0,0,b,0 gives "a","","b".
// Empty data gives no items, and a single zero gives one empty item.
std::vector<std::string> TRegValue::MultiStringItems() const {
  std::vector<std::string> items;
  size_t start = 0;
  while (start < Data.size()) {
    size_t zero = Data.find('\0', start);
    if (zero == std::string::npos) zero = Data.size();  // an unterminated last item still counts
    items.emplace_back(Data, start, zero - start);
    start = zero + 1;
  }
  return items;
}

// ---- names and nodes -------------------------------------------------------

bool TRegNameLess::operator()(std::string_view a, std::string_view b) const {
  // SubKeys treats two names as one key exactly when neither orders before the other here. The
  // first spelling created is the one that is stored.
  return AnsiCodePage().CompareText(a, b) < 0;
}

bool RegSameName(std::string_view a, std::string_view b) {
  // Lengths must match before the per-byte comparison of the code page's upper-case forms.
  if (a.size() != b.size()) return false;
  const TCodePage& cp = AnsiCodePage();
  for (size_t i = 0; i < a.size(); ++i)
    if (cp.Upper(static_cast<unsigned char>(a[i])) != cp.Upper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

TRegNode* TRegNode::FindSubKey(std::string_view name) const {
  auto it = SubKeys.find(name);
  return it == SubKeys.end() ? nullptr : it->second.get();
}

// When a name matching under TRegNameLess already exists, that node is returned with its original
// spelling; otherwise an empty node is added.
TRegNode& TRegNode::AddSubKey(std::string_view name) {
  auto it = SubKeys.find(name);
  if (it == SubKeys.end()) it = SubKeys.emplace(std::string(name), std::make_unique<TRegNode>()).first;
  return *it->second;
}

size_t TRegNode::indexOf(std::string_view name) const {
  auto it = valueIndex_.find(AnsiUpperCase(name));
  // Values.size() serves as the "not found" answer, which callers test with i < Values.size().
  return it == valueIndex_.end() ? Values.size() : it->second;
}

const TRegValue* TRegNode::FindValue(std::string_view name) const {
  size_t i = indexOf(name);
  return i < Values.size() ? &Values[i].second : nullptr;
}

bool TRegNode::SetValue(std::string_view name, const TRegValue& value) {
  std::string key = AnsiUpperCase(name);
  // A new upper-cased name is given index Values.size() before the push_back, so the index and the
  // vector stay aligned. An existing name keeps its first spelling and its position.
  auto [it, added] = valueIndex_.try_emplace(std::move(key), Values.size());
  if (added) {
    Values.emplace_back(std::string(name), value);
    return true;
  }
  TRegValue& old = Values[it->second].second;
  // Writing an equal value answers false, so a caller can tell that nothing changed.
  if (old == value) return false;
  old = value;
  return true;
}

bool TRegNode::DeleteValue(std::string_view name) {
  auto it = valueIndex_.find(AnsiUpperCase(name));
  if (it == valueIndex_.end()) return false;
  size_t at = it->second;
  valueIndex_.erase(it);
  // The erase shifts later values down one place, so every index above the erased position is
  // decremented. Deleting B from A0,B1,C2 leaves C at 1.
  Values.erase(Values.begin() + static_cast<std::ptrdiff_t>(at));
  for (auto& entry : valueIndex_)
    if (entry.second > at) --entry.second;
  return true;
}

// The views point into path, which must outlive names.
bool SplitRegKeyPath(std::string_view path, std::vector<std::string_view>& names) {
  names.clear();
  if (path.empty()) return true;
  size_t start = 0;
  while (true) {
    size_t sep = path.find('\\', start);
    std::string_view name = path.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
    // The depth check runs before the push, so the 512th name is accepted and the 513th makes the
    // call answer false.
    if (name.empty() || name.size() > kRegMaxKeyNameLength || names.size() >= kRegMaxKeyDepth) return false;
    names.push_back(name);
    if (sep == std::string_view::npos) return true;
    start = sep + 1;
  }
}

// ---- writing ---------------------------------------------------------------

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

void appendHexByte(std::string& out, unsigned char c) {
  out += kHexDigits[c >> 4];
  out += kHexDigits[c & 15];
}

// Only bytes 0x20..0x7E other than quote and backslash are copied as they are. A byte such as 0x7F
// becomes \x7F, and Quoted reverses this.
void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c > 0x7E) {
          out += "\\x";
          appendHexByte(out, c);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void appendKeyName(std::string& out, std::string_view name) {
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    // "%" is escaped so that KeyPath can decode every %HH, and "]" is escaped because KeyPath
    // stops there. A space is escaped as well, so "My Key" is written My%20Key.
    if (c <= 0x20 || c > 0x7E || c == '%' || c == '[' || c == ']') {
      out += '%';
      appendHexByte(out, c);
    } else {
      out += ch;
    }
  }
}

// Bytes are separated by commas with no trailing comma. Empty data writes nothing, which HexList
// reads back as empty.
void appendHexList(std::string& out, std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    appendHexByte(out, static_cast<unsigned char>(bytes[i]));
  }
}

void appendValue(std::string& out, std::string_view name, const TRegValue& v) {
  // The default value (name "") is written as "@", which the parser maps back to an empty name.
  if (name.empty())
    out += '@';
  else
    appendQuoted(out, name);
  out += '=';
  uint32_t number;
  switch (v.Type) {
    case regString:
    case regExpandString:
      out += v.Type == regString ? "sz:" : "expand_sz:";
      appendQuoted(out, v.Data);
      break;
    case regDWord:
    case regDWordBigEndian:
      if (v.GetDWord(number)) {
        out += v.Type == regDWord ? "dword:" : "dword_be:";
        // Eight lower-case hex digits are written; from_chars with base 16 reads them back in
        // either case.
        out += Format("%.8x", number);
        break;
      }
      out += Format("hex(%u):", v.Type);
      appendHexList(out, v.Data);
      break;
    case regBinary:
      out += "binary:";
      appendHexList(out, v.Data);
      break;
    case regMultiString:
      // Only data ending in a zero (or empty data) can use multi_sz. Unterminated bytes fall
      // through to hex(7) because the parser would add a terminating zero and change the data.
      if (v.Data.empty() || v.Data.back() == '\0') {
        out += "multi_sz:";
        bool first = true;
        for (const std::string& item : v.MultiStringItems()) {
          if (!first) out += ',';
          first = false;
          appendQuoted(out, item);
        }
        break;
      }
      [[fallthrough]];
    default:
      out += Format("hex(%u):", v.Type);
      appendHexList(out, v.Data);
  }
  out += '\n';
}

void appendNode(std::string& out, std::string& path, const TRegNode& node, bool isRoot) {
  // A root without values gets no line at all. A root with values is written as "[]" because its
  // path is empty.
  if (isRoot && node.Values.empty()) {
    // The root exists anyway; only its values need a line.
  } else {
    out += '[';
    out += path;
    out += "]\n";
    for (const auto& [name, value] : node.Values) appendValue(out, name, value);
  }
  for (const auto& [name, child] : node.SubKeys) {
    // Each child's path segment is appended and then cut back to mark, so one string serves the
    // whole walk. Children come out in TRegNameLess order.
    size_t mark = path.size();
    if (!path.empty()) path += '\\';
    appendKeyName(path, name);
    appendNode(out, path, *child, false);
    path.resize(mark);
  }
}

}  // namespace

std::string SerializeRegistry(const TRegNode& root) {
  std::string out = Format("%s %d\n", kRegFileMagic, kRegFileVersion);
  std::string path;
  appendNode(out, path, root, true);
  return out;
}

// ---- reading ---------------------------------------------------------------

namespace {

// Reads one line of a settings file; every access is checked against the
// line's end, and every failure raises with the file name and line number.
class RegLineReader {
public:
  // The reader keeps a view of the line and a reference to the file name, so both must outlive it.
  RegLineReader(std::string_view line, const std::string& fileName, int lineNo)
      : line_(line), fileName_(fileName), lineNo_(lineNo) {}

  bool AtEnd() const { return pos_ >= line_.size(); }
  char Peek() const { return AtEnd() ? '\0' : line_[pos_]; }
  void Expect(char c, const char* what) {
    if (Peek() != c) Fail(Format("%s expected", what));
    ++pos_;
  }
  bool Skip(char c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }
  // The word may be empty; parseValueData then reports a missing ":" or an unknown type "".
  std::string_view Word() {
    size_t start = pos_;
    while (!AtEnd() && (std::isalnum(static_cast<unsigned char>(line_[pos_])) || line_[pos_] == '_')) ++pos_;
    return line_.substr(start, pos_ - start);
  }
  [[noreturn]] void Fail(const std::string& what) const {
    throw ERegistryError(Format("Settings file \"%s\" is damaged at line %d: %s", fileName_, lineNo_, what));
  }

  unsigned char HexByte() {
    // pos_ never passes the line's size, so this subtraction cannot wrap, and the check comes
    // before either digit is read.
    if (line_.size() - pos_ < 2) Fail("hex byte expected");
    int hi = HexDigitValue(line_[pos_]), lo = HexDigitValue(line_[pos_ + 1]);
    if (hi < 0 || lo < 0) Fail("hex byte expected");
    pos_ += 2;
    return static_cast<unsigned char>(hi * 16 + lo);
  }

  std::string Quoted() {
    Expect('"', "quote");
    std::string out;
    while (true) {
      if (AtEnd()) Fail("closing quote expected");
      char c = line_[pos_++];
      if (c == '"') return out;
      // An unescaped byte is taken as it is, so raw bytes are accepted even though the writer
      // never produces them.
      if (c != '\\') {
        out += c;
        continue;
      }
      if (AtEnd()) Fail("escape expected");
      char e = line_[pos_++];
      switch (e) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 'x': out += static_cast<char>(HexByte()); break;
        default: Fail("unknown escape");
      }
    }
  }

  // Nothing left on the line means empty data. A trailing comma fails with "hex byte expected".
  std::string HexList() {
    std::string out;
    if (AtEnd()) return out;
    while (true) {
      out += static_cast<char>(HexByte());
      if (AtEnd()) return out;
      Expect(',', "comma");
    }
  }

  std::string KeyPath() {
    std::string out;
    // This stops at "]" without consuming it, leaving it for the caller's Expect. Each "%" must be
    // followed by two hex digits.
    while (!AtEnd() && Peek() != ']') {
      char c = line_[pos_++];
      if (c == '%')
        out += static_cast<char>(HexByte());
      else
        out += c;
    }
    return out;
  }

  uint32_t Number() {
    size_t start = pos_;
    uint32_t value = 0;
    // More than 32 bits, such as 100000000, fails as out of range. A "0x" prefix stops after the 0
    // and then fails as text after the value.
    auto [end, ec] = std::from_chars(line_.data() + pos_, line_.data() + line_.size(), value, 16);
    if (ec != std::errc() || end == line_.data() + start) Fail("hexadecimal number expected");
    pos_ = static_cast<size_t>(end - line_.data());
    return value;
  }

  unsigned DecimalType() {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(line_.data() + pos_, line_.data() + line_.size(), value, 10);
    if (ec != std::errc() || end == line_.data() + pos_) Fail("value type number expected");
    pos_ = static_cast<size_t>(end - line_.data());
    return value;
  }

private:
  std::string_view line_;
  size_t pos_ = 0;
  const std::string& fileName_;
  int lineNo_;
};

TRegValue parseValueData(RegLineReader& r) {
  std::string_view type = r.Word();
  TRegValue v;
  // "hex" is checked before the colon because its type number sits in parentheses. It keeps any
  // type number with raw bytes.
  if (type == "hex") {
    r.Expect('(', "\"(\"");
    v.Type = r.DecimalType();
    r.Expect(')', "\")\"");
    r.Expect(':', "\":\"");
    v.Data = r.HexList();
    return v;
  }
  r.Expect(':', "\":\"");
  if (type == "sz" || type == "expand_sz") {
    v.Type = type == "sz" ? regString : regExpandString;
    v.Data = r.Quoted();
  } else if (type == "dword" || type == "dword_be") {
    // The number goes back through TRegValue::DWord, so its bytes follow the type's byte order.
    v = TRegValue::DWord(r.Number(), type == "dword" ? regDWord : regDWordBigEndian);
  } else if (type == "binary") {
    v.Type = regBinary;
    v.Data = r.HexList();
  } else if (type == "multi_sz") {
    v.Type = regMultiString;
    // "multi_sz:" with nothing after it is empty data. Each quoted item gets a terminating zero,
    // so "a","","b" gives a,0,0,b,0.
    if (!r.AtEnd()) {
      while (true) {
        v.Data += r.Quoted();
        v.Data += '\0';
        if (r.AtEnd()) break;
        r.Expect(',', "comma");
      }
    }
  } else {
    r.Fail(Format("unknown value type \"%s\"", type));
  }
  return v;
}

}  // namespace

std::unique_ptr<TRegNode> ParseRegistryText(std::string_view text, const std::string& fileName) {
  auto root = std::make_unique<TRegNode>();
  TRegNode* current = root.get();
  size_t pos = 0;
  int lineNo = 0;
  bool sawHeader = false;
  std::vector<std::string_view> names;
  // A last line without LF is still read, and a final LF adds no empty line because pos then
  // equals the size.
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    RegLineReader r(line, fileName, lineNo);
    // The header must be the very first line, before any comment or blank line. Versions up to
    // kRegFileVersion are read; a newer version is refused.
    if (!sawHeader) {
      std::string_view magic = line.substr(0, std::min(line.size(), kRegFileMagic.size()));
      if (magic != kRegFileMagic || line.size() < kRegFileMagic.size() + 2 || line[kRegFileMagic.size()] != ' ')
        r.Fail("not a settings file");
      int version = 0;
      std::string_view num = line.substr(kRegFileMagic.size() + 1);
      auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), version);
      // The whole rest of the line must be the number, so "orvel-registry 1 " with a trailing
      // space fails.
      if (ec != std::errc() || end != num.data() + num.size()) r.Fail("bad format version");
      if (version > kRegFileVersion)
        r.Fail(Format("format version %d is newer than this program's (%d)", version, kRegFileVersion));
      sawHeader = true;
      continue;
    }
    // A comment is recognised only by its first character.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      r.Expect('[', "\"[\"");
      std::string path = r.KeyPath();
      r.Expect(']', "\"]\"");
      if (!r.AtEnd()) r.Fail("text after the key");
      // "[]" gives no names and returns to the root. Repeating a key line reuses that key through
      // AddSubKey, so its values merge.
      if (!SplitRegKeyPath(path, names)) r.Fail("bad key path");
      current = root.get();
      for (std::string_view name : names) current = &current->AddSubKey(name);
      continue;
    }
    std::string name;
    // Value lines that come before any key line belong to the root.
    if (!r.Skip('@')) {
      name = r.Quoted();
      if (name.size() > kRegMaxValueNameLength) r.Fail("value name too long");
    }
    r.Expect('=', "\"=\"");
    TRegValue value = parseValueData(r);
    if (!r.AtEnd()) r.Fail("text after the value");
    // A repeated value name overwrites the earlier value in place, keeping the first name's
    // position.
    current->SetValue(name, value);
  }
  if (!sawHeader && !text.empty()) throw ERegistryError(Format("Settings file \"%s\" is damaged: not a settings file", fileName));
  // Empty text gives an empty tree without raising.
  return root;
}

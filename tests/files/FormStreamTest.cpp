/*
 * Tests conversion between the binary form stream and its text form in both directions.
 * TFormBuilder assembles binary streams by hand, and valueText wraps one value in a root object so
 * that value's text can be cut out alone. Fixtures on disk cover whole forms, the other library's
 * text spelling and fuzz findings. Further tests cover error messages with offsets or line
 * numbers, nesting limits, the text kept when a binary stream fails, and resource headers whose
 * size is written after the stream.
 */
#include "files/FormStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/CodePage.h"
#include "tests/fuzz/files/FormStreamFuzzBody.h"

namespace {

std::string fixture(const std::string& name) {
  // Reads the whole file as bytes; a missing fixture fails the test and returns empty text.
  std::ifstream in(std::string(QUILL_FIXTURES_DIR) + "/files/forms/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) ADD_FAILURE() << "missing fixture " << name;
  return text.str();
}

// Builds binary form streams byte by byte.
struct TFormBuilder {
  // Each built stream begins with the "TPF0" signature; builders for bare values clear it first.
  std::string bytes = "TPF0";

  TFormBuilder& raw(std::string_view b) {
    bytes += b;
    return *this;
  }
  TFormBuilder& u8(uint8_t v) {
    bytes += char(v);
    return *this;
  }
  // Integers are written little-endian, so u16(0x1234) gives 0x34 and then 0x12; wider integers
  // are built from their two halves.
  TFormBuilder& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
  TFormBuilder& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
  TFormBuilder& u64(uint64_t v) { return u32(uint32_t(v)).u32(uint32_t(v >> 32)); }
  // Short strings carry a one-byte length before their bytes.
  TFormBuilder& str(std::string_view s) { return u8(uint8_t(s.size())).raw(s); }
  TFormBuilder& type(TFormValueType t) { return u8(uint8_t(t)); }
  TFormBuilder& object(std::string_view cls, std::string_view name) { return str(cls).str(name); }
  TFormBuilder& prop(std::string_view name) { return str(name); }
  // A wide string is its type byte, a 32-bit count of UTF-16 units, and then each unit in two
  // bytes.
  TFormBuilder& wide(std::u16string_view s) {
    type(TFormValueType::vaWString).u32(uint32_t(s.size()));
    for (char16_t c : s) u16(c);
    return *this;
  }
  // Ends the properties and the children of the open objects.
  TFormBuilder& end(int objects = 1) {
    // Each object is closed by two zero bytes: one ends its properties and one ends its children.
    for (int i = 0; i < objects; ++i) u8(0).u8(0);
    return *this;
  }
};

// The form text of one property value of a root object of class T.
std::string valueText(const std::string& valueBytes) {
  TFormBuilder b;
  // Wraps the value in a root object of class "T" with an empty name and one property "P", then
  // cuts the fixed head and tail from the text. With an empty name, the text gives only the class.
  b.object("T", "").prop("P").raw(valueBytes).end();
  std::string text = FormBinaryToText(b.bytes);
  const std::string head = "object T\r\n  P = ", tail = "\r\nend\r\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_GE(text.size(), head.size() + tail.size());
  return text.substr(head.size(), text.size() - head.size() - tail.size());
}

TEST(FormStream, FixturesRoundTripByteForByte) {
  for (const char* name : {"components.bin", "features.bin"}) {
    std::string binary = fixture(name);
    size_t consumed = 0;
    // consumed must reach the end, so no byte is left unread, and the text must give back the
    // exact bytes.
    std::string text = FormBinaryToText(binary, &consumed);
    EXPECT_EQ(consumed, binary.size()) << name;
    EXPECT_EQ(FormTextToBinary(text), binary) << name << "\n" << text;
  }
}

TEST(FormStream, TextOfTheOtherClassLibraryParsesToItsBinary) {
  // Both text spellings must parse to the same binary fixture.
  EXPECT_EQ(FormTextToBinary(fixture("features.fpc.txt")), fixture("features.bin"));
  EXPECT_EQ(FormTextToBinary(fixture("features.txt")), fixture("features.bin"));
}

TEST(FormStream, TextLayoutOfObjects) {
  std::string text = FormBinaryToText(fixture("features.bin"));
  for (const char* line : {"object MainForm: TMainForm\r\n", "\r\n  inherited Header: THeaderFrame [2]\r\n",
                           "\r\n  inline Footer: TFooterFrame\r\n", "\r\n  object TLabel\r\n  end\r\n",
                           "\r\n    object Button1: TButton\r\n      Caption = '&OK'\r\n",
                           "  Items = <\r\n    item\r\n      Caption = 'first'\r\n      SubItems = <\r\n        item\r\n"
                           "          Caption = 'deep'\r\n        end>\r\n    end\r\n    item\r\n    end>\r\n",
                           "  Tags = (\r\n    1\r\n    -300\r\n    100000\r\n    'two'\r\n    (\r\n      nested\r\n"
                           "      True)\r\n    {0A0B0C})\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
  // The text ends with the root's "end" and a CRLF.
  EXPECT_EQ(text.substr(text.size() - 5), "end\r\n");
}

TEST(FormStream, ValueTexts) {
  auto bin = [](std::initializer_list<uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); };
  TFormBuilder set;
  // The set and binary builders hold only value bytes, so their signature is cleared.
  set.bytes.clear();
  set.type(TFormValueType::vaSet).str("akLeft").str("akTop").u8(0);
  TFormBuilder binary31, binary32;
  binary31.bytes.clear();
  binary32.bytes.clear();
  binary31.type(TFormValueType::vaBinary).u32(31).raw(std::string(31, '\xAB'));
  binary32.type(TFormValueType::vaBinary).u32(32).raw(std::string(32, '\x0C'));
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {bin({0}), "Null"},
      {bin({13}), "nil"},
      {bin({8}), "False"},
      {bin({9}), "True"},
      {bin({2, 0xFF}), "-1"},
      {bin({3, 0x00, 0x80}), "-32768"},
      {bin({4, 0xA0, 0x86, 0x01, 0x00}), "100000"},
      {bin({19, 0, 0, 0, 0, 0, 0, 0, 0x80}), "-9223372036854775808"},
      {bin({5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F}), "0.5"},
      {bin({15, 0, 0, 0xC0, 0x3F}), "1.5s"},
      {bin({17, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}), "1.5d"},
      {bin({16, 0x40, 0xE2, 0x01, 0, 0, 0, 0, 0}), "12.3456c"},
      {bin({16, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), "922337203685477.5807c"},
      {bin({7, 5}) + "alTop", "alTop"},
      {bin({11, 0}), "[]"},
      {set.bytes, "[akLeft, akTop]"},
      {bin({1, 0}), "()"},
      {bin({14, 0}), "<>"},
      {bin({10, 0, 0, 0, 0}), "{}"},
      {binary31.bytes, "{" + [] { std::string s; for (int i = 0; i < 31; ++i) s += "AB"; return s; }() + "}"},
      {binary32.bytes, "{\r\n    " + [] { std::string s; for (int i = 0; i < 32; ++i) s += "0C"; return s; }() + "}"},
      {bin({6, 7}) + "Caption", "'Caption'"},
      {bin({6, 3}) + "a\nb", "'a'#10'b'"},
      {bin({6, 4}) + "It's", "'It'#39's'"},
      {bin({6, 0}), "''"},
      {bin({12, 3, 0, 0, 0}) + "abc", "'abc'"},
      {bin({6, 100}) + std::string(100, 'q'),
       "\r\n    '" + std::string(64, 'q') + "' +\r\n    '" + std::string(36, 'q') + "'"},
  };
  // A binary value of 31 bytes stays on the property's line, while 32 bytes start an indented line
  // of their own. A 100-character string is split into a 64-character and a 36-character piece
  // joined by "+". Quotes and control characters are written as # codes.
  for (const Case& c : cases) EXPECT_EQ(valueText(c.bytes), c.text);
}

TEST(FormStream, WideAndUtf8StringsThroughTheCodePage) {
  const TCodePage& cp = AnsiCodePage();
  // The code page must have a byte for e acute above 127, so the wide string can be written as a
  // quoted 8-bit character.
  int eAcute = cp.FromUnicode(U'\u00E9');
  ASSERT_GE(eAcute, 128) << "the code page has no e acute";
  auto wideText = [](std::u16string_view s) {
    TFormBuilder b;
    b.bytes.clear();
    b.wide(s);
    return valueText(b.bytes);
  };
  // A character the code page lacks is written by its code: 0x105 is 261.
  EXPECT_EQ(wideText(u"\u0105"), "#261");
  EXPECT_EQ(wideText(u"caf\u00E9"), "'caf" + std::string(1, char(eAcute)) + "'");
  // A character from 128 to 255 that the code page lacks keeps its code.
  if (cp.FromUnicode(U'\u00C3') < 0) EXPECT_EQ(wideText(u"\u00C3x"), "#195'x'");
  EXPECT_EQ(wideText(u"a'b"), "'a'#39'b'");

  // A UTF-8 string reads as the 8-bit string of the same characters.
  std::string utf8 = "caf\xC3\xA9", ansi = "caf" + std::string(1, char(eAcute));
  TFormBuilder u, a;
  u.bytes.clear();
  a.bytes.clear();
  u.type(TFormValueType::vaUTF8String).u32(uint32_t(utf8.size())).raw(utf8);
  a.type(TFormValueType::vaString).str(ansi);
  // The UTF-8 string and the 8-bit string of the same characters must give equal text.
  EXPECT_EQ(valueText(u.bytes), valueText(a.bytes));
  // One the code page lacks (an arrow) switches the string to the wide rules, losing nothing.
  std::string arrow = "to \xE2\x86\x92";
  TFormBuilder w;
  w.bytes.clear();
  w.type(TFormValueType::vaUTF8String).u32(uint32_t(arrow.size())).raw(arrow);
  // The arrow ends the quoted part and is written by its code.
  EXPECT_EQ(valueText(w.bytes), "'to '#8594");
  EXPECT_NE(FormBinaryToText(fixture("utf8.bin")).find("  Utf8 = 'P'#345"), std::string::npos);
}

TEST(FormStream, WideCharactersComeBackAsTheSameCharacters) {
  // Text to binary: a code of 128 or more makes a wide string whose quoted
  // bytes go through the code page; without one the string stays 8-bit.
  const TCodePage& cp = AnsiCodePage();
  char eAcute = char(cp.FromUnicode(U'\u00E9'));
  TFormBuilder wide;
  // The built binary is a wide string of three characters. The text gives the first as a quoted
  // code page byte and the other two by code, and must parse back to the same wide string.
  wide.object("T", "").prop("P").wide(u"\u00E9\u00C3\u0105").end();
  std::string text = "object T\r\n  P = '" + std::string(1, eAcute) + "'#195#261\r\nend\r\n";
  EXPECT_EQ(FormTextToBinary(text), wide.bytes);
  TFormBuilder narrow;
  // Beside the quoted byte there is only #10, so no code reaches 128 and the string stays 8-bit.
  narrow.object("T", "").prop("P").type(TFormValueType::vaString).str(std::string(1, eAcute) + "\n").end();
  EXPECT_EQ(FormTextToBinary("object T\r\n  P = '" + std::string(1, eAcute) + "'#10\r\nend\r\n"), narrow.bytes);
}

TEST(FormStream, TextToBinaryChoosesTheNarrowestInteger) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"127", std::string("\x02\x7F", 2)},
      {"-128", std::string("\x02\x80", 2)},
      {"128", std::string("\x03\x80\x00", 3)},
      {"-32769", std::string("\x04\xFF\x7F\xFF\xFF", 5)},
      {"2147483648", std::string("\x13\x00\x00\x00\x80\x00\x00\x00\x00", 9)},
      {"$FF", std::string("\x03\xFF\x00", 3)},
  };
  // Before the value come "TPF0", "\x01T", the empty name and "\x01P", 9 bytes in all, and the
  // last 2 bytes close the object, so substr keeps just the value. Each number takes the smallest
  // signed width that holds it: 127 and -128 fit in one byte, 128 needs two, -32769 four and
  // 2147483648 eight; "$FF" is hex 255, which needs two.
  for (const Case& c : cases) {
    std::string binary = FormTextToBinary(std::string("object T\r\n  P = ") + c.text + "\r\nend\r\n");
    EXPECT_EQ(binary.substr(9, binary.size() - 11), c.bytes) << c.text;
  }
}

TEST(FormStream, DamagedBinaryRaisesWithWhatWasWritten) {
  struct Case {
    std::string bytes;
    const char* message;
  } cases[] = {
      {"TPFX\x01T\x00\x00\x00", "does not start with \"TPF0\""},
      {"TP", "does not start with \"TPF0\""},
      {std::string("TPF0\x01T\x00\x01P\x15", 10), "unknown value type 21 at offset 9"},
      {std::string("TPF0\x01T\x00\x01P\x0C\xFF\xFF\xFF\xFF", 14), "ends before offset 14 (4294967295 bytes wanted)"},
      {std::string("TPF0\x01T\x00\x01P\x12\xFF\xFF\xFF\x7F", 14), "Stream read error"},
      {std::string("TPF0\x01T\x00\x01P\x0A\xFF\xFF\xFF\xFF", 14), "Stream read error"},
      {std::string("TPF0\x01T\x00\x01P\x0E\x02\x05\x07", 13), "list marker of a collection item expected at offset 12"},
      {std::string("TPF0\xF2\x09\x01T\x00", 9), "integer value expected at offset 5"},
  };
  // Each damaged stream must throw an EFormStreamError whose message holds the expected text. The
  // signature, "\x01T", the empty name and "\x01P" fill offsets 0 to 8, so the value type sits at
  // offset 9. The 14-byte input ends before the 4294967295 bytes that the length asks for.
  for (const Case& c : cases) {
    std::string partial;
    try {
      FormBinaryToText(c.bytes, nullptr, &partial);
      ADD_FAILURE() << "no error for case " << c.message;
    } catch (const EFormStreamError& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
    }
  }
  // Every truncation of a real form fails cleanly, keeping the text so far.
  std::string binary = fixture("components.bin");
  std::string full = FormBinaryToText(binary);
  // Each prefix of a real form, including the empty one, must throw, and the partial text must be
  // a prefix of the full text.
  for (size_t length = 0; length < binary.size(); ++length) {
    std::string partial;
    EXPECT_THROW(FormBinaryToText(std::string_view(binary).substr(0, length), nullptr, &partial), EFormStreamError)
        << length;
    EXPECT_EQ(full.compare(0, partial.size(), partial), 0) << length;
  }
}

TEST(FormStream, NestingIsLimited) {
  TFormBuilder lists;
  lists.object("T", "").prop("P");
  // 1000 nested lists, objects or parentheses must raise an error rather than recurse without
  // bound.
  for (int i = 0; i < 1000; ++i) lists.type(TFormValueType::vaList);
  EXPECT_THROW(FormBinaryToText(lists.bytes), EFormStreamError);
  TFormBuilder objects;
  for (int i = 0; i < 1000; ++i) objects.object("T", "").u8(0);
  EXPECT_THROW(FormBinaryToText(objects.bytes), EFormStreamError);
  std::string text = "object T\r\n  P = " + std::string(1000, '(') + "\r\nend\r\n";
  EXPECT_THROW(FormTextToBinary(text), EFormStreamError);
}

TEST(FormStream, TextErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "\"object\", \"inherited\" or \"inline\" expected but the end of the text found on line 1"},
      {"object A: TA\r\n  X = 1\r\n", "\"end\" expected but the end of the text found on line 3"},
      {"object A: TA\r\n  X = 'open\r\nend\r\n", "Unterminated string on line 2"},
      {"object A: TA\r\n  X = {0A0}\r\nend\r\n", "odd number of digits on line 2"},
      {"object A: TA\r\n  X = {0G}\r\nend\r\n", "Invalid binary digit \"G\" on line 2"},
      {"object A: TA\r\n  X = 1.2.3\r\nend\r\n", "\"1.2.3\" is not a valid number on line 2"},
      {"object A: TA\r\n  X = 1e400c\r\nend\r\n", "not a valid currency amount on line 2"},
      {"object A: TA\r\n  X = #70000\r\nend\r\n", "above 65535 on line 2"},
      {"object A: TA\r\n  X = 'a' +\r\n\r\nend\r\n", "String expected after \"+\" on line 4"},
      {"object A: TA\r\n  X = [a b]\r\nend\r\n", "\",\" expected but \"b\" found on line 2"},
      {"object A: TA\r\n  X = <\r\n  item\r\n  Y = 1\r\n  >\r\nend\r\n", "\"end\" expected but \">\" found on line 5"},
      {"object A: TA\r\nend\r\nend\r\n", "End of the text expected on line 3"},
  };
  for (const Case& c : cases) {
    try {
      FormTextToBinary(c.text);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const EFormStreamError& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
    }
  }
}

TEST(FormStream, StreamsAndTheResourceHeader) {
  std::string dfm = fixture("components.dfm"), binary = fixture("components.bin");
  ASSERT_TRUE(HasFormResourceHeader(dfm));
  EXPECT_FALSE(HasFormResourceHeader(binary));
  // The first 8 bytes of the resource file are too few to make a header.
  EXPECT_FALSE(HasFormResourceHeader(dfm.substr(0, 8)));

  TMemoryStream in;
  in.WriteString(dfm + "trailing");
  in.SetPosition(0);
  // Reading the header leaves the position at the start of the form stream, which is the file size
  // less the stream size. The stream reader then stops right after the stream, leaving "trailing"
  // unread.
  TFormResourceHeader header = ReadResourceHeader(in);
  EXPECT_EQ(header.name, "TDEMO");
  EXPECT_EQ(header.dataSize, binary.size());
  EXPECT_EQ(in.Position(), int64_t(dfm.size() - binary.size()));
  TMemoryStream text;
  ObjectBinaryToText(in, text);
  EXPECT_EQ(in.Position(), int64_t(dfm.size()));  // left after the form stream
  EXPECT_EQ(text.ToString(), FormBinaryToText(binary));

  // Writing the header, the stream and the size gives the file back.
  TMemoryStream out;
  // WriteResourceHeader returns where the size goes, and FixupResourceHeader writes the size there
  // once the stream length is known, so it must be called after the stream is written.
  int64_t sizeAt = WriteResourceHeader(out, header.name);
  text.SetPosition(0);
  ObjectTextToBinary(text, out);
  FixupResourceHeader(out, sizeAt);
  EXPECT_EQ(out.ToString(), dfm);

  // A header with a wrong mark or type is refused and the position stays.
  for (std::string bad : {std::string("\xFE\x0A\x00T\x00\x30\x10\x00\x00\x00\x00", 11),
                          std::string("\xFF\x0B\x00T\x00\x30\x10\x00\x00\x00\x00", 11),
                          std::string("\xFF\x0A\x00TTTT", 7)}) {
    // A wrong mark, a wrong type and a header cut short must each throw and leave the position at
    // 0.
    TMemoryStream s;
    s.WriteString(bad);
    s.SetPosition(0);
    EXPECT_THROW(ReadResourceHeader(s), EFormStreamError);
    EXPECT_EQ(s.Position(), 0);
  }
}

TEST(FormStream, StreamErrorKeepsThePartialText) {
  std::string binary = fixture("features.bin");
  TMemoryStream in, out;
  in.WriteString(binary.substr(0, 200));
  in.SetPosition(0);
  // Only the first 200 bytes are given, so the conversion fails, but the text already written to
  // out must still be the start of the full text.
  EXPECT_THROW(ObjectBinaryToText(in, out), EFormStreamError);
  EXPECT_GT(out.Size(), 0);
  EXPECT_EQ(FormBinaryToText(binary).compare(0, size_t(out.Size()), out.ToString()), 0);
}

}  // namespace

namespace {

// Inputs the form-stream fuzzer once failed on.
TEST(FormStream, FuzzFindingsStayFixed) {
  std::filesystem::path folder = std::string(QUILL_FIXTURES_DIR) + "/files/forms/fuzz";
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string bytes = fixture("fuzz/" + entry.path().filename().string());
    // Each file in the fuzz folder must pass FormStreamRoundTripHolds.
    EXPECT_TRUE(FormStreamRoundTripHolds(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
        << entry.path();
    ++count;
  }
  // An empty or lost folder fails the test instead of passing with nothing checked.
  EXPECT_GT(count, 0u);
}

}  // namespace

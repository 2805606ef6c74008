/*
 * Tests the file converters, with glibc's iconv as the reference. The areas covered are the named
 * register and detection chain, reference-counted chain membership, UTF-16 and UTF-8 to code page
 * 1250 and back, and byte tables read from a configuration file. Binary form resources are decoded
 * to text and encoded back byte for byte, and the bulk text routines are checked. Each converter
 * rewrites the string in place. Tests encode after decoding and compare with the original bytes,
 * or check that a lossy decode makes Encode throw and leave the text as it was.
 */
#include <gtest/gtest.h>
#include <iconv.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "files/CustomConvert.h"
#include "files/DfmConvert.h"
#include "files/Encoding.h"
#include "files/FormStream.h"
#include "files/TextEncodings.h"
#include "files/UnicodeConvert.h"
#include "files/Utf8Convert.h"
#include "platform/CodePage.h"
#include "platform/Registry.h"
#include "platform/StringList.h"
#include "tests/common/TestFiles.h"

using namespace std::string_literals;

namespace {

// The reference conversion: glibc's iconv on the same bytes.
std::string iconvBytes(const std::string& text, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
  // Four output bytes per input byte plus slack covers the growth of every conversion used here.
  std::string out(text.size() * 4 + 16, '\0');
  // iconv takes char** for its input, but it only reads through it.
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size(), outLeft = out.size();
  char* op = out.data();
  size_t r = iconv(cd, &in, &inLeft, &op, &outLeft);
  iconv_close(cd);
  // Any unconvertible or incomplete input throws instead of returning a partial result.
  if (r == static_cast<size_t>(-1)) throw std::runtime_error("iconv cannot convert");
  // Shrinks the buffer to the bytes actually written.
  out.resize(out.size() - outLeft);
  return out;
}

template <class T>
TRefPtr<T> make() {
  return TRefPtr<T>(new T);
}

// Texts every code page 1250 holds, written in UTF-8.
const std::vector<std::string> kConvertibleTexts = {
    "",
    "plain ASCII\r\nline 2\n",
    "P\xC5\x99\xC3\xAD\x6C\x69\xC5\xA1 \xC5\xBE\x6C\x75\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88",  // Příliš žluťoučký kůň
    "\xE2\x82\xAC 100 \xE2\x80\x93 \xE2\x80\x9Equoted\xE2\x80\x9C \xC2\xA7\t\x01\x7F",                      // € – „“ §
    std::string("zero \0 byte", 11),
};

}  // namespace

// ---- the chain and the register ----------------------------------------------

TEST(Converts, RegisterNamesAndDetectionOncePerClass) {
  // Registered names are looked up exactly and can differ from the ConvertName an instance
  // reports, as the next checks show.
  const TConvertRegistration* unicode = FindConvertClass("unicode<->ANSI");
  ASSERT_NE(unicode, nullptr);
  EXPECT_EQ(unicode->Class, &TUnicodeConvert::StaticClass());
  ASSERT_NE(FindConvertClass("DFM bin<->text"), nullptr);
  EXPECT_EQ(FindConvertClass("DFM bin<->text")->Extensions, ".dfm");
  EXPECT_EQ(FindConvertClass("nothing"), nullptr);
  EXPECT_EQ(make<TUnicodeConvert>()->ConvertName(), "Unicode<->Ansi");
  EXPECT_EQ(make<TConverts>()->ConvertName(), "TConverts");

  auto chain = make<TConverts>();
  const std::string utf16 = "\xFF\xFE" + iconvBytes("x", "UTF-8", "UTF-16LE");
  // The first detection appends a UTF-16 converter. The second returns false because that class is
  // already in the chain, so Count stays 1.
  EXPECT_TRUE(chain->DetectAll("a.txt", utf16));
  EXPECT_FALSE(chain->DetectAll("a.txt", utf16));
  EXPECT_EQ(chain->Count(), 1);
  // Plain ASCII and empty content match no converter.
  EXPECT_FALSE(chain->DetectAll("a.txt", "plain ASCII"));
  EXPECT_FALSE(chain->DetectAll("a.txt", ""));
}

TEST(Converts, MembershipAndUseCounts) {
  auto chain = make<TConverts>();
  auto other = make<TConverts>();
  TUnicodeConvert* member = new TUnicodeConvert;
  // The test holds one reference of its own from here on.
  member->AddRef();
  // A null member and the chain itself are both refused with -1.
  EXPECT_EQ(chain->Add(nullptr), -1);
  EXPECT_EQ(chain->Add(chain.get()), -1);
  EXPECT_EQ(chain->Add(member), 0);
  // Adding the same member again returns its existing index and takes no extra reference. The
  // count of 3 is the test's reference, chain's and other's.
  EXPECT_EQ(chain->Add(member), 0);
  EXPECT_EQ(other->Add(member), 0);
  EXPECT_EQ(member->RefCount(), 3);
  EXPECT_EQ(chain->IndexOfClass(TUnicodeConvert::StaticClass()), 0);
  EXPECT_EQ(chain->IndexOfClass(TUtf8Convert::StaticClass()), -1);
  // Removing drops chain's reference, leaving the test's and other's.
  chain->Remove(member);
  EXPECT_EQ(member->RefCount(), 2);
  EXPECT_EQ(chain->Count(), 0);
  member->Release();
  other.get()->Clear();  // the last use goes: the member is freed
  EXPECT_EQ(other->Count(), 0);
  // An index past the end yields nullptr.
  EXPECT_EQ(chain->Items(5), nullptr);
}

TEST(Converts, AChainEncodesInReverseAndKeepsTheTextWhenAMemberRefuses) {
  auto chain = make<TConverts>();
  std::string content = "\xFF\xFE" + iconvBytes("a\xE2\x86\x92", "UTF-8", "UTF-16LE");  // "a→": no → in 1250
  ASSERT_TRUE(chain->DetectAll("f", content));
  // The added TEncoding has no encoding selected, so it leaves the text as the UTF-16 converter
  // produced it.
  chain->AddClass(TEncoding::StaticClass());
  std::string text = content;
  chain->Decode(text, nullptr);
  // The character missing from the code page is decoded as '?' and counted in the notes.
  EXPECT_EQ(text, "a?");
  EXPECT_NE(chain->DecodeNotes().find("1 characters"), std::string::npos) << chain->DecodeNotes();
  std::string saved = text;
  // The counted loss makes Encode throw and leave the string untouched.
  EXPECT_THROW(chain->Encode(saved, nullptr), EFileConvertError);
  EXPECT_EQ(saved, text);
  chain->AcceptLoss();
  chain->Encode(saved, nullptr);
  // After AcceptLoss, the '?' is saved as a real character in UTF-16LE behind the mark.
  EXPECT_EQ(saved, "\xFF\xFE" "a\0?\0"s);
}

// ---- UTF-16 -------------------------------------------------------------------------

TEST(UnicodeConvert, DecodesAndEncodesLikeIconvInBothByteOrders) {
  for (bool bigEndian : {false, true}) {
    const char* form = bigEndian ? "UTF-16BE" : "UTF-16LE";
    const std::string mark = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const std::string& utf8 : kConvertibleTexts) {
      SCOPED_TRACE(std::string(form) + ": " + utf8);
      const std::string file = mark + iconvBytes(utf8, "UTF-8", form);
      // An empty file name is passed, so detection here rests on the byte order mark alone.
      ASSERT_TRUE(TUnicodeConvert::Accepts("", file));
      auto convert = make<TUnicodeConvert>();
      std::string text = file;
      convert->Decode(text, nullptr);
      EXPECT_EQ(text, iconvBytes(utf8, "UTF-8", "CP1250"));
      EXPECT_EQ(convert->DecodeNote(), "");
      EXPECT_EQ(convert->BigEndian(), bigEndian);
      convert->Encode(text, nullptr);
      EXPECT_EQ(text, file) << "saved back byte for byte, in its own byte order, a lone mark too";
    }
  }
  // A converter that decoded nothing encodes an empty text as empty, and any other text as
  // UTF-16LE with a mark.
  auto fresh = make<TUnicodeConvert>();
  std::string text;
  fresh->Encode(text, nullptr);
  EXPECT_EQ(text, "") << "an empty new file stays empty";
  text = "ab";
  fresh->Encode(text, nullptr);
  EXPECT_EQ(text, "\xFF\xFE" "a\0b\0"s) << "a new file is little-endian";
}

TEST(UnicodeConvert, LostCharactersAndAnOddByteAreCountedAndProtectTheFile) {
  struct {
    std::string file;
    std::string text;
    size_t lost;
    const char* note;
  } cases[] = {
      {"\xFF\xFE" "a\0\x00\x4E"s, "a?", 1, "1 characters of this UTF-16 file are not in code page 1250"},
      {"\xFF\xFE" "\x3D\xD8\x00\xDE" "b\0"s, "?b", 1, "1 characters"},  // a surrogate pair is one character
      {"\xFF\xFE" "a\0b"s, "a?", 1, "ends in half a character"},
      {"\xFE\xFF" "\0a\0"s, "a?", 1, "ends in half a character"},
  };
  for (const auto& c : cases) {
    auto convert = make<TUnicodeConvert>();
    std::string text = c.file;
    convert->Decode(text, nullptr);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(convert->LostCharacters(), c.lost);
    EXPECT_NE(convert->DecodeNote().find(c.note), std::string::npos) << convert->DecodeNote();
    std::string saved = text;
    // Any counted loss makes Encode throw and leave the string as it was.
    EXPECT_THROW(convert->Encode(saved, nullptr), EFileConvertError);
    EXPECT_EQ(saved, text);
  }
}

// ---- UTF-8 --------------------------------------------------------------------------

TEST(Utf8Convert, LosslessFilesConvertAndSaveBackByteForByte) {
  for (bool withMark : {false, true}) {
    for (const std::string& utf8 : kConvertibleTexts) {
      const std::string file = (withMark ? std::string(kUtf8Mark) : "") + utf8;
      // True when the sample holds any of these non-ASCII bytes, which is when Accepts should take
      // it without a mark.
      bool multiByte = utf8.find_first_of("\x80\xC2\xC3\xC4\xC5\xE2"s) != std::string::npos;
      SCOPED_TRACE(file);
      EXPECT_EQ(TUtf8Convert::Accepts("", file), withMark || multiByte) << "plain ASCII is not taken for UTF-8";
      // Samples not accepted have no UTF-8 converter to exercise.
      if (!TUtf8Convert::Accepts("", file)) continue;
      auto convert = make<TUtf8Convert>();
      std::string text = file;
      convert->Decode(text, nullptr);
      EXPECT_TRUE(convert->Converted());
      EXPECT_EQ(text, iconvBytes(utf8, "UTF-8", "CP1250"));
      convert->Encode(text, nullptr);
      EXPECT_EQ(text, file);
    }
  }
}

TEST(Utf8Convert, FilesThatWouldLoseCharactersOpenUnconvertedAndSaveAsTheyAre) {
  struct {
    std::string file;
    const char* note;
  } cases[] = {
      {"\xE6\x97\xA5\xE6\x9C\xAC \xC3\xA1", "2 characters of this UTF-8 file are not in code page 1250"},
      {std::string(kUtf8Mark) + "broken \xC3", "not valid UTF-8"},
  };
  for (const auto& c : cases) {
    auto convert = make<TUtf8Convert>();
    std::string text = c.file;
    convert->Decode(text, nullptr);
    // Lossy or invalid files are left as raw bytes, and Converted() reports false.
    EXPECT_EQ(text, c.file);
    EXPECT_FALSE(convert->Converted());
    EXPECT_NE(convert->DecodeNote().find(c.note), std::string::npos) << convert->DecodeNote();
    text += " edited";
    // Encode then writes the edited text back without conversion.
    convert->Encode(text, nullptr);
    EXPECT_EQ(text, c.file + " edited");
  }
  // Bytes that do not form valid UTF-8 are not accepted.
  EXPECT_FALSE(TUtf8Convert::Accepts("", "Latin-2 bytes \xE1\xE8"));
}

// ---- character-set tables -----------------------------------------------------------

TEST(Encoding, TablesFromTheConfigurationWithInversesAndRelativePaths) {
  TTempDir dir("quill-enc");
  std::string load(256, '\0'), save(256, '\0');
  // The load table maps each byte i to 255 - i, and the save table below flips the lowest bit.
  for (int i = 0; i < 256; ++i) load[static_cast<size_t>(i)] = static_cast<char>(255 - i);
  for (int i = 0; i < 256; ++i) save[static_cast<size_t>(i)] = static_cast<char>(i ^ 1);
  std::filesystem::create_directories(dir.Path() / "tables");
  WriteTestFile(dir / "tables/rev.tbl", load);
  WriteTestFile(dir / "tables/xor.tbl", save);
  WriteTestFile(dir / "tables/short.tbl", "only a few bytes");
  // Sections with a negative or missing Charset are expected left out of the list. SaveOnly names
  // an absolute save table and a short load table, and Neither names no tables.
  WriteTestFile(dir / "QuillConvert.cfg",
                "[Reversed]\nCharset=1\nLoad=tables/rev.tbl\n\n[NotAnEncoding]\nCharset=-1\nLoad=tables/rev.tbl\n\n"
                "[NoCharset]\nLoad=x\n\n[SaveOnly]\nCharset=0\nSave=" +
                    (dir / "tables/xor.tbl") + "\nLoad=tables/short.tbl\n\n[Neither]\nCharset=2\n");
  LoadEncodingList(dir / "QuillConvert.cfg");
  TStringList names;
  ASSERT_TRUE(EncodingList(names));
  // Only entries with a usable Charset are listed, in file order.
  EXPECT_EQ(names.CommaText(), "Reversed,SaveOnly,Neither");
  EXPECT_EQ(names.Objects(0), FindEncoding("Reversed"));
  EXPECT_EQ(FindEncoding("reversed"), nullptr) << "names are exact";

  auto encoding = make<TEncoding>();
  std::string text = "\x01\xFE" "A";
  encoding->Decode(text, nullptr);
  EXPECT_EQ(text, "\x01\xFE" "A") << "nothing selected: unchanged";
  encoding->Select("Reversed");
  encoding->Decode(text, nullptr);
  // Traced through the reversed table: 0x01 becomes 0xFE, 0xFE becomes 0x01, and 'A' (65) becomes
  // 190, which is 0xBE.
  EXPECT_EQ(text, "\xFE\x01\xBE");
  encoding->Encode(text, nullptr);  // the inverse of the load table
  EXPECT_EQ(text, "\x01\xFE" "A");

  encoding->Select("SaveOnly");  // a short load table counts as missing
  text = "\x02\x03";
  encoding->Encode(text, nullptr);
  // The save table flips the low bit: 0x02 becomes 0x03 and 0x03 becomes 0x02.
  EXPECT_EQ(text, "\x03\x02");
  encoding->Decode(text, nullptr);
  // With the load table missing, decoding uses the inverse of the save table and restores the
  // bytes.
  EXPECT_EQ(text, "\x02\x03");
  TEncodingInfo* neither = FindEncoding("Neither");
  // With no tables, the load table is the identity.
  EXPECT_EQ(neither->LoadTable()[200], 200);
  neither->SetLoadPath(dir / "tables/rev.tbl");  // a changed path drops the cached table
  // Reversed: 255 - 200 = 55, and the save table, as its inverse, maps 55 back to 200.
  EXPECT_EQ(neither->LoadTable()[200], 55);
  EXPECT_EQ(neither->SaveTable()[55], 200);
  // A missing configuration empties the list.
  LoadEncodingList(dir / "missing.cfg");
  EXPECT_FALSE(EncodingList(names = TStringList()));
  EXPECT_EQ(encoding->Info()->Name(), "SaveOnly") << "an encoding in use outlives its list";
}

TEST(Encoding, TheConfigurationIsFoundInALongUserFolder) {
  TTempDir dir("quill-enc");
  // The folder path runs past 250 characters to check that long user folders are handled.
  std::string deep = dir / std::string(150, 'd') + "/" + std::string(100, 'e');
  std::filesystem::create_directories(deep);
  WriteTestFile(deep + "/QuillConvert.cfg", "[Deep]\nCharset=5\n");
  // The variable is saved here and restored below, so later tests see the environment as it was.
  const char* old = std::getenv("ORVEL_CONFIG_HOME");
  std::string saved = old ? old : "";
  ::setenv("ORVEL_CONFIG_HOME", deep.c_str(), 1);
  EXPECT_EQ(FindConfigFile("QuillConvert.cfg"), deep + "/QuillConvert.cfg");
  LoadEncodingList("");
  EXPECT_NE(FindEncoding("Deep"), nullptr);
  if (old) ::setenv("ORVEL_CONFIG_HOME", saved.c_str(), 1);
  else ::unsetenv("ORVEL_CONFIG_HOME");
  // Reloads the default list once the environment is restored.
  LoadEncodingList("");
}

TEST(Encoding, TheShippedConfigurationListsEncodingsWithTheirTables) {
  LoadEncodingList(std::string(QUILL_SOURCE_DIR) + "/data/QuillConvert.cfg");
  TStringList names;
  ASSERT_TRUE(EncodingList(names));
  for (int i = 0; i < names.Count(); ++i) {
    auto* info = static_cast<TEncodingInfo*>(names.Objects(i));
    SCOPED_TRACE(info->Name());
    EXPECT_TRUE(std::filesystem::exists(info->LoadPath()) || std::filesystem::exists(info->SavePath()));
    TByteTable load = info->LoadTable(), save = info->SaveTable();
    int roundTrips = 0;
    // Counts the bytes that a load followed by a save gives back unchanged; all 256 must.
    for (int b = 0; b < 256; ++b) roundTrips += save[load[static_cast<size_t>(b)]] == b;
    EXPECT_EQ(roundTrips, 256) << "loading and saving give every byte back";
  }
  LoadEncodingList("");
}

// ---- binary form files -----------------------------------------------------------------

namespace {

// The text form of a small form with CRLF line ends, used as the source of every binary sample.
const std::string kFormText =
    "object Form1: TForm1\r\n  Left = 10\r\n  Caption = 'Hello'\r\n  object Button1: TButton\r\n    Top = 3\r\n  end\r\nend\r\n";

std::string binaryForm(const std::string& text, const std::string& headerName,
                       uint16_t memoryFlags = kFormResourceMemoryFlags) {
  TMemoryStream out;
  // The header is written first, then the binary body, then FixupResourceHeader goes back to the
  // offset WriteResourceHeader returned.
  int64_t at = WriteResourceHeader(out, headerName, memoryFlags);
  out.WriteString(FormTextToBinary(text));
  FixupResourceHeader(out, at);
  return out.ToString();
}

}  // namespace

TEST(DfmConvert, BinaryFormsOpenAsTextAndSaveBackAsTheSameBytes) {
  // Text content, and content with the signature away from the start, are both refused.
  EXPECT_FALSE(TDfmConvert::Accepts("x.dfm", kFormText));
  EXPECT_FALSE(TDfmConvert::Accepts("x.dfm", "\xFF\x0A" + std::string(300, 'x') + "TPF0"));
  // A header's memory flags other than the ones this code writes come back
  // as they were.
  for (uint16_t flags : {kFormResourceMemoryFlags, uint16_t(0x0030), uint16_t(0x1010)}) {
    const std::string file = binaryForm(kFormText, "TFORM1", flags);
    EXPECT_TRUE(TDfmConvert::Accepts("x.dfm", file));
    auto convert = make<TDfmConvert>();
    std::string text = file;
    convert->Decode(text, nullptr);
    EXPECT_EQ(text, kFormText);
    convert->Encode(text, nullptr);
    EXPECT_EQ(text, file) << std::hex << flags;
  }
}

TEST(DfmConvert, ClassNamesOfTheFirstLine) {
  struct {
    const char* line;
    const char* className;
  } cases[] = {
      {"object Form1: TForm1\r\n", "TFORM1"},
      {"inherited  Dlg :TDlg\tx\n", "TDLG"},
      {"object TForm1\r\n", "TFORM1"},  // a root without a name
      {"  object Main: TMainForm", "TMAINFORM"},
      {"Form1: TForm1\r\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TDfmConvert::ClassNameOfText(c.line), c.className) << c.line;
}

TEST(DfmConvert, BrokenTextsRaiseAndDamagedBinariesStayRaw) {
  const std::string file = binaryForm(kFormText, "TFORM1");
  auto convert = make<TDfmConvert>();
  std::string text = file;
  convert->Decode(text, nullptr);
  // A value missing after = and text that is not a form are both expected to make Encode throw and
  // leave the string unchanged.
  for (const std::string& broken : {"object Form1: TForm1\r\n  Left = \r\nend\r\n"s, "just some text\r\n"s}) {
    std::string saved = broken;
    EXPECT_THROW(convert->Encode(saved, nullptr), EFileConvertError) << broken;
    EXPECT_EQ(saved, broken);
  }

  // Cutting the last six bytes damages the binary. Decode keeps the raw bytes with a note, and
  // Encode writes them back unchanged.
  std::string damaged = file.substr(0, file.size() - 6);
  auto raw = make<TDfmConvert>();
  text = damaged;
  raw->Decode(text, nullptr);
  EXPECT_EQ(text, damaged);
  EXPECT_NE(raw->DecodeNote().find("cannot be read"), std::string::npos);
  raw->Encode(text, nullptr);
  EXPECT_EQ(text, damaged);
}

TEST(TextEncodings, LongTextsMatchIconvAcrossWordAndBlockBoundaries) {
  // Runs of ASCII of every length between characters of two and three
  // bytes, long enough to fill several output blocks.
  std::string ansi;
  // Runs of 0 to 18 letters separate single non-ASCII bytes, giving runs of every length between
  // multi-byte characters over about 200000 bytes.
  for (int i = 0; ansi.size() < 200000; ++i) {
    ansi.append(static_cast<size_t>(i % 19), static_cast<char>('a' + i % 26));
    ansi += i % 3 ? '\xE8' : '\x80';  // č, €
  }
  const std::string utf8 = iconvBytes(ansi, "CP1250", "UTF-8");
  std::string text = ansi;
  CodePageToUtf8(text, false, AnsiCodePage());
  EXPECT_TRUE(text == utf8);
  // Expected: the result is valid UTF-8 with multi-byte sequences, and every character maps back
  // to the code page.
  TUtf8Scan scan = ScanUtf8(text, &AnsiCodePage());
  EXPECT_TRUE(scan.valid && scan.multiByte && scan.unmapped == 0);
  Utf8ToCodePage(text, 0, AnsiCodePage());
  EXPECT_TRUE(text == ansi);

  for (bool bigEndian : {false, true}) {
    text = ansi;
    CodePageToUtf16(text, bigEndian, false, AnsiCodePage());
    EXPECT_TRUE(text == iconvBytes(ansi, "CP1250", bigEndian ? "UTF-16BE" : "UTF-16LE"));
    // Starts true so the check shows that the call clears it.
    bool odd = true;
    // Expected: no characters lost on the way back.
    EXPECT_EQ(Utf16ToCodePage(text, 0, bigEndian, AnsiCodePage(), odd), 0u);
    EXPECT_FALSE(odd);
    EXPECT_TRUE(text == ansi);
  }
}

TEST(DfmConvert, AFormFileWrittenByTheFreePascalLibrarySavesBackAsTheSameBytes) {
  const std::string name = std::string(QUILL_FIXTURES_DIR) + "/files/forms/components.dfm";
  // The test is skipped when the sample form file is absent.
  if (!std::filesystem::exists(name)) GTEST_SKIP() << "no fixture " << name;
  const std::string file = ReadTestFile(name);
  auto chain = make<TConverts>();
  ASSERT_TRUE(chain->DetectAll(name, file));
  // Detection must put the form converter first in the chain.
  ASSERT_EQ(chain->IndexOfClass(TDfmConvert::StaticClass()), 0);
  std::string text = file;
  chain->Decode(text, nullptr);
  EXPECT_EQ(chain->DecodeNotes(), "");
  // The decoded text must begin with "object ", the start of a form's text.
  EXPECT_EQ(text.rfind("object ", 0), 0u) << text.substr(0, 40);
  chain->Encode(text, nullptr);
  EXPECT_TRUE(text == file);
}

TEST(TextEncodings, UTF8CheckedInPiecesAgreesWithOneScanWhereverThePiecesEnd) {
  const std::string cases[] = {
      "plain ASCII only",
      "two \xC5\xBE, three \xE2\x82\xAC and four \xF0\x9F\x98\x80 bytes",
      "broken \xE2\x82 in the middle",
      "cut at the end \xF0\x9F\x98",
      "a stray continuation \x80 byte",
      "\xE2\x82\xAC",
  };
  for (const std::string& text : cases) {
    // The one-pass scan is the reference for each piecewise result.
    const TUtf8Scan whole = ScanUtf8(text, nullptr, true);
    // Every length of piece, so that pieces end inside every sequence.
    for (size_t pieceSize = 1; pieceSize <= 5; ++pieceSize) {
      TUtf8Check check;
      // Feeds the text to one checker in consecutive pieces of pieceSize bytes.
      for (size_t at = 0; at < text.size(); at += pieceSize) check.Add(std::string_view(text).substr(at, pieceSize));
      const TUtf8Scan pieces = check.Result();
      EXPECT_EQ(whole.valid, pieces.valid) << text << " in pieces of " << pieceSize;
      // multiByte is compared only together with valid, since it carries no agreed meaning for
      // invalid input.
      EXPECT_EQ(whole.multiByte && whole.valid, pieces.multiByte && pieces.valid) << text << " in pieces of " << pieceSize;
    }
  }
}

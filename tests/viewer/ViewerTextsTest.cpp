// The viewer's text helpers without a window: map address rewriting (bases
// checked against objdump's reading of the image fixtures), the install path
// of registry files, and the navigation kind of a loaded text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tests/common/TestFiles.h"
#include "tests/viewer/ToolOutput.h"
#include "viewer/InstallPatch.h"
#include "viewer/MapAddresses.h"
#include "viewer/NavigationKind.h"

namespace {

// The code base is 0x401000 and the data base 0x410000. The address "0001:0000ABCD" would become
// 0x401000 + 0xABCD, and "0002:0000ABCD" becomes 0x41abcd, in lower case. The "0001:" prefix turns
// into spaces, so " 0001:00000000" and "      00401000" are both 14 characters. "0001:0000FFFF"
// gives 0x401000 + 0xFFFF = 0x410fff.
TEST(MapAddresses, SegmentAddressesBecomeAbsoluteAndLinesKeepTheirLength) {
  const TMapBases bases{0x401000, 0x410000};
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {" 0001:00000000 0000F2D4H .text CODE", "      00401000 0000F2D4H .text CODE"},
      {" 0002:0000ABCD 00000010H .data DATA", "      0041abcd 00000010H .data DATA"},
      // Other segments, and digits that belong to longer words, stay.
      {" 0003:00000010 x", " 0003:00000010 x"},
      {" X0001:00000010", " X0001:00000010"},
      {" 0001:000000100", " 0001:000000100"},
      {"0001:0000FFFF\r\n0001:00000001", "     00410fff\r\n     00401001"},
      {"0001:0000", "0001:0000"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    RewriteMapAddresses(text, bases);
    EXPECT_EQ(text, c.expected) << c.text;
  }
  // A zero base leaves its segment alone; the sum wraps in 32 bits.
  std::string text = " 0002:00000010 0001:00002000";
  // The data base is zero, so the 0002 address stays as it is. 0xFFFFF000 + 0x2000 = 0x100001000,
  // which wraps to 00001000. The return value 1 counts the addresses rewritten.
  EXPECT_EQ(RewriteMapAddresses(text, {0xFFFFF000, 0}), 1u);
  EXPECT_EQ(text, " 0002:00000010      00001000");
}

TEST(MapAddresses, BasesComeFromTheProgramFileBesideTheMap) {
  TTempDir dir;
  const std::string map = dir / "prog.map";
  WriteTestFile(map, "Start\n");
  // Without a program file, and with one that is no image, the defaults stand.
  EXPECT_EQ(MapBasesOf(map).Code, 0x401000u);
  EXPECT_EQ(MapBasesOf(map).Data, 0u);
  WriteTestFile(dir / "prog.exe", "MZ but nothing more");
  EXPECT_EQ(MapBasesOf(map).Code, 0x401000u);

  // A header with a base of data: ".exe" comes before ".dll".
  std::string header(0x80 + 248, '\0');
  // Writes v little-endian, lowest byte first.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<char>(v >> (8 * i));
  };
  header.replace(0, 2, "MZ");
  put32(0x3C, 0x80);
  header.replace(0x80, 2, "PE");
  put32(0x80 + 0x2C, 0x1000);
  put32(0x80 + 0x30, 0x5000);
  put32(0x80 + 0x34, 0x00800000);
  WriteTestFile(dir / "prog.exe", header);
  WriteTestFile(dir / "prog.dll", "MZ");
  EXPECT_EQ(MapBasesOf(map).Code, 0x801000u);
  EXPECT_EQ(MapBasesOf(map).Data, 0x805000u);

  const std::string image = std::string(QUILL_FIXTURES_DIR) + "/imagetool/imagor_lib.dll";
  // The skip comes after the hand-built header checks, so those checks still run on machines
  // without objdump.
  if (!ToolAvailable("objdump")) GTEST_SKIP() << "objdump is missing";
  std::filesystem::remove(dir / "prog.exe");
  std::filesystem::remove(dir / "prog.dll");
  // Only the DLL is left beside the map, so MapBasesOf has to read it.
  std::filesystem::copy_file(image, dir / "prog.dll");
  auto field = [&](const char* name) {
    const std::string line = ToolOutput("objdump -p '" + image + "' | grep '^" + name + "'");
    // The search for a hex digit starts after the name, because names such as "BaseOfCode" contain
    // hex letters themselves.
    return static_cast<uint32_t>(std::stoul(line.substr(line.find_first_of("0123456789abcdef", std::strlen(name))), nullptr, 16));
  };
  const uint32_t imageBase = field("ImageBase");
  const TMapBases bases = MapBasesOf(map);
  EXPECT_EQ(bases.Code, imageBase + field("BaseOfCode"));
  const uint32_t baseOfData = field("BaseOfData");
  // A zero BaseOfData is expected to leave Data at its default of 0 rather than equal to the image
  // base.
  EXPECT_EQ(bases.Data, baseOfData ? imageBase + baseOfData : 0u);
}

// The default folder, written with doubled backslashes, is matched in any letter case. A trailing
// slash on the folder is dropped ("/usr/bin/" gives "/usr/bin"), and a backslash in the folder is
// doubled.
TEST(InstallPatch, TheDefaultFolderIsReplacedInAnyCaseWithBackslashesDoubled) {
  struct Case {
    const char* text;
    const char* folder;
    const char* expected;
  } cases[] = {
      {"\"Path\"=\"C:\\\\Program Files\\\\Quillon\\\\quillpad.exe\"", "/opt/quill",
       "\"Path\"=\"/opt/quill\\\\quillpad.exe\""},
      {"a=c:\\\\PROGRAM FILES\\\\quillon\nb=C:\\\\Program Files\\\\Quillon", "/usr/bin/", "a=/usr/bin\nb=/usr/bin"},
      {"x=C:\\\\Program Files\\\\Quillon", "D:\\Tools", "x=D:\\\\Tools"},
      // A single backslash is not the registry file's form.
      {"C:\\Program Files\\Quillon", "/opt", "C:\\Program Files\\Quillon"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    // The result must be true exactly when the text changed; the last case changes nothing.
    EXPECT_EQ(PatchInstallPath(text, c.folder), std::string(c.text) != c.expected) << c.text;
    EXPECT_EQ(text, c.expected);
  }
}

TEST(NavigationKind, ByExtensionAndTheTextsStart) {
  struct Case {
    const char* file;
    const char* text;
    int32_t kind;
  } cases[] = {
      {"/a/unit.pas", "", nkPascal},
      {"/a/unit.~pas", "", nkPascal},
      {"/a/UNIT.DPR", "", nkPascal},
      {"/a/prog.map", "\r\n Start         Length     Name", nkMap},
      {"/a/prog.map", "Begin", nkNone},
      {"/a/form.dfm", "  OBJECT Form1: TForm1", nkForm},
      {"/a/form.dfm", "objects", nkNone},
      {"/a/x.reg", "REGEDIT4\r\n\r\n; note\r\n[HKEY_CURRENT_USER]", nkIni},
      {"/a/x.txt", "# comment\n[Section]", nkIni},
      {"/a/x.txt", "  <?xml version=\"1.0\"?>", nkXml},
      {"/a/x.txt", "< b", nkNone},
      {"/a/x.doc", "{\\rtf1\\ansi", nkRtf},
      {"/a.d/noext", "text", nkNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NavigationKindOf(ViewerExtension(c.file), c.text), c.kind) << c.file << ": " << c.text;
}

}  // namespace

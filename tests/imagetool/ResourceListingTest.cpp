// The resource listings of imagor_res.dll, whose .rc source and .drc file lie
// beside it: llvm-readobj's view of the resource tree, the .rc's strings and
// version values are the truth the listings are checked against.
#include "imagetool/ResourceListing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "TestSupport.h"
#include "imagetool/LocalizationExport.h"
#include "platform/Format.h"

namespace {

std::string readText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One resource as a path of type, name and language with its data.
struct TResourceRow {
  // Rows carry no language, so readobj's rows and the listing's rows match on type, name, data RVA
  // and size alone; two languages of one name give two rows that differ only in RVA and size.
  std::string type, name;
  uint32_t rva = 0, size = 0;
  // Ordering by RVA first gives both row vectors one order after sorting, which vector equality in
  // the test needs.
  bool operator<(const TResourceRow& o) const { return std::tie(rva, size, type, name) < std::tie(o.rva, o.size, o.type, o.name); }
  bool operator==(const TResourceRow& o) const { return rva == o.rva && size == o.size && type == o.type && name == o.name; }
};

// "Type: STRINGTABLE (ID 6) [" gives "#6"; "Name: TDEMO [" gives "TDEMO".
std::string readobjName(const std::string& text) {
  std::smatch m;
  // An ID form becomes "#n", the way the plain listing writes numeric types and names; text
  // without " [" is kept whole, since substr up to npos takes everything.
  if (std::regex_search(text, m, std::regex(R"(\(ID (\d+)\))"))) return "#" + m[1].str();
  return text.substr(0, text.find(" ["));
}

// Returns false only when llvm-readobj is absent or the pipe cannot be opened, so the caller can
// skip; an empty output still returns true with no rows.
bool readobjResources(const std::string& file, std::vector<TResourceRow>& rows) {
  // The shell's command -v exits non-zero when the program is not on the path.
  if (std::system("command -v llvm-readobj >/dev/null 2>&1") != 0) return false;
  // The file name is wrapped in single quotes so the shell passes it as one argument.
  FILE* pipe = ::popen(("llvm-readobj --coff-resources '" + file + "'").c_str(), "r");
  if (!pipe) return false;
  std::string text;
  char buffer[4096];
  // Reads the whole output in 4096-byte chunks until fread returns 0.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  ::pclose(pipe);
  // One row is reused for the whole walk: type and name carry over to later entries until readobj
  // prints a new Type or Name line.
  TResourceRow row;
  for (std::string line : Lines(text)) {
    // readobj indents by depth; leading spaces are removed so the prefix tests work at any level.
    line.erase(0, line.find_first_not_of(' '));
    if (line.rfind("Type: ", 0) == 0) row.type = readobjName(line.substr(6));
    else if (line.rfind("Name: ", 0) == 0) row.name = readobjName(line.substr(6));
    else if (line.rfind("DataRVA: ", 0) == 0) row.rva = uint32_t(std::strtoul(line.c_str() + 9, nullptr, 0));
    else if (line.rfind("DataSize: ", 0) == 0) {
      // A row is finished at DataSize, which readobj prints after DataRVA for each data entry, so
      // both values are set when the row is stored.
      row.size = uint32_t(std::strtoul(line.c_str() + 10, nullptr, 0));
      rows.push_back(row);
    }
  }
  return true;
}

// The rows of the plain listing: the type at indentation 0, the name at 2, data lines below.
std::vector<TResourceRow> listedResources(const std::string& out) {
  std::vector<TResourceRow> rows;
  TResourceRow row;
  for (const std::string& line : Lines(out)) {
    // Count lines such as "  [0 named entries, 1 ID entries]" are indented, so the search for '['
    // anywhere in the line is what drops them at every depth.
    if (line.empty() || line[0] == '[' || line == "Resources:" || line.find('[') != std::string::npos) continue;
    size_t depth = line.find_first_not_of(' ');
    std::string text = line.substr(depth);
    if (depth == 0) row.type = text;
    else if (depth == 2) row.name = text;
    else if (text.rfind("RVA:  $", 0) == 0) row.rva = uint32_t(std::strtoul(text.c_str() + 7, nullptr, 16));
    else if (text.rfind("Size: ", 0) == 0) {
      // As in readobjResources, the Size line completes a row.
      row.size = uint32_t(std::strtoul(text.c_str() + 6, nullptr, 10));
      rows.push_back(row);
    }
    // Stops before later tables, whose lines would otherwise be read as types and names.
    if (row.type == "Size" || text == "Strings:") break;  // the tables after the walk
  }
  return rows;
}

TEST(ResourceListing, WalkAndSizesAgreeWithLlvmReadobj) {
  std::vector<TResourceRow> truth;
  // The test is skipped, not failed, on machines without llvm-readobj.
  if (!readobjResources(FixturePath("imagor_res.dll"), truth)) GTEST_SKIP() << "llvm-readobj is not installed";
  TRunResult r = RunTool({FixturePath("imagor_res.dll"), "-lr", "-rsz"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<TResourceRow> listed = listedResources(r.out);
  // Sorting both lists makes the check independent of the order in which the tool walks the tree.
  std::sort(truth.begin(), truth.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, truth);

  // By size: one row per data entry of other types, one (Strings) row for all string blocks.
  std::multiset<std::string> expected;
  // All type-6 string blocks add up into one "(Strings)" row instead of one row each.
  uint64_t strings = 0;
  for (const TResourceRow& t : truth) {
    if (t.type == "#6") {
      strings += t.size;
      continue;
    }
    // A numeric type uses ResourceTypeName's text; a named type, or an ID for which that text is
    // empty, falls back to the type as written, such as "#10" or "MYTYPE".
    const char* typeName = t.type[0] == '#' ? ResourceTypeName(std::stoul(t.type.substr(1))) : "";
    expected.insert(Format("%-10d %-20s  (%s)", t.size, t.name, *typeName ? typeName : t.type));
  }
  expected.insert(Format("%-10d %-20s  (%s)", strings, "(Strings)", ""));
  std::vector<std::string> lines = Lines(r.out);
  // The table is found by its header line, formatted with the same widths as the rows.
  auto header = std::find(lines.begin(), lines.end(), Format("%-10s %-20s  (%s)", "Size", "Name", "Type"));
  ASSERT_NE(header, lines.end());
  // Rows start two lines below the header; exactly as many lines are taken as rows are expected.
  std::vector<std::string> table(header + 2, header + 2 + long(expected.size()));
  EXPECT_EQ(std::multiset<std::string>(table.begin(), table.end()), expected);
  // stoul reads only the leading size digits of each row, so the check is that sizes never grow
  // down the table.
  for (size_t i = 1; i < table.size(); ++i)
    EXPECT_GE(std::stoul(table[i - 1]), std::stoul(table[i])) << "largest first";
}

TEST(ResourceListing, PlainAndIniLayout) {
  TRunResult plain = RunTool({FixturePath("imagor_res.dll"), "-lr"});
  // Type IDs as numbers, a single language as one line, two as a directory.
  EXPECT_TRUE(contains(plain.out, "Resources:\n[1 named entries, 5 ID entries]\nMYTYPE\n  [1 named entries, 0 ID entries]\n"
                                  "  CUSTOM\n    Lang: 409\n      RVA:  $"))
      << plain.out;
  // A name with a single language shows its Lang line directly under the name.
  EXPECT_TRUE(contains(plain.out, "\n#3\n  [0 named entries, 1 ID entries]\n  #1\n    Lang: 409\n      RVA:  $"));
  // A name with two languages becomes a directory with its own count line and each language as a
  // "#" entry.
  EXPECT_TRUE(contains(plain.out, "\n  #1\n    [0 named entries, 2 ID entries]\n    #1031\n      RVA:  $"));
  // A blank line separates the first language's data from the second language, #1033.
  EXPECT_TRUE(contains(plain.out, "\n      Size: 54\n\n    #1033\n"));

  TRunResult ini = RunTool({FixturePath("imagor_res.dll"), "-lr", "-ini", "-dump"});
  EXPECT_TRUE(contains(ini.out, "[Resources]\n;1 named entries, 5 ID entries\n;(RVA: $00003000, Offset: $00000800)\n"))
      << ini.out;
  EXPECT_TRUE(contains(ini.out, "\n[Resources:MYTYPE]\n  ;1 named entries, 0 ID entries\n"));
  EXPECT_TRUE(contains(ini.out, "\n[Resources:RT_ICON]\n;Type=3\n  ;0 named entries, 1 ID entries\n"));
  EXPECT_TRUE(contains(ini.out, "\n  ;NameRva=(RVA: $"));
  // End is the last byte: Offs $AE0 plus Size 991 ($3DF) minus 1 gives $EBF, and Offs is RVA $32E0
  // less the section's skew of $2800 (RVA $3000 at offset $800).
  EXPECT_TRUE(contains(ini.out, "\n  Name=TDEMO\n    ;Lang=409\n      RVA =$000032E0, Offs=$00000AE0, End=$00000EBF\n"
                                "      Size=991\n\n"));
  EXPECT_TRUE(contains(ini.out, "\n  ID=5\n    ;Lang=409\n"));
}

// The .rc source's string table entries of one language: number and text.
std::map<uint32_t, std::string> rcStrings(const std::string& rc, const std::string& language) {
  std::map<uint32_t, std::string> strings;
  bool inLanguage = false, inTable = false;
  for (const std::string& line : Lines(rc)) {
    // Every LANGUAGE line resets the flag, so strings of other languages that follow are skipped.
    if (line.rfind("LANGUAGE ", 0) == 0) inLanguage = line == "LANGUAGE " + language;
    if (line == "STRINGTABLE") inTable = true;
    if (line == "END") inTable = false;
    std::smatch m;
    // A line must be the number, one space and a quoted text to count; anything else inside the
    // table is ignored.
    if (!inLanguage || !inTable || !std::regex_match(line, m, std::regex(R"re(\s*(\d+) "(.*)")re"))) continue;
    std::string text, source = m[2].str();
    for (size_t i = 0; i < source.size(); ++i) {
      char c = source[i], next = i + 1 < source.size() ? source[i + 1] : '\0';
      // Only the doubled quote inside the text reaches here; ++i skips its second half.
      if (c == '"') {  // "" stands for one quote
        text += '"';
        ++i;
      } else if (c == '\\' && next == 't') {
        text += '\t';
        ++i;
      } else if (c == '\\' && next == '\\') {
        text += '\\';
        ++i;
      } else if (c == '\\' && std::isdigit(static_cast<unsigned char>(next))) {
        // Three octal digits are read after the backslash, so "\007" gives byte 7; other backslash
        // pairs such as "\n" fall to the last branch and are copied as two characters.
        text += char(std::stoi(source.substr(i + 1, 3), nullptr, 8));
        i += 3;
      } else {
        text += c;
      }
    }
    // A later entry with the same number replaces the earlier one.
    strings[uint32_t(std::stoul(m[1].str()))] = text;
  }
  return strings;
}

TEST(ResourceListing, StringTablesAgreeWithTheRcSource) {
  std::string rc = readText(FixturePath("imagor_res.rc"));
  auto english = rcStrings(rc, "0x09, 0x01");
  // Six entries guards against the parser silently matching nothing, which would make the loop
  // below prove nothing.
  ASSERT_EQ(english.size(), 6u);
  for (const char* option : {"-lr", "-lh"}) {
    TRunResult r = RunTool({FixturePath("imagor_res.dll"), option, "-str"});
    ASSERT_EQ(r.exitCode, 0);
    std::vector<std::string> lines = Lines(r.out);
    for (const auto& [number, text] : english)
      EXPECT_NE(std::find(lines.begin(), lines.end(), Format("%d=\"%s\"", number, EscapeText(text))), lines.end())
          << number << " " << option;
  }
  // A backslash stays, a bell byte is written in octal.
  TRunResult r = RunTool({FixturePath("imagor_res.dll"), "-str", "-ini"});
  EXPECT_TRUE(contains(r.out, "[Strings]\n1=\"Erster Text\"\n")) << r.out;
  // The source's doubled quotes come out as \" while the backslash stays single, and byte 7 is
  // written as \007.
  EXPECT_TRUE(contains(r.out, "\n3=\"Quote \\\"q\\\" and back\\slash\"\n4=\"Bell\\007!\"\n"));
  EXPECT_TRUE(contains(r.out, "\n4000=\"Far block\"\n"));
  // -str alone must not add the resource tree to the output.
  EXPECT_FALSE(contains(r.out, "[Resources]"));
}

TEST(ResourceListing, EscapeText) {
  struct Case {
    std::string text, escaped;
  } cases[] = {
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"}, {"say \"hi\"!", "say \\\"hi\\\"!"}, {"back\\slash", "back\\slash"},
      {std::string("\x07\x01\x1F", 3), "\\007\\001\\037"}, {std::string("\0", 1), "\\000"}, {"\xE9#~", "\xE9#~"},
  };
  // Tab, newline and return get letter escapes, quotes get a backslash, a backslash stays as it
  // is, other bytes below 0x20 and NUL become three octal digits (0x1F is 3*8+7, so \037), and
  // bytes 0x80 and up pass through.
  for (const Case& c : cases) EXPECT_EQ(EscapeText(c.text), c.escaped);
}

TEST(ResourceListing, VersionInformationAgreesWithTheRcSource) {
  std::string rc = readText(FixturePath("imagor_res.rc"));
  TRunResult ini = RunTool({FixturePath("imagor_res.dll"), "-ver", "-ini"});
  ASSERT_EQ(ini.exitCode, 0);
  std::vector<std::string> lines = Lines(ini.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "[Version]");
  // The first three lines are fixed: header, file version, then product version.
  EXPECT_EQ(lines[1], "Version=2.5.0.17");
  EXPECT_EQ(lines[2], "ProductVersion=2.5.0.0");
  std::smatch m;
  size_t values = 0;
  for (const std::string& line : Lines(rc)) {
    // Every VALUE line of the .rc, at any indentation, is one key=value pair to look up in the
    // output.
    if (!std::regex_match(line, m, std::regex(R"re(\s*VALUE "(\w+)", "(.*)")re"))) continue;
    bool listed = std::find(lines.begin(), lines.end(), m[1].str() + "=" + m[2].str()) != lines.end();
    // A value is listed exactly when its text is not empty.
    EXPECT_EQ(listed, !m[2].str().empty()) << line;  // empty values are dropped
    ++values;
  }
  // Nine matched lines shows the regex found every VALUE line of the fixture.
  EXPECT_EQ(values, 9u);
  TRunResult plain = RunTool({FixturePath("imagor_res.dll"), "-ver"});
  // The plain form aligns values at one column instead of using key=value.
  EXPECT_TRUE(contains(plain.out, "Version info:\nVersion:          2.5.0.17\nProduct Version:  2.5.0.0\n"
                                  "CompanyName:      Fixture Works\n"))
      << plain.out;

  TRunResult none = RunTool({FixturePath("imagor_dep.dll"), "-ver", "-ini"});
  // An image without a version resource still gets the section header and a note line.
  EXPECT_EQ(none.out, "[Version]\n;No version information!\n");
}

TEST(ResourceListing, ViewerDumpCommandGivesTheFullListing) {
  TRunResult r = RunTool({FixturePath("imagor_res.dll"), "-ver", "-e", "-rsz", "-ini"});
  EXPECT_EQ(r.exitCode, 0);
  size_t version = r.out.find("[Version]"), header = r.out.find("[Header]"), resources = r.out.find("[Resources]"),
         sizes = r.out.find("Size       Name");
  EXPECT_LT(version, header);
  EXPECT_LT(header, resources);
  EXPECT_LT(resources, sizes);
  // npos is the largest size_t, so the three ordering checks above would pass with a missing size
  // table; this check catches that.
  EXPECT_NE(sizes, std::string::npos);
}

// A resource section at 1000 whose directories are given as (offset, entries of (name, target)).
std::unique_ptr<ExeImage> craftedResources(const std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>>>& dirs) {
  TTestImage t;
  TBytes r(0x200, 0);
  for (const auto& [offset, entries] : dirs) {
    // The count goes in the ID-entry field at +14; named counts at +12 stay 0, and entries start
    // at +16, 8 bytes each.
    Put16(r, offset + 14, uint16_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      Put32(r, offset + 16 + 8 * i, entries[i].first);
      Put32(r, offset + 20 + 8 * i, entries[i].second);
    }
  }
  // One data entry at 0x180 for four bytes at 0x1190, and a string block there.
  Put32(r, 0x180, 0x1190);
  Put32(r, 0x184, 4);
  // A string block is a 16-bit length followed by its UTF-16 characters: here one string "x" of
  // length 1.
  Put16(r, 0x190, 1);
  Put16(r, 0x192, 'x');
  t.sections.push_back({".rsrc", 0x1000, 0, r});
  // The resource directory covers the whole 0x200-byte section.
  t.directories[diResources] = {0x1000, 0x200};
  int error = 0;
  auto image = ExeImage::OpenImageInMemory(t.Build(), error);
  EXPECT_TRUE(image);
  return image;
}

TEST(ResourceListing, LoopingDirectoryGivesAMessage) {
  TImagorOptions options;
  options.listResources = true;
  // 0x80000000 leads back to the root at 0; 0x80000040 leads to the type directory itself.
  for (uint32_t back : {0x80000000u, 0x80000040u}) {
    // The root holds type 6 at 0x40, whose only entry leads back to the root or to itself.
    auto image = craftedResources({{0, {{6, 0x80000040}}}, {0x40, {{1, back}}}});
    TStringSink out, err;
    TConsole console(out, err);
    TImageLister lister(*image, options, console);
    TResourceLister resources(*image, options, console, lister);
    try {
      // ListResources must throw EImageFormat instead of walking forever.
      resources.ListResources();
      ADD_FAILURE() << "no error";
    } catch (const EImageFormat& e) {
      EXPECT_NE(e.Message().find("The resource tree loops"), std::string::npos) << e.Message();
    }
  }
}

TEST(ResourceListing, StringBlockZeroIsSkippedWithANote) {
  TImagorOptions options;
  options.strings = true;
  // Entries 0 and 2 both lead to the same language directory and so to the same block.
  auto image = craftedResources({{0, {{6, 0x80000040}}}, {0x40, {{0, 0x80000080}, {2, 0x80000080}}},
                                 {0x80, {{0x409, 0x180}}}});
  TStringSink out, err;
  TConsole console(out, err);
  TImageLister lister(*image, options, console);
  TResourceLister resources(*image, options, console, lister);
  resources.ListStrings();
  // Block 2 holds strings 16 to 31, (2 - 1) * 16 + index 0 giving 16; block 0 would start at -16,
  // so it is skipped and only 16 is printed.
  EXPECT_EQ(out.Text(), "Strings:\n16=\"x\"\n\n");
  EXPECT_EQ(err.Text(), "Note: a string table block with ID 0 is skipped (block IDs start at 1)\n");
}

TEST(LocalizationExport, FormsAndNamedStrings) {
  TTempDir dir;
  std::string image = CopyFixture(dir, "imagor_res.dll");
  TRunResult missing = RunTool({image, "-exploc"});
  EXPECT_EQ(missing.exitCode, 0);
  // Without the .drc the export still succeeds, with the missing file reported on stderr.
  EXPECT_EQ(missing.err, dir / "imagor_res.drc" + " file missing!\n");
  EXPECT_TRUE(contains(missing.out, ";Localization:\n[Dfm:TDEMO]\ninherited Demo1: TDemo\n"
                                    "  Caption = 'It'#39's a caption'#9'with a tab'\n  LongText = \n    'xxx"))
      << missing.out;
  EXPECT_TRUE(contains(missing.out, "\n  inherited Panel1: TPanel\n    inherited Button1: TButton\n"
                                    "      Caption = '&OK'\n    end\n  end\nend\n\n"));
  EXPECT_FALSE(contains(missing.out, "Footer"));  // an object without texts
  // Without the .drc, strings are named by number in String_ sections.
  EXPECT_TRUE(contains(missing.out, "\n[String_1]\nID=1\nText=\"Erster Text\"\n"));

  CopyFixture(dir, "imagor_res.drc");
  TRunResult r = RunTool({image, "-exploc"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  // With the .drc, strings it names get ResUnit_ sections while the others keep the String_ form.
  EXPECT_TRUE(contains(r.out, "\n\n[ResUnit_SFirst]\nID=1\nText=\"First string\"\n[ResUnit_STab]\nID=2\n"
                              "Text=\"Tab\\there\"\n[ResUnit_SSecond]\nID=17\nText=\"Second block\"\n[String_3]\nID=3\n"))
      << r.out;
  // The section name carries the number in hex, 4000 being 0xFA0, and the ID line in decimal.
  EXPECT_TRUE(contains(r.out, "\n[String_FA0]\nID=4000\nText=\"Far block\"\n"));
  EXPECT_FALSE(contains(r.out, "[Header]"));

  // A string number the image lacks ends the file's use.
  std::ofstream(dir / "imagor_res.drc") << "STRINGTABLE\nBEGIN\n 1, \"one\"\n 999, \"none\"\nEND\n";
  TRunResult bad = RunTool({image, "-exploc"});
  EXPECT_EQ(bad.exitCode, 4);
  EXPECT_EQ(bad.err, "Incorrect drc file " + dir / "imagor_res.drc" + " - missing ResID=999!\n");
  // Exit code 4 and the error come after the drc entries read so far were written, so "[1]" is
  // already in the output.
  EXPECT_TRUE(contains(bad.out, "\n[1]\nID=1\nText=\"one\"\n"));
}

TEST(LocalizationExport, NothingToExportFails) {
  TRunResult r = RunTool({FixturePath("imagor_dep.dll"), "-exploc"});
  EXPECT_EQ(r.exitCode, 4);
  // Only the header line is written before the error.
  EXPECT_EQ(r.out, ";Localization:\n");
  EXPECT_EQ(r.err, "No localizable data!\n");
}

TEST(LocalizationExport, DrcFileParsing) {
  TDrcFile file = ParseDrcFile(
      "/* comment */\r\n#define A_One 1\r\n#define A_Hex 0x20\r\n#define A_Bad text\r\nSTRINGTABLE\r\nBEGIN\r\n"
      "\tA_One,\t\"one, with a comma\"\r\n\tA_Hex, \"hex\"\r\n\tA_Bad, \"unknown symbol\"\r\n\t7, \"seven\"\r\n"
      "\t8, not quoted\r\nEND\r\n9, \"outside\"\r\n");
  // Three entries survive: A_Bad's symbol has no numeric value, "8, not quoted" has no quoted
  // text, and "9" lies outside STRINGTABLE...END.
  ASSERT_EQ(file.entries.size(), 3u);
  EXPECT_EQ(file.entries[0].id, "A_One");
  EXPECT_EQ(file.entries[0].number, 1u);
  // The text keeps its quotes, and a comma inside them does not split the entry.
  EXPECT_EQ(file.entries[0].text, "\"one, with a comma\"");
  // A_Hex's #define value 0x20 is read as hex, giving 32.
  EXPECT_EQ(file.entries[1].number, 32u);
  // A plain number is kept as its own ID text.
  EXPECT_EQ(file.entries[2].id, "7");
}

}  // namespace

/*
 * Tests the in-memory model of a 32-bit PE image that ExeImage opens from a file or a byte buffer.
 * The areas covered are header checks and their error codes, file modes and closing, address
 * translation through the section table, data directory lookup, section search and the export
 * tables. Images are built with TTestImage and patched with Put16 or Put32 to make each damaged
 * case. The relocation tests check that ApplyRelocations validates every block before writing
 * anything, and that it moves full 32-bit values and 16-bit halves by a delta and honours an
 * optional lower limit. They also check that the image base changes only for unlimited moves and
 * that changing is cleared afterwards. Some tests fork, make FIFOs or rename files to check how
 * opening and closing treat special files and moved names.
 */
#include "imagetool/UPeFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "TestSupport.h"

namespace {

// Returns null when the bytes are refused and leaves the reason code in error.
std::unique_ptr<ExeImage> open(const TBytes& bytes, int& error) { return ExeImage::OpenImageInMemory(bytes, error); }

// Adds a non-fatal expectation that the image opened, printing the error code otherwise, and still
// returns the possibly null pointer, so callers follow with ASSERT_TRUE.
std::unique_ptr<ExeImage> open(const TBytes& bytes) {
  int error = 0;
  auto image = open(bytes, error);
  EXPECT_TRUE(image) << "error " << error;
  return image;
}

// A code section at 1000 with 512 bytes of data and 0x800 of virtual size.
TTestImage simpleImage() {
  TTestImage t;
  // 0x200 raw bytes under a virtual size of 0x800, so RVAs 0x1200 to 0x17FF of this section have
  // no bytes in the file.
  TTestSection text{".text", 0x1000, 0x800, TBytes(0x200, 0x90), 0x60000020};
  // Virtual size 0 here; the model then takes the raw size of 0x100 as the section's extent.
  TTestSection data{".data", 0x2000, 0, TBytes(0x100, 1), 0xC0000040};
  t.sections = {text, data};
  return t;
}

TEST(ImageModel, RefusesFilesThatAreNoImage) {
  TBytes good = simpleImage().Build();
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
    int width;
    int error;
  };
  // Each case writes a value of width 1, 2 or 4 bytes at one offset of a good image. The patched
  // fields are the MZ byte, the PE header offset at 60, the optional header magic at PE+24, the
  // optional header size at PE+20 and the section count at PE+6. Only magic 0x20B gives
  // kImageErr64Bit; every other damage gives kImageErrNotImage.
  const Case cases[] = {
      {"no MZ", 0, 'X', 1, kImageErrNotImage},
      {"offset 60 beyond the file", 60, 0x7FFFFFF0, 4, kImageErrNotImage},
      {"offset 60 on no PE signature", 60, 0x80, 4, kImageErrNotImage},
      {"PE32+ header", TTestImage::kPeOffset + 24, 0x20B, 2, kImageErr64Bit},
      {"unknown optional header magic", TTestImage::kPeOffset + 24, 0x107, 2, kImageErrNotImage},
      {"optional header too small", TTestImage::kPeOffset + 20, 40, 2, kImageErrNotImage},
      {"section table beyond the file", TTestImage::kPeOffset + 6, 0xFFFF, 2, kImageErrNotImage},
  };
  for (const Case& c : cases) {
    // Each case starts from an intact copy, so exactly one field is damaged.
    TBytes bad = good;
    if (c.width == 1) bad[c.offset] = uint8_t(c.value);
    if (c.width == 2) Put16(bad, c.offset, uint16_t(c.value));
    if (c.width == 4) Put32(bad, c.offset, c.value);
    int error = 0;
    EXPECT_FALSE(open(bad, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  int error = 0;
  // A 30-byte prefix is too short to hold the PE header offset at 60.
  EXPECT_FALSE(open(TBytes(good.begin(), good.begin() + 30), error));
  EXPECT_EQ(error, kImageErrNotImage);
}

// Failures of the file system come back as errno values, while an empty file that does exist fails
// the image checks with kImageErrNotImage.
TEST(ImageModel, OpenImageReportsSystemErrors) {
  TTempDir dir;
  int error = 0;
  EXPECT_FALSE(ExeImage::OpenImage(dir / "missing.dll", imRead, error));
  EXPECT_EQ(error, ENOENT);
  // Appending an empty name leaves the directory itself, so the open fails with EISDIR.
  EXPECT_FALSE(ExeImage::OpenImage(dir / "", imRead, error));
  EXPECT_EQ(error, EISDIR);
  EXPECT_FALSE(ExeImage::OpenImage(WriteFile(dir / "empty", {}), imRead, error));
  EXPECT_EQ(error, kImageErrNotImage);
}

// In imRead, SetU32 throws EImageFormat. In imWrite, the written value and the cut to newFileSize
// reach the file on close. In imCopyOnWrite, the same changes leave the file byte for byte as it
// was.
TEST(ImageModel, WritesReachTheFileOnlyInWriteMode) {
  TTempDir dir;
  TBytes original = simpleImage().Build();
  for (int mode : {imRead, imWrite, imCopyOnWrite}) {
    // The file is rewritten for every mode because the imWrite pass changes and shortens it.
    std::string name = WriteFile(dir / "image.exe", original);
    int error = 0;
    auto image = ExeImage::OpenImage(name, mode, error);
    ASSERT_TRUE(image) << error;
    if (mode == imRead) {
      EXPECT_THROW(image->SetU32(0x400, 1), EImageFormat);
    } else {
      image->SetU32(0x400, 0x12345678);
      image->newFileSize = 0x500;
    }
    EXPECT_EQ(image->CloseImage(), 0);
    TBytes after = ReadFile(name);
    if (mode == imWrite) {
      ASSERT_EQ(after.size(), 0x500u);  // cut to the new size on close
      EXPECT_EQ(Get32(after, 0x400), 0x12345678u);
    } else {
      EXPECT_EQ(after, original) << "mode " << mode;
    }
  }
}

TEST(ImageModel, TranslatesAddressesThroughTheSections) {
  TTestImage t = simpleImage();
  t.sections.push_back({".bss", 0x3000, 0x400, {}, 0xC0000080});  // raw offset 0, no raw data
  auto image = open(t.Build());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->RvaToOffset(0x1000), 0x400u);
  // .text starts at RVA 0x1000 and file offset 0x400, so RVA 0x11FF maps to 0x400 + 0x1FF = 0x5FF,
  // the last of its 0x200 raw bytes.
  EXPECT_EQ(image->RvaToOffset(0x11FF), 0x5FFu);
  // Virtual slack past the raw data, and a section without raw data, are not in the file.
  EXPECT_EQ(image->RvaToOffset(0x1200), std::nullopt);
  EXPECT_EQ(image->RvaToOffset(0x3000), std::nullopt);
  EXPECT_EQ(image->RvaToOffset(0x0FFF), std::nullopt);
  EXPECT_EQ(image->RvaToOffset(0x2000), 0x600u);  // virtual size 0 counts as the raw size
  // RvaSpan counts the raw bytes from the RVA to the end of its section's raw data: 0x1200 -
  // 0x1100 = 0x100.
  EXPECT_EQ(image->RvaSpan(0x1100), 0x100u);
  // PointerToRva maps a file offset back to an RVA: offset 0x401 is one byte into .text's raw
  // data, giving 0x1001. An offset in the headers or past the file gives 0.
  EXPECT_EQ(image->PointerToRva(0x401), 0x1001u);
  EXPECT_EQ(image->PointerToRva(0x200), 0u);
  EXPECT_EQ(image->PointerToRva(0x100000), 0u);
}

// A lookup takes the first section in table order whose range covers the RVA. Inside that section
// only its raw data counts, even when later sections have file bytes for the same RVA.
TEST(ImageModel, OverlappingSectionsTranslateThroughTheFirstInTableOrder) {
  TTestImage t;
  t.sections.push_back({"A", 0x2000, 0x1000, TBytes(0x200, 1)});
  t.sections.push_back({"B", 0x1000, 0x3000, TBytes(0x3000, 2)});  // covers A's range too
  t.sections.push_back({"C", 0x2800, 0x100, TBytes(0x200, 3)});    // inside A: never used
  auto image = open(t.Build());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->RvaToOffset(0x1FFF), 0x600u + 0xFFF);      // B before A
  EXPECT_EQ(image->RvaToOffset(0x2000), 0x400u);              // A wins over B
  EXPECT_EQ(image->RvaToOffset(0x2800), std::nullopt);        // A's slack, although B and C have data there
  EXPECT_EQ(image->RvaToOffset(0x3000), 0x600u + 0x2000);     // B again behind A
  // RvaSpan stops at A's raw end, 0x2000 + 0x200 = 0x2200, and not at B's.
  EXPECT_EQ(image->RvaSpan(0x2100), 0x100u);
  EXPECT_EQ(image->RvaToOffset(0x4000), std::nullopt);
}

// Thousands of sections and relocations: every address lookup must not walk
// the whole section table, or a small crafted file keeps the tool busy for minutes.
TEST(ImageModel, AddressLookupsDoNotWalkTheSectionTable) {
  constexpr uint32_t kSections = 8000, kEntries = 50000;
  TTestImage t;
  // A header area of 0x4F000 bytes leaves room for the 8001 section headers of 40 bytes each in
  // front of the first raw data.
  t.headerSize = 0x4F000;
  // Each .v section covers 0x10 bytes of virtual space at its own 0x1000 step and has no raw data.
  for (uint32_t i = 0; i < kSections; ++i) t.sections.push_back({".v", 0x1000 * (i + 1), 0x10, {}});
  uint32_t last = 0x1000 * (kSections + 1);
  // Every entry is of type 3 at offset 0 of the .reloc page, so each one has to be looked up past
  // the 8000 .v sections in front of it.
  std::vector<uint16_t> entries(kEntries, 0x3000);
  t.sections.push_back({".reloc", last, 0, RelocationBlock(last, entries)});
  // The directory size is the 8-byte block header plus 2 bytes for each entry.
  t.directories[diRelocations] = {last, 8 + 2 * kEntries};
  auto image = open(t.Build());
  ASSERT_TRUE(image);
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(image->ApplyRelocations(0x10000, std::nullopt)) << image->error;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// A directory is used only if its RVA lies in a section and its index is within the header's
// directory count. An import directory at 0x9000 lies in no section, and a header that declares no
// directories makes even the export entry return nothing.
TEST(ImageModel, UsesOnlyDirectoriesInSectionsAndDeclaredByTheHeader) {
  TTestImage t = simpleImage();
  t.directories[diImports] = {0x9000, 40};  // in no section
  t.directories[diExports] = {0x1000, 40};
  auto image = open(t.Build());
  ASSERT_TRUE(image);
  EXPECT_FALSE(image->ImportDirectory());
  // ExportDirectory gives the file offset of the directory: RVA 0x1000 maps to 0x400.
  EXPECT_EQ(image->ExportDirectory(), 0x400u);
  t.directoryCount = 0;  // the header declares no directory at all
  image = open(t.Build());
  ASSERT_TRUE(image);
  EXPECT_FALSE(image->ExportDirectory());
  EXPECT_EQ(image->DirectoryRva(diExports), 0u);
}

// FindSection compares its argument with the start of each section name, ignoring case, and
// returns the table index or -1. .datax is longer than .data, so it matches nothing.
TEST(ImageModel, FindSectionMatchesTheBeginningWithoutCase) {
  TTestImage t = simpleImage();
  t.sections[0].name = "CODE";
  auto image = open(t.Build());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->FindSection("code"), 0);
  EXPECT_EQ(image->FindSection(".DA"), 1);
  EXPECT_EQ(image->FindSection(".datax"), -1);
}

TEST(ImageModel, ResolvesEveryExportNameOnItsOwn) {
  // The two names lie in different sections; the second one is not where the
  // first one's section would put it.
  TTestImage t = simpleImage();
  TBytes& text = t.sections[0].data;
  TBytes& data = t.sections[1].data;
  Put32(text, 0x00 + 20, 2);       // functions
  Put32(text, 0x00 + 24, 2);       // names
  Put32(text, 0x00 + 28, 0x1040);  // address table
  Put32(text, 0x00 + 32, 0x1050);  // name pointers
  Put32(text, 0x00 + 36, 0x1060);  // name ordinals
  // Address table at RVA 0x1040: the RVAs of the two functions.
  Put32(text, 0x40, 0x1100);
  Put32(text, 0x44, 0x1104);
  // Name pointers at RVA 0x1050: First in .text at 0x1080, and Second in .data at 0x2010.
  Put32(text, 0x50, 0x1080);
  Put32(text, 0x54, 0x2010);
  // Name ordinals at RVA 0x1060: First names function index 1 and Second names index 0.
  Put16(text, 0x60, 1);
  Put16(text, 0x62, 0);
  std::string first = "First", second = "Second";
  // end() + 1 also copies the terminating zero of each string.
  std::copy(first.begin(), first.end() + 1, text.begin() + 0x80);
  std::copy(second.begin(), second.end() + 1, data.begin() + 0x10);
  t.directories[diExports] = {0x1000, 40};
  auto image = open(t.Build());
  ASSERT_TRUE(image);
  std::vector<TExportName> names;
  ASSERT_TRUE(image->GetExportNames(names));
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].name, "First");
  EXPECT_EQ(names[0].ordinalIndex, 1);
  EXPECT_EQ(names[1].name, "Second");
  std::vector<uint32_t> addresses;
  ASSERT_TRUE(image->GetExportAddresses(addresses));
  EXPECT_EQ(addresses, (std::vector<uint32_t>{0x1100, 0x1104}));
  // A table that runs out of the file cannot be read.
  Put32(t.sections[0].data, 20, 0x10000000);
  image = open(t.Build());
  ASSERT_TRUE(image);
  // A function count of 0x10000000 makes the address table far longer than the file, so reading it
  // fails while the image itself still opens.
  EXPECT_FALSE(image->GetExportAddresses(addresses));
}

// ---- the relocation engine -------------------------------------------------

struct TRelocImage {
  TBytes bytes;
  static constexpr size_t kText = 0x400;  // file offset of .text
};

// .text holds 32-bit values at 0 and 4 and 16-bit halves at 8 and 10; the
// relocation blocks are the given bytes.
TBytes relocImage(const TBytes& blocks, uint32_t declaredSize = 0) {
  TTestImage t;
  TBytes text(0x200, 0);
  Put32(text, 0, 0x00401000);
  Put32(text, 4, 0x00402000);
  Put16(text, 8, 0x0040);
  Put16(text, 10, 0x1234);
  t.sections.push_back({".text", 0x1000, 0, text, 0x60000020});
  // An empty block list still gets 8 zero bytes, so that .reloc has raw data.
  t.sections.push_back({".reloc", 0x2000, 0, blocks.empty() ? TBytes(8, 0) : blocks, 0x42000040});
  // A declaredSize other than 0 sets the directory size independently of the bytes given.
  t.directories[diRelocations] = {0x2000, declaredSize ? declaredSize : uint32_t(blocks.size())};
  return t.Build();
}

// Entries 0x3000 and 0x3004 move the 32-bit values at .text offsets 0 and 4 by the full delta
// 0x10000. Entry 0x1008 adds the delta's high half to the value at 8, giving 0x0040 + 1 = 0x0041.
// Entry 0x200A adds the delta's low half of 0, and the zero entry is neither applied nor reported.
TEST(RelocationEngine, AppliesFullAndHalfRelocations) {
  TBytes bytes = relocImage(RelocationBlock(0x1000, {0x3000, 0x3004, 0x1008, 0x200A, 0x0000}));
  auto image = open(bytes);
  ASSERT_TRUE(image);
  std::vector<std::pair<uint32_t, uint32_t>> reported;
  ASSERT_TRUE(image->ApplyRelocations(0x10000, std::nullopt,
                                      [&](uint32_t at, uint32_t value) { reported.emplace_back(at, value); }));
  EXPECT_EQ(image->U32(0x400), 0x00411000u);
  EXPECT_EQ(image->U32(0x404), 0x00412000u);
  EXPECT_EQ(image->U16(0x408), 0x0041u);
  EXPECT_EQ(image->U16(0x40A), 0x1234u);  // the delta's low half is 0
  // An unlimited move also adds the delta to the image base, both in the model and in the header
  // field: 0x400000 + 0x10000.
  EXPECT_EQ(image->ImageBase(), 0x410000u);
  EXPECT_EQ(image->HeaderU32(PeField::ImageBase), 0x410000u);
  // Four entries are reported, the unchanged low half included; the callback gets the file offset
  // of the place and the value written there.
  ASSERT_EQ(reported.size(), 4u);
  EXPECT_EQ(reported[2], std::make_pair(0x408u, 0x00410000u));  // the high half shifted up
  // changing is false again once the relocations have been applied.
  EXPECT_FALSE(image->changing);
}

// Each case has one bad block or entry, mostly after a valid first block. ApplyRelocations must
// fail with the given error, leave changing false, and keep the first block's value and the image
// base as they were.
TEST(RelocationEngine, ChecksEveryBlockBeforeChangingAnything) {
  struct Case {
    const char* what;
    TBytes blocks;
    int32_t delta;
    std::optional<uint32_t> limit;
    int error;
  };
  auto join = [](TBytes a, const TBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  TBytes good = RelocationBlock(0x1000, {0x3000});
  // A block size of 6 is smaller than the 8-byte block header.
  TBytes shortBlock = good;
  Put32(shortBlock, 4, 6);
  TBytes oddBlock = join(good, RelocationBlock(0x1000, {0x3004}));
  Put32(oddBlock, 12, 11);
  TBytes longBlock = good;
  // The first block claims 0x100 bytes, more than the directory holds.
  Put32(longBlock, 4, 0x100);
  // 0x5004 has an unknown type. 0x31FE is a 32-bit place at .text offset 0x1FE, whose last two
  // bytes lie past the 0x200 raw bytes. A low-half entry combined with a limit gives its own error
  // code.
  const Case cases[] = {
      {"unknown type", join(good, RelocationBlock(0x1000, {0x5004})), 0x10000, std::nullopt, kImageErrUnsupported},
      {"block smaller than its header", shortBlock, 0x10000, std::nullopt, kImageErrUnsupported},
      {"odd block size", oddBlock, 0x10000, std::nullopt, kImageErrUnsupported},
      {"block past the directory", longBlock, 0x10000, std::nullopt, kImageErrUnsupported},
      {"place outside the file", join(good, RelocationBlock(0x7000, {0x3000})), 0x10000, std::nullopt,
       kImageErrUnsupported},
      {"place across the raw end", join(good, RelocationBlock(0x1000, {0x31FE})), 0x10000, std::nullopt,
       kImageErrUnsupported},
      {"low half above a limit", join(good, RelocationBlock(0x1000, {0x200A})), 0x10000, 0x1000u,
       kImageErrLowRelocWithLimit},
  };
  for (const Case& c : cases) {
    TBytes bytes = relocImage(c.blocks);
    auto image = open(bytes);
    ASSERT_TRUE(image) << c.what;
    EXPECT_FALSE(image->ApplyRelocations(c.delta, c.limit)) << c.what;
    EXPECT_EQ(image->error, c.error) << c.what;
    EXPECT_FALSE(image->changing) << c.what;
    // The valid first block would have moved this value, so it must still be the original
    // 0x00401000.
    EXPECT_EQ(image->U32(0x400), 0x00401000u) << c.what << ": the first block was applied";
    EXPECT_EQ(image->ImageBase(), 0x400000u) << c.what;
  }
}

TEST(RelocationEngine, RefusesPlacesInTheHeaders) {
  // A section whose raw data starts at offset 0 maps the headers; a place there
  // would move the section table under the walk.
  TTestImage t;
  TTestSection headers{".hdr", 0x3000, 0, TBytes(0x200, 0)};
  // Raw offset 0 makes the first 0x200 bytes of the file, headers included, the raw data of .hdr.
  headers.rawOffset = 0;
  t.sections.push_back({".text", 0x1000, 0, TBytes(0x200, 0x90), 0x60000020});
  t.sections.push_back(headers);
  uint16_t tableEntry = uint16_t(0x3000 | (TTestImage::kSectionTable + 12));  // .text's virtual address
  t.sections.push_back({".reloc", 0x4000, 0, RelocationBlock(0x3000, {tableEntry}), 0x42000040});
  // Size 10: one 8-byte block header and one entry.
  t.directories[diRelocations] = {0x4000, 10};
  TBytes bytes = t.Build();
  auto image = open(bytes);
  ASSERT_TRUE(image);
  EXPECT_FALSE(image->ApplyRelocations(0x10000, std::nullopt));
  EXPECT_EQ(image->error, kImageErrUnsupported);
  // After the refusal, .text's virtual address in the section table is unchanged.
  EXPECT_EQ(image->Section(0).virtualAddress, 0x1000u);
}

TEST(RelocationEngine, MovesOnlyValuesAtOrAboveTheLimit) {
  auto image = open(relocImage(RelocationBlock(0x1000, {0x3000, 0x3004})));
  ASSERT_TRUE(image);
  // The limit is a virtual address once the image base is added: 402000.
  ASSERT_TRUE(image->ApplyRelocations(-0x1000, 0x2000u));
  EXPECT_EQ(image->U32(0x400), 0x00401000u);
  EXPECT_EQ(image->U32(0x404), 0x00401000u);
  EXPECT_EQ(image->ImageBase(), 0x400000u);  // a limited move keeps the base
}

// Delta 0 leaves the low half 0x1234 as it is; delta 0x20 then adds 0x20, giving 0x1254.
TEST(RelocationEngine, LowHalvesMoveWithoutALimitAndZeroDeltaChangesNothing) {
  auto image = open(relocImage(RelocationBlock(0x1000, {0x200A})));
  ASSERT_TRUE(image);
  ASSERT_TRUE(image->ApplyRelocations(0, std::nullopt));
  EXPECT_EQ(image->U16(0x40A), 0x1234u);
  ASSERT_TRUE(image->ApplyRelocations(0x20, std::nullopt));
  EXPECT_EQ(image->U16(0x40A), 0x1254u);
}

TEST(RelocationEngine, HighHalvesMoveByTheDeltaTruncatedTowardZero) {
  // The high half 0040 of 00401000 at file offset 408.
  struct Case {
    int32_t delta;
    std::optional<uint32_t> limit;
    uint16_t expected;
  } cases[] = {
      {-0x1000, 0x2000u, 0x0040},   // the move of the resources when relocations are stripped
      {-0x10000, std::nullopt, 0x003F},
      {-0x18000, std::nullopt, 0x003F},
      {0x18000, std::nullopt, 0x0041},
      {-0x20000, 0x1000u, 0x003E},
      {-0x20000, 0x10000u, 0x0040},  // below the limit's high half 0041: stays
  };
  // Each case uses a fresh image. Delta -0x18000 has the high half -1 after truncation, so 0x0040
  // becomes 0x003F, and +0x18000 gives 0x0041. Delta -0x1000 truncates to 0 and changes nothing.
  // With limit 0x1000, that is 0x401000, the value is moved by -2 to 0x003E.
  for (const Case& c : cases) {
    auto image = open(relocImage(RelocationBlock(0x1000, {0x1008})));
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->ApplyRelocations(c.delta, c.limit)) << c.delta << " error " << image->error;
    EXPECT_EQ(image->U16(0x408), c.expected) << c.delta;
  }
}

// Opening a FIFO must fail with ENODEV in both read and write modes instead of blocking. Each
// attempt runs in a forked child, so a hang ends as a death by the alarm rather than a stuck test
// run.
TEST(ImageModel, RefusesAFifoWithoutWaitingForAWriter) {
  TTempDir dir;
  std::string fifo = dir / "pipe.exe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (int mode : {imRead, imWrite}) {
    // Opening a FIFO for reading waits for a writer: the child would hang, so it has an alarm.
    pid_t child = ::fork();
    // The child reports its result only through its exit status. _exit skips atexit handlers and
    // the flushing of the stdio buffers copied from the parent.
    if (child == 0) {
      ::alarm(5);
      int error = 0;
      auto image = ExeImage::OpenImage(fifo, mode, error);
      ::_exit(!image && error == ENODEV ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by the alarm has not exited normally, so a hanging open shows up here.
    EXPECT_TRUE(WIFEXITED(status)) << "mode " << mode << ": the open hung";
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << "mode " << mode;
  }
  // Through the tool the same refusal gives exit code 2, with the open error printed as error 19.
  TRunResult r = RunTool({fifo, "-lh"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "Error: Cannot open exe-file \"" + fifo + "\" (Error 19)!\n"
                   "Error: Not a regular file: a pipe or a device cannot be mapped.\n");
}

// CloseImage cuts the file it opened, not whatever file now has its name. After the rename and a
// new file under the old name, the moved file is cut to 0x600 bytes and the new file is left
// untouched.
TEST(ImageModel, CloseCutsTheFileItWroteEvenWhenItsNameMoved) {
  TTempDir dir;
  TBytes bytes = simpleImage().Build();
  std::string name = WriteFile(dir / "moving.exe", bytes);
  int error = 0;
  auto image = ExeImage::OpenImage(name, imWrite, error);
  ASSERT_TRUE(image) << error;
  image->newFileSize = 0x600;
  // Another file takes the name while the image is open.
  std::filesystem::rename(name, dir / "moved.exe");
  TBytes other(0x800, 'x');
  WriteFile(name, other);
  EXPECT_EQ(image->CloseImage(), 0);
  EXPECT_EQ(ReadFile(name), other);
  EXPECT_EQ(ReadFile(dir / "moved.exe").size(), 0x600u);
}

// Without a relocation directory, HasRelocations is false and leaves kImageErrNoRelocations in
// error, and ApplyRelocations fails as well.
TEST(RelocationEngine, NeedsARelocationDirectory) {
  TTestImage t = simpleImage();
  auto image = open(t.Build());
  ASSERT_TRUE(image);
  EXPECT_FALSE(image->HasRelocations());
  EXPECT_EQ(image->error, kImageErrNoRelocations);
  EXPECT_FALSE(image->ApplyRelocations(0x10000, std::nullopt));
}

}  // namespace

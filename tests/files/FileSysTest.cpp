/*
 * Tests the file layer: names and masks, folders built from paths, disk listing and refresh, link
 * loops, reading and writing files with their stamps, attributes and times, and loading documents
 * through the detected conversion chain. Each test makes its files in its own TTempDir. Results
 * are checked through the TCustomFile and TCustomFolder objects and also directly on disk with
 * POSIX calls. Folder tests rely on a fixed order: a folder lists its entries when created, and
 * each later Refresh reports whether anything changed since the previous listing.
 */
#include "files/FileSys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "files/CustomConvert.h"
#include "platform/Streams.h"
#include "tests/common/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// Sorts by byte value so comparisons do not depend on listing order; upper case sorts first, so
// "A.pas", "a.pas" and "b.PAS" come out in that order.
std::vector<std::string> itemNames(const TCustomFolder& folder) {
  std::vector<std::string> names;
  for (int i = 0; i < folder.Count(); ++i) names.push_back(folder.Items(i)->FileName());
  std::sort(names.begin(), names.end());
  return names;
}

// Sets a file's modification time, to make a change invisible to a clock
// that counts whole seconds.
void setMTime(const std::string& name, time_t sec, long nsec) {
  // The first entry is the access time, left as it is by UTIME_OMIT; the second is the
  // modification time, set to the given seconds and nanoseconds.
  struct timespec times[2] = {{0, UTIME_OMIT}, {sec, nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
}

}  // namespace

TEST(FileSys, FullNamesJoinWithTheSeparatorThePathUses) {
  struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/home/u/a.pas", "/home/u/a.pas"},
      {"/a.pas", "/a.pas"},
      {"a.pas", "a.pas"},
  };
  // Each case uses one separator style, and the full name must come back exactly as given, with no
  // separator added or removed.
  for (const auto& c : cases) EXPECT_EQ(TRefPtr<TCustomFile>(new TCustomFile(c.path))->FullName(), c.expected);
  TRefPtr<TCustomFile> f(new TCustomFile("/x/unit.pas"));
  EXPECT_EQ(f->FileName(), "unit.pas");
  EXPECT_EQ(f->FilePath(), "/x");

  // An FTP path still gives a folder: it starts empty, its name is the last part of the path, and
  // a subfolder extends the path with "/".
  TRefPtr<TCustomFolder> ftp = TCustomFolder::CreateFolder("FTP://host/dir", nullptr);
  ASSERT_TRUE(ftp);
  EXPECT_EQ(ftp->FolderName(), "dir");
  EXPECT_EQ(ftp->Count(), 0);
  EXPECT_EQ(ftp->AddSubfolder("sub")->FolderPath(), "FTP://host/dir/sub");
}

TEST(FileSys, MasksMatchWithoutCaseAndNamesWithoutExtension) {
  struct {
    const char* mask;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.pas;*.inc", "UNIT.PAS", true}, {"*.pas;*.inc", "a.inc", true}, {"*.pas;*.inc", "a.pp", false},
      {"*.", "Makefile", true},          {"*.*", "Makefile", true},      {"*.", "a.c", false},
      {"", "a", false},                  {"a?c", "ABC", true},
  };
  // "*." matches only names without an extension, and "*.*" matches those names too; an empty mask
  // matches nothing, and "?" stands for one character; all comparisons ignore case.
  for (const auto& c : cases) {
    TRefPtr<TFileMask> mask(new TFileMask(c.mask));
    EXPECT_EQ(mask->Matches(c.name), c.matches) << c.mask << " " << c.name;
  }
  // An empty part between two semicolons is dropped when the mask is written back as text.
  TRefPtr<TFileMask> mask(new TFileMask("*.pas;;*.inc"));
  EXPECT_EQ(mask->GetText(), "*.pas;*.inc");
}

TEST(FileSys, OnlyAbsolutePathsOfExistingFoldersMakeDiskFolders) {
  TTempDir dir("quill-fs");
  // A relative path, a missing path and a regular file each give no folder.
  EXPECT_FALSE(TCustomFolder::CreateFolder("relative/path", nullptr));
  EXPECT_FALSE(TCustomFolder::CreateFolder(dir / "missing", nullptr));
  WriteTestFile(dir / "file", "x");
  EXPECT_FALSE(TCustomFolder::CreateFolder(dir / "file", nullptr));
  // A trailing separator is accepted, and the folder's name is still the last real part of the
  // path.
  TRefPtr<TCustomFolder> folder = TCustomFolder::CreateFolder(dir.Path().string() + "/", nullptr);
  ASSERT_TRUE(folder);
  EXPECT_NE(dynamic_cast<TDiskFolder*>(folder.get()), nullptr);
  EXPECT_EQ(folder->FolderName(), dir.Path().filename().string());
}

TEST(FileSys, AFolderListsMatchingRegularFilesByTheirExactNames) {
  TTempDir dir("quill-fs");
  // Each file holds its own name as text, so "a.pas" is 5 bytes long.
  for (const char* name : {"a.pas", "A.pas", "b.PAS", "c.txt"}) WriteTestFile(dir / name, name);
  ASSERT_EQ(::mkfifo((dir / "pipe.pas").c_str(), 0600), 0);
  fs::create_directory(dir.Path() / "sub");
  WriteTestFile(dir / "sub/d.pas", "d");
  TRefPtr<TFileMask> mask(new TFileMask("*.pas"));
  TRefPtr<TCustomFolder> folder = TCustomFolder::CreateFolder(dir.Path().string(), mask.get());
  ASSERT_TRUE(folder);
  // The mask ignores case, so "b.PAS" is listed. The FIFO "pipe.pas" is left out because it is not
  // a regular file, and "sub/d.pas" belongs to the subfolder.
  EXPECT_EQ(itemNames(*folder), (std::vector<std::string>{"A.pas", "a.pas", "b.PAS"}));
  ASSERT_EQ(folder->SubfolderCount(), 1);
  TCustomFolder* sub = folder->Subfolders(0);
  EXPECT_EQ(sub->Parent(), folder.get());
  EXPECT_EQ(sub->Count(), 0) << "a new subfolder is listed on demand";
  EXPECT_TRUE(sub->Refresh());
  EXPECT_EQ(itemNames(*sub), (std::vector<std::string>{"d.pas"}));

  // A refresh right after creation finds the same entries and stamps, so it reports no change.
  EXPECT_FALSE(folder->Refresh()) << "nothing changed";
  TCustomFile* a = folder->FindFile("a.pas");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->FullName(), dir / "a.pas");
  EXPECT_EQ(a->Size(), 5);
  // "other" is also 5 bytes, so only the stamp can show the change; the time is moved one
  // nanosecond past the recorded one.
  WriteTestFile(dir / "a.pas", "other");  // same size
  setMTime(dir / "a.pas", a->Stamp().MTimeSec, a->Stamp().MTimeNsec + 1);
  EXPECT_TRUE(folder->Refresh()) << "a change of a nanosecond counts";

  // A file someone holds survives the refresh that drops it.
  TRefPtr<TCustomFile> held(folder->FindFile("b.PAS"));
  fs::remove(dir.Path() / "b.PAS");
  fs::remove_all(dir.Path() / "sub");
  // The refresh drops the deleted file and the removed subfolder. The held file keeps its full
  // name but no longer belongs to a folder.
  EXPECT_TRUE(folder->Refresh());
  EXPECT_EQ(folder->FindFile("b.PAS"), nullptr);
  EXPECT_EQ(folder->SubfolderCount(), 0);
  EXPECT_EQ(held->Folder(), nullptr);
  EXPECT_EQ(held->FullName(), dir / "b.PAS");
}

TEST(FileSys, SymbolicLinkLoopsEndTheWalkWithANote) {
  TTempDir dir("quill-fs");
  fs::create_directories(dir.Path() / "a/b");
  fs::create_directory_symlink(dir.Path(), dir.Path() / "a/b/up");
  // A link to itself can never be resolved; the root meets it on its first listing and must record
  // a note instead of failing.
  fs::create_symlink(dir.Path() / "self", dir.Path() / "self");
  TRefPtr<TCustomFolder> root = TCustomFolder::CreateFolder(dir.Path().string(), nullptr);
  ASSERT_TRUE(root);
  EXPECT_NE(root->Notes().find("symbolic-link loop"), std::string::npos) << root->Notes();
  // Walk everything, as find in files does.
  std::vector<TCustomFolder*> pending{root.get()};
  int walked = 0;
  // The cap of 100 folders stops an uncaught loop from hanging the test. The expected walk is the
  // root, "a" and "b", because "up" leads back to the root and is not made a subfolder.
  while (!pending.empty() && walked < 100) {
    TCustomFolder* f = pending.back();
    pending.pop_back();
    ++walked;
    f->Refresh();
    for (int i = 0; i < f->SubfolderCount(); ++i) pending.push_back(f->Subfolders(i));
  }
  EXPECT_EQ(walked, 3);
  // "b" ends up with no subfolders, and its notes say why "up" was skipped.
  TCustomFolder* b = root->FindSubfolder("a")->FindSubfolder("b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->SubfolderCount(), 0);
  EXPECT_NE(b->Notes().find("leads back"), std::string::npos) << b->Notes();
}

TEST(FileSys, OpeningReadsOnlyRegularFiles) {
  TTempDir dir("quill-fs");
  TRefPtr<TCustomFile> missing(new TCustomFile(dir / "missing"));
  // Opening a missing file for reading gives null; ReadAll then answers false, and LastFileError
  // says the file does not exist.
  EXPECT_EQ(missing->Open(false), nullptr);
  std::string text;
  EXPECT_FALSE(ReadAll(*missing, text));
  EXPECT_NE(LastFileError().find("does not exist"), std::string::npos);

  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // A FIFO, a folder and a device are each refused with an EStreamError rather than a false
  // result. A read that blocked on the FIFO would hang the test.
  for (const std::string& path : {dir / "fifo", dir.Path().string(), std::string("/dev/null")}) {
    TRefPtr<TCustomFile> special(new TCustomFile(path));
    try {
      ReadAll(*special, text);  // must not block on the pipe
      ADD_FAILURE() << path;
    } catch (const EStreamError& e) {
      EXPECT_NE(e.Message().find("not a file that can be opened"), std::string::npos) << e.Message();
    }
  }

  std::string big(3'000'000, 'x');
  // A zero byte in the middle checks that the content is read as bytes and not as a C string.
  big[123456] = '\0';
  WriteTestFile(dir / "big", big);
  TRefPtr<TCustomFile> file(new TCustomFile(dir / "big"));
  ASSERT_TRUE(ReadAll(*file, text));
  EXPECT_EQ(text, big);
  EXPECT_EQ(file->Size(), 3'000'000);

  // In pieces: all of them full but the last, and a taker may stop early.
  std::string joined;
  std::vector<size_t> sizes;
  ASSERT_TRUE(ReadPieces(*file, 1'000'003, [&](std::unique_ptr<char[]> piece, size_t size) {
    joined.append(piece.get(), size);
    sizes.push_back(size);
    return true;
  }));
  EXPECT_TRUE(joined == big);
  // 3,000,000 bytes in pieces of 1,000,003 give two full pieces, 2,000,006 bytes in all, and a
  // last piece of 999,994.
  EXPECT_EQ(sizes, (std::vector<size_t>{1'000'003, 1'000'003, 999'994}));
  int taken = 0;
  // The taker returns true on its first call and false on its second, so reading stops after two
  // pieces, and the early stop still counts as success. Reading a missing file fails.
  ASSERT_TRUE(ReadPieces(*file, 1000, [&](std::unique_ptr<char[]>, size_t) { return ++taken < 2; }));
  EXPECT_EQ(taken, 2);
  EXPECT_FALSE(ReadPieces(*missing, 1000, [](std::unique_ptr<char[]>, size_t) { return true; }));
}

TEST(FileSys, SavingReplacesOnCommitAndTheStampFollowsWhatWasWritten) {
  TTempDir dir("quill-fs");
  const std::string name = dir / "doc.txt";
  WriteTestFile(name, "old");
  TRefPtr<TCustomFile> file(new TCustomFile(name));
  // Refresh records the current stamp, which ChangedOnDisk then compares against.
  file->Refresh();
  EXPECT_FALSE(file->ChangedOnDisk());

  // Until Close is called with true, the file on disk keeps its old text; after the commit, the
  // stamp is taken from what was written, so no change is reported.
  std::unique_ptr<TStream> out = file->Open(true);
  out->WriteString("new text");
  EXPECT_EQ(ReadTestFile(name), "old") << "nothing changes before the commit";
  ASSERT_TRUE(file->Close(out, true));
  EXPECT_EQ(ReadTestFile(name), "new text");
  EXPECT_EQ(file->Size(), 8);
  EXPECT_FALSE(file->ChangedOnDisk());

  out = file->Open(true);
  out->WriteString("abandoned");
  // Closing with false drops the written text and leaves no temporary file, so the folder holds
  // only doc.txt.
  ASSERT_TRUE(file->Close(out, false));
  EXPECT_EQ(ReadTestFile(name), "new text");
  EXPECT_EQ(dir.EntryCount(), 1u) << "no temporary file left";

  // Another program replaces the file: a new inode, same size and time.
  const TFileStamp before = file->Stamp();
  WriteTestFile(dir / "other", "NEW TEXT");
  setMTime(dir / "other", before.MTimeSec, before.MTimeNsec);
  fs::rename(dir.Path() / "other", name);
  // The size and modification time match the recorded stamp, so only the replaced file's identity
  // can make ChangedOnDisk true.
  EXPECT_TRUE(file->ChangedOnDisk());

  // A commit that fails answers false and says why.
  out = file->Open(true);
  out->WriteString("lost");
  // Moving the folder away makes the commit fail; afterwards it is moved back so that dir points
  // to it again.
  fs::rename(dir.Path(), dir.Path().string() + "-moved");
  EXPECT_FALSE(file->Close(out, true));
  EXPECT_NE(LastFileError().find("doc.txt"), std::string::npos) << LastFileError();
  fs::rename(dir.Path().string() + "-moved", dir.Path());
}

TEST(FileSys, AttributesTimesAndSharedChains) {
  TTempDir dir("quill-fs");
  const std::string name = dir / ".hidden";
  WriteTestFile(name, "x");
  TRefPtr<TCustomFile> file(new TCustomFile(name));
  // A name that starts with a dot reads as hidden and not as a folder.
  EXPECT_EQ(file->ReadAttributes() & (faHidden | faDirectory), faHidden);
  // faReadOnly clears every write bit, and writing 0 gives the owner write permission back.
  file->WriteAttributes(faReadOnly);
  struct stat st;
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  file->WriteAttributes(0);
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);

  std::unique_ptr<TStream> in = file->Open(false);
  // Times are nanoseconds since the epoch: 1,600,000,000 seconds plus 42 nanoseconds must come
  // back exactly. created starts at -1, so the check shows that GetTimes filled it.
  file->SetTimes(*in, int64_t{1'600'000'000} * 1'000'000'000 + 42, 0);
  int64_t created = -1, written = 0;
  file->GetTimes(*in, created, written);
  EXPECT_EQ(written, int64_t{1'600'000'000} * 1'000'000'000 + 42);
  EXPECT_GE(created, 0);
  file->Close(in, false);

  TRefPtr<TCustomFile> copy(new TCustomFile);
  // Assign copies the full name and shares the conversion chain: the copy's chain is the same
  // object at the same address.
  copy->Assign(*file);
  EXPECT_EQ(copy->FullName(), name);
  EXPECT_EQ(&copy->Converts(), &file->Converts());
}

TEST(FileSys, DocumentsLoadThroughTheDetectedChainAndSaveBackInTheirForm) {
  TTempDir dir("quill-fs");
  struct {
    const char* name;
    std::string bytes;
    std::string text;
    bool noted;
  } cases[] = {
      {"le.txt", std::string("\xFF\xFE" "a\0\x0D\x01", 6), "a\xE8", false},
      {"be.txt", std::string("\xFE\xFF\0a\x01\x0D", 6), "a\xE8", false},
      {"utf8.txt", "\xEF\xBB\xBF" "a\xC4\x8D", "a\xE8", false},
      {"ascii.txt", "plain\n", "plain\n", false},
      {"wide.txt", "\xE6\x97\xA5 a\xC4\x8D", "\xE6\x97\xA5 a\xC4\x8D", true},
  };
  // The first three cases hold the same text in three encodings, each with its mark, and all load
  // to the same 8-bit text without a note. The last case loads unchanged but with a note. Saving
  // the loaded text must give back the original bytes, so each file keeps the form it was loaded
  // in.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTestFile(dir / c.name, c.bytes);
    TRefPtr<TCustomFile> file(new TCustomFile(dir / c.name));
    std::string text, notes;
    ASSERT_TRUE(LoadFileText(*file, text, &notes));
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(!notes.empty(), c.noted) << notes;
    SaveFileText(*file, text);
    EXPECT_EQ(ReadTestFile(dir / c.name), c.bytes) << "an unedited document saves byte for byte";
  }
  TRefPtr<TCustomFile> missing(new TCustomFile(dir / "missing"));
  std::string text;
  // A missing file loads nothing and answers false.
  EXPECT_FALSE(LoadFileText(*missing, text));
}

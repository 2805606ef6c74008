/*
 * Tests TDocumentFile against real files in a temporary folder. They cover refusing anything but
 * regular files, a missing file, noticing changes made outside, and the three date modes. They
 * also check that a failed save leaves the file and the step date untouched, the saved-text digest
 * including its background form for large texts, loading in pieces and the line end added to an
 * open last line. One test loads a large file through TDocumentView and compares it with the same
 * text set directly.
 */
#include "editor/DocumentFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "editor/DocumentView.h"
#include "editor/UEditFrame.h"
#include "platform/Exceptions.h"
#include "tests/common/OrdinaryUser.h"
#include "tests/common/QtTestApp.h"
#include "tests/common/TestFiles.h"
#include "textbuf/TextEditor.h"

namespace {

int64_t mtimeNs(const std::string& name) {
  struct stat st {};
  ::stat(name.c_str(), &st);
  // This is the modification time in nanoseconds, so tests can compare it exactly with whole
  // seconds times 10^9.
  return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

void setMtime(const std::string& name, int64_t seconds) {
  // UTIME_OMIT leaves the access time unchanged. The modification time is set to whole seconds.
  struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
  ::utimensat(AT_FDCWD, name.c_str(), times, 0);
}

}  // namespace

TEST(DocumentFile, OnlyRegularFilesAreRead) {
  TTempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // A FIFO, a directory and a character device must each make Load throw EStreamError with this
  // message.
  for (const std::string& name : {dir / "fifo", dir.Path().string(), std::string("/dev/null")}) {
    TDocumentFile file(name);
    try {
      file.Load();
      ADD_FAILURE() << name << " was read";
    } catch (const EStreamError& e) {
      EXPECT_NE(std::string(e.what()).find("not a file that can be edited"), std::string::npos) << e.what();
    }
  }
}

TEST(DocumentFile, AMissingFileReadsEmptyAndSavingCreatesIt) {
  TTempDir dir;
  TDocumentFile file(dir / "new.txt");
  EXPECT_EQ(file.Load(), "");
  // A missing file reads as empty and has no disk state, so CheckDisk reports Unchanged and not
  // Deleted.
  EXPECT_FALSE(file.WasOnDisk());
  EXPECT_EQ(file.CheckDisk(), TDiskState::Unchanged);
  file.Save("hello\n", TFileDateMode::ActualDate);
  EXPECT_EQ(ReadTestFile(dir / "new.txt"), "hello\n");
  EXPECT_EQ(file.CheckDisk(), TDiskState::Unchanged);
}

TEST(DocumentFile, NoticesOutsideChangesAndDeletion) {
  TTempDir dir;
  std::string name = dir / "a.txt";
  WriteTestFile(name, "one\n");
  TDocumentFile file(name);
  file.Load();
  EXPECT_EQ(file.CheckDisk(), TDiskState::Unchanged);
  // The size stays at four bytes, so the change has to be noticed from something other than the
  // size.
  WriteTestFile(name, "two\n");  // same size, rewritten in place
  EXPECT_EQ(file.CheckDisk(), TDiskState::Changed);
  // AcceptDiskState takes the current disk state as the known one.
  file.AcceptDiskState();
  EXPECT_EQ(file.CheckDisk(), TDiskState::Unchanged);
  file.Save("mine\n", TFileDateMode::ActualDate);
  EXPECT_EQ(file.CheckDisk(), TDiskState::Unchanged) << "our own save is not an outside change";
  ::unlink(name.c_str());
  EXPECT_EQ(file.CheckDisk(), TDiskState::Deleted);
}

TEST(DocumentFile, DateModesSetTheModificationTime) {
  TTempDir dir;
  std::string name = dir / "d.txt";
  constexpr int64_t kLoaded = 1500000000;
  WriteTestFile(name, "x\n");
  setMtime(name, kLoaded);
  TDocumentFile file(name);
  file.Load();

  // PreserveOld writes the time from loading back, here 1500000000 s.
  file.Save("x1\n", TFileDateMode::PreserveOld);
  EXPECT_EQ(mtimeNs(name), kLoaded * 1000000000LL);
  file.Save("x2\n", TFileDateMode::StepOneMinute);
  file.Save("x3\n", TFileDateMode::StepOneMinute);
  // Each StepOneMinute save adds 60 s to the date at loading and not to the current time, so two
  // saves give 1500000000 + 120. The earlier PreserveOld save added nothing.
  EXPECT_EQ(mtimeNs(name), (kLoaded + 120) * 1000000000LL) << "two saves step two minutes past the date at loading";
  EXPECT_EQ(file.CheckDisk(), TDiskState::Unchanged);
  file.Save("x4\n", TFileDateMode::ActualDate);
  // ActualDate is only required to be more than an hour past the old date.
  EXPECT_GT(mtimeNs(name), (kLoaded + 3600) * 1000000000LL);
}

TEST(DocumentFile, AFailedSaveKeepsTheFileItsRightsAndTheStepDate) {
  TTempDir dir;
  std::string name = dir / "locked.txt";
  WriteTestFile(name, "old\n");
  setMtime(name, 1500000000);
  ::chmod(name.c_str(), 0640);
  TDocumentFile file(name);
  file.Load();
  file.Save("new\n", TFileDateMode::ActualDate);
  struct stat st {};
  ::stat(name.c_str(), &st);
  // The 0640 mode must survive a save with ActualDate.
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replace stream keeps the file's mode";

  ::chmod(dir.Path().c_str(), 0555);  // neither the folder nor the file may be written
  // The save is tried as an ordinary user. It returns 1 if the save succeeded, 3 if the date at
  // loading changed after the failure, and 0 otherwise.
  int result = RunAsOrdinaryUser([&] {
    try {
      file.Save("lost?\n", TFileDateMode::StepOneMinute);
      return 1;
    } catch (const EStreamError&) {
    }
    return file.LoadDateNs() == 1500000000LL * 1000000000LL ? 0 : 3;
  });
  ::chmod(dir.Path().c_str(), 0755);
  // Only a result other than 99 is checked, and it must be 0. The file must still hold the last
  // successful save.
  if (result != 99) EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadTestFile(name), "new\n");
}

TEST(DocumentFile, SavedDigestComparesLengthThenContent) {
  TDocumentFile file;
  // The saved text is checked equal, then different with the same length, then different with
  // another length.
  file.RememberSavedText("abc");
  EXPECT_TRUE(file.MatchesSavedText("abc"));
  EXPECT_FALSE(file.MatchesSavedText("abd"));
  EXPECT_FALSE(file.MatchesSavedText("abcd"));
}

TEST(DocumentFile, ALargeTextsDigestIsTakenWhileTheTextIsHandedOn) {
  TTempDir dir;
  std::string name = dir / "large.txt";
  // The text is kBackgroundDigestFrom bytes plus a tail, so the digest is taken in the background.
  std::string text(TDocumentFile::kBackgroundDigestFrom, 'x');
  text += "\nlast line";
  WriteTestFile(name, text);
  TDocumentFile file(name);
  std::shared_ptr<const std::string> loaded = file.LoadText();
  ASSERT_EQ(*loaded, text);
  std::weak_ptr<const std::string> held = loaded;
  loaded.reset();  // the editor takes its own copy and lets go
  // MatchesSavedText gets its answer from the finished digest, after which the loaded text must be
  // released.
  EXPECT_TRUE(file.MatchesSavedText(text));
  EXPECT_TRUE(held.expired()) << "the digest keeps the loaded text no longer than it needs it";
  // This changes one byte and keeps the length, so only the content comparison can catch it.
  text[7] = 'y';
  EXPECT_FALSE(file.MatchesSavedText(text));
}

TEST(DocumentFile, ALargeFileComesInPiecesUnlessItsConversionsDecodeIt) {
  TTempDir dir;
  const std::string ascii = [] {
    std::string t;
    while (t.size() < static_cast<size_t>(TDocumentFile::kPiecesFrom) + 12345) t += "line of plain text\r\n";
    return t;
  }();
  struct Case {
    const char* what;
    std::string bytes;
    bool inPieces;  // the text read comes in pieces
    int texts;      // texts begun (a decoded text replaces the pieces)
  } cases[] = {
      {"plain text", ascii, true, 1},
      {"UTF-8 found after the first piece", ascii + "caf\xC3\xA9\n", true, 2},
      {"UTF-16 by its mark", "\xFF\xFE" + std::string(ascii.size(), '\0'), false, 1},
      {"bytes that are no UTF-8", ascii + "caf\xE9\n", true, 1},
  };
  for (const Case& c : cases) {
    const std::string name = dir / "large.txt";
    WriteTestFile(name, c.bytes);
    TDocumentFile whole(name);
    const std::string expected = whole.Load();
    TDocumentFile file(name);
    std::string text;
    int texts = 0, pieces = 0;
    file.LoadInPieces([&](std::string_view piece, bool first) {
      // first marks the start of a new text, which replaces everything gathered so far.
      if (first) {
        text.clear();
        ++texts;
      }
      text += piece;
      ++pieces;
    });
    // The result of a whole Load of the same file is the expected text.
    EXPECT_TRUE(text == expected) << c.what;
    EXPECT_EQ(pieces > 1, c.inPieces) << c.what;
    EXPECT_EQ(texts, c.texts) << c.what;
    EXPECT_TRUE(file.MatchesSavedText(text)) << c.what;
    EXPECT_EQ(file.CheckDisk(), TDiskState::Unchanged) << c.what;
  }
}

TEST(DocumentView, ALargeFileReadInPiecesIsTheFilesTextUnmodifiedAtItsStart) {
  EnsureQtApp();
  TTempDir dir;
  std::string bytes;
  while (bytes.size() < static_cast<size_t>(TDocumentFile::kPiecesFrom)) bytes += "begin Inc(X); end;\r\n";
  // A CR LF cut in two where the first piece ends is still one line end.
  bytes.replace(TDocumentFile::kPieceSize - 1, 2, "\r\n");
  bytes += "last line without a line end";
  const std::string name = dir / "large.pas";
  WriteTestFile(name, bytes);

  TDocumentView view, whole;
  view.LoadFile(name);
  whole.SetText(bytes);
  EXPECT_TRUE(view.Text() == bytes);
  // The line count must match the count from SetText, which shows the split CR LF was counted
  // once.
  EXPECT_EQ(view.Editor()->LineCount(), whole.Editor()->LineCount());
  EXPECT_FALSE(view.Modified());
  EXPECT_FALSE(view.Editor()->CanUndo()) << "loading is no edit";
  EXPECT_EQ(view.CaretRow(), 1);
  EXPECT_EQ(view.Editor()->TopLine(), 0);
  view.Editor()->InsertText("x");
  EXPECT_TRUE(view.Modified());
  view.Frame()->Undo();
  // Undo makes the text equal to the digest again, so the view is no longer modified.
  EXPECT_FALSE(view.Modified()) << "undone back to the digest taken beside the pieces";
}

TEST(DocumentFile, AnOpenLastLineGetsTheLineEndOfTheLineBefore) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"a", "a\r\n"},
      {"a\nb", "a\nb\n"},
      {"a\r\nb\nc", "a\r\nb\nc\n"},
      {"a\nb\r\nc", "a\nb\r\nc\r\n"},
      {"a\rb", "a\rb\r"},
      {"a\r\n", "a\r\n"},
  };
  // An open last line gets the ending of the line before it, so "a\nb\r\nc" ends with "\r\n". A
  // single line gets CR LF, and empty or closed text is unchanged.
  for (const auto& c : cases) EXPECT_EQ(WithFinalLineEnd(c.in), c.out) << c.in;
}

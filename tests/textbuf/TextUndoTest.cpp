/*
 * Checks the undo log of an edit buffer: edits made through a caret attached to the log become
 * records, which may merge, and the buffer's Undo and Redo replay them, reporting the start and
 * length of the range they restore. The Editing helper loads its text first and attaches the log
 * after, so the loaded text is never a record. Later tests hand the log bad records directly. The
 * TempFolder tests point the temporary directory at a fresh folder and watch the log move into an
 * unlinked file past 64 KiB, or stay in memory with one error message when that file cannot be
 * made.
 */
#include "textbuf/TextUndo.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/MessageDialogs.h"
#include "textbuf/EditBuffer.h"
#include "textbuf/EditPos.h"
#include "tests/common/TestFiles.h"

namespace {

// A buffer with a caret position carrying the buffer's log, as an editor has.
struct Editing {
  // Declared before caret because members are built in declaration order and caret is constructed
  // from this buffer.
  TRefPtr<TEditBuffer> buffer{new TEditBuffer()};
  TEditPos caret{buffer.get()};
  explicit Editing(std::string_view text) {
    buffer->SetText(text);
    caret.AttachUndo(buffer->UndoLog());
  }
  // Inserts one character per call so typed runs can merge; an ASSERT failure inside returns from
  // this helper only, not from the calling test.
  void Type(int64_t at, std::string_view chars) {
    caret.SetPos(at);
    for (char c : chars) ASSERT_TRUE(caret.InsertText(std::string(1, c)));
  }
  std::string Text() const { return buffer->GetAllText(); }
  TTextUndo& Log() const { return *buffer->UndoLog(); }
};

TEST(TextUndo, TypedCharactersMergeIntoOneRecord) {
  Editing e("0123456789----");
  e.Type(10, "abc");
  // Three typed characters make one record: one header, the three bytes of "abc" and one trailer.
  EXPECT_EQ(e.Log().StreamSize(), TTextUndo::kHeaderSize + 3 + TTextUndo::kTrailerSize);
  int32_t start = -1, length = -1;
  // Undoing an insertion reports an empty range where the text was taken out (10, 0); redoing it
  // reports the inserted range (10, 3).
  ASSERT_TRUE(e.buffer->Undo(nullptr, start, length));
  EXPECT_EQ(e.Text(), "0123456789----");
  EXPECT_EQ(start, 10);
  EXPECT_EQ(length, 0);
  EXPECT_FALSE(e.buffer->CanUndo());
  ASSERT_TRUE(e.buffer->Redo(nullptr, start, length));
  EXPECT_EQ(e.Text(), "0123456789abc----");
  EXPECT_EQ(start, 10);
  EXPECT_EQ(length, 3);
}

TEST(TextUndo, BrokenMergesAndNonAdjacentTypingMakeSeparateRecords) {
  Editing e("0123456789");
  e.Type(1, "a");
  // After "a" at 1 the caret sits at 2, so "b" typed at 2 would be adjacent; only this break keeps
  // it a separate record.
  e.Log().BreakMerge();  // the caret moved
  e.Type(2, "b");
  // The last record ends at offset 3, so typing at 0 starts a third record.
  e.Type(0, "c");  // not adjacent
  int32_t start, length;
  ASSERT_TRUE(e.buffer->Undo(nullptr, start, length));
  EXPECT_EQ(e.Text(), "0ab123456789");
  ASSERT_TRUE(e.buffer->Undo(nullptr, start, length));
  EXPECT_EQ(e.Text(), "0a123456789");
  ASSERT_TRUE(e.buffer->Undo(nullptr, start, length));
  EXPECT_EQ(e.Text(), "0123456789");
}

TEST(TextUndo, UndoingADeletionReinsertsAndSelectsIt) {
  Editing e("0123xyz789");
  e.caret.SetPos(4);
  ASSERT_TRUE(e.caret.DeleteText(3));
  int32_t start, length;
  // The deleted "xyz" comes back at 4 and is reported as the range 4, 3.
  ASSERT_TRUE(e.buffer->Undo(nullptr, start, length));
  EXPECT_EQ(e.Text(), "0123xyz789");
  EXPECT_EQ(start, 4);
  EXPECT_EQ(length, 3);
}

TEST(TextUndo, RecordingAfterUndoDropsTheRedoRecords) {
  Editing e("abc");
  e.caret.SetPos(0);
  e.caret.InsertText("12");
  e.caret.InsertText("34");
  int32_t start, length;
  // The two calls stay separate records: this undo removes only "34", leaving "12abc" with "34" to
  // redo.
  ASSERT_TRUE(e.buffer->Undo(nullptr, start, length));
  ASSERT_TRUE(e.buffer->CanRedo());
  e.caret.SetPos(0);
  // A new record after an undo discards the pending redo, so the log now holds "12" then "Z", and
  // two undos return to "abc".
  e.caret.InsertText("Z");
  EXPECT_FALSE(e.buffer->CanRedo());
  EXPECT_FALSE(e.buffer->Redo(nullptr, start, length));
  ASSERT_TRUE(e.buffer->Undo(nullptr, start, length));
  ASSERT_TRUE(e.buffer->Undo(nullptr, start, length));
  EXPECT_EQ(e.Text(), "abc");
  EXPECT_FALSE(e.buffer->CanUndo());
}

// The X lay between a CR and an LF that were separate line ends; after the
// later deletion is undone they form one CR LF, and undoing the deletion of
// X must put it back between them.
TEST(TextUndo, ReplayReachesAnOffsetBetweenTheCharactersOfALineEnd) {
  Editing e("a\rX\nb");
  e.caret.SetPos(2);
  // Removing X at 2 leaves "a\r\nb", where the CR and LF now sit side by side.
  ASSERT_TRUE(e.caret.DeleteText(1));
  e.caret.SetPos(1);
  // Deletes that CR LF pair, leaving "ab".
  ASSERT_TRUE(e.caret.DeleteText(2));
  ASSERT_EQ(e.Text(), "ab");
  int32_t start, length;
  ASSERT_TRUE(e.buffer->Undo(nullptr, start, length));
  // The first undo restores the pair, which the buffer now reads as one CR LF line end, so offset
  // 2 lies inside a line end when the next undo puts X back.
  ASSERT_EQ(e.buffer->LineEndOf(0), leCRLF);
  ASSERT_TRUE(e.buffer->Undo(nullptr, start, length));
  EXPECT_EQ(e.Text(), "a\rX\nb");
  EXPECT_EQ(start, 2);
  EXPECT_EQ(length, 1);
  ASSERT_TRUE(e.buffer->Redo(nullptr, start, length));
  ASSERT_TRUE(e.buffer->Redo(nullptr, start, length));
  EXPECT_EQ(e.Text(), "ab");
}

TEST(TextUndo, AnOverwriteOfALongLineThatGainedATagUndoesByDeleteAndInsert) {
  // A line too long to be rebuilt as one text piece once a tag sits in it.
  Editing e(std::string(70000, 'y') + "\n");
  // Only the overwrite becomes a record and the tag does not, so one undo empties the log.
  ASSERT_TRUE(e.buffer->OverwriteText(10, "ABC", true));
  ASSERT_TRUE(e.buffer->AddLineTag(0, 5, false, 42, 1));
  int32_t start, length;
  ASSERT_TRUE(e.buffer->Undo(nullptr, start, length));
  EXPECT_EQ(e.Text(), std::string(70000, 'y') + "\n");
  EXPECT_FALSE(e.buffer->CanUndo());
  ASSERT_TRUE(e.buffer->Redo(nullptr, start, length));
  // Offsets 8 and 9 are y, 10 to 12 the redone "ABC", 13 and 14 y again.
  EXPECT_EQ(e.Text().substr(8, 7), "yyABCyy");
  EXPECT_FALSE(e.buffer->CanRedo());
}

TEST(TextUndo, ReplayAndLineEndsKeepABufferHeldByItsOwnerAlone) {
  // The owner holds the buffer without a use (count 0): the temporary
  // positions of undo, redo and EnsureLineEnd must not free it.
  auto buffer = std::make_unique<TEditBuffer>();
  buffer->SetText("ab");
  {
    // This caret borrows the buffer without taking a use, and it ends at the closing brace, before
    // any replay.
    TEditPos caret(buffer.get(), nullptr, TEditPos::TBorrowBuffer{});
    caret.AttachUndo(buffer->UndoLog());
    caret.SetPos(2);
    ASSERT_TRUE(caret.InsertText("c"));
  }
  ASSERT_EQ(buffer->RefCount(), 0);
  int32_t start, length;
  ASSERT_TRUE(buffer->Undo(nullptr, start, length));
  ASSERT_TRUE(buffer->Redo(nullptr, start, length));
  // The call returns false, yet the text ends with CR LF afterwards, and the use count is still 0.
  EXPECT_FALSE(buffer->EnsureLineEnd(nullptr, 0));
  EXPECT_EQ(buffer->GetAllText(), "abc\r\n");
  EXPECT_EQ(buffer->RefCount(), 0);
}

TEST(TextUndo, AnEmptyLogHasNothingToReplay) {
  TRefPtr<TEditBuffer> buffer(new TEditBuffer());
  EXPECT_FALSE(buffer->CanUndo());
  EXPECT_FALSE(buffer->CanRedo());
  TEditPos pos(buffer.get());
  int32_t start, length;
  // Replay takes a direction, -1 and +1 here; with no records neither can move.
  EXPECT_FALSE(buffer->UndoLog()->Replay(pos, -1, start, length));
  EXPECT_FALSE(buffer->UndoLog()->Replay(pos, +1, start, length));
}

TEST(TextUndo, ABadRecordFailsAndLeavesTheCursor) {
  Editing e("abcdef");
  e.caret.SetPos(0);
  e.caret.InsertText("12");
  // An overwrite whose old text does not have the new text's length, and a
  // kind that is never written: neither may be replayed.
  e.Log().Record(ukOverwrite, 0, "abc", "12");
  // Saved to show that a record which cannot be replayed leaves the log's cursor where it was.
  const int64_t cursor = e.Log().Cursor();
  int32_t start, length;
  EXPECT_FALSE(e.buffer->Undo(nullptr, start, length));
  EXPECT_EQ(e.Log().Cursor(), cursor);
  e.Log().Record(static_cast<TUndoKind>(6), 0, {}, "x");
  EXPECT_FALSE(e.buffer->Undo(nullptr, start, length));
  // Neither bad record changed the text, which still holds the one good insertion.
  EXPECT_EQ(e.Text(), "12abcdef");
  // A deletion past the end of the text cannot be replayed either.
  e.Log().Record(ukInsert, 500, {}, "x");
  EXPECT_FALSE(e.buffer->Undo(nullptr, start, length));
}

// Lists entries whose names begin with "und" (rfind at position 0 tests a prefix); a folder that
// cannot be opened gives an empty list.
std::vector<std::string> UndoFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* entry = readdir(d))
      if (std::string(entry->d_name).rfind("und", 0) == 0) names.push_back(entry->d_name);
    closedir(d);
  }
  return names;
}

// Counts the open descriptors of this process that point at deleted "und" files.
int OpenDeletedUndoFiles(const std::string& folder) {
  int count = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(d)) {
      char target[4096];
      std::string link = std::string("/proc/self/fd/") + entry->d_name;
      // readlink writes no terminator, so one byte is kept free and set to 0 below.
      ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      target[n] = 0;
      std::string t(target);
      if (t.rfind(folder + "/und", 0) == 0 && t.find("(deleted)") != std::string::npos) ++count;
    }
    closedir(d);
  }
  return count;
}

class TempFolder : public ::testing::Test {
protected:
  // Members are built in order: the folder, then the override that makes it the temporary
  // directory, then its path as a string.
  TTempDir dir_{"textbuf-undo"};
  TTmpDirOverride tmp_{dir_.Path().string()};
  std::string folder_ = dir_.Path().string();
};

TEST_F(TempFolder, ALogPast64KiBMovesToAnUnlinkedFileAndKeepsWorking) {
  {
    Editing e("start\n");
    e.caret.SetPos(0);
    // 80 insertions of 1001 bytes, about 80 KB, pass the 64 KiB at which the log spills.
    for (int i = 0; i < 80; ++i) ASSERT_TRUE(e.caret.InsertText(std::string(1000, static_cast<char>('a' + i % 26)) + "\n"));
    EXPECT_TRUE(e.Log().Spilled());
    EXPECT_TRUE(UndoFilesIn(folder_).empty()) << "the file has no name from the start";
    // Exactly one open descriptor points at an unlinked "und" file, while the folder lists no such
    // name.
    EXPECT_EQ(OpenDeletedUndoFiles(folder_), 1);
    int32_t start, length;
    for (int i = 0; i < 80; ++i) ASSERT_TRUE(e.buffer->Undo(nullptr, start, length)) << i;
    EXPECT_EQ(e.Text(), "start\n");
    for (int i = 0; i < 80; ++i) ASSERT_TRUE(e.buffer->Redo(nullptr, start, length)) << i;
    // 80 inserted lines plus the "start" line.
    EXPECT_EQ(e.buffer->LineCount(), 81);
  }
  EXPECT_EQ(OpenDeletedUndoFiles(folder_), 0) << "the log's file closes with the log";
}

TEST_F(TempFolder, ARecordLargerThanTheWriteTailGoesOutWholeAmongSmallOnes) {
  Editing e("start\n");
  e.Type(0, "ab");
  std::string big;
  while (big.size() < (3u << 19)) big += "0123456789abcdef\r\n";
  // Offset 1 lies between the typed "a" and "b", so the paste lands inside that earlier text as a
  // record of its own.
  e.caret.SetPos(1);
  ASSERT_TRUE(e.caret.InsertText(big));
  EXPECT_TRUE(e.Log().Spilled());
  const std::string pasted = "a" + big + "bstart\n";
  e.Type(0, "xy");
  int32_t start, length;
  // The three records come off newest first: "xy", the paste, then "ab".
  ASSERT_TRUE(e.buffer->Undo(nullptr, start, length));
  EXPECT_EQ(e.Text(), pasted);
  ASSERT_TRUE(e.buffer->Undo(nullptr, start, length));
  EXPECT_EQ(e.Text(), "abstart\n");
  ASSERT_TRUE(e.buffer->Undo(nullptr, start, length));
  EXPECT_EQ(e.Text(), "start\n");
  EXPECT_FALSE(e.buffer->CanUndo());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(e.buffer->Redo(nullptr, start, length)) << i;
  EXPECT_EQ(e.Text(), "xy" + pasted);
}

TEST_F(TempFolder, AFailedSpillReportsOnceAndStaysInMemory) {
  TRecordingMessageSink messages;
  TScopedMessageSink scope(messages);
  // A TMPDIR that does not exist makes creating the spill file fail.
  setenv("TMPDIR", (folder_ + "/missing").c_str(), 1);
  Editing e("");
  e.caret.SetPos(0);
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(e.caret.InsertText(std::string(1000, 'x')));
  // 200 KB of insertions stay past the threshold for many records, yet only one error is shown.
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].Type, TMsgDlgType::mtError);
  EXPECT_NE(messages.Texts()[0].find("undo file"), std::string::npos) << messages.Texts()[0];
  EXPECT_FALSE(e.Log().Spilled());
  int32_t start, length;
  // Every record is still replayable from memory.
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(e.buffer->Undo(nullptr, start, length));
  EXPECT_EQ(e.Text(), "");
}

}  // namespace

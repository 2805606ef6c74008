// Replace all of tens of thousands of ranges in one edit of the buffer: the
// lines' starts follow (the index learns all new lengths at once), and the
// one step of undo, whose records pass through the log's file in many
// pieces of its write tail, gives back the exact bytes, as redo gives back
// the replaced ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/TestFiles.h"
#include "textbuf/BulkReplace.h"
#include "textbuf/EditBuffer.h"
#include "textbuf/TextUndo.h"

namespace {

// Lines with none, one or two matches, blank runs and both line ends, over
// several blocks of the line index.
std::string MakeText() {
  std::string text;
  for (int i = 0; i < 30000; ++i) {
    switch (i % 5) {
      case 0: text += "  line " + std::to_string(i) + " QXQ := QXQ;\n"; break;
      case 1: text += "\t\t        indented QXQ\r\n"; break;
      case 2: text += "no match here\n"; break;
      case 3: text += "QXQ\n"; break;
      default: text += "\n"; break;
    }
  }
  return text + "last QXQ";
}

std::string Replaced(std::string text, const std::string& find, const std::string& by) {
  for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + by.size()))
    text.replace(at, find.size(), by);
  return text;
}

void ExpectLineStarts(const TEditBuffer& buffer, const std::string& text) {
  int32_t line = 0;
  for (size_t start = 0; start <= text.size(); ++line) {
    ASSERT_EQ(buffer.LineStart(line), static_cast<int32_t>(start)) << "line " << line;
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  ASSERT_EQ(buffer.LineCount(), line + 1);
}

TEST(BulkReplaceUndo, ManyRangesUndoAndRedoToTheExactBytes) {
  TTempDir dir{"textbuf-bulk-undo"};
  TTmpDirOverride tmp{dir.Path().string()};
  const std::string text = MakeText();
  std::vector<TBufferRange> ranges;
  for (size_t at = text.find("QXQ"); at != std::string::npos; at = text.find("QXQ", at + 3))
    ranges.push_back({static_cast<int32_t>(at), 3});
  // Longer (a deletion and an insertion each), shorter, and of the same
  // length (an overwrite each).
  for (const std::string by : {"Quill", "Q", "abc"}) {
    SCOPED_TRACE(by);
    TRefPtr<TEditBuffer> buffer{new TEditBuffer()};
    buffer->SetText(text);
    TTextUndo* log = buffer->UndoLog();
    log->BeginGroup();
    ASSERT_TRUE(TBulkReplace::Replace(*buffer, ranges, by, log));
    log->EndGroup();
    const std::string expected = Replaced(text, "QXQ", by);
    ASSERT_EQ(buffer->GetAllText(), expected);
    ExpectLineStarts(*buffer, expected);
    EXPECT_TRUE(log->Spilled());
    if (by.size() > 3) EXPECT_GT(log->StreamSize(), int64_t{1} << 20) << "the records pass through two write tails";
    int32_t start = 0, length = 0;
    ASSERT_TRUE(buffer->Undo(nullptr, start, length));
    ASSERT_EQ(buffer->GetAllText(), text);
    ExpectLineStarts(*buffer, text);
    EXPECT_FALSE(buffer->CanUndo());
    ASSERT_TRUE(buffer->Redo(nullptr, start, length));
    ASSERT_EQ(buffer->GetAllText(), expected);
  }
}

}  // namespace

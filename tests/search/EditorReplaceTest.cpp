// Replace all in the editing control, where every match is replaced in one
// edit of the buffer: the text agrees with replacing one match after the
// other in a string, over every kind of line end and with line ends in the
// find and replace texts; one undo gives back the exact bytes and redo the
// result; bookmarks stay on their lines; a change of the text from another
// view while the matches are sought stops the command.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/MessageDialogs.h"
#include "search/EditorReplace.h"
#include "search/FindReplace.h"
#include "tests/search/SearchTestTarget.h"
#include "tests/search/ShownView.h"
#include "textbuf/BulkReplace.h"
#include "textbuf/EditBuffer.h"
#include "textbuf/TextEditor.h"
#include "view/BookmarkList.h"

namespace {

std::unique_ptr<TTextEditor> shownEditor(const std::string& text) {
  auto editor = shownView<TTextEditor>(text);
  editor->SetSelection(0, 0);
  return editor;
}

std::string allText(TTextEditor& editor) {
  std::string text;
  editor.GetAllText(text);
  return text;
}

TTxFindInfo request(const std::string& find, uint16_t options, uint8_t flags) {
  TTxFindInfo r;
  r.FindText = find;
  r.Options = options;
  r.Flags = flags;
  return r;
}

struct EditorCase {
  const char* name;
  std::string text;
  std::string find;
  std::string replace;
  uint16_t options;
  uint8_t flags;
};

// LF CR is one line end to the buffer and two to a string searched as a
// block: the texts searched for empty matches have none.
const std::string kMixed = "ab cd ab\r\nab\n\rab\rxab\n\r\nlast ab";
const std::string kMixedNoLfCr = "ab cd ab\r\nab\rab\nxab\r\n\r\nlast ab";
const std::string kCrLf = "program Demo;\r\n  x := ab + 12;\r\n\r\nabab end.\r\n";

// Long runs of blanks are held as counts, not as characters.
const std::string kIndented = std::string(40, ' ') + "ab cd\n" + "x" + std::string(40, ' ') + "ab\n" + "ab" +
                              std::string(35, ' ') + "\n";

const EditorCase kEditorCases[] = {
    {"growing, mixed line ends", kMixed, "ab", "xyz", frDown | frMatchCase, 0},
    {"shrinking to nothing", kMixed, "ab", "", frDown | frMatchCase, 0},
    {"same length, recorded as overwrites", kMixed, "ab", "AB", frDown | frMatchCase, 0},
    {"case folded", kCrLf, "AB", "-", frDown, 0},
    {"quote every line", kCrLf, "^", "> ", frDown | frMatchCase, ffRegExp},
    {"empty matches", kMixedNoLfCr, "x*", "-", frDown | frMatchCase, ffRegExp},
    {"line ends stay out of the match", kCrLf, "[a-z;.]+$", "#", frDown | frMatchCase, ffRegExp},
    {"upwards", kMixed, "ab", "xyz", frMatchCase, 0},
    {"find text across a line end", kCrLf, ";\r\n", "!", frDown | frMatchCase, 0},
    {"joining lines", "a\nb\nc\n", "\n", "", frDown | frMatchCase, 0},
    {"splitting at a match", kMixed, "ab", "a\r\nb", frDown | frMatchCase, 0},
    {"the second half of a CR LF", kCrLf, "\nab", "\n>", frDown | frMatchCase, 0},
    {"inside runs of blanks", kIndented, "    ", "\t", frDown | frMatchCase, 0},
    {"same length beside runs of blanks", kIndented, "ab", "AB", frDown | frMatchCase, 0},
};

TEST(EditorReplaceAll, AgreesWithReplacingInAStringAndUndoesToTheSameBytes) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  for (const EditorCase& c : kEditorCases) {
    SCOPED_TRACE(c.name);
    TStringTarget expected(c.text);
    TTextSearch search;
    TTxFindInfo forString = request(c.find, c.options, c.flags);
    if (!(c.options & frDown)) expected.selStart = static_cast<int64_t>(c.text.size());
    const int expectedCount = ReplaceText(expected, search, forString, c.replace, true);
    ASSERT_GT(expectedCount, 0);

    auto editor = shownEditor(c.text);
    if (!(c.options & frDown)) editor->SetSelection(0, static_cast<int64_t>(c.text.size()));
    TEditorReplaceTarget target(editor.get());
    TTxFindInfo forEditor = request(c.find, c.options, c.flags);
    EXPECT_EQ(ReplaceText(target, search, forEditor, c.replace, true), expectedCount);
    EXPECT_EQ(allText(*editor), expected.text);
    std::string fault;
    EXPECT_TRUE(editor->Buffer()->CheckIntegrity(&fault)) << fault;
    EXPECT_EQ(editor->CaretPos(), expected.selStart) << "the caret ends behind the replacement made last";

    ASSERT_TRUE(editor->Undo());
    EXPECT_EQ(allText(*editor), c.text) << "one step of undo";
    EXPECT_FALSE(editor->CanUndo());
    ASSERT_TRUE(editor->Redo());
    EXPECT_EQ(allText(*editor), expected.text);
    EXPECT_TRUE(editor->Buffer()->CheckIntegrity(&fault)) << fault;
  }
}

TEST(EditorReplaceAll, TheBufferRefusesRangesOutOfOrder) {
  auto editor = shownEditor("ab ab ab\n");
  const TBufferRange cases[][2] = {
      {{3, 2}, {0, 2}},   // descending
      {{0, 2}, {1, 2}},   // overlapping
      {{6, 2}, {8, 2}},   // past the end
  };
  for (const auto& ranges : cases) {
    EXPECT_FALSE(TBulkReplace::Replace(*editor->Buffer(), ranges, "x", editor->Buffer()->UndoLog()));
    EXPECT_EQ(allText(*editor), "ab ab ab\n");
    EXPECT_FALSE(editor->CanUndo());
  }
}

TEST(EditorReplaceAll, BookmarksStayOnTheirLines) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  const std::string text = "a1 a2\nb3 a\nb4 a5 a6\n\nb7 a\n";
  auto editor = shownEditor(text);
  TBookmarkList* marks = editor->Buffer()->MarkerList();
  ASSERT_NE(marks, nullptr);
  // Bookmarks 1 to 4 at the starts of lines 2 to 5.
  const int64_t lineStarts[] = {6, 11, 20, 21};
  for (int id = 1; id <= 4; ++id) marks->SetMarker(id, 0, lineStarts[id - 1]);
  TEditorReplaceTarget target(editor.get());
  TTextSearch search;
  TTxFindInfo r = request("a", frDown | frMatchCase, 0);
  EXPECT_EQ(ReplaceText(target, search, r, "xyz", true), 6);
  ASSERT_EQ(allText(*editor), "xyz1 xyz2\nb3 xyz\nb4 xyz5 xyz6\n\nb7 xyz\n");
  const int64_t newStarts[] = {10, 17, 30, 31};
  for (int id = 1; id <= 4; ++id) EXPECT_EQ(marks->FindMarker(id, -1)->Offset, newStarts[id - 1]) << id;
  ASSERT_TRUE(editor->Undo());
  for (int id = 1; id <= 4; ++id) EXPECT_EQ(marks->FindMarker(id, -1)->Offset, lineStarts[id - 1]) << id;
}

TEST(EditorReplaceAll, TheViewStaysWhereItWas) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  // Matches on lines 100 and 155; the window shows line 150 on and so the
  // replacement made last, where the caret goes.
  std::string text;
  for (int i = 0; i < 300; ++i) text += i == 100 || i == 155 ? "a\n" : "x\n";
  auto editor = shownEditor(text);
  editor->SetTopLine(150);
  // The progress moves the scroll bar's thumb; here the change alone counts.
  struct TWithoutProgress : TEditorReplaceTarget {
    using TEditorReplaceTarget::TEditorReplaceTarget;
    void ShowProgress(int) override {}
  } target(editor.get());
  TTextSearch search;
  TTxFindInfo r = request("a", frDown | frMatchCase, 0);
  EXPECT_EQ(ReplaceText(target, search, r, "bb", true), 2);
  EXPECT_EQ(editor->TopLine(), 150);
}

TEST(EditorReplaceAll, MoreMatchesThanOneBatch) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  constexpr int kLines = 70000;
  std::string text, expected;
  for (int i = 0; i < kLines; ++i) {
    text += "ab\n";
    expected += "axyz\n";
  }
  auto editor = shownEditor(text);
  TBookmarkList* marks = editor->Buffer()->MarkerList();
  marks->SetMarker(1, 0, 3 * (kLines - 1));  // the last line's start
  TEditorReplaceTarget target(editor.get());
  TTextSearch search;
  TTxFindInfo r = request("b", frDown | frMatchCase, 0);
  EXPECT_EQ(ReplaceText(target, search, r, "xyz", true), kLines);
  EXPECT_EQ(allText(*editor), expected);
  EXPECT_EQ(marks->FindMarker(1, -1)->Offset, 5 * (kLines - 1));
  EXPECT_EQ(editor->CaretPos(), static_cast<int64_t>(expected.size()) - 1);
}

TEST(EditorReplaceAll, AChangeFromAnotherViewStopsItUnchanged) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  std::string text;
  for (int i = 0; i < 300; ++i) text += "a\n";
  auto editor = shownEditor(text);
  // A second view of the same document, which the command does not block.
  auto other = shownEditor("");
  other->SetBuffer(editor->Buffer());
  other->SetSelection(0, 0);
  TEditorReplaceTarget target(editor.get());
  int statuses = 0;
  target.OnStatus = [&](const std::string&) {
    if (++statuses == 2) other->InsertText("zz");
  };
  TTextSearch search;
  TTxFindInfo r = request("a", frDown | frMatchCase, 0);
  EXPECT_EQ(ReplaceText(target, search, r, "b", true), 0);
  EXPECT_EQ(allText(*editor), "zz" + text) << "the matches found no longer fit the text";
  EXPECT_EQ(sink.Texts().back(), "Replace operation aborted!");
}

}  // namespace

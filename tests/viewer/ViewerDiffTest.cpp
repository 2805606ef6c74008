// The viewer showing a comparison: the merged text with its markers, the
// walk from change to change with its message at either end, the Diff menu
// (swap, the files shown on their own, compare again) and unreadable files.
#include <gtest/gtest.h>

#include <QAction>

#include "platform/MessageDialogs.h"
#include "tests/common/QtTestApp.h"
#include "tests/common/TestFiles.h"
#include "textbuf/TextEditor.h"
#include "view/CustomScrivel.h"
#include "viewer/UFileViewer.h"

namespace {

constexpr const char* kSourceText = "a1\r\nbeta\r\nc3\r\nc4\r\nc5\r\nold line\r\nc6\r\nc7\r\n";
constexpr const char* kDestinationText = "a1\r\n BETA\r\nc3\r\nc4\r\nc5\r\nc6\r\nnew line\r\nc7\r\n";

// Members are built in declaration order, so the Qt application and the temporary folder exist
// before the paths and the viewer. Messages go to sink through TScopedMessageSink for the
// fixture's lifetime.
struct ViewerDiffFixture : testing::Test {
  ViewerDiffFixture() {
    WriteTestFile(source, kSourceText);
    WriteTestFile(destination, kDestinationText);
  }

  // Converts the caret offset to a line and expects column 0, because walking places the caret at
  // the start of a line.
  int64_t caretLine() {
    int64_t line = -1;
    int32_t column = -1;
    viewer.CurrentView()->OffsetToLine(viewer.CurrentView()->CaretPos(), line, column);
    EXPECT_EQ(column, 0);
    return line;
  }
  // Looks up the Next change action by its object name.
  bool walkingEnabled() { return viewer.findChild<QAction*>("mnNextChange")->isEnabled(); }

  QApplication& app = EnsureQtApp();
  TTempDir dir;
  std::string source = dir / "old.txt";
  std::string destination = dir / "new.txt";
  TRecordingMessageSink sink;
  TScopedMessageSink scoped{sink};
  TFViewer viewer;
};

TEST_F(ViewerDiffFixture, ShowsTheMergedTextWithoutAFileAndWalksTheChanges) {
  TViewerOptions options;
  options.Diff = true;
  options.DiffFiles = {source, destination};
  ASSERT_EQ(viewer.Start(options), -1);
  EXPECT_EQ(viewer.ShownText(),
            "  |a1\r\nW | BETA\r\n  |c3\r\n  |c4\r\n  |c5\r\n< |old line\r\n  |c6\r\n> |new line\r\n  |c7\r\n");
  // The merged text belongs to no file, so FileName is empty.
  EXPECT_TRUE(viewer.FileName().empty());
  EXPECT_EQ(viewer.ViewMode(), vmText);
  EXPECT_FALSE(viewer.EditMode());
  EXPECT_EQ(viewer.HighlighterName(), "diff");
  EXPECT_TRUE(viewer.ShowsComparison());
  EXPECT_TRUE(walkingEnabled());
  EXPECT_TRUE(sink.Texts().empty());

  // Forward from the top through every change, then the message; the caret stays.
  for (int64_t expected : {1, 5, 7}) {
    viewer.mnDiffWalkClick(+1);
    EXPECT_EQ(caretLine(), expected);
  }
  EXPECT_TRUE(viewer.CurrentView()->CaretKeys());
  viewer.mnDiffWalkClick(+1);
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0], "No more changes.");
  EXPECT_EQ(caretLine(), 7);
  for (int64_t expected : {5, 1}) {
    viewer.mnDiffWalkClick(-1);
    EXPECT_EQ(caretLine(), expected);
  }
  viewer.mnDiffWalkClick(-1);
  EXPECT_EQ(sink.Texts().size(), 2u);
  EXPECT_EQ(caretLine(), 1);
}

TEST_F(ViewerDiffFixture, SwapShowsTheOtherDirectionAndEitherFileShowsOnItsOwn) {
  ASSERT_TRUE(viewer.ShowComparison(source, destination));
  viewer.mnDiffWalkClick(+1);
  // Swapping exchanges the files, so deletions become insertions, and the 'W' line now shows
  // "beta", the new destination's text.
  viewer.mnDiffSwitchClick(3);  // swap
  EXPECT_EQ(viewer.DiffSource(), destination);
  EXPECT_EQ(viewer.DiffDestination(), source);
  EXPECT_EQ(viewer.ShownText(),
            "  |a1\r\nW |beta\r\n  |c3\r\n  |c4\r\n  |c5\r\n> |old line\r\n  |c6\r\n< |new line\r\n  |c7\r\n");
  EXPECT_EQ(caretLine(), 0);  // a new comparison starts at the top

  // Choice 2 shows the current source on its own, without a highlighter and with walking disabled.
  viewer.mnDiffSwitchClick(2);  // the source, now the former destination
  EXPECT_EQ(viewer.FileName(), destination);
  EXPECT_EQ(viewer.ShownText(), kDestinationText);
  EXPECT_TRUE(viewer.HighlighterName().empty());
  EXPECT_FALSE(walkingEnabled());
  EXPECT_TRUE(viewer.ShowsComparison());  // the Diff menu stays to come back

  viewer.mnDiffSwitchClick(1);
  EXPECT_EQ(viewer.FileName(), source);
  EXPECT_EQ(viewer.ShownText(), kSourceText);

  // Choice 0 returns to the merged text, where walking is enabled again.
  viewer.mnDiffSwitchClick(0);
  EXPECT_TRUE(viewer.FileName().empty());
  EXPECT_EQ(viewer.ShownText().substr(0, 12), "  |a1\r\nW |be");
  EXPECT_TRUE(walkingEnabled());
}

TEST_F(ViewerDiffFixture, AMissingFileIsNamedAndLeavesTheShownTextAlone) {
  const std::string missing = dir / "gone.txt";
  TViewerOptions options;
  options.Diff = true;
  options.DiffFiles = {source, missing};
  viewer.Start(options);
  // A missing file gives two messages: first not found, then not loaded.
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"File \"" + missing + "\" not found!",
                                                     "File \"" + missing + "\" not loaded!"}));
  EXPECT_TRUE(viewer.ShownText().empty());
  EXPECT_FALSE(viewer.ShowsComparison());

  ASSERT_TRUE(viewer.ShowComparison(source, destination));
  const std::string shown = viewer.ShownText();
  // A failed ShowComparison answers false and keeps the previous comparison, both its text and its
  // source.
  EXPECT_FALSE(viewer.ShowComparison(missing, destination));
  EXPECT_EQ(viewer.ShownText(), shown);
  EXPECT_EQ(viewer.DiffSource(), source);
}

TEST_F(ViewerDiffFixture, UnsavedEditsAreAskedAboutBeforeTheComparisonReplacesThem) {
  ASSERT_TRUE(viewer.ShowComparison(source, destination));
  viewer.mnDiffSwitchClick(2);
  viewer.SetEditMode(true);
  viewer.Editor()->SetText("edited\r\n");
  viewer.Editor()->SetModified(true);
  // The queued Cancel answers the question about unsaved edits, so the comparison is refused, and
  // edit mode and the shown file stay as they were.
  sink.QueueAnswer(mrCancel);
  EXPECT_FALSE(viewer.ShowComparison(source, destination));
  EXPECT_TRUE(viewer.EditMode());
  EXPECT_EQ(viewer.FileName(), source);
}

}  // namespace

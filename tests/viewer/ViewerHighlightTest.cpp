// The highlighter of the Text and Dump presentations: "-high" first, else
// the register's choice by content and extension; none in Hex, and the
// editing view gets the same one.
#include <gtest/gtest.h>

#include "highlight/CustomHighlighter.h"
#include "platform/MessageDialogs.h"
#include "tests/common/QtTestApp.h"
#include "tests/common/TestFiles.h"
#include "textbuf/TextEditor.h"
#include "viewer/UFileViewer.h"

namespace {

// Answers the highlighter's name, or "(none)" when the view or its highlighter is null, so the
// cases compare names only.
std::string highlighterOf(TCustomScrivel* view) {
  return view && view->Highlighter() ? view->Highlighter()->HighlighterName() : std::string("(none)");
}

// Messages are recorded by the sink instead of being shown.
struct ViewerHighlightFixture : testing::Test {
  QApplication& app = EnsureQtApp();
  TTempDir dir;
  TRecordingMessageSink sink;
  TScopedMessageSink scoped{sink};
};

TEST_F(ViewerHighlightFixture, ChosenByOptionContentAndExtension) {
  const std::string pascal = "{ A licence comment\n  of some lines }\nunit Shapes;\ninterface\nimplementation\nend.\n";
  const std::string c = "#include <stdio.h>\nint main(void) { return 0; }\n";
  // The Pascal text opens with a multi-line brace comment before "unit", so detection by content
  // is tested past a leading comment. An unknown "-high" name leaves no highlighter.
  struct Case {
    const char* File;
    std::string Text;
    const char* High;
    const char* Expected;
  } cases[] = {
      {"Shapes.pas", pascal, "", "Pascal"},
      {"main.c", c, "", "C"},
      {"main.c", "int main(void) { return 0; }\n", "", "C"},  // by extension alone
      {"notes.pas", "Shopping list\n", "", "(none)"},            // the content decides
      {"README", pascal, "", "Pascal"},                          // no extension: content only
      {"Shapes.pas", pascal, "c", "C"},                          // "-high" wins, any case
      {"Shapes.pas", pascal, "NoSuchKind", "(none)"},
  };
  // Each case uses a fresh viewer with AutoRefresh off, so no choice carries over from an earlier
  // case.
  for (const Case& k : cases) {
    const std::string file = dir / k.File;
    WriteTestFile(file, k.Text);
    TViewerOptions options;
    options.FileName = file;
    options.Highlighter = k.High;
    options.AutoRefresh = false;
    TFViewer viewer;
    viewer.Start(options);
    EXPECT_EQ(highlighterOf(viewer.CurrentView()), k.Expected) << k.File << " -high " << k.High;
  }
}

TEST_F(ViewerHighlightFixture, FollowsThePresentationAndTheEditingView) {
  const std::string file = dir / "Shapes.pas";
  WriteTestFile(file, "unit Shapes;\ninterface\nimplementation\nend.\n");
  TFViewer viewer;
  ASSERT_TRUE(viewer.LoadFile(file));
  TCustomScrivel* text = viewer.CurrentView();
  EXPECT_EQ(highlighterOf(text), "Pascal");
  // Hex removes the highlighter from the text view itself, not only from the shown view; going
  // back to Text chooses it again.
  viewer.SetViewMode(vmHex);
  EXPECT_EQ(highlighterOf(viewer.CurrentView()), "(none)");
  EXPECT_EQ(highlighterOf(text), "(none)");
  viewer.SetViewMode(vmText);
  EXPECT_EQ(highlighterOf(viewer.CurrentView()), "Pascal");
  viewer.SetEditMode(true);
  // In edit mode the current view is the editor, and it gets the same highlighter.
  EXPECT_EQ(viewer.CurrentView(), viewer.Editor());
  EXPECT_EQ(highlighterOf(viewer.Editor()), "Pascal");
  // Another file chooses again.
  viewer.SetEditMode(false);
  const std::string cFile = dir / "main.h";
  WriteTestFile(cFile, "#define ONE 1\n");
  // Loading another file replaces Pascal with that file's own choice.
  ASSERT_TRUE(viewer.LoadFile(cFile));
  EXPECT_EQ(highlighterOf(viewer.CurrentView()), "C");
}

}  // namespace

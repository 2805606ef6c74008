// "-autosize" and "-clip -auto": the window shrinks to its text once shown,
// never grows, and keeps its size for an empty text or one taller than the
// screen.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>

#include "platform/MessageDialogs.h"
#include "tests/common/QtTestApp.h"
#include "tests/common/TestFiles.h"
#include "view/CustomScrivel.h"
#include "viewer/UFileViewer.h"

namespace {

struct ViewerFitFixture : testing::Test {
  QApplication& app = EnsureQtApp();
  TTempDir dir;
  TRecordingMessageSink sink;
  TScopedMessageSink scoped{sink};
};

TEST_F(ViewerFitFixture, AutosizeShrinksToTheTextOnlyWhenItFitsTheScreen) {
  struct Case {
    const char* Name;
    std::string Text;
    bool Shrinks;
  } cases[] = {
      {"short.txt", "one\ntwo\nthree\n", true},
      {"empty.txt", "", false},
      {"tall.txt", std::string(2000, '\n'), false},
  };
  for (const Case& k : cases) {
    const std::string file = dir / k.Name;
    WriteTestFile(file, k.Text);
    TViewerOptions options;
    options.FileName = file;
    options.AutoSize = true;
    options.AutoRefresh = false;
    TFViewer viewer;
    viewer.resize(700, 500);
    viewer.Start(options);
    viewer.show();
    TCustomScrivel* view = viewer.CurrentView();
    if (!k.Shrinks) {
      EXPECT_EQ(viewer.size(), QSize(700, 500)) << k.Name;
      continue;
    }
    EXPECT_LT(viewer.height(), 500) << k.Name;
    EXPECT_LT(viewer.width(), 700) << k.Name;
    // The text fits whole, with at least 360 pixels of width and a spare line.
    EXPECT_GE(view->TextRect().width(), 360);
    EXPECT_GE(view->TextRect().height(), 4 * view->LineHeight());
    EXPECT_LT(view->TextRect().height(), 4 * view->LineHeight() + 40);
    EXPECT_FALSE(view->verticalScrollBar()->isVisible());
  }
}

TEST_F(ViewerFitFixture, ClipboardTextFitsWithAuto) {
  QGuiApplication::clipboard()->setText("clipboard line\n");
  TViewerOptions options;
  options.Clipboard = true;
  options.ClipboardAutoSize = true;
  TFViewer viewer;
  viewer.resize(700, 500);
  viewer.Start(options);
  viewer.show();
  EXPECT_EQ(viewer.ShownText(), "clipboard line\n");
  EXPECT_LT(viewer.height(), 500);
}

}  // namespace

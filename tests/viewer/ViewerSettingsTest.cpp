// The viewer's stored settings: read when the main viewer is made and
// applied to its views, kept in range, written back at close; the view
// toggles reach the view that becomes current.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWheelEvent>

#include "files/SimpleRegIniFile.h"
#include "platform/MessageDialogs.h"
#include "tests/common/QtTestApp.h"
#include "tests/common/TestFiles.h"
#include "textbuf/TextEditor.h"
#include "view/CustomScrivel.h"
#include "viewer/UFileViewer.h"

namespace {

// Erasing the "Default" section both before and after each test means every test starts with no
// stored values and leaves none for the next one. The viewer reads the same store through the same
// registry key.
struct ViewerSettingsFixture : testing::Test {
  ViewerSettingsFixture() { settings.EraseSection("Default"); }
  ~ViewerSettingsFixture() override { settings.EraseSection("Default"); }

  // Members are initialised in the order they are declared, so the Qt application exists before
  // the sink, the settings and any viewer built in a test body.
  QApplication& app = EnsureQtApp();
  TTempDir dir;
  TRecordingMessageSink sink;
  // Declared after the sink it refers to, so it is built after the sink and destroyed before it.
  TScopedMessageSink scoped{sink};
  TSimpleRegIniFile settings{kViewerRegistryKey};
};

TEST_F(ViewerSettingsFixture, StoredValuesAreReadAppliedAndWrittenBack) {
  // All values are stored before the viewer is constructed below. A stored "640,480," is expected
  // to give a 640 by 480 window.
  settings.WriteString("Default", "WinSize", "640,480,");
  settings.WriteString("Default", "Font", "\"DejaVu Sans Mono\",13,1,b,$000000");
  settings.WriteBool("Default", "ShowGutter", true);
  settings.WriteBool("Default", "ShowLineEnds", true);
  settings.WriteBool("Default", "ShowCurLine", true);
  settings.WriteBool("Default", "SimpleClose", true);
  settings.WriteBool("Default", "AutoIndent", false);
  settings.WriteBool("Default", "SmartTab", false);
  settings.WriteBool("Default", "UseTab", true);
  TFViewer viewer;
  EXPECT_EQ(viewer.size(), QSize(640, 480));
  // A shown gutter is expected to be 8 wide. Once it is hidden below, it is expected to be 2 wide.
  EXPECT_EQ(viewer.CurrentView()->GutterWidth(), 8);
  // The test reads the family, the point size and the bold flag from the stored font. The other
  // fields are not checked.
  EXPECT_EQ(viewer.CurrentView()->font().family(), "DejaVu Sans Mono");
  EXPECT_EQ(viewer.CurrentView()->font().pointSize(), 13);
  EXPECT_TRUE(viewer.CurrentView()->font().bold());
  // A shown current line has its own colour, different from the view's Color(). Hiding it makes
  // the two equal.
  EXPECT_NE(viewer.CurrentView()->CurLineColor(), viewer.CurrentView()->Color());

  // The editing view made later takes the font and the editing options.
  const std::string file = dir / "a.txt";
  WriteTestFile(file, "text\n");
  // The edit-mode checks below need a loaded file, so the test stops here if loading fails.
  ASSERT_TRUE(viewer.LoadFile(file));
  viewer.SetEditMode(true);
  EXPECT_EQ(viewer.Editor()->font().pointSize(), 13);
  EXPECT_EQ(viewer.Editor()->GutterWidth(), 8);
  EXPECT_FALSE(viewer.Editor()->AutoIndent());
  EXPECT_FALSE(viewer.Editor()->SmartTab());
  EXPECT_TRUE(viewer.Editor()->UseTab());
  // Leaving edit mode sends the toggles below to the viewing view.
  viewer.SetEditMode(false);

  viewer.SetShowGutter(false);
  EXPECT_EQ(viewer.CurrentView()->GutterWidth(), 2);
  viewer.SetShowCurLine(false);
  EXPECT_EQ(viewer.CurrentView()->CurLineColor(), viewer.CurrentView()->Color());
  // The stored value is false before WriteSettings is called, so the toggle is written at once.
  // The default of true would show if nothing had been stored.
  EXPECT_FALSE(settings.ReadBool("Default", "ShowGutter", true));
  viewer.resize(700, 500);
  viewer.WriteSettings();
  EXPECT_EQ(settings.ReadString("Default", "WinSize", ""), "700,500,");
  // rfind at position 0 returns 0 only for a prefix. The stored font must begin with its family
  // and size, and the rest is free; on failure the whole value is printed.
  EXPECT_EQ(settings.ReadString("Default", "Font", "").rfind("\"DejaVu Sans Mono\",13,", 0), 0u)
      << settings.ReadString("Default", "Font", "");
  // A value the viewer read at start survives WriteSettings.
  EXPECT_TRUE(settings.ReadBool("Default", "SimpleClose", false));
}

TEST_F(ViewerSettingsFixture, ValuesOutOfRangeAreBroughtIntoIt) {
  // A width of 99999 and a height of 3 are out of range, as is a point size of 500. The expected
  // limits are: width no more than max(200, available screen width), height at least 100, and a
  // point size of at most 96.
  settings.WriteString("Default", "WinSize", "99999,3,");
  settings.WriteString("Default", "Font", "\"DejaVu Sans Mono\",500,1,,$000000");
  TFViewer viewer;
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_LE(viewer.width(), std::max(200, screen->availableGeometry().width()));
  EXPECT_GE(viewer.height(), 100);
  EXPECT_LE(viewer.CurrentView()->font().pointSize(), 96);
}

// With the section empty, writing back stores neither the window size nor the font.
TEST_F(ViewerSettingsFixture, WithoutStoreFontAndWindowSizeNothingIsKept) {
  TFViewer viewer;
  viewer.resize(500, 400);
  viewer.WriteSettings();
  EXPECT_FALSE(settings.ValueExists("Default", "WinSize"));
  EXPECT_FALSE(settings.ValueExists("Default", "Font"));
}

TEST_F(ViewerSettingsFixture, ScrollBottomEndsWithTheUsersScrollNotWithARefresh) {
  const std::string file = dir / "grows.log";
  std::string text;
  // Five hundred lines, so the text is taller than the window and scrolling to the bottom actually
  // moves it.
  for (int i = 0; i < 500; ++i) text += "line " + std::to_string(i) + "\n";
  WriteTestFile(file, text);
  TFViewer viewer;
  TViewerOptions options;
  options.FileName = file;
  options.AutoRefresh = true;
  options.ScrollBottom = true;
  viewer.Start(options);
  viewer.show();
  WriteTestFile(file, text + "one more\n");
  // Called directly instead of waiting for a timer. A refresh that finds the appended line must
  // keep ScrollBottom and leave the caret at the very end.
  viewer.AutoRefreshTick();
  EXPECT_TRUE(viewer.ScrollBottom());
  EXPECT_EQ(viewer.CurrentView()->CaretPos(), viewer.CurrentView()->TextLength());
  // A vertical angle delta of +120 is one wheel step up in Qt's units. A scroll made by the user
  // is what turns ScrollBottom off.
  QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(viewer.CurrentView()->viewport(), &wheel);
  EXPECT_FALSE(viewer.ScrollBottom());
}

}  // namespace

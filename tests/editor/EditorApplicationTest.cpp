// The editor's application object catches what a handler throws: the
// command ends, the program goes on.
#include "editor/EditorApplication.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QWidget>

#include <stdexcept>

#include "platform/DebugOutput.h"
#include "platform/Exceptions.h"
#include "platform/MessageDialogs.h"
#include "tests/common/QtTestApp.h"
#include "tests/common/TestFiles.h"

namespace {

// A widget whose handling of a user event throws what it is told to.
class TThrowingWidget : public QWidget {
public:
  // Called for each QEvent::User the widget gets, so it must be set before such an event is sent.
  std::function<void()> Throw;

protected:
  bool event(QEvent* event) override {
    // A throw here leaves event before QWidget::event runs, so the exception goes up into the
    // application's event dispatch.
    if (event->type() == QEvent::User) Throw();
    return QWidget::event(event);
  }
};

// Builds the editor application once and reuses it on later calls. argc and argv are static
// because a QApplication keeps using them for as long as it exists.
TEditorApplication& editorApp() {
  static int argc = 1;
  static char name[] = "quill_tests";
  static char* argv[] = {name, nullptr};
  if (!quill_test_detail::application) quill_test_detail::application = new TEditorApplication(argc, argv);
  return static_cast<TEditorApplication&>(*quill_test_detail::application);
}

}  // namespace

TEST(EditorApplication, AnExceptionInAHandlerIsLoggedShownAndTheProgramGoesOn) {
  TEditorApplication& app = editorApp();
  TTempDir dir;
  ASSERT_TRUE(SetDebugLogFile(dir / "debug.log"));
  TRecordingMessageSink messages;
  TScopedMessageSink sink(messages);
  TThrowingWidget window;
  app.SetMainWindow(&window);
  struct Case {
    std::function<void()> raise;
    bool shown;
    bool windowVisible;
    const char* logged;
  } cases[] = {
      {[] { throw EConvertError("Bad number"); }, true, true, "EXC: Bad number\n"},
      {[] { throw std::runtime_error("hidden"); }, false, false, "EXC: hidden\n"},
      {[] { throw EAbort(); }, false, true, ""},
  };
  for (const Case& c : cases) {
    messages.Clear();
    // The log is emptied before each row, so each check sees only that row's line.
    std::filesystem::resize_file(dir / "debug.log", 0);
    window.setVisible(c.windowVisible);
    window.Throw = c.raise;
    QEvent event(QEvent::User);
    // The exception is caught during sendEvent, which then returns false, and the test goes on to
    // the next row.
    EXPECT_FALSE(QApplication::sendEvent(&window, &event));
    EXPECT_EQ(ReadTestFile(dir / "debug.log"), c.logged);
    EXPECT_EQ(messages.Texts().size(), c.shown ? 1u : 0u) << c.logged;
  }
  // An empty name turns logging to the file off again before dir goes out of scope.
  SetDebugLogFile("");
}

/*
 * Tests the output window TFMsgView and the TToolRunner that runs a TProduction and fills such a
 * window with the tool's captured output. A TFakeRunHost stands in for the editor: it holds the
 * active document, the window that owns the others and a modified flag, and it records each file
 * and line it is asked to show and each save. Each test gets a fresh temporary folder with two
 * files, notes.txt as the active document, and a recording message sink that answers questions
 * from a queue. The tests cover jumping from output lines to files, missing files, carriage
 * returns, retry, the save question, timeouts, Esc, tools that cannot start, and the window
 * rectangle kept between windows.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "editor/FMsgView.h"
#include "editor/URun.h"
#include "files/IniMem.h"
#include "platform/MessageDialogs.h"
#include "platform/ProcessRunner.h"
#include "RunTestHost.h"
#include "tests/common/QtTestApp.h"
#include "view/MemScrivel.h"

namespace fs = std::filesystem;

namespace {

fs::path TempFolder(const char* name) {
  // The process id in the name keeps parallel test processes apart. A leftover folder from an
  // earlier run is removed first.
  fs::path folder = fs::temp_directory_path() / (std::string("quill_msgview_") + name + "_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// ViewOutput makes the runner capture the output into a window. The ID, 7 by default, is how the
// runner finds that window again.
TProduction Captured(const std::string& command, int32_t id = 7) {
  TProduction p;
  p.Name = "tool";
  p.Command = command;
  p.ID = id;
  p.ViewOutput = true;
  return p;
}

// A press (or double click) of the left or right button in the middle of a
// display line of the window's view.
void ClickLine(TFMsgView& window, int64_t line, QEvent::Type type = QEvent::MouseButtonPress,
               Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  TMemScrivel* view = window.View();
  QPointF at(view->TextRect().left() + view->CharWidth() * 1.5,
             view->TextRect().top() + view->LineHeight() * (line - view->TopLine() + 0.5));
  QMouseEvent press(type, at, view->viewport()->mapToGlobal(at), button, button, modifiers);
  QApplication::sendEvent(view->viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), button, Qt::NoButton, modifiers);
  QApplication::sendEvent(view->viewport(), &release);
  // Lets any work queued by the click run before the caller checks its result.
  QApplication::processEvents();
}

class MsgView : public testing::Test {
protected:
  void SetUp() override {
    EnsureQtApp();
    folder = TempFolder("w");
    std::ofstream(folder / "unit2.pas") << "unit unit2;\n";
    std::ofstream(folder / "notes.txt") << "one\nneedle\nthree\nneedle again\n";
    // $(FileName) expands to this file, and the tool runs in its folder; LastToolDir and
    // Production().Path are checked against it.
    host.active = (folder / "notes.txt").string();
    host.owner.resize(800, 600);
    host.owner.show();
  }
  void TearDown() override { fs::remove_all(folder); }

  // Members are built in declaration order, so the Qt application exists before host constructs
  // its widgets.
  QApplication& app = EnsureQtApp();  // before the host's window
  fs::path folder;
  TFakeRunHost host;
  TRecordingMessageSink messages;
  // Declared after messages, so the scoped routing is undone before the sink it points at is
  // destroyed.
  TScopedMessageSink scopedSink{messages};
};

}  // namespace

TEST_F(MsgView, ClickAndDoubleClickJumpToTheNamedFileAndLine) {
  TToolRunner runner(host, nullptr, nullptr);
  TFMsgView* window = runner.RunProduction(Captured("grep -n needle $(FileName)"));
  ASSERT_TRUE(window);
  window->resize(600, 300);
  window->show();
  // grep names no file when searching one file, so the captured lines have nothing to jump to; the
  // text is replaced below.
  ASSERT_EQ(window->Text(), "2:needle\n4:needle again\n");
  // grep names no file for a single file; a line of its own names one.
  window->SetText("Compiling...\nunit2.pas(1) Error: x\n" + (folder / "notes.txt").string() + ":4:needle again\nplain\n");
  ClickLine(*window, 1);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0], std::make_pair((folder / "unit2.pas").string(), int64_t{1}));
  ClickLine(*window, 2, QEvent::MouseButtonDblClick);
  ASSERT_EQ(host.shown.size(), 2u);
  EXPECT_EQ(host.shown[1], std::make_pair((folder / "notes.txt").string(), int64_t{4}));
  // Right clicks and Ctrl+clicks move the caret only; plain text goes nowhere.
  ClickLine(*window, 1, QEvent::MouseButtonPress, Qt::RightButton);
  EXPECT_EQ(window->CaretLine(), 1);
  ClickLine(*window, 1, QEvent::MouseButtonPress, Qt::LeftButton, Qt::ControlModifier);
  ClickLine(*window, 3);
  EXPECT_EQ(host.shown.size(), 2u);
  EXPECT_TRUE(messages.Texts().empty());
  // The pop-up's "&Focus line" follows the caret line.
  window->View()->SetCaretPoint(TTextPoint{0, 1});
  window->PopupMenu()->actions()[0]->trigger();
  EXPECT_EQ(host.shown.size(), 3u);
  window->close();
}

TEST_F(MsgView, AMissingFileIsReported) {
  TFMsgView window(&host.owner, host);
  window.SetBaseDir(folder.string());
  window.SetText("gone.pas(3) Fatal\n");
  // The name can't be found under the base folder, so JumpLine returns false and shows one message
  // naming the file.
  EXPECT_FALSE(window.JumpLine(0));
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"File \"gone.pas\" not found!"});
  EXPECT_TRUE(host.shown.empty());
}

TEST_F(MsgView, WithShiftHeldAMissingFileIsAskedFor) {
  TFMsgView window(&host.owner, host);
  window.SetBaseDir(folder.string());
  window.SetText("gone.pas(3) Fatal\n");
  std::vector<std::pair<std::string, std::string>> asked;
  std::string answer = (folder / "unit2.pas").string();
  // The picker gets the base folder and the missing name. Its answer is opened at the line from
  // the output, here 3.
  window.PickMissingFile = [&](const std::string& start, const std::string& name) {
    asked.emplace_back(start, name);
    return answer;
  };
  window.ShiftHeld = [] { return false; };
  // Without Shift the picker is never called, and the missing file is reported as at 759.
  EXPECT_FALSE(window.JumpLine(0)) << "without Shift nothing is asked";
  EXPECT_TRUE(asked.empty());
  window.ShiftHeld = [] { return true; };
  EXPECT_TRUE(window.JumpLine(0));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::make_pair(folder.string(), std::string("gone.pas")));
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0], std::make_pair(answer, int64_t{3}));
  answer.clear();  // the dialog cancelled: the name is reported as before
  EXPECT_FALSE(window.JumpLine(0));
  EXPECT_EQ(messages.Texts().back(), "File \"gone.pas\" not found!");
}

TEST_F(MsgView, OutputWithCarriageReturnsShowsAsPlainLines) {
  TToolRunner runner(host, nullptr, nullptr);
  // The CR LF endings are shown as plain line ends, and the caret starts on the first line.
  TFMsgView* window = runner.RunProduction(Captured("printf a\\r\\nb\\r\\n"));
  ASSERT_TRUE(window);
  EXPECT_EQ(window->Text(), "a\nb\n");
  EXPECT_EQ(window->CaretLine(), 0);
  // The same production again replaces the text of its own window.
  TFMsgView* again = runner.RunProduction(Captured("printf \"progress\\r100%%\\nno end\""));
  EXPECT_EQ(again, window);
  EXPECT_EQ(window->Text(), "100%\nno end");
  EXPECT_EQ(runner.FindOutputWindow(7), window);
  EXPECT_EQ(runner.LastToolDir(), folder.string());
  window->close();
}

TEST_F(MsgView, RetryRunsTheFilledProductionIntoItsWindow) {
  TToolRunner runner(host, nullptr, nullptr);
  // Each run adds a line to "count" and prints how many lines it has, so the first run shows 1 and
  // a retry in the same folder shows 2.
  TFMsgView* window = runner.RunProduction(Captured("sh -c \"echo run >> count; wc -l < count\""));
  ASSERT_TRUE(window);
  EXPECT_EQ(window->Production().FileName, host.active);
  EXPECT_EQ(window->Production().Path, folder.string());
  // Clearing the active document shows that the retry uses the names filled in on the first run.
  host.active.clear();  // a retry does not depend on the active document
  EXPECT_TRUE(window->RetryEnabled());
  window->PopupMenu()->actions()[1]->trigger();
  EXPECT_EQ(window->Text(), "2\n");
  window->close();
}

TEST_F(MsgView, TheSaveQuestionComesFirst) {
  host.modified = true;
  TToolRunner runner(host, nullptr, nullptr);
  // With the active document modified, the save question comes before the tool is started. Cancel
  // returns nullptr and saves nothing.
  messages.QueueAnswer(mrCancel);
  EXPECT_EQ(runner.RunProduction(Captured("echo hi")), nullptr);
  ASSERT_EQ(messages.Texts().size(), 1u);
  EXPECT_EQ(messages.Texts()[0], "File \"" + host.active + "\"\nhave been modified.\n\nSave changes?");
  EXPECT_EQ(host.saves, 0);
  messages.QueueAnswer(mrYes);
  TFMsgView* window = runner.RunProduction(Captured("echo hi"));
  ASSERT_TRUE(window);
  EXPECT_EQ(host.saves, 1);
  EXPECT_EQ(window->Text(), "hi\n");
  window->close();
}

TEST_F(MsgView, ATimeoutAsksAndKillsTheToolsGroup) {
  TToolRunner runner(host, nullptr, nullptr);
  // The runner waits 300 ms before asking, which shows as "0.30s" in the question.
  runner.CaptureWaitMs = 300;
  messages.QueueAnswer(mrNo);   // wait once more
  messages.QueueAnswer(mrYes);  // then kill
  TFMsgView* window =
      runner.RunProduction(Captured("sh -c \"echo $$ > group; echo started; sleep 30 & sleep 30\""));
  ASSERT_TRUE(window);
  std::vector<std::string> texts = messages.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Timeout 0.30s have expired!\nKill the production process?");
  std::string text = window->Text();
  EXPECT_TRUE(text.starts_with("started\n\n\n!Timeout after ")) << text;
  EXPECT_TRUE(text.ends_with(" s!")) << text;
  pid_t group = 0;
  std::ifstream(folder / "group") >> group;
  ASSERT_GT(group, 0);
  bool gone = false;
  // Polls for up to 500 × 10 ms = 5 s until kill on the negated id fails with ESRCH, which means
  // no process of the group is left.
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = ::kill(-group, 0) != 0 && errno == ESRCH;
    if (!gone) ::usleep(10000);
  }
  EXPECT_TRUE(gone);
  window->close();
}

TEST_F(MsgView, EscStopsWaitingAndTheToolRunsOn) {
  TToolRunner runner(host, nullptr, nullptr);
  // Esc goes to the host's owner window once the runner is waiting.
  QTimer::singleShot(300, [&] {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&host.owner, &esc);
  });
  // Esc ends the wait with EAbort and leaves the runner idle. exec makes the recorded pid the
  // sleep itself, which must still be alive.
  EXPECT_THROW(runner.RunProduction(Captured("sh -c \"echo $$ > pid; exec sleep 30\"")), EAbort);
  EXPECT_FALSE(runner.Busy());
  pid_t pid = 0;
  std::ifstream(folder / "pid") >> pid;
  ASSERT_GT(pid, 0);
  // The tool is still running and is killed here, so it does not outlive the test.
  EXPECT_EQ(::kill(pid, 0), 0);  // still running
  ::kill(pid, SIGKILL);
}

TEST_F(MsgView, AToolThatCannotStartIsReported) {
  TToolRunner runner(host, nullptr, nullptr);
  // With captured output, a tool that can't be started gives one message and no window.
  EXPECT_EQ(runner.RunProduction(Captured("quill-no-such-tool-xyz %1")), nullptr);
  ASSERT_EQ(messages.Texts().size(), 1u);
  EXPECT_TRUE(messages.Texts()[0].starts_with("Cannot execute:\n\nquill-no-such-tool-xyz ")) << messages.Texts()[0];
  TProduction detached = Captured("quill-no-such-tool-xyz");
  detached.ViewOutput = false;
  // Without a window to capture into, the same failure comes out as an EProcessError.
  EXPECT_THROW(runner.RunProduction(detached), EProcessError);
}

TEST_F(MsgView, ClosingKeepsTheRectangleForTheNextWindow) {
  TMemoryIniFile settings;
  {
    // Made on the heap and closed, so only the settings carry the rectangle on to the next window.
    auto* first = new TFMsgView(&host.owner, host, TFMsgView::TKind::ProductionOutput, &settings);
    first->setGeometry(40, 50, 420, 230);
    first->show();
    first->close();
  }
  // Lets the close finish before the stored text is read.
  QApplication::processEvents();
  EXPECT_EQ(settings.ReadString("EditFrame", "MsgView.Bounds", ""), "40,50,420,230");
  TFMsgView second(&host.owner, host, TFMsgView::TKind::ProductionOutput, &settings);
  EXPECT_EQ(second.size(), QSize(420, 230));
  // The bounds text must have four fields and a non-zero width; other text gives no rectangle.
  EXPECT_EQ(ParseMsgViewBounds("1,2,3"), std::nullopt);
  EXPECT_EQ(ParseMsgViewBounds("1,2,0,4"), std::nullopt);
}

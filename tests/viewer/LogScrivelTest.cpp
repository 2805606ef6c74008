// The log view over the process-wide diagnostic log, written from another
// thread, cleared and refilled between polls.
#include <gtest/gtest.h>

#include <thread>

#include "tests/common/QtTestApp.h"
#include "util/DiagLog.h"
#include "viewer/LogScrivel.h"

namespace {

TEST(LogScrivel, FollowsTheDiagnosticLogAndRebuildsAfterClear) {
  EnsureQtApp();
  CreateLogStream();
  ClearLogStream();
  TLogScrivel view;
  std::thread writer([] {
    for (int i = 0; i < 100; ++i) LogFmt("entry %d", i);
  });
  writer.join();
  EXPECT_TRUE(view.Poll());
  // The views themselves may log too; the writer's lines arrive whole and in order.
  std::string line;
  int entries = 0;
  for (int64_t i = 0; i < view.DisplayLineCount(); ++i) {
    ASSERT_TRUE(view.GetDisplayLine(i, line));
    if (line.rfind("entry ", 0) == 0) EXPECT_EQ(line, "entry " + std::to_string(entries++));
  }
  EXPECT_EQ(entries, 100);
  EXPECT_EQ(view.CaretPos(), view.TextLength());  // scrolled to the end
  EXPECT_FALSE(view.Poll());

  ClearLogStream();
  LogLine("after the clear");
  EXPECT_TRUE(view.Poll());
  EXPECT_LT(view.DisplayLineCount(), 5);
  EXPECT_NE(view.Store().Text().find("after the clear"), std::string::npos);
  EXPECT_EQ(view.Store().Text().find("entry"), std::string::npos);
  DestroyLogStream();
}

}  // namespace

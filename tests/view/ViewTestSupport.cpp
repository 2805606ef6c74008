/*
 * Helpers shared by the view tests. TestMemView creates a TMemScrivel, pins its font, sizes it,
 * shows it off screen and fills it with text, and deletes it when the helper goes out of scope.
 * RunFilter feeds input to a shell command through a temporary file and collects its output.
 * SaveScreenshot writes images only when an environment variable names a folder.
 * TFiveRunHighlighter colours each line in runs of equal length that alternate between two
 * attributes.
 */
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

TestMemView::TestMemView(const std::string& text, int width, int height) {
  EnsureQtApp();
  view = new TMemScrivel();
  view->setFont(PinnedTestFont(view->font()));
  // WA_DontShowOnScreen lets show() run layout and events without a visible window.
  view->setAttribute(Qt::WA_DontShowOnScreen);
  view->resize(width, height);
  view->show();
  view->SetText(text);
}

QFont PinnedTestFont(const QFont& base) {
  // Only the family list is replaced, so the size and other properties of base are kept.
  QFont font(base);
  font.setFamilies({QStringLiteral("DejaVu Sans Mono")});
  return font;
}

TestMemView::~TestMemView() { delete view; }

std::string RunFilter(const std::string& command, const std::string& input, bool& ok) {
  char inName[] = "/tmp/viewtestXXXXXX";
  const int fd = mkstemp(inName);
  ok = false;
  // If mkstemp fails, nothing was created, and the function returns an empty string with ok false.
  if (fd < 0) return {};
  const bool written = write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
  close(fd);
  std::string out;
  // A short write leaves ok false and skips running the command, but the temporary file is still
  // removed.
  if (written) {
    const std::string cmd = command + " < " + inName;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      // pclose returns the shell's wait status, which is zero only when the command exited with
      // code 0.
      ok = pclose(p) == 0;
    }
  }
  unlink(inName);
  return out;
}

void SaveScreenshot(const QImage& image, const char* name) {
  const char* folder = std::getenv("QUILL_SCREENSHOTS");
  // An unset or empty variable disables saving. mkpath also creates missing parent folders.
  if (!folder || !*folder) return;
  QDir().mkpath(QString::fromLocal8Bit(folder));
  image.save(QString::fromLocal8Bit(folder) + "/" + name + ".png", "PNG");
}

void TFiveRunHighlighter::InitAttributes() {
  TCustomHighlighter::InitAttributes();
  THiAttrib* a = AddAttrib("Keyword");
  a->SetColor(0, clNavy);
  a->SetStyle(fsBold);
  THiAttrib* b = AddAttrib("Comment");
  b->SetColor(0, clGreen);
}

bool TFiveRunHighlighter::GetToken(const char* text, int32_t length, int32_t& tokenLength,
                                   THiAttrib*& attrib) {
  const TDrawLineInfo* line = CurLine();
  const int32_t n = line ? static_cast<int32_t>(line->LineText.size()) : length;
  // The run length is a fifth of the line, with a minimum of 1. Example: 23 characters give runs
  // of 4; at column 9 the run index is 2, the token is min(3, length) long, and it gets attribute
  // 1, because even runs get 1 and odd runs get 2.
  const int32_t run = std::max(n / 5, 1);
  const int32_t index = Column() / run;
  tokenLength = std::min(run - Column() % run, length);
  attrib = AttribByIndex(1 + index % 2);
  return true;
}

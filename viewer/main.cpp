// scrivel: the viewer. --help and --version are answered before any window
// library starts, so they work without a display.
#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/SimpleRegIniFile.h"
#include "highlight/IdleWorkTimer.h"
#include "platform/MessageDialogs.h"
#include "platform/MimeCharset.h"
#include "platform/QtMessageDialogs.h"
#include "viewer/UFileViewer.h"
#include "viewer/ViewerCommandLine.h"

namespace {

// For whole-process timings: ends the program once the text view has painted
// its first page (the paint goes to the view's viewport). exit, not quit:
// quit would ask the window to close, and the window may ask the user.
class TExitAfterPaint : public QObject {
protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->parent() && watched->parent()->objectName() == "memView")
      QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    return false;
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const auto lastFile = [] {
    try {
      return TSimpleRegIniFile(kViewerRegistryKey).ReadString("Default", "LastFile", "");
    } catch (...) {
      return std::string();
    }
  };
  // A charset name is taken only when the conversion knows it.
  const TViewerOptions options = ParseViewerCommandLine(args, lastFile, MimeCharsetKnown);
  if (options.Help) {
    std::fputs(ViewerUsage().c_str(), stdout);
    return 0;
  }
  if (options.Version) {
    std::printf("scrivel %s\n", QUILL_VERSION);
    return 0;
  }
  if (options.Diff && (options.DiffFiles.size() < 2 || options.DiffFiles[0].empty() || options.DiffFiles[1].empty())) {
    std::fputs("Syntax:  scrivel -diff FileName1 FileName2\n", stderr);
    return 2;
  }
  QApplication app(argc, argv);
  app.setApplicationName("scrivel");
  // The desktop entry and the icon theme the installation fills: desktops
  // match the window to "scrivel.desktop" and show the installed icon.
  QGuiApplication::setDesktopFileName("scrivel");
  QApplication::setWindowIcon(QIcon::fromTheme("scrivel"));
  // Highlighters read on through long texts while the viewer waits for input.
  InstallIdleWorkTimer();
  // "-store" runs from a terminal or a script: its messages go to standard
  // error and its questions take their safe defaults instead of waiting.
  TConsoleMessageSink console;
  if (options.Store) SetMessageSink(&console);
  else InstallQtMessageSink();
  TFViewer viewer;
  const int exitCode = viewer.Start(options);
  if (exitCode >= 0) return exitCode;
  TExitAfterPaint exitAfterPaint;
  if (std::getenv("SCRIVEL_EXIT_AFTER_PAINT")) app.installEventFilter(&exitAfterPaint);
  viewer.show();
  return app.exec();
}

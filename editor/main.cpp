// quillpad: the tabbed editor. A start with files hands them to a running
// copy when there is one (before any window is made, so that it is quick)
// and ends; otherwise it opens its window with the files.
#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/EditorCommandLine.h"
#include "editor/HandOffServer.h"
#include "editor/UEditForm.h"
#include "platform/QtMessageDialogs.h"
#include "platform/SingleInstance.h"

namespace {

constexpr const char* kProgramName = "quillpad";

void printUsage() {
  std::printf(
      "Usage: quillpad [options] [file ...]\n"
      "A tabbed editor for 8-bit text files.\n\n"
      "  -new         start a copy of its own instead of handing the files to a running one\n"
      "  -min         start with the window minimised\n"
      "  -wsp [name]  open a workspace\n"
      "  /wait        when handing files to a running copy, wait until they are open\n"
      "  --help       show this text\n"
      "  --version    show the version\n\n"
      "Files open in tabs; a name that does not exist opens as a new document that\n"
      "saving creates. A slash form (/new) is an option only when no such path exists.\n");
}

class TExitAfterPaint : public QObject {
protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The text area is painted last: its viewport is a child of the editor.
    if (event->type() == QEvent::Paint && watched->parent() && watched->parent()->objectName() == "editor")
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") {
      printUsage();
      return 0;
    }
    if (arg == "--version") {
      std::printf("quillpad %s\n", QUILL_VERSION);
      return 0;
    }
  }

  TInstanceOptions instance;
  instance.ProgramName = kProgramName;
  instance.TryHandOff = WantsHandOff(args);
  TEditorCommandLine line = ParseEditorArguments(args);
  instance.Request.Flags = line.Wait ? kHandOffWait : 0;
  std::error_code ec;
  instance.Request.Directory = std::filesystem::current_path(ec).string();
  instance.Request.Arguments = args;
  TInstanceElection election = ElectInstance(instance);
  if (election.HandedOff) return 0;

  QApplication app(argc, argv);
  QApplication::setApplicationName("quillpad");
  QApplication::setApplicationVersion(QUILL_VERSION);
  InstallQtMessageSink();

  TFEditForm form;
  THandOffServer server(election, kProgramName,
                        {[&form] { return form.AcceptsHandOff(); },
                         [&form](const THandOffRequest& request) { form.OpenHandedOff(request); }});
  form.resize(900, 650);
  form.ProcessCommandLine(line);
  // For whole-process timings: end once the window has been painted.
  TExitAfterPaint exitAfterPaint;
  if (std::getenv("QUILLPAD_EXIT_AFTER_PAINT")) app.installEventFilter(&exitAfterPaint);
  if (line.Minimized) form.showMinimized();
  else form.show();
  return app.exec();
}

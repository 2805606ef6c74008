// quillpad-window: the editor's window program, started by the quillpad
// launcher (which has already tried the hand-off and may pass on the
// single-instance server it won). Started by itself, it becomes the server
// when no copy runs.
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/EditorApplication.h"
#include "editor/EditorCommandLine.h"
#include "editor/HandOffServer.h"
#include "editor/EditFormTools.h"
#include "editor/UEditForm.h"
#include "platform/QtMessageDialogs.h"
#include "platform/SingleInstance.h"

namespace {

constexpr const char* kProgramName = "quillpad";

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
  TEditorCommandLine line = ParseEditorArguments(args);
  TInstanceElection election;
  const char* passed = std::getenv(kInstanceServerVariable);
  if (auto imported = passed ? ImportInstanceServer(passed) : std::nullopt) {
    election = *imported;
  } else {
    TInstanceOptions instance;
    instance.ProgramName = kProgramName;
    instance.TryHandOff = false;
    election = ElectInstance(instance);
  }
  ::unsetenv(kInstanceServerVariable);

  TEditorApplication app(argc, argv);
  QApplication::setApplicationName("quillpad");
  QApplication::setApplicationVersion(QUILL_VERSION);
  // The desktop entry and the icon theme the installation fills: desktops
  // match the window to "quillpad.desktop" and show the installed icon.
  QGuiApplication::setDesktopFileName("quillpad");
  QApplication::setWindowIcon(QIcon::fromTheme("quillpad"));
  InstallQtMessageSink();

  TFEditForm form;
  app.SetMainWindow(&form);
  InstallExternalTools(form);
  THandOffServer server(election, kProgramName,
                        {[&form] { return form.AcceptsHandOff(); },
                         [&form](const THandOffRequest& request) { form.OpenHandedOff(request); }});
  form.ProcessCommandLine(line);
  // For whole-process timings: end once the window has been painted.
  TExitAfterPaint exitAfterPaint;
  if (std::getenv("QUILLPAD_EXIT_AFTER_PAINT")) app.installEventFilter(&exitAfterPaint);
  if (line.Minimized) form.showMinimized();
  else form.show();
  return app.exec();
}

#pragma once
// The editor's application object. An exception that escapes a command's
// handler (a menu item, a key, a timer) would otherwise end the program and
// lose every unsaved text; here it ends only that command. It is written to
// the debug output as "EXC: <message>" and, unless it is a silent abort, the
// program is closing down or the main window is not shown, the user sees the
// message in an error box.
#include <QApplication>
#include <QPointer>

#include <string_view>

class TEditorApplication : public QApplication {
public:
  TEditorApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
  // The window whose visibility decides whether errors are shown.
  void SetMainWindow(QWidget* window) { mainWindow_ = window; }

private:
  void reportException(std::string_view message);

  QPointer<QWidget> mainWindow_;
};

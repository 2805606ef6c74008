/*
 * Wraps each event delivery of the application in a try block, so an exception from any handler is
 * reported instead of leaving the event loop. EAbort passes silently.
 */
#include "editor/EditorApplication.h"

#include <QWidget>

#include <exception>
#include <string>

#include "platform/DebugOutput.h"
#include "platform/Exceptions.h"
#include "platform/MessageDialogs.h"

TEditorApplication::TEditorApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TEditorApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const EAbort&) {
    // A silent abort ends its command without a word.
  } catch (const std::exception& e) {
    reportException(e.what());
  } catch (...) {
    reportException("Unknown exception");
  }
  // After a caught exception the event counts as not handled.
  return false;
}

void TEditorApplication::reportException(std::string_view message) {
  Debug("EXC: %s", message);
  // The message is always logged; the dialog appears only while the main window is visible and the
  // application is not closing.
  if (closingDown() || !mainWindow_ || !mainWindow_->isVisible()) return;
  ErrorDlg(message);
}

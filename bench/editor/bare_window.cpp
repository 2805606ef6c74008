// The yardstick of the editor's start: a bare Qt main window with a menu
// bar and a text area, ending once the text area has been painted.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTimer>

namespace {
class TExitAfterPaint : public QObject {
protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->parent() && watched->parent()->objectName() == "editor")
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return false;
  }
};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TExitAfterPaint exitAfterPaint;
  app.installEventFilter(&exitAfterPaint);
  QMainWindow window;
  for (const char* menu : {"&File", "&Edit", "&View", "&Options", "&Window"}) window.menuBar()->addMenu(menu)->addAction("Item");
  auto* edit = new QPlainTextEdit;
  edit->setObjectName("editor");
  window.setCentralWidget(edit);
  window.resize(900, 650);
  window.show();
  return app.exec();
}

/*
 * Builds a top-level window around one document view with a File menu, and can put it under or
 * take it out of the main window's ownership.
 */
#include "editor/SimpleForm.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>

#include "editor/DocumentView.h"

TSimpleForm::TSimpleForm(TDocumentView* view, QWidget* mainWindow, std::function<void()> onSave)
    : QMainWindow(nullptr), view_(view), mainWindow_(mainWindow) {
  // Closing deletes the window, and with it the view set as its central widget.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("SimpleForm");
  setCentralWidget(view);
  QMenu* file = menuBar()->addMenu("&File");
  QAction* above = file->addAction("&Above main");
  above->setObjectName("mnAboveMain");
  above->setCheckable(true);
  connect(above, &QAction::toggled, this, [this](bool on) { SetAboveMain(on); });
  if (onSave) {
    QAction* save = file->addAction("&Save");
    save->setObjectName("mnSave");
    save->setShortcut(QKeySequence("Ctrl+S"));
    connect(save, &QAction::triggered, this, [onSave] { onSave(); });
  }
  QAction* close = file->addAction("&Close");
  close->setObjectName("mnClose");
  close->setShortcut(QKeySequence(Qt::Key_Escape));
  connect(close, &QAction::triggered, this, &QWidget::close);
}

void TSimpleForm::SetAboveMain(bool above) {
  // Reparenting hides the window and may move it, so its visibility, geometry and focused child
  // are saved first and restored after.
  QWidget* focused = QApplication::focusWidget();
  bool wasVisible = isVisible();
  QRect bounds = geometry();
  // Owned by the main window, a window stays above it.
  setParent(above ? mainWindow_ : nullptr, Qt::Window);
  setGeometry(bounds);
  if (wasVisible) show();
  if (focused && isAncestorOf(focused)) focused->setFocus();
}

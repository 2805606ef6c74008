#pragma once
// A detached window: one document view in a window of its own, with a
// "&File" menu holding "&Above main", "&Save" (when it has a save handler)
// and "&Close".
#include <QMainWindow>

#include <functional>

class TDocumentView;

class TSimpleForm : public QMainWindow {
  Q_OBJECT
public:
  TSimpleForm(TDocumentView* view, QWidget* mainWindow, std::function<void()> onSave = {});
  TDocumentView* View() const { return view_; }
  // Keeps the window above the main window (owned by it) or not.
  void SetAboveMain(bool above);

private:
  TDocumentView* view_;
  QWidget* mainWindow_;
};

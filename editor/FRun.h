#pragma once
// The run dialog: the list of productions, the properties of the selected
// one, and running it.
#include <QDialog>
#include <string>

#include "editor/Productions.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TToolRunner;

class TFRun : public QDialog {
  Q_OBJECT

public:
  TFRun(QWidget* owner, TToolRunner& runner);

  // Shows the dialog for the current and the project file; "&Run" runs the
  // production the fields describe. The list is taken from the runner again
  // unless this dialog holds changes not yet stored.
  void Execute(const std::string& currentFile, const std::string& projectFile);

  // The production the fields describe (file and path only when stored).
  TProduction FieldsProduction() const;
  // "&Run" is available: a command and a file name, and the path is a folder.
  bool CanRun() const;
  bool ListChanged() const { return listChanged_; }
  const TProductions& List() const { return list_; }

  // The controls, for the keyboard and for tests.
  QListWidget* lbProductions = nullptr;
  QLineEdit* edName = nullptr;
  QLineEdit* edCommand = nullptr;
  QLineEdit* edFileName = nullptr;
  QLineEdit* edPath = nullptr;
  QCheckBox* cbIsProject = nullptr;
  QCheckBox* cbStoreFileName = nullptr;
  QCheckBox* cbStorePath = nullptr;
  QCheckBox* cbViewOutput = nullptr;
  QPushButton* btRun = nullptr;
  QPushButton* btStore = nullptr;

  void btAddClick();
  void btRemoveClick();
  void btSaveProductionClick();
  // Stores the list (when changed) and runs; answers false when the list
  // could not be stored (the dialog stays).
  bool btRunClick();
  bool btStoreClick();

private:
  void selectProduction(int index);
  void fillList(int select);
  void updateButtons();
  void setListChanged();
  bool storeList();
  void browseCommand();
  void browseFile();
  void browsePath();

  TToolRunner& runner_;
  TProductions list_;
  std::string currentFile_;
  std::string projectFile_;
  bool listChanged_ = false;
  bool fileNameEdited_ = false;
  bool filling_ = false;
};

/*
 * Builds the run dialog and keeps its own copy of the runner's production list in list_, which the
 * runner only sees once it is stored. Execute loads that copy (unless it holds unstored changes),
 * fills the list box and shows the dialog. Choosing a row copies that production into the fields
 * through selectProduction, with filling_ set so the signals of its own setText and setChecked
 * calls do not start another selection or swap the file name. Add, remove and save change list_
 * and set listChanged_. Store and Run both write the list through the runner first; Run then
 * builds a production from the fields and hands it to the runner.
 */
#include "editor/FRun.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <filesystem>

#include "editor/RunHost.h"
#include "editor/URun.h"
#include "platform/Exceptions.h"
#include "platform/MessageDialogs.h"
#include "platform/QtText.h"

namespace {

// The error_code overload makes a missing or unreadable path answer false instead of throwing; an
// empty path is never a folder.
bool IsFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

// Answers the edit box and hands back through row the horizontal layout that holds it and a "..."
// button calling browse, which the caller adds to the form.
QLineEdit* WithBrowse(QWidget* parent, QLayout*& row, std::function<void()> browse) {
  auto* line = new QHBoxLayout;
  auto* edit = new QLineEdit(parent);
  auto* button = new QPushButton("...", parent);
  button->setFixedWidth(28);
  QObject::connect(button, &QPushButton::clicked, parent, browse);
  line->addWidget(edit);
  line->addWidget(button);
  row = line;
  return edit;
}

}  // namespace

TFRun::TFRun(QWidget* owner, TToolRunner& runner) : QDialog(owner), runner_(runner) {
  setWindowTitle("Run");
  auto* columns = new QHBoxLayout(this);

  auto* left = new QVBoxLayout;
  auto* listLabel = new QLabel("Prod&uctions", this);
  lbProductions = new QListWidget(this);
  listLabel->setBuddy(lbProductions);
  left->addWidget(listLabel);
  left->addWidget(lbProductions);
  auto* listButtons = new QHBoxLayout;
  auto* btAdd = new QPushButton("+", this);
  auto* btRemove = new QPushButton("-", this);
  auto* btSave = new QPushButton("Save this production", this);
  auto* btUp = new QPushButton("Up", this);
  auto* btDown = new QPushButton("Down", this);
  for (QPushButton* b : {btAdd, btRemove, btSave, btUp, btDown}) {
    b->setAutoDefault(false);
    listButtons->addWidget(b);
  }
  btAdd->setShortcut(Qt::KeypadModifier | Qt::Key_Plus);
  btRemove->setShortcut(Qt::KeypadModifier | Qt::Key_Minus);
  // The order of the list is the store's; moving entries has no action.
  btUp->setShortcut(Qt::AltModifier | Qt::Key_Up);
  btDown->setShortcut(Qt::AltModifier | Qt::Key_Down);
  left->addLayout(listButtons);
  columns->addLayout(left);

  auto* form = new QFormLayout;
  edName = new QLineEdit(this);
  form->addRow("&Name:", edName);
  QLayout* row = nullptr;
  edCommand = WithBrowse(this, row, [this] { browseCommand(); });
  form->addRow("&Command:", row);
  cbIsProject = new QCheckBox("Is project", this);
  form->addRow(cbIsProject);
  edFileName = WithBrowse(this, row, [this] { browseFile(); });
  form->addRow("&File name:", row);
  cbStoreFileName = new QCheckBox("Store filename", this);
  form->addRow(cbStoreFileName);
  edPath = WithBrowse(this, row, [this] { browsePath(); });
  form->addRow("&Path:", row);
  cbStorePath = new QCheckBox("Store path", this);
  form->addRow(cbStorePath);
  cbViewOutput = new QCheckBox("View &output", this);
  form->addRow(cbViewOutput);
  auto* buttons = new QHBoxLayout;
  btRun = new QPushButton("&Run", this);
  btStore = new QPushButton("&Store", this);
  btStore->setToolTip("Close this window and store productions");
  auto* btCancel = new QPushButton("Cancel", this);
  btRun->setDefault(true);
  buttons->addWidget(btRun);
  buttons->addWidget(btStore);
  buttons->addWidget(btCancel);
  form->addRow(buttons);
  columns->addLayout(form);

  // fillList clears and refills the box, which changes the current row; while filling_ is set
  // those changes are ignored.
  connect(lbProductions, &QListWidget::currentRowChanged, this, [this](int index) {
    if (!filling_) selectProduction(index);
  });
  connect(lbProductions, &QListWidget::itemDoubleClicked, this, [this] {
    if (CanRun()) btRunClick();
  });
  for (QLineEdit* edit : {edName, edCommand, edPath}) connect(edit, &QLineEdit::textChanged, this, [this] { updateButtons(); });
  // textEdited comes only from typing, not from setText, so it marks a file name the user chose;
  // toggling "Is project" then leaves it alone.
  connect(edFileName, &QLineEdit::textEdited, this, [this] { fileNameEdited_ = true; });
  connect(edFileName, &QLineEdit::textChanged, this, [this] { updateButtons(); });
  connect(edFileName, &QLineEdit::editingFinished, this, [this] {
    if (edPath->text().isEmpty())
      edPath->setText(ToQString(FolderOfFile(FromQString(edFileName->text()))));
  });
  // Toggling the project box swaps the file name between the project file (when one is known) and
  // the current file, unless the fields are being filled or the user typed a name.
  connect(cbIsProject, &QCheckBox::toggled, this, [this](bool project) {
    if (filling_ || fileNameEdited_) return;
    const std::string& file = project && !projectFile_.empty() ? projectFile_ : currentFile_;
    edFileName->setText(ToQString(file));
  });
  connect(btAdd, &QPushButton::clicked, this, [this] { btAddClick(); });
  connect(btRemove, &QPushButton::clicked, this, [this] { btRemoveClick(); });
  connect(btSave, &QPushButton::clicked, this, [this] { btSaveProductionClick(); });
  connect(btRun, &QPushButton::clicked, this, [this] { btRunClick(); });
  connect(btStore, &QPushButton::clicked, this, [this] { btStoreClick(); });
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// An unstored edited list survives closing and reopening; it then keeps its row, otherwise the
// last run production's name picks the row.
void TFRun::Execute(const std::string& currentFile, const std::string& projectFile) {
  currentFile_ = currentFile;
  projectFile_ = projectFile;
  if (!listChanged_) list_ = runner_.Productions();
  int select = list_.IndexOf(runner_.LastProductionName());
  if (lbProductions->currentRow() >= 0 && listChanged_) select = lbProductions->currentRow();
  fillList(select);
  updateButtons();
  show();
  raise();
  activateWindow();
}

// The row is set after filling_ is cleared, and selectProduction is called once more because
// setCurrentRow emits nothing when the row does not change. A select outside 0..Count-1 is not
// applied.
void TFRun::fillList(int select) {
  filling_ = true;
  lbProductions->clear();
  for (const TProduction& p : list_.Items()) lbProductions->addItem(ToQString(p.Name));
  filling_ = false;
  if (select >= 0 && select < list_.Count()) lbProductions->setCurrentRow(select);
  selectProduction(lbProductions->currentRow());
}

// An index outside the list gives a blank production. The file is the stored one, else the project
// file for a project production when one is known, else the current file; the path is the stored
// one, else that file's folder. Each store box is checked just when the production holds that
// value.
void TFRun::selectProduction(int index) {
  TProduction p = index >= 0 && index < list_.Count() ? list_[index] : TProduction{};
  filling_ = true;
  edName->setText(ToQString(p.Name));
  edCommand->setText(ToQString(p.Command));
  cbIsProject->setChecked(p.IsProject);
  cbStoreFileName->setChecked(!p.FileName.empty());
  std::string file = p.FileName;
  if (file.empty()) file = p.IsProject && !projectFile_.empty() ? projectFile_ : currentFile_;
  edFileName->setText(ToQString(file));
  cbStorePath->setChecked(!p.Path.empty());
  edPath->setText(ToQString(p.Path.empty() ? FolderOfFile(file) : p.Path));
  cbViewOutput->setChecked(p.ViewOutput);
  // A new selection lets "Is project" swap the file name again.
  fileNameEdited_ = false;
  filling_ = false;
  updateButtons();
}

// The ID is taken from the list entry with the same name, so a renamed production keeps the ID a
// default TProduction has.
TProduction TFRun::FieldsProduction() const {
  TProduction p;
  p.Name = FromQString(edName->text());
  p.Command = FromQString(edCommand->text());
  if (cbStoreFileName->isChecked()) p.FileName = FromQString(edFileName->text());
  if (cbStorePath->isChecked()) p.Path = FromQString(edPath->text());
  p.IsProject = cbIsProject->isChecked();
  p.ViewOutput = cbViewOutput->isChecked();
  int index = list_.IndexOf(p.Name);
  if (index >= 0) p.ID = list_[index].ID;
  return p;
}

bool TFRun::CanRun() const {
  return !edCommand->text().trimmed().isEmpty() && !edFileName->text().isEmpty() &&
         IsFolder(FromQString(edPath->text()));
}

// Run stays disabled while the runner is busy; Store only while there is something to store.
void TFRun::updateButtons() {
  btRun->setEnabled(CanRun() && !runner_.Busy());
  btStore->setEnabled(listChanged_);
}

void TFRun::setListChanged() {
  listChanged_ = true;
  updateButtons();
}

void TFRun::btAddClick() {
  TProduction p;
  p.Name = " (new)";
  int index = list_.Add(p);
  fillList(index);
  setListChanged();
}

// The selection stays on the same index, or moves to the new last one; after removing the only
// entry it is -1, which fillList does not apply.
void TFRun::btRemoveClick() {
  int index = lbProductions->currentRow();
  if (index < 0) return;
  list_.Delete(index);
  fillList(std::min(index, list_.Count() - 1));
  setListChanged();
}

// With the same name at the current row, the entry is overwritten in place, keeping its ID and
// marked Modified. Otherwise (renamed, or no row) the fields are appended as a new entry with ID
// -1, and the old entry stays.
void TFRun::btSaveProductionClick() {
  TProduction p = FieldsProduction();
  int index = lbProductions->currentRow();
  if (index >= 0 && list_[index].Name == p.Name) {
    p.ID = list_[index].ID;
    p.Modified = true;
    list_[index] = p;
  } else {
    p.ID = -1;
    index = list_.Add(p);
  }
  fillList(index);
  setListChanged();
}

// On failure the error is shown and listChanged_ stays set, so the dialog stays and Store stays
// enabled.
bool TFRun::storeList() {
  if (!listChanged_) return true;
  try {
    runner_.SaveProductions(list_);
  } catch (const Exception& e) {
    ErrorDlg(e.Message());
    return false;
  }
  listChanged_ = false;
  return true;
}

bool TFRun::btStoreClick() {
  if (!storeList()) return false;
  accept();
  return true;
}

// The list is stored before anything runs; a store failure leaves the dialog open and answers
// false.
bool TFRun::btRunClick() {
  if (!CanRun() || runner_.Busy() || !storeList()) return false;
  TProduction p = FieldsProduction();
  // File and path are read from the boxes even when not stored, so the run has them while the
  // stored entry still lacks them.
  std::string file = FromQString(edFileName->text());
  std::string path = FromQString(edPath->text());
  accept();
  runner_.Host().OfferSaveModified();  // Cancel only skips the remaining documents
  // The next Execute selects this production by its name.
  runner_.SetLastProductionName(p.Name);
  if (p.FileName.empty()) p.FileName = file;
  if (p.Path.empty()) p.Path = path;
  // EAbort is swallowed without a message; the answer is true even when the run fails, as the
  // dialog is already closed.
  try {
    runner_.RunProduction(p);
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    ErrorDlg(e.Message());
  }
  return true;
}

void TFRun::browseCommand() {
  QString name = QFileDialog::getOpenFileName(this, "Command", edPath->text(), "Commands (*)");
  // A chosen path with a space is quoted so it stays one word of the command line.
  if (!name.isEmpty()) edCommand->setText(name.contains(' ') ? '"' + name + '"' : name);
}

void TFRun::browseFile() {
  QString name = QFileDialog::getOpenFileName(this, "File name", edPath->text());
  if (name.isEmpty()) return;
  edFileName->setText(name);
  // setText raises no textEdited, so the flag is set here by hand.
  fileNameEdited_ = true;
  if (edPath->text().isEmpty()) edPath->setText(ToQString(FolderOfFile(FromQString(name))));
}

void TFRun::browsePath() {
  QString folder = QFileDialog::getExistingDirectory(this, "Select a path", edPath->text());
  if (!folder.isEmpty()) edPath->setText(folder);
}

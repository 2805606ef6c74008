// The main window's file dialogs. "Standard file &dialog" checked uses the
// desktop's dialog where the platform has one; unchecked (and always for the
// "S&pecial" menu's "File&Open...") the program's own widget dialog, which looks
// and behaves the same on every desktop.
#include <QFileDialog>

#include <filesystem>

#include "editor/UEditForm.h"
#include "platform/QtText.h"

bool TFEditForm::ownFileDialog() const { return !mnStdDialog_->isChecked(); }

namespace {

QFileDialog::Options dialogOptions(bool ownDialog) {
  return ownDialog ? QFileDialog::DontUseNativeDialog : QFileDialog::Options();
}

}  // namespace

void TFEditForm::mnOpenClick() { openThroughDialog(ownFileDialog()); }

void TFEditForm::mnTestFileOpenClick() { openThroughDialog(true); }

void TFEditForm::openThroughDialog(bool ownDialog) {
  std::vector<std::string> names;
  if (AskOpenNames) {
    names = AskOpenNames();
  } else {
    for (const QString& name : QFileDialog::getOpenFileNames(this, "Open", ToQString(lastOpenDir_), {}, nullptr,
                                                             dialogOptions(ownDialog)))
      names.push_back(FromQString(name));
  }
  if (names.empty()) return;
  lastOpenDir_ = std::filesystem::path(names.front()).parent_path().string();
  OpenFiles(names);
}

std::string TFEditForm::askSaveFileName(const std::string& start) {
  // The dialog asks before a file is overwritten.
  return FromQString(QFileDialog::getSaveFileName(this, "Save as", ToQString(start), {}, nullptr, dialogOptions(ownFileDialog())));
}

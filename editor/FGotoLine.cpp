/*
 * A dialog that asks for a line number or character position through an editable combo box.
 * entryEdited strips every character that is not a digit and enables OK only when a digit 1 to 9
 * is present. Execute presets the entry, centres the dialog and runs it; on OK, TakeEntry parses
 * the text with ParseGotoNumber and moves the text to the top of the history list.
 */
#include "editor/FGotoLine.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/TextCommands.h"

TFGotoLine::TFGotoLine(TKind kind, QWidget* parent) : QDialog(parent), kind_(kind) {
  setObjectName("FGotoLine");
  setWindowTitle("Goto line");
  cbValue_ = new QComboBox(this);
  cbValue_->setObjectName("cbValue");
  cbValue_->setEditable(true);
  cbValue_->setInsertPolicy(QComboBox::NoInsert);
  cbValue_->setMinimumWidth(160);
  auto* label = new QLabel(kind == gkLine ? "&Line number:" : "&CP:", this);
  label->setBuddy(cbValue_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  btOk_ = buttons->button(QDialogButtonBox::Ok);
  btOk_->setObjectName("btOk");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(cbValue_, &QComboBox::editTextChanged, this, &TFGotoLine::entryEdited);
  auto* form = new QFormLayout;
  form->addRow(label, cbValue_);
  auto* all = new QVBoxLayout(this);
  all->addLayout(form);
  all->addWidget(buttons);
  // With an empty entry OK starts disabled.
  entryEdited(QString());
}

void TFGotoLine::entryEdited(const QString& text) {
  QString digits;
  for (QChar c : text)
    if (c >= '0' && c <= '9') digits += c;
  if (digits != text) {
    QLineEdit* edit = cbValue_->lineEdit();
    // The cursor moves back by the number of removed characters: "12a" with the cursor at 3
    // becomes "12" with the cursor at 2. The signal blocker keeps setText from calling this method
    // again.
    int cursor = edit->cursorPosition() - static_cast<int>(text.size() - digits.size());
    QSignalBlocker block(cbValue_);
    edit->setText(digits);
    edit->setCursorPosition(std::max(0, cursor));
  }
  bool usable = false;
  // "000" keeps OK disabled, since no digit 1 to 9 is present.
  for (QChar c : digits)
    if (c >= '1' && c <= '9') usable = true;
  btOk_->setEnabled(usable);
}

void TFGotoLine::SetEntryText(const QString& text) {
  cbValue_->setEditText(text);
  // Called directly because setting the same text need not emit editTextChanged.
  entryEdited(cbValue_->currentText());
}

QString TFGotoLine::EntryText() const { return cbValue_->currentText(); }

bool TFGotoLine::OkEnabled() const { return btOk_->isEnabled(); }

int TFGotoLine::HistoryCount() const { return cbValue_->count(); }

std::optional<int64_t> TFGotoLine::TakeEntry() {
  QString text = cbValue_->currentText();
  std::optional<int64_t> value = ParseGotoNumber(text.toStdString());
  // Text the parser rejects, or an entry for which OK is disabled, gives none and leaves the
  // history unchanged.
  if (!value || !OkEnabled()) return std::nullopt;
  int old = cbValue_->findText(text);
  // An earlier equal entry is removed, so each text appears once in the history.
  if (old >= 0) cbValue_->removeItem(old);
  cbValue_->insertItem(0, text);
  cbValue_->setCurrentIndex(0);
  return value;
}

std::optional<int64_t> TFGotoLine::Execute(int64_t preset, QWidget* over) {
  SetEntryText(QString::number(preset));
  cbValue_->lineEdit()->selectAll();
  cbValue_->setFocus();
  adjustSize();
  if (over) {
    QWidget* window = over->window();
    // Centres the dialog over the window containing over, not over that widget itself.
    move(window->geometry().center() - rect().center());
  }
  if (exec() != QDialog::Accepted) return std::nullopt;
  return TakeEntry();
}

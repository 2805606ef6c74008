/*
 * Converts a shortcut number to its portable key-sequence text and back, and keeps two edit boxes
 * in step. Editing either box calls the setter that rewrites the other; updating_ stops that
 * rewrite from echoing back.
 */
#include "editor/FShctCalc.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "platform/QtText.h"

// A shortcut without a key part has no text. Portable text keeps the names independent of the
// locale.
std::string ShortCutText(TShortCut shortCut) {
  if (ShortCutKey(shortCut) == 0) return {};
  return FromQString(ShortCutToKeySequence(shortCut).toString(QKeySequence::PortableText));
}

std::optional<TShortCut> ShortCutFromText(std::string_view text) {
  QKeySequence sequence = QKeySequence::fromString(ToQString(text), QKeySequence::PortableText);
  // Only a single key combination is a shortcut; text that names several, or none, answers none.
  if (sequence.count() != 1) return std::nullopt;
  QKeyCombination combination = sequence[0];
  uint16_t key = VirtualKeyFromQtKey(combination.key());
  // A Qt key with no virtual key, answered as 0, cannot be stored as a number.
  if (key == 0) return std::nullopt;
  return ShortCut(key, ShiftStateFromQt(combination.keyboardModifiers().toInt()));
}

TFShctCalc::TFShctCalc(QWidget* parent) : QDialog(parent) {
  setObjectName("FShctCalc");
  setWindowTitle("Shortcut");
  ENumber_ = new QLineEdit(this);
  ENumber_->setObjectName("ENumber");
  EShortCut_ = new QLineEdit(this);
  EShortCut_->setObjectName("EShortCut");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(ENumber_, &QLineEdit::textEdited, this, &TFShctCalc::SetNumberText);
  connect(EShortCut_, &QLineEdit::textEdited, this, &TFShctCalc::SetShortCutText);
  auto* form = new QFormLayout;
  form->addRow("&Number:", ENumber_);
  form->addRow("&Shortcut:", EShortCut_);
  auto* all = new QVBoxLayout(this);
  all->addLayout(form);
  all->addWidget(buttons);
}

void TFShctCalc::SetNumberText(const QString& number) {
  if (updating_) return;
  updating_ = true;
  // Public callers may pass text the box does not show yet; comparing first leaves the box
  // untouched while the user types.
  if (ENumber_->text() != number) ENumber_->setText(number);
  bool ok = false;
  uint value = number.trimmed().toUInt(&ok);
  // Only a number from 1 to 0xFFFF is shown as text; "0", "70000" or "abc" empty the shortcut box.
  EShortCut_->setText(ok && value > 0 && value <= 0xFFFF ? ToQString(ShortCutText(static_cast<TShortCut>(value))) : QString());
  updating_ = false;
}

void TFShctCalc::SetShortCutText(const QString& text) {
  if (updating_) return;
  updating_ = true;
  if (EShortCut_->text() != text) EShortCut_->setText(text);
  std::optional<TShortCut> sc = ShortCutFromText(FromQString(text));
  ENumber_->setText(sc ? QString::number(*sc) : QString());
  updating_ = false;
}

QString TFShctCalc::NumberText() const { return ENumber_->text(); }

QString TFShctCalc::ShortCutTextShown() const { return EShortCut_->text(); }

/*
 * Shows one check box per automatic-conversion bit, checked when that bit is set in the given
 * mask. Execute replaces the caller's mask only when the dialog is accepted. Mask starts from the
 * original mask, so bits without a box, such as 8, pass through unchanged.
 */
#include "viewer/FAutoCvts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

TFAutoCvts::TFAutoCvts(QWidget* parent, uint32_t mask) : QDialog(parent), mask_(mask) {
  setWindowTitle("Automatic conversions");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Here you can disable some automatic conversions:"));
  // Five entries, matching the size of boxes_; an extra entry would write past that array.
  const std::pair<const char*, uint32_t> items[] = {
      {"&Unicode auto-detection", 1},
      {"Binary DFM", 2},
      {"Executable auto-detection for \"-dump\"", 4},
      {"Ask to store converted text", 16},
      {"Store binary DFM, if converted", 32},
  };
  int i = 0;
  for (const auto& [caption, bit] : items) {
    auto* box = new QCheckBox(caption);
    box->setChecked(mask & bit);
    layout->addWidget(box);
    boxes_[i++] = {box, bit};
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

uint32_t TFAutoCvts::Mask() const {
  uint32_t mask = mask_;
  // A checked box sets its bit and an unchecked one clears it, whatever the mask held before.
  for (const TBox& b : boxes_) mask = b.Box->isChecked() ? (mask | b.Bit) : (mask & ~b.Bit);
  return mask;
}

bool TFAutoCvts::Execute(QWidget* parent, uint32_t& mask) {
  TFAutoCvts dialog(parent, mask);
  if (dialog.exec() != QDialog::Accepted) return false;
  mask = dialog.Mask();
  return true;
}

#pragma once
// TFAutoCvts: the dialog that switches the automatic conversions on and off.
#include <QDialog>

#include <cstdint>

class QCheckBox;

class TFAutoCvts : public QDialog {
  Q_OBJECT

public:
  explicit TFAutoCvts(QWidget* parent, uint32_t mask);
  uint32_t Mask() const;
  // Shows the dialog; on OK answers true with the new mask.
  static bool Execute(QWidget* parent, uint32_t& mask);

private:
  struct TBox {
    QCheckBox* Box;
    uint32_t Bit;
  };
  uint32_t mask_;
  TBox boxes_[5] = {};
};

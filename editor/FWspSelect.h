#pragma once
// The selection dialog over a list of recent names: a filter box keeps the
// entries that contain its text, Up and Down in it move in the list, OK
// answers the chosen entry and "&New..." answers kSelectNew.
#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QListWidget;

class TFWspSelect : public QDialog {
  Q_OBJECT
public:
  TFWspSelect(std::vector<std::string> names, QWidget* parent = nullptr, const QString& caption = "Select workspace");
  // The chosen entry, kSelectNew after "&New...", empty when none.
  std::string Chosen() const { return chosen_; }
  // The entries the filter keeps, in list order.
  std::vector<std::string> Shown() const;
  void SetFilter(const QString& text);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void refill();

  std::vector<std::string> names_;
  std::string chosen_;
  QLineEdit* filter_;
  QListWidget* list_;
};

#pragma once
// A status bar of fixed-width panels addressed by identifier; the last
// panel fills the rest of the width.
#include <QColor>
#include <QWidget>

#include <vector>

class QLabel;

class TVStatusBar : public QWidget {
  Q_OBJECT
public:
  struct TPanelSpec {
    int Id;
    int Width;
  };
  TVStatusBar(const std::vector<TPanelSpec>& panels, QWidget* parent = nullptr);

  void SetText(int id, const QString& text);
  QString Text(int id) const;
  // An invalid colour restores the palette's text colour.
  void SetTextColor(int id, const QColor& color);
  QColor TextColor(int id) const;

private:
  QLabel* panel(int id) const;
  std::vector<std::pair<int, QLabel*>> panels_;
};

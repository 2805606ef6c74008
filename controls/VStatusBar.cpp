/*
 * Builds one framed, sunken plain-text label per panel spec in a row and keeps the ids paired with
 * the labels in spec order; each setter and getter finds its label by a linear search on the id
 * and does nothing, or answers an empty value, for an unknown id.
 */
#include "controls/VStatusBar.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>

TVStatusBar::TVStatusBar(const std::vector<TPanelSpec>& panels, QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 0, 2, 0);
  layout->setSpacing(2);
  for (size_t i = 0; i < panels.size(); ++i) {
    auto* label = new QLabel(this);
    label->setObjectName(QString("panel%1").arg(panels[i].Id));
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    label->setTextFormat(Qt::PlainText);
    bool last = i + 1 == panels.size();
    // The last panel stretches and is at least a quarter of its given width; all others are fixed.
    if (last) label->setMinimumWidth(panels[i].Width / 4);
    else label->setFixedWidth(panels[i].Width);
    layout->addWidget(label, last ? 1 : 0);
    panels_.emplace_back(panels[i].Id, label);
  }
  setFixedHeight(19);
}

QLabel* TVStatusBar::panel(int id) const {
  for (const auto& [panelId, label] : panels_)
    if (panelId == id) return label;
  return nullptr;
}

void TVStatusBar::SetText(int id, const QString& text) {
  // Only a changed text is set, so repeated updates with the same text cause no relabel.
  if (QLabel* label = panel(id); label && label->text() != text) label->setText(text);
}

QString TVStatusBar::Text(int id) const {
  QLabel* label = panel(id);
  return label ? label->text() : QString();
}

void TVStatusBar::SetTextColor(int id, const QColor& color) {
  QLabel* label = panel(id);
  if (!label) return;
  QPalette palette = label->palette();
  // An invalid colour takes the text colour of a default-constructed palette.
  palette.setColor(QPalette::WindowText, color.isValid() ? color : QPalette().color(QPalette::WindowText));
  label->setPalette(palette);
}

QColor TVStatusBar::TextColor(int id) const {
  QLabel* label = panel(id);
  return label ? label->palette().color(QPalette::WindowText) : QColor();
}

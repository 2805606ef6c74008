/*
 * Offers a list of names narrowed by a filter box and answers the chosen one, or kSelectNew.
 * names_ is never changed: refill rebuilds the list box from it on each change of the filter. OK
 * and a double click both go through the accepted handler, which closes only when an entry is
 * current.
 */
#include "editor/FWspSelect.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/UEditForm.h"
#include "platform/QtText.h"

TFWspSelect::TFWspSelect(std::vector<std::string> names, QWidget* parent, const QString& caption)
    : QDialog(parent), names_(std::move(names)), filter_(new QLineEdit(this)), list_(new QListWidget(this)) {
  setObjectName("TFWspSelect");
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel("&Filter:", this);
  label->setBuddy(filter_);
  filter_->setObjectName("edFilter");
  list_->setObjectName("lbNames");
  layout->addWidget(label);
  layout->addWidget(filter_);
  layout->addWidget(list_, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton* makeNew = buttons->addButton("&New...", QDialogButtonBox::ActionRole);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // With no current entry, for example when the filter keeps nothing, OK leaves the dialog open.
    if (QListWidgetItem* item = list_->currentItem()) {
      chosen_ = FromQString(item->text());
      accept();
    }
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(makeNew, &QPushButton::clicked, this, [this] {
    chosen_ = kSelectNew;
    accept();
  });
  // The double click is forwarded to the button box's accepted signal, so it takes the same path
  // as OK.
  connect(list_, &QListWidget::itemDoubleClicked, buttons, &QDialogButtonBox::accepted);
  connect(filter_, &QLineEdit::textChanged, this, [this] { refill(); });
  filter_->installEventFilter(this);
  refill();
  resize(520, 360);
}

void TFWspSelect::SetFilter(const QString& text) { filter_->setText(text); }

// Keeps entries containing the filter text regardless of case; an empty filter keeps all. The
// first kept entry becomes current, so OK works at once.
void TFWspSelect::refill() {
  list_->clear();
  QString text = filter_->text();
  for (const std::string& name : names_) {
    QString shown = ToQString(name);
    if (text.isEmpty() || shown.contains(text, Qt::CaseInsensitive)) list_->addItem(shown);
  }
  if (list_->count() > 0) list_->setCurrentRow(0);
}

std::vector<std::string> TFWspSelect::Shown() const {
  std::vector<std::string> shown;
  for (int i = 0; i < list_->count(); ++i) shown.push_back(FromQString(list_->item(i)->text()));
  return shown;
}

bool TFWspSelect::eventFilter(QObject* watched, QEvent* event) {
  // Up and Down in the filter box move in the list.
  if (watched == filter_ && event->type() == QEvent::KeyPress) {
    int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      int row = list_->currentRow() + (key == Qt::Key_Up ? -1 : 1);
      if (row >= 0 && row < list_->count()) list_->setCurrentRow(row);
      // The key is eaten even at either end, so the caret in the filter box never moves on Up or
      // Down.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

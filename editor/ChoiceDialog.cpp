/*
 * AskChoice hands a question to the asker kept in a function-local static or, when that is empty,
 * to a Qt message box. SetChoiceAsker swaps that asker and returns the old one, so a caller can
 * put it back later.
 */
#include "editor/ChoiceDialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/QtText.h"

namespace {

int askWithMessageBox(const TChoiceRequest& request) {
  QMessageBox box(QMessageBox::Question, ToQString(request.Caption), ToQString(request.Text), QMessageBox::NoButton,
                  QApplication::activeWindow());
  std::vector<QAbstractButton*> buttons;
  for (size_t i = 0; i < request.Choices.size(); ++i) {
    // Every choice uses the same role; the answer is found by comparing the clicked button's
    // pointer.
    QPushButton* button = box.addButton(ToQString(request.Choices[i]), QMessageBox::AcceptRole);
    buttons.push_back(button);
    // A Default outside the range of Choices leaves no button preselected.
    if (static_cast<int>(i) == request.Default) box.setDefaultButton(button);
  }
  // Cancel, Esc or closing the box leaves clickedButton matching none of the choices, which gives
  // -1.
  box.addButton(QMessageBox::Cancel);
  box.exec();
  for (size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
  return -1;
}

TChoiceAsker& currentAsker() {
  static TChoiceAsker asker;
  return asker;
}

}  // namespace

int AskChoice(const TChoiceRequest& request) {
  return currentAsker() ? currentAsker()(request) : askWithMessageBox(request);
}

TChoiceAsker SetChoiceAsker(TChoiceAsker asker) {
  TChoiceAsker previous = std::move(currentAsker());
  currentAsker() = std::move(asker);
  return previous;
}

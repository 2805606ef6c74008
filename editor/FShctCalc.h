#pragma once
// TFShctCalc: converts between a shortcut's number (the virtual key with
// the shift bits Shift 0x2000, Ctrl 0x4000, Alt 0x8000, as stored macros and
// settings hold it) and its text ("Ctrl+S"), both ways as the user types.
#include <QDialog>

#include <optional>
#include <string>

#include "platform/KeyCodes.h"

class QLineEdit;

// The text of a shortcut, "" for none; and back, none when the text names
// no shortcut with a virtual key.
std::string ShortCutText(TShortCut shortCut);
std::optional<TShortCut> ShortCutFromText(std::string_view text);

class TFShctCalc : public QDialog {
  Q_OBJECT

public:
  explicit TFShctCalc(QWidget* parent = nullptr);

  // Shows the number (when the word at the caret is one) and its text.
  void SetNumberText(const QString& number);
  void SetShortCutText(const QString& text);
  QString NumberText() const;
  QString ShortCutTextShown() const;

private:
  QLineEdit* ENumber_;
  QLineEdit* EShortCut_;
  bool updating_ = false;
};

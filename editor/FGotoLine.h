#pragma once
// TFGotoLine: asks for a line number ("&Line number:") or a character
// position ("&CP:"). The entry keeps only digits, OK needs a digit 1 to 9,
// and the list below the entry remembers earlier answers (the last one on
// top) for as long as the dialog object lives.
#include <QDialog>

#include <cstdint>
#include <optional>
#include <string>

class QComboBox;
class QPushButton;

class TFGotoLine : public QDialog {
  Q_OBJECT

public:
  enum TKind { gkLine, gkPosition };

  explicit TFGotoLine(TKind kind, QWidget* parent = nullptr);

  TKind Kind() const { return kind_; }
  // Presets the entry, shows the dialog centred over `over` and answers the
  // number entered (saturating at the largest 64-bit number), none on Cancel.
  std::optional<int64_t> Execute(int64_t preset, QWidget* over);

  // The entry as the user typed it (after the digit filter), and whether OK
  // may be pressed now.
  void SetEntryText(const QString& text);
  QString EntryText() const;
  bool OkEnabled() const;
  // OK: the entered value goes to the top of the list; answers the number.
  std::optional<int64_t> TakeEntry();
  int HistoryCount() const;

private:
  void entryEdited(const QString& text);

  TKind kind_;
  QComboBox* cbValue_;
  QPushButton* btOk_;
};

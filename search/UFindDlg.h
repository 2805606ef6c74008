#pragma once
// The find, replace and find-in-files dialogs shared by the editor and the
// viewer. A dialog component (TCustomFindDialog and its descendants) keeps
// the answers between uses (find text, options, position, restart, regular
// expression); it shows a form of its kind (TFindDlgForm ...), modally or
// not, and the form hands the answers back through ApplyResult, which fires
// the dialog's find or replace event. With Shared, every dialog of a kind
// uses one form.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <cstdint>
#include <functional>
#include <string>

#include "search/FindInfo.h"

class TCustomFindDialog;
class TCustomReplaceDialog;
class TFindFilesDialog;

// The modal result of "Replace" and "&All".
constexpr int kReplaceResult = 4;

// Updates a history combo box: an empty text changes nothing, a new text is
// inserted at the top, a text further down moves to the top.
void UpdateHistory(QComboBox* box, const QString& text);

class TFindDlgForm : public QDialog {
  Q_OBJECT

public:
  explicit TFindDlgForm(QWidget* owner = nullptr);
  ~TFindDlgForm() override;

  QLabel* lbFind;
  QComboBox* EFind;
  QCheckBox* chkWords;
  QCheckBox* chkCase;
  QCheckBox* chkRegExp;
  QGroupBox* dirBox;
  QRadioButton* rbUp;
  QRadioButton* rbDown;
  QCheckBox* chkRestart;
  QPushButton* btFind;
  QPushButton* btCanc;
  QCheckBox* chkClose;

  virtual void LoadFromDialog(TCustomFindDialog* dialog);
  virtual void ApplyOptions(uint16_t options);
  virtual void SaveOptions(uint16_t& options);
  // Shows the form modally; clears "&Restart" first and saves the options
  // unless the answer is Cancel.
  int ShowModal();
  // The modeless form reports its results to this dialog.
  void SetDialog(TCustomFindDialog* dialog);
  TCustomFindDialog* Dialog() const { return dialog_; }
  bool IsModal() const { return modal_; }
  int ModalResult() const { return modalResult_; }

protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Saves the options and hands the result to the dialog (modeless), or
  // ends the modal form with it.
  void ApplyClick(int result);
  void btFindClick();
  // Adds a row below the find text (label and control), for the descendants.
  void addRow(QLabel* label, QWidget* field);
  void watchTextField(QComboBox* box);
  QPointer<TCustomFindDialog> dialog_;
  bool modal_ = false;
  int modalResult_ = 0;
  int lastButton_ = 0;

private:
  class QGridLayout* fields_;
  int fieldRows_ = 0;
};

class TReplDlgForm : public TFindDlgForm {
  Q_OBJECT

public:
  explicit TReplDlgForm(QWidget* owner = nullptr);

  QLabel* lbRepl;
  QComboBox* ERepl;
  QCheckBox* cbUndo;
  QPushButton* btRepl;
  QPushButton* btReplAll;

  void LoadFromDialog(TCustomFindDialog* dialog) override;
  void ApplyOptions(uint16_t options) override;
  void SaveOptions(uint16_t& options) override;

protected:
  void btReplClick();
  void btReplAllClick();
};

class TFindFilesDlgForm : public TFindDlgForm {
  Q_OBJECT

public:
  explicit TFindFilesDlgForm(QWidget* owner = nullptr);

  QComboBox* EPath;
  QComboBox* EMask;
  QCheckBox* cbRecurse;
  QToolButton* btBrowse;

  void LoadFromDialog(TCustomFindDialog* dialog) override;
  void SaveOptions(uint16_t& options) override;

protected:
  void btBrowseClick();
};

// ---- dialog components

class TCustomFindDialog : public QObject {
  Q_OBJECT

public:
  using TNotifyEvent = std::function<void(TCustomFindDialog* sender)>;

  explicit TCustomFindDialog(QObject* owner = nullptr);
  ~TCustomFindDialog() override;

  // The platform dialog's state.
  std::string FindText;
  uint16_t Options = frDown;
  int Left = -1;  // -1 keeps the form where it is
  int Top = -1;
  TNotifyEvent OnFind;

  bool Modal = true;
  bool Shared = true;
  bool Restart = false;
  bool RegExp = false;
  // The window the forms belong to (the main window); the active window when none.
  QPointer<QWidget> Owner;
  // Called with the form before it is loaded and shown (fills its histories).
  std::function<void(TFindDlgForm* form)> OnPrepareForm;

  // Modal: shows the form and answers whether it was not cancelled.
  // Modeless: shows the form and answers false; results come later.
  virtual bool Execute();
  virtual TFindDlgForm* GetForm();
  virtual void ApplyResult(TFindDlgForm* form, int result);
  TFindDlgForm* Form() const { return form_; }

protected:
  virtual TFindDlgForm* CreateForm(QWidget* owner);
  // The shared form of this kind.
  virtual QPointer<TFindDlgForm>& SharedForm();
  QPointer<TFindDlgForm> form_;
  bool ownsForm_ = false;
};

class TCustomReplaceDialog : public TCustomFindDialog {
  Q_OBJECT

public:
  explicit TCustomReplaceDialog(QObject* owner = nullptr);
  std::string ReplaceText;
  bool AllowUndo = true;
  TNotifyEvent OnReplace;

  void ApplyResult(TFindDlgForm* form, int result) override;

protected:
  TFindDlgForm* CreateForm(QWidget* owner) override;
  QPointer<TFindDlgForm>& SharedForm() override;
};

class TFindFilesDialog : public TCustomFindDialog {
  Q_OBJECT

public:
  explicit TFindFilesDialog(QObject* owner = nullptr);
  std::string Path;
  std::string Mask = "*.*";
  bool Recurse = true;

  void ApplyResult(TFindDlgForm* form, int result) override;

protected:
  TFindDlgForm* CreateForm(QWidget* owner) override;
  QPointer<TFindDlgForm>& SharedForm() override;
};

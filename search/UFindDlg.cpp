/*
 * Builds the find, replace and find-in-files forms in code and connects each form to a dialog
 * component that holds the answers between uses. Execute asks GetForm for a form, which is either
 * one static shared form per dialog kind or a form the dialog owns, then loads the dialog's state
 * into it. Shown modally, the form ends exec with a result and Execute passes that result to
 * ApplyResult. Shown modelessly, each button press saves the options and calls the dialog's
 * ApplyResult itself. ApplyResult copies the texts back and fires OnFind or OnReplace.
 */
#include "search/UFindDlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "platform/MessageDialogs.h"
#include "platform/QtText.h"

// The lookup is exact and case-sensitive, so "A" and "a" are separate entries. For example, items
// ["b","a"] with text "a" find it at 1, remove it and insert it again as ["a","b"]. A text already
// at index 0 leaves the box unchanged.
void UpdateHistory(QComboBox* box, const QString& text) {
  if (text.isEmpty()) return;
  const int at = box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
  if (at == 0) return;
  if (at > 0) box->removeItem(at);
  box->insertItem(0, text);
  box->setCurrentIndex(0);
  box->setEditText(text);
}

namespace {

// NoInsert stops Enter from adding items by itself, so the history changes only through
// UpdateHistory.
QComboBox* historyBox(QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setMinimumWidth(260);
  box->setMaxVisibleItems(16);
  return box;
}

}  // namespace

// ---------------------------------------------------------------- TFindDlgForm

TFindDlgForm::TFindDlgForm(QWidget* owner) : QDialog(owner) {
  // The left column gets stretch 1, so it takes any extra width and the button column keeps its
  // natural size.
  setWindowTitle("Find");
  setObjectName("FindDlgForm");
  auto* columns = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left, 1);
  columns->addLayout(right);

  // The descendants append their rows to this grid through addRow, which puts them below the find
  // text.
  fields_ = new QGridLayout;
  left->addLayout(fields_);
  lbFind = new QLabel("Find &text:", this);
  EFind = historyBox(this);
  EFind->setObjectName("EFind");
  addRow(lbFind, EFind);
  // Without the filter, Escape, Enter and K shortcuts typed into the combo's line edit would stay
  // in the combo and never reach the form.
  watchTextField(EFind);

  auto* boxes = new QHBoxLayout;
  auto* checks = new QVBoxLayout;
  chkWords = new QCheckBox("&Whole words", this);
  chkWords->setObjectName("chkWords");
  chkCase = new QCheckBox("&Case sensitive", this);
  chkCase->setObjectName("chkCase");
  chkRegExp = new QCheckBox("R&egular expression", this);
  chkRegExp->setObjectName("chkRegExp");
  checks->addWidget(chkWords);
  checks->addWidget(chkCase);
  checks->addWidget(chkRegExp);
  checks->addStretch();
  boxes->addLayout(checks);

  dirBox = new QGroupBox(" Direction ", this);
  dirBox->setObjectName("dirBox");
  auto* dirs = new QVBoxLayout(dirBox);
  rbUp = new QRadioButton("&up", dirBox);
  rbUp->setObjectName("rbUp");
  rbDown = new QRadioButton("&down", dirBox);
  rbDown->setObjectName("rbDown");
  rbDown->setChecked(true);
  chkRestart = new QCheckBox("&Restart", dirBox);
  chkRestart->setObjectName("chkRestart");
  dirs->addWidget(rbUp);
  dirs->addWidget(rbDown);
  dirs->addWidget(chkRestart);
  boxes->addWidget(dirBox);
  left->addLayout(boxes);

  btFind = new QPushButton("&Find", this);
  btFind->setObjectName("btFind");
  // keyPressEvent sends Enter to whichever button is default. ApplyOptions of the replace form
  // moves the default between Find, Replace and All.
  btFind->setDefault(true);
  btCanc = new QPushButton("&Cancel", this);
  btCanc->setObjectName("btCanc");
  chkClose = new QCheckBox("Clo&se", this);
  chkClose->setObjectName("chkClose");
  chkClose->setChecked(true);
  right->addWidget(btFind);
  right->addWidget(btCanc);
  right->addStretch();
  right->addWidget(chkClose);

  connect(btFind, &QPushButton::clicked, this, [this] { btFindClick(); });
  // Cancel goes through ApplyClick and not reject, so a modeless form hands Cancel to its dialog
  // and the dialog closes it.
  connect(btCanc, &QPushButton::clicked, this, [this] { ApplyClick(mrCancel); });
}

TFindDlgForm::~TFindDlgForm() = default;

// The buddy lets the label's & shortcut focus the field. fieldRows_ is the next free grid row.
void TFindDlgForm::addRow(QLabel* label, QWidget* field) {
  label->setBuddy(field);
  fields_->addWidget(label, fieldRows_, 0);
  fields_->addWidget(field, fieldRows_, 1);
  ++fieldRows_;
}

void TFindDlgForm::watchTextField(QComboBox* box) {
  // lineEdit() is null for a combo that is not editable, and such a combo gets no filter.
  if (box->lineEdit()) box->lineEdit()->installEventFilter(this);
}

void TFindDlgForm::SetDialog(TCustomFindDialog* dialog) { dialog_ = dialog; }

void TFindDlgForm::LoadFromDialog(TCustomFindDialog* dialog) {
  dialog_ = dialog;
  EFind->setEditText(ToQString(dialog->FindText));
  ApplyOptions(dialog->Options);
  chkRestart->setChecked(dialog->Restart);
  chkRegExp->setChecked(dialog->RegExp);
  // The form moves only when both coordinates are set. A value of -1 in either one keeps the
  // current place.
  if (dialog->Left != -1 && dialog->Top != -1) move(dialog->Left, dialog->Top);
}

// Each hide flag hides its control and each disable flag disables it. When frDown is absent the
// direction is up.
void TFindDlgForm::ApplyOptions(uint16_t options) {
  chkCase->setVisible(!(options & frHideMatchCase));
  chkCase->setEnabled(!(options & frDisableMatchCase));
  chkCase->setChecked(options & frMatchCase);
  chkWords->setVisible(!(options & frHideWholeWord));
  chkWords->setEnabled(!(options & frDisableWholeWord));
  chkWords->setChecked(options & frWholeWord);
  dirBox->setVisible(!(options & frHideUpDown));
  dirBox->setEnabled(!(options & frDisableUpDown));
  if (options & frDown)
    rbDown->setChecked(true);
  else
    rbUp->setChecked(true);
}

void TFindDlgForm::SaveOptions(uint16_t& options) {
  // Bits other than these five, such as the hide and disable flags, are kept. frReplace and
  // frReplaceAll are always cleared here, and the replace handlers set them again after this call.
  options = static_cast<uint16_t>(options & ~(frDown | frMatchCase | frWholeWord | frReplace | frReplaceAll));
  if (rbDown->isChecked()) options |= frDown;
  if (chkCase->isChecked()) options |= frMatchCase;
  if (chkWords->isChecked()) options |= frWholeWord;
  UpdateHistory(EFind, EFind->currentText());
}

int TFindDlgForm::ShowModal() {
  chkRestart->setChecked(false);
  modal_ = true;
  // Button handlers set lastButton_. A value still 0 after exec means the dialog was closed
  // without one of them.
  lastButton_ = 0;
  const int result = exec();
  modal_ = false;
  // QDialog::Rejected is mapped to mrCancel, so callers compare with mrCancel only.
  modalResult_ = result == QDialog::Rejected ? mrCancel : result;
  if (modalResult_ != mrCancel && lastButton_ == 0) {
    // If no button handler saved, SaveOptions runs on a copy of the dialog's options, or on frDown
    // when there is no dialog, and this updates the histories.
    uint16_t options = dialog_ ? dialog_->Options : uint16_t{frDown};
    SaveOptions(options);
  }
  return modalResult_;
}

void TFindDlgForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Close after a find only means something for a modeless form, so the checkbox is hidden while
  // the form is modal.
  chkClose->setVisible(!modal_);
  EFind->setFocus();
  if (EFind->lineEdit()) EFind->lineEdit()->selectAll();
}

void TFindDlgForm::keyPressEvent(QKeyEvent* event) {
  // Only Ctrl and Alt are compared, so Shift does not matter. Ctrl+Alt+K matches neither case and
  // is not treated as the toggle.
  const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
  if (event->key() == Qt::Key_K && (mods == Qt::ControlModifier || mods == Qt::AltModifier)) {
    chkRestart->setChecked(!chkRestart->isChecked());
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    ApplyClick(mrCancel);
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Only the first default button counts. Enter is used up even when that button is hidden or
    // disabled, so QDialog's own default handling never runs.
    for (QPushButton* button : findChildren<QPushButton*>())
      if (button->isDefault()) {
        if (button->isEnabled() && button->isVisible()) button->click();
        return;
      }
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TFindDlgForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The character 127 (Ctrl+Backspace on some keyboards) is not text.
    if (key->text() == QString(QChar(127))) return true;
    const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    // Any Ctrl or Alt with K is forwarded here, and keyPressEvent then checks for exactly one of
    // them.
    if ((key->key() == Qt::Key_K && mods != Qt::NoModifier) || key->key() == Qt::Key_Escape ||
        key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      keyPressEvent(key);
      // Returning true keeps the key from the line edit after the form has handled it.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TFindDlgForm::ApplyClick(int result) {
  // Recording the button stops ShowModal from saving a second time.
  lastButton_ = result;
  if (result != mrCancel && dialog_) SaveOptions(dialog_->Options);
  if (modal_) {
    if (result == mrCancel)
      reject();
    else
      done(result);
    return;
  }
  // Without a dialog a modeless form has no one to report to, so only Cancel has an effect.
  if (dialog_)
    dialog_->ApplyResult(this, result);
  else if (result == mrCancel)
    close();
}

void TFindDlgForm::btFindClick() {
  // dialog_ may be null or a plain find dialog, and in both cases replace is null.
  auto* replace = dynamic_cast<TCustomReplaceDialog*>(dialog_.data());
  // exec is not ended here: ApplyResult is called directly with mrOk, which fires OnFind. The form
  // stays open because its IsModal() is true, and ApplyResult closes only modeless forms.
  if (modal_ && replace && replace->OnFind) {
    // A modal replace form stays open for finding.
    lastButton_ = mrOk;
    SaveOptions(dialog_->Options);
    dialog_->ApplyResult(this, mrOk);
    return;
  }
  ApplyClick(mrOk);
}

// ---------------------------------------------------------------- TReplDlgForm

TReplDlgForm::TReplDlgForm(QWidget* owner) : TFindDlgForm(owner) {
  setWindowTitle("Nahradit");
  setObjectName("ReplDlgForm");
  lbRepl = new QLabel("Replace text:", this);
  // This is set up like historyBox but without its width and list limits.
  ERepl = new QComboBox(this);
  ERepl->setEditable(true);
  ERepl->setInsertPolicy(QComboBox::NoInsert);
  ERepl->setObjectName("ERepl");
  addRow(lbRepl, ERepl);
  watchTextField(ERepl);
  cbUndo = new QCheckBox("Allow &Undo", this);
  cbUndo->setObjectName("cbUndo");
  cbUndo->setChecked(true);
  static_cast<QBoxLayout*>(chkRegExp->parentWidget()->layout())->addWidget(cbUndo);

  btRepl = new QPushButton("Replace", this);
  btRepl->setObjectName("btRepl");
  btReplAll = new QPushButton("&All", this);
  btReplAll->setObjectName("btReplAll");
  // Item 1 of the row of columns is the button column, since the left column was added first. This
  // gives the order Find, Replace, All, Cancel.
  auto* right = static_cast<QBoxLayout*>(layout()->itemAt(1)->layout());
  right->insertWidget(1, btRepl);
  right->insertWidget(2, btReplAll);
  btFind->setDefault(false);
  btRepl->setDefault(true);
  connect(btRepl, &QPushButton::clicked, this, [this] { btReplClick(); });
  connect(btReplAll, &QPushButton::clicked, this, [this] { btReplAllClick(); });
}

void TReplDlgForm::LoadFromDialog(TCustomFindDialog* dialog) {
  TFindDlgForm::LoadFromDialog(dialog);
  // The cast leaves the replace fields unchanged when the dialog is not a replace dialog.
  if (auto* replace = dynamic_cast<TCustomReplaceDialog*>(dialog)) {
    ERepl->setEditText(ToQString(replace->ReplaceText));
    cbUndo->setChecked(replace->AllowUndo);
  }
}

void TReplDlgForm::ApplyOptions(uint16_t options) {
  TFindDlgForm::ApplyOptions(options);
  // frReplaceAll wins over frReplace, and with neither set Find is the default. After Replace is
  // clicked, the options hold frReplace without frReplaceAll, so Replace is the default next time.
  QPushButton* preferred = (options & frReplaceAll) ? btReplAll : (options & frReplace) ? btRepl : btFind;
  for (QPushButton* button : {btFind, btRepl, btReplAll}) button->setDefault(button == preferred);
}

void TReplDlgForm::SaveOptions(uint16_t& options) {
  TFindDlgForm::SaveOptions(options);
  UpdateHistory(ERepl, ERepl->currentText());
}

void TReplDlgForm::btReplClick() {
  // SaveOptions clears both replace flags first, so this press leaves only frReplace set in
  // Options.
  lastButton_ = kReplaceResult;
  if (dialog_) {
    SaveOptions(dialog_->Options);
    dialog_->Options |= frReplace;
  }
  if (modal_) {
    // ApplyResult tells this result apart from mrOk and fires OnReplace instead of OnFind.
    done(kReplaceResult);
    return;
  }
  if (dialog_) dialog_->ApplyResult(this, kReplaceResult);
}

void TReplDlgForm::btReplAllClick() {
  lastButton_ = kReplaceResult;
  if (dialog_) {
    SaveOptions(dialog_->Options);
    // Replace and All share kReplaceResult, so an OnReplace handler tells them apart by
    // frReplaceAll.
    dialog_->Options |= frReplace | frReplaceAll;
  }
  if (modal_) {
    done(kReplaceResult);
    return;
  }
  if (dialog_) dialog_->ApplyResult(this, kReplaceResult);
}

// ---------------------------------------------------------------- TFindFilesDlgForm

TFindFilesDlgForm::TFindFilesDlgForm(QWidget* owner) : TFindDlgForm(owner) {
  setWindowTitle("Find in files");
  setObjectName("FindFilesDlgForm");
  EPath = historyBox(this);
  EPath->setObjectName("EPath");
  btBrowse = new QToolButton(this);
  btBrowse->setObjectName("btBrowse");
  btBrowse->setText("...");
  btBrowse->setToolTip("Browse path");
  auto* pathRow = new QWidget(this);
  auto* pathLayout = new QHBoxLayout(pathRow);
  pathLayout->setContentsMargins(0, 0, 0, 0);
  pathLayout->addWidget(EPath, 1);
  pathLayout->addWidget(btBrowse);
  auto* lbPath = new QLabel("&Path:", this);
  addRow(lbPath, pathRow);
  // addRow made the path row the buddy. This points &Path at the combo itself.
  lbPath->setBuddy(EPath);
  EMask = historyBox(this);
  EMask->setObjectName("EMask");
  EMask->setToolTip("Masks separated by \";\"");
  addRow(new QLabel("&Mask:", this), EMask);
  watchTextField(EPath);
  watchTextField(EMask);
  cbRecurse = new QCheckBox("R&ecurse", this);
  cbRecurse->setObjectName("cbRecurse");
  cbRecurse->setChecked(true);
  static_cast<QBoxLayout*>(chkRegExp->parentWidget()->layout())->addWidget(cbRecurse);
  connect(btBrowse, &QToolButton::clicked, this, [this] { btBrowseClick(); });
}

void TFindFilesDlgForm::LoadFromDialog(TCustomFindDialog* dialog) {
  TFindDlgForm::LoadFromDialog(dialog);
  if (auto* files = dynamic_cast<TFindFilesDialog*>(dialog)) {
    EPath->setEditText(ToQString(files->Path));
    EMask->setEditText(ToQString(files->Mask));
    cbRecurse->setChecked(files->Recurse);
  }
}

void TFindFilesDlgForm::SaveOptions(uint16_t& options) {
  TFindDlgForm::SaveOptions(options);
  UpdateHistory(EPath, EPath->currentText());
  UpdateHistory(EMask, EMask->currentText());
}

void TFindFilesDlgForm::btBrowseClick() {
  const QString folder = QFileDialog::getExistingDirectory(this, "Browse path", EPath->currentText());
  // A cancelled directory dialog returns an empty string, so the path stays unchanged.
  if (!folder.isEmpty()) EPath->setEditText(folder);
}

// ---------------------------------------------------------------- dialog components

TCustomFindDialog::TCustomFindDialog(QObject* owner) : QObject(owner) {}

TCustomFindDialog::~TCustomFindDialog() {
  if (form_) {
    // A shared form may already serve another dialog, so it is detached only when it still points
    // here. Only a form this dialog created is deleted.
    if (form_->Dialog() == this) form_->SetDialog(nullptr);
    if (ownsForm_) delete form_.data();
  }
}

TFindDlgForm* TCustomFindDialog::CreateForm(QWidget* owner) { return new TFindDlgForm(owner); }

// Each subclass overrides this with its own static, so find, replace and find-in-files forms are
// never mixed. QPointer becomes null when the form is destroyed, and GetForm then creates a new
// one.
QPointer<TFindDlgForm>& TCustomFindDialog::SharedForm() {
  static QPointer<TFindDlgForm> form;
  return form;
}

TFindDlgForm* TCustomFindDialog::GetForm() {
  QWidget* owner = Owner ? Owner.data() : QApplication::activeWindow();
  if (Shared) {
    QPointer<TFindDlgForm>& shared = SharedForm();
    if (!shared) shared = CreateForm(owner);
    form_ = shared;
    ownsForm_ = false;
  } else if (!form_) {
    // A form that is not shared is created without a parent, and the destructor deletes it because
    // ownsForm_ is set.
    form_ = CreateForm(nullptr);
    ownsForm_ = true;
  }
  // A hidden form follows a change of the main window.
  if (Shared && !form_->isVisible() && owner && form_->parentWidget() != owner)
    form_->setParent(owner, form_->windowFlags());
  return form_;
}

bool TCustomFindDialog::Execute() {
  TFindDlgForm* form = GetForm();
  // OnPrepareForm runs before LoadFromDialog, so the edit texts loaded from the dialog are set
  // after any history it fills.
  if (OnPrepareForm) OnPrepareForm(form);
  form->LoadFromDialog(this);
  if (Modal) {
    const int result = form->ShowModal();
    ApplyResult(form, result);
    // In modal use ApplyResult has already run, so the caller can read FindText and the other
    // answers.
    return result != mrCancel;
  }
  // From here on each button press of the modeless form reaches this dialog's ApplyResult, and
  // Execute returns before any result exists.
  form->SetDialog(this);
  form->show();
  form->raise();
  form->activateWindow();
  return false;
}

void TCustomFindDialog::ApplyResult(TFindDlgForm* form, int result) {
  const bool modeless = !form->IsModal();
  // A modeless Cancel only closes the form. A modal Cancel still copies the texts but fires
  // nothing.
  if (result == mrCancel && modeless) {
    form->close();
    return;
  }
  FindText = FromQString(form->EFind->currentText());
  Restart = form->chkRestart->isChecked();
  RegExp = form->chkRegExp->isChecked();
  // Only mrOk fires OnFind. Results of subclasses are handled before they reach this point.
  if (result == mrOk && OnFind) OnFind(this);
  if (modeless && form->isVisible() && form->chkClose->isChecked()) form->close();
}

TCustomReplaceDialog::TCustomReplaceDialog(QObject* owner) : TCustomFindDialog(owner) { Modal = false; }

TFindDlgForm* TCustomReplaceDialog::CreateForm(QWidget* owner) { return new TReplDlgForm(owner); }

QPointer<TFindDlgForm>& TCustomReplaceDialog::SharedForm() {
  static QPointer<TFindDlgForm> form;
  return form;
}

void TCustomReplaceDialog::ApplyResult(TFindDlgForm* form, int result) {
  // Every result except a modeless Cancel copies the replace fields before either branch below
  // runs.
  if (!(result == mrCancel && !form->IsModal())) {
    if (auto* repl = dynamic_cast<TReplDlgForm*>(form)) {
      ReplaceText = FromQString(repl->ERepl->currentText());
      AllowUndo = repl->cbUndo->isChecked();
    }
  }
  // This branch returns without the base ApplyResult, so Replace and All never fire OnFind.
  if (result == kReplaceResult) {
    // The replace event comes after the texts are copied and before the form closes.
    const bool modeless = !form->IsModal();
    FindText = FromQString(form->EFind->currentText());
    Restart = form->chkRestart->isChecked();
    RegExp = form->chkRegExp->isChecked();
    if (OnReplace) OnReplace(this);
    if (modeless && form->isVisible() && form->chkClose->isChecked()) form->close();
    return;
  }
  TCustomFindDialog::ApplyResult(form, result);
}

TFindFilesDialog::TFindFilesDialog(QObject* owner) : TCustomFindDialog(owner) {}

TFindDlgForm* TFindFilesDialog::CreateForm(QWidget* owner) { return new TFindFilesDlgForm(owner); }

QPointer<TFindDlgForm>& TFindFilesDialog::SharedForm() {
  static QPointer<TFindDlgForm> form;
  return form;
}

// The path fields are copied before the base ApplyResult, so OnFind already sees them.
void TFindFilesDialog::ApplyResult(TFindDlgForm* form, int result) {
  if (!(result == mrCancel && !form->IsModal())) {
    if (auto* files = dynamic_cast<TFindFilesDlgForm*>(form)) {
      Path = FromQString(files->EPath->currentText());
      Mask = FromQString(files->EMask->currentText());
      Recurse = files->cbRecurse->isChecked();
    }
  }
  TCustomFindDialog::ApplyResult(form, result);
}

/*
 * Builds the Options dialog and keeps its controls in step with working copies of the option
 * levels. SetLevels chains the copies like the levels and lists them in the tree; showLevel fills
 * the controls from the selected copy while filling_ is set, which makes every control signal do
 * nothing. Check boxes and line-end buttons are written back in one pass by writeControls, while
 * spin boxes and lists write their option at once through controlChanged. The original levels stay
 * untouched until btOkClick assigns the copies to them and saves them.
 */
#include "editor/FEditOpts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "files/SimpleRegIniFile.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/MessageDialogs.h"
#include "platform/QtText.h"

namespace {

// Shown for the highlighter item whose data is empty, so choosing it sets the option to an empty
// name.
constexpr const char* kAutoHighlighterCaption = "(auto)";

Qt::CheckState checkStateOf(bool value) { return value ? Qt::Checked : Qt::Unchecked; }

}  // namespace

TFEditOpts::TFEditOpts(QWidget* parent) : QDialog(parent) {
  setObjectName("FEditOpts");
  setWindowTitle("Options");
  buildControls();
}

TFEditOpts::~TFEditOpts() = default;

// The inverted flag makes a box show the opposite of the stored option; showLevel and
// writeControls both flip it.
QCheckBox* TFEditOpts::addCheck(const char* name, const char* caption, TEditOptionId id, bool inverted) {
  auto* box = new QCheckBox(ToQString(caption), this);
  box->setObjectName(name);
  checks_.push_back({box, id, inverted});
  return box;
}

void TFEditOpts::addDefaultMenu(QWidget* control, TEditOptionId id) {
  control->setContextMenuPolicy(Qt::CustomContextMenu);
  // The item is checked while the option is inherited, which never holds on the global level;
  // choosing it goes through DefaultClick.
  connect(control, &QWidget::customContextMenuRequested, this, [this, control, id](const QPoint& at) {
    TEditOptions* o = shown();
    if (!o) return;
    QMenu menu(this);
    QAction* item = menu.addAction("&Default");
    item->setCheckable(true);
    item->setChecked(!globalShown() && !o->IsOwn(id));
    if (menu.exec(control->mapToGlobal(at)) == item) DefaultClick(id);
  });
}

void TFEditOpts::buildControls() {
  tvLevels_ = new QTreeWidget(this);
  tvLevels_->setObjectName("tvLevels");
  tvLevels_->setHeaderHidden(true);
  tvLevels_->setMinimumWidth(160);
  // The guard keeps tree changes made by SetLevels and SelectLevel from re-entering SelectLevel.
  connect(tvLevels_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item && !filling_) SelectLevel(item->data(0, Qt::UserRole).toInt());
  });

  auto* checks = new QGridLayout;
  // Boxes fill down columns of seven: the 13 boxes take rows 0 to 6 of column 0 and rows 0 to 5 of
  // column 1.
  const int rows = 7;
  int n = 0;
  auto place = [&](QCheckBox* box) {
    checks->addWidget(box, n % rows, n / rows);
    ++n;
  };
  place(addCheck("chkAutoInd", "&Auto indent", eoAutoIndent));
  place(addCheck("chkWordWrap", "&Word wrap", eoWordWrap));
  place(addCheck("chkWordSel", "Wo&rd selection", eoWordSelect));
  place(addCheck("chkSmartTab", "S&mart tab", eoSmartTab));
  place(addCheck("chkKeepTrail", "&Keep trailing blanks", eoTrimRight, true));
  place(addCheck("chkUseTab", "Use &tab character", eoUseTab));
  place(addCheck("chkBackUnind", "Backspace &unindent", eoBackUnindent));
  place(addCheck("chkMakeBak", "Make &backup copy", eoBackup));
  place(addCheck("chkSelectBar", "&Selection bar", eoSelectBar));
  place(addCheck("chkUpdHist", "&Update history", eoUpdateHistory));
  place(addCheck("chkSnapProd", "Snap output", eoSnapProd));
  place(addCheck("chkDispRtf", "Display &RTF", eoDispRtf));
  place(addCheck("chkStoreRtf", "Store RTF", eoStoreRtf));
  // clicked fires only for the user's clicks, not for setCheckState in showLevel, so only real
  // edits write the boxes.
  for (const TCheckOption& c : checks_)
    connect(c.box, &QCheckBox::clicked, this, [this] { writeControls(); });

  auto* values = new QGridLayout;
  auto addLabelled = [&](int row, const char* caption, QWidget* control) {
    auto* label = new QLabel(caption, this);
    label->setBuddy(control);
    values->addWidget(label, row, 0);
    values->addWidget(control, row, 1);
  };
  EIndSpc_ = new QSpinBox(this);
  EIndSpc_->setObjectName("EIndSpc");
  EIndSpc_->setRange(kMinIndentSpaces, kMaxIndentSpaces);
  addLabelled(0, "&Indent spaces:", EIndSpc_);
  ETabSize_ = new QSpinBox(this);
  ETabSize_->setObjectName("ETabSize");
  ETabSize_->setRange(kMinTabSize, kMaxTabSize);
  addLabelled(1, "Tab si&ze:", ETabSize_);
  EHighlight_ = new QComboBox(this);
  EHighlight_->setObjectName("EHighlight");
  addLabelled(2, "&Highlighter", EHighlight_);
  ENavigator_ = new QComboBox(this);
  ENavigator_->setObjectName("ENavigator");
  ENavigator_->setEditable(true);
  addLabelled(3, "&Navigator", ENavigator_);
  EConvert_ = new QComboBox(this);
  EConvert_->setObjectName("EConvert");
  addLabelled(4, "Conversion:", EConvert_);
  // The fixed items are present before any names are supplied.
  SetHighlighterNames({});
  SetConversionNames({});

  // valueChanged also fires while showLevel sets the values; controlChanged then returns because
  // filling_ is set.
  connect(EIndSpc_, &QSpinBox::valueChanged, this, [this] { controlChanged(eoIndentSpaces); });
  connect(ETabSize_, &QSpinBox::valueChanged, this, [this] { controlChanged(eoTabSize); });
  connect(EHighlight_, &QComboBox::currentIndexChanged, this, [this] { controlChanged(eoHighlighter); });
  connect(ENavigator_, &QComboBox::editTextChanged, this, [this] { controlChanged(eoNavigator); });
  connect(EConvert_, &QComboBox::currentIndexChanged, this, [this] { controlChanged(eoConversion); });
  addDefaultMenu(EIndSpc_, eoIndentSpaces);
  addDefaultMenu(ETabSize_, eoTabSize);
  addDefaultMenu(EHighlight_, eoHighlighter);
  addDefaultMenu(ENavigator_, eoNavigator);

  auto* lineEnds = new QGroupBox("Line ends", this);
  lineEnds->setObjectName("grpLineEnds");
  auto* lineEndLayout = new QHBoxLayout(lineEnds);
  rbDos_ = new QRadioButton("DOS (CR,LF)", lineEnds);
  rbDos_->setObjectName("rbDos");
  rbMac_ = new QRadioButton("Mac (CR)", lineEnds);
  rbMac_->setObjectName("rbMac");
  rbUnix_ = new QRadioButton("Unix (LF)", lineEnds);
  rbUnix_->setObjectName("rbUnix");
  for (QRadioButton* rb : {rbDos_, rbMac_, rbUnix_}) {
    lineEndLayout->addWidget(rb);
    connect(rb, &QRadioButton::clicked, this, [this] {
      // lineEndClicked marks that the user chose a style on this level; only then does
      // writeControls write it, so showing an inherited style does not make it own.
      if (filling_ || current_ < 0) return;
      levels_[current_].lineEndClicked = true;
      writeControls();
    });
  }
  // The pop-up sits on the group box, so it opens over any part of the line-end area.
  addDefaultMenu(lineEnds, eoLineEndStyle);

  chkStored_ = new QCheckBox("Stored", this);
  chkStored_->setObjectName("chkStored");
  connect(chkStored_, &QCheckBox::toggled, this, [this](bool on) {
    TEditOptions* o = shown();
    // Toggling to the state the level already has changes nothing, including its modified flag.
    if (filling_ || !o || o->Stored() == on) return;
    o->SetStored(on);
    // Options set on a level before it was stored are written with it.
    if (on && o->OwnSet() != 0) o->SetModified(true);
  });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("btOk");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("btCancel");
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // When saving fails the dialog is not accepted and stays open.
    if (btOkClick()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* right = new QVBoxLayout;
  right->addLayout(checks);
  right->addLayout(values);
  right->addWidget(lineEnds);
  right->addWidget(chkStored_);
  right->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addWidget(tvLevels_, 1);
  top->addLayout(right, 2);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addWidget(buttons);
}

// The names are sorted without regard to case through AnsiCompareText; the two fixed items always
// come first.
void TFEditOpts::SetHighlighterNames(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
  // Clearing and refilling emits currentIndexChanged; filling_ keeps that from overwriting the
  // option, and showLevel then selects the level's value again.
  filling_ = true;
  EHighlight_->clear();
  EHighlight_->addItem(kAutoHighlighterCaption, QString());
  EHighlight_->addItem(ToQString(kNoHighlighterName), ToQString(kNoHighlighterName));
  for (const std::string& name : names) EHighlight_->addItem(ToQString(name), ToQString(name));
  filling_ = false;
  if (shown()) showLevel();
}

void TFEditOpts::SetNavigatorNames(const std::vector<std::string>& names) {
  filling_ = true;
  ENavigator_->clear();
  // The empty first item lets the user choose no navigator.
  ENavigator_->addItem(QString());
  for (const std::string& name : names) ENavigator_->addItem(ToQString(name));
  filling_ = false;
  if (shown()) showLevel();
}

void TFEditOpts::SetConversionNames(const std::vector<std::string>& names) {
  filling_ = true;
  EConvert_->clear();
  EConvert_->addItem("(none)");  // no attached name: the option is empty
  for (const std::string& name : names) EConvert_->addItem(ToQString(name), ToQString(name));
  filling_ = false;
  if (shown()) showLevel();
}

// A null global leaves the dialog without levels; a null level, or a fileType that is the global
// object, is skipped. Each copy's parent is the copy added before it: for global, no file type and
// a file, the file's copy inherits from the global copy.
void TFEditOpts::SetLevels(TEditOptions* global, TEditOptions* fileType, TEditOptions* file) {
  levels_.clear();
  current_ = -1;
  if (!global) return;
  for (TEditOptions* level : {global, fileType, file}) {
    if (!level) continue;
    if (std::any_of(levels_.begin(), levels_.end(), [&](const TLevel& l) { return l.original == level; })) continue;
    // The copies form a chain of their own, so that editing an upper level
    // shows in the inherited values of the levels below.
    TEditOptions* parent = levels_.empty() ? nullptr : levels_.back().copy.get();
    TRefPtr<TEditOptions> copy(new TEditOptions(parent, level->Name()));
    copy->Assign(*level);
    copy->SetStored(level->Stored());
    copy->SetModified(level->Modified());
    levels_.push_back({level, copy});
  }

  filling_ = true;
  tvLevels_->clear();
  QTreeWidgetItem* parentItem = nullptr;
  QTreeWidgetItem* deepest = nullptr;
  for (int i = 0; i < LevelCount(); ++i) {
    // Index 0 is always the global level; a later level is the file type only when it is that
    // object, otherwise it is the file.
    QString caption = i == 0                                 ? QString("Global options")
                      : levels_[i].original == fileType ? QString("File type \"%1\"").arg(ToQString(fileType->Name()))
                                                             : QString("This file");
    // Each item is made a child of the previous one, so the tree is a single chain that
    // SelectLevel can walk through first children.
    auto* item = parentItem ? new QTreeWidgetItem(parentItem, {caption}) : new QTreeWidgetItem(tvLevels_, {caption});
    item->setData(0, Qt::UserRole, i);
    parentItem = deepest = item;
  }
  tvLevels_->expandAll();
  filling_ = false;
  // current_ is -1 here, so SelectLevel does not return early and its writeControls finds no shown
  // level to write.
  if (deepest) SelectLevel(LevelCount() - 1);
}

TEditOptions* TFEditOpts::shown() const {
  return current_ >= 0 && current_ < LevelCount() ? levels_[current_].copy.get() : nullptr;
}

TEditOptions* TFEditOpts::WorkingLevel(int index) {
  // Pending check box and line-end edits of the shown level are written first, so the caller sees
  // the copy as the controls stand.
  if (index == current_) writeControls();
  return index >= 0 && index < LevelCount() ? levels_[index].copy.get() : nullptr;
}

void TFEditOpts::SelectLevel(int index) {
  if (index < 0 || index >= LevelCount()) return;
  if (index == current_) return;
  // The level being left keeps its unwritten check box edits.
  writeControls();
  current_ = index;
  filling_ = true;
  for (int i = 0; i < tvLevels_->topLevelItemCount(); ++i) {
    // Walking first children reaches every item because SetLevels builds one chain.
    for (QTreeWidgetItem* item = tvLevels_->topLevelItem(i); item; item = item->childCount() ? item->child(0) : nullptr)
      if (item->data(0, Qt::UserRole).toInt() == index) tvLevels_->setCurrentItem(item);
  }
  filling_ = false;
  showLevel();
}

void TFEditOpts::selectComboValue(QComboBox* box, const std::string& value) {
  QString text = ToQString(value);
  // MatchFixedString compares without case, so a stored "pascal" selects the item "Pascal".
  int index = box->findData(text, Qt::UserRole, Qt::MatchFixedString);
  // An empty value selects the first item: "(auto)" for highlighters, "(none)" for conversions.
  if (value.empty()) index = 0;
  if (index < 0) {
    // A name the lists do not know (a highlighter no longer there) is kept.
    box->addItem(text, text);
    // For example, a stored highlighter missing from the list is appended as the last item and
    // selected, so OK writes it back unchanged.
    index = box->count() - 1;
  }
  box->setCurrentIndex(index);
}

void TFEditOpts::showLevel() {
  TEditOptions* o = shown();
  if (!o) return;
  filling_ = true;
  const bool global = globalShown();
  for (const TCheckOption& c : checks_) {
    // The shown state is the option XORed with inverted.
    bool value = o->Bool(c.id) != c.inverted;
    // Only levels below global offer the grey inherited state.
    c.box->setTristate(!global);
    if (global || o->IsOwn(c.id)) {
      c.box->setCheckState(checkStateOf(value));
      c.box->setToolTip(QString());
    } else {
      c.box->setCheckState(Qt::PartiallyChecked);
      c.box->setToolTip(value ? "Inherited: checked" : "Inherited: unchecked");
    }
  }
  EIndSpc_->setValue(o->IndentSpaces());
  ETabSize_->setValue(o->TabSize());
  selectComboValue(EHighlight_, o->Highlighter());
  ENavigator_->setEditText(ToQString(o->String(eoNavigator)));
  selectComboValue(EConvert_, o->String(eoConversion));
  // Any style other than Mac or Unix is shown as DOS.
  QRadioButton* lineEnd = o->LineEndStyle() == lesMac ? rbMac_ : o->LineEndStyle() == lesUnix ? rbUnix_ : rbDos_;
  lineEnd->setChecked(true);
  // The chosen button is greyed while the style is inherited and not yet clicked on this level.
  const bool inheritedLineEnd = !global && !o->IsOwn(eoLineEndStyle) && !levels_[current_].lineEndClicked;
  for (QRadioButton* rb : {rbDos_, rbMac_, rbUnix_})
    rb->setStyleSheet(rb == lineEnd && inheritedLineEnd ? "color: gray" : "");
  chkStored_->setChecked(o->Stored());
  filling_ = false;
}

void TFEditOpts::writeControls() {
  TEditOptions* o = shown();
  if (!o || filling_) return;
  const bool global = globalShown();
  // BeginUpdate and EndUpdate group all the writes of this pass.
  o->BeginUpdate();
  for (const TCheckOption& c : checks_) {
    Qt::CheckState state = c.box->checkState();
    if (state == Qt::PartiallyChecked) {
      // A grey box makes its option inherited again.
      o->ClearOwn(c.id);
      continue;
    }
    bool value = (state == Qt::Checked) != c.inverted;
    // A box left as it was shown changes nothing (on the global level an
    // untouched box would otherwise make its option own).
    if (!o->IsOwn(c.id) && global && o->Bool(c.id) == value) continue;
    o->SetBool(c.id, value);
  }
  // The line-end style is written only after a click on this level, so an inherited style is not
  // made own by a plain pass.
  if (levels_[current_].lineEndClicked)
    o->SetLineEndStyle(rbMac_->isChecked() ? lesMac : rbUnix_->isChecked() ? lesUnix : lesDos);
  o->EndUpdate();
  // Inherited values may have changed with the written ones.
  filling_ = true;
  for (const TCheckOption& c : checks_) {
    if (c.box->checkState() != Qt::PartiallyChecked) continue;
    c.box->setToolTip(o->Bool(c.id) != c.inverted ? "Inherited: checked" : "Inherited: unchecked");
  }
  for (QRadioButton* rb : {rbDos_, rbMac_, rbUnix_})
    if (levels_[current_].lineEndClicked) rb->setStyleSheet("");
  filling_ = false;
}

void TFEditOpts::controlChanged(TEditOptionId id) {
  TEditOptions* o = shown();
  if (filling_ || !o) return;
  switch (id) {
    // The spin box ranges keep indent and tab sizes within their limits.
    case eoIndentSpaces: o->SetNumber(id, EIndSpc_->value()); break;
    case eoTabSize: o->SetNumber(id, ETabSize_->value()); break;
    // "(auto)" carries empty data and writes an empty highlighter name.
    case eoHighlighter: o->SetString(id, FromQString(EHighlight_->currentData().toString())); break;
    case eoNavigator: o->SetString(id, FromQString(ENavigator_->currentText())); break;
    // "(none)" has no data, so toString gives an empty string and the option becomes empty.
    case eoConversion: o->SetString(id, FromQString(EConvert_->currentData().toString())); break;
    default: break;
  }
}

void TFEditOpts::DefaultClick(TEditOptionId id) {
  TEditOptions* o = shown();
  if (!o) return;
  // Pending check box edits are written first, since showLevel below refills every control from
  // the copy.
  writeControls();
  if (globalShown()) {
    // The global level inherits from nothing: back to the built-in value.
    const TEditOptionInfo& info = EditOptionInfo(id);
    if (info.Kind == TEditOptionKind::String)
      o->SetString(id, "");
    else
      o->SetNumber(id, info.Default);
  } else {
    o->ClearOwn(id);
    // Resetting the flag makes the inherited style show greyed again and keeps writeControls from
    // writing it back.
    if (id == eoLineEndStyle) levels_[current_].lineEndClicked = false;
  }
  showLevel();
}

bool TFEditOpts::btOkClick() {
  writeControls();
  for (TLevel& level : levels_) {
    // The modified flag is read before Assign and set on the original afterwards.
    bool modified = level.copy->Modified();
    level.original->Assign(*level.copy);
    level.original->SetStored(level.copy->Stored());
    if (modified) level.original->SetModified(true);
    // Levels are handled global first, so each lower level inherits from the already updated upper
    // one.
    level.original->InheritFromParent();
  }
  try {
    TSimpleRegIniFile ini{std::string(kEditorRegistryKey)};
    // The originals are already assigned when saving starts, so a failed save leaves them changed
    // but the settings unwritten.
    for (TLevel& level : levels_) level.original->SaveLevel(ini);
  } catch (const std::exception& e) {
    ErrorDlg("Cannot store the options: %s", {std::string(e.what())});
    return false;
  }
  return true;
}

bool TFEditOpts::Execute() { return exec() == QDialog::Accepted; }

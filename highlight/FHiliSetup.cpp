/*
 * Runs the highlighting setup dialog. Picking a name in the combo box makes a highlighter, once
 * per upper-cased name and kept in made_, with the dialog passed as the second creation argument.
 * It then loads that highlighter's attributes from the in-memory configuration and lists its
 * elements. Choosing an element fills the style boxes and colour swatches from its THiAttrib. Each
 * edit changes that attribute, and storeCurrent saves the whole highlighter back into the
 * configuration at once. showing_ keeps the handlers idle while boxes are filled, and only OK
 * writes the file.
 */
#include "highlight/FHiliSetup.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "files/IniMem.h"
#include "highlight/AttribText.h"
#include "highlight/Highlighters.h"
#include "platform/MessageDialogs.h"
#include "platform/QtText.h"
#include "platform/StringList.h"
#include "util/StrUtils.h"

namespace {

// Keys of the colour dialog's sixteen custom colours.
std::string customColorKey(int i) { return std::string("Color") + static_cast<char>('A' + i); }

// Lets a click on a colour swatch pick a colour.
class TSwatchClick : public QObject {
public:
  TSwatchClick(QObject* parent, std::function<void()> onClick) : QObject(parent), onClick_(std::move(onClick)) {}
  // Returning false lets the release still reach the frame. The release of any mouse button counts
  // as a click.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease) onClick_();
    return false;
  }

private:
  std::function<void()> onClick_;
};

}  // namespace

// The widgets are made without a parent; the layouts installed on this dialog take them over. The
// constructor ends in FormCreate, so the dialog opens with the first highlighter already shown.
TFHiliSetup::TFHiliSetup(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Highlighting setup"));
  cmHighlighter = new QComboBox;
  ElemList = new QListWidget;
  cbBold = new QCheckBox(tr("&Bold"));
  cbItalic = new QCheckBox(tr("&Italic"));
  cbUnderline = new QCheckBox(tr("U&nderline"));
  cbDefFg = new QCheckBox(tr("Default"));
  cbDefBg = new QCheckBox(tr("Default"));
  pbFg = new QFrame;
  pbBg = new QFrame;
  for (QFrame* f : {pbFg, pbBg}) {
    f->setFrameShape(QFrame::Box);
    f->setMinimumSize(48, 22);
    f->setAutoFillBackground(true);
  }
  btSelFg = new QPushButton(tr("&Text..."));
  btSelBg = new QPushButton(tr("Bac&kground..."));
  cbUseHigh = new QCheckBox(tr("&Use this highlighter"));
  btOk = new QPushButton(tr("OK"));
  btCancel = new QPushButton(tr("Cancel"));
  btOk->setDefault(true);

  auto* styles = new QGroupBox(tr("Style"));
  auto* styleBox = new QVBoxLayout(styles);
  for (QCheckBox* b : {cbBold, cbItalic, cbUnderline}) styleBox->addWidget(b);
  auto* colors = new QGroupBox(tr("Colours"));
  auto* colorGrid = new QGridLayout(colors);
  colorGrid->addWidget(btSelFg, 0, 0);
  colorGrid->addWidget(pbFg, 0, 1);
  colorGrid->addWidget(cbDefFg, 0, 2);
  colorGrid->addWidget(btSelBg, 1, 0);
  colorGrid->addWidget(pbBg, 1, 1);
  colorGrid->addWidget(cbDefBg, 1, 2);
  auto* right = new QVBoxLayout;
  right->addWidget(styles);
  right->addWidget(colors);
  right->addStretch();
  auto* middle = new QHBoxLayout;
  middle->addWidget(ElemList, 1);
  middle->addLayout(right);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cbUseHigh);
  buttons->addStretch();
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  auto* top = new QHBoxLayout;
  auto* label = new QLabel(tr("&Highlighter:"));
  label->setBuddy(cmHighlighter);
  top->addWidget(label);
  top->addWidget(cmHighlighter, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(middle, 1);
  layout->addLayout(buttons);

  connect(cmHighlighter, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { cmHighlighterClick(); });
  connect(ElemList, &QListWidget::currentRowChanged, this, [this] { ElemListClick(); });
  for (QCheckBox* b : {cbBold, cbItalic, cbUnderline}) connect(b, &QCheckBox::clicked, this, [this] { cbStylesClick(); });
  connect(cbDefFg, &QCheckBox::clicked, this, [this] { cbDefsClick(0); });
  connect(cbDefBg, &QCheckBox::clicked, this, [this] { cbDefsClick(1); });
  connect(btSelFg, &QPushButton::clicked, this, [this] { btSelColorClick(0); });
  connect(btSelBg, &QPushButton::clicked, this, [this] { btSelColorClick(1); });
  // A click on a swatch picks a colour just as the button beside it does.
  pbFg->installEventFilter(new TSwatchClick(pbFg, [this] { btSelColorClick(0); }));
  pbBg->installEventFilter(new TSwatchClick(pbBg, [this] { btSelColorClick(1); }));
  connect(btOk, &QPushButton::clicked, this, [this] { btOkClick(); });
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

  // PickColor can be replaced, for example by a function that returns a fixed colour without
  // showing a dialog.
  PickColor = [this](TColor initial) { return pickWithColorDialog(initial); };
  FormCreate();
}

TFHiliSetup::~TFHiliSetup() = default;

void TFHiliSetup::FormCreate() {
  // The configuration is opened once here; every later edit goes into this in-memory copy.
  config_ = OpenHighlightConfig();
  TStringList names;
  EnumHighlighters(&names);
  // Adding items emits currentIndexChanged, and showing_ keeps cmHighlighterClick from running on
  // a half-filled box. The first addItem already makes index 0 current, so setCurrentIndex(0)
  // emits nothing and the explicit call shows it.
  showing_ = true;
  cmHighlighter->clear();
  for (int i = 0; i < names.Count(); ++i) cmHighlighter->addItem(ToQString(names[i]));
  showing_ = false;
  if (cmHighlighter->count() > 0) {
    cmHighlighter->setCurrentIndex(0);
    cmHighlighterClick();
  }
}

void TFHiliSetup::SelectHighlighter(const std::string& name) {
  const int i = cmHighlighter->findText(ToQString(name), Qt::MatchFixedString);
  if (i < 0) return;
  // Setting the index that is already current emits no signal, so the highlighter is shown
  // directly.
  if (i == cmHighlighter->currentIndex())
    cmHighlighterClick();
  else
    cmHighlighter->setCurrentIndex(i);  // its signal shows it
}

std::string TFHiliSetup::SelectedHighlighter() const { return FromQString(cmHighlighter->currentText()); }

std::string TFHiliSetup::SelectedElement() const {
  const QListWidgetItem* item = ElemList->currentItem();
  return item ? FromQString(item->text()) : std::string();
}

void TFHiliSetup::SelectElement(const std::string& name) {
  const QList<QListWidgetItem*> found = ElemList->findItems(ToQString(name), Qt::MatchFixedString);
  if (!found.isEmpty()) ElemList->setCurrentItem(found.first());
}

bool TFHiliSetup::UseHighlighter() const { return cbUseHigh->isChecked(); }

THiAttrib* TFHiliSetup::CurrentElement() const {
  return current_ ? current_->FindAttrib(SelectedElement()) : nullptr;
}

void TFHiliSetup::cmHighlighterClick() {
  if (showing_) return;
  const std::string name = SelectedHighlighter();
  if (name.empty()) return;
  const std::string previousElement = SelectedElement();
  std::string key = name;
  AnsiUpStr(key.data(), key.size());
  // A failed creation leaves a null entry, so the next selection of that name tries again.
  TCustomHighlighter*& made = made_[key];
  if (!made) made = CreateHighlighter(nullptr, this, name);
  current_ = made;
  if (!current_) return;
  // Kinds made by one factory share an instance: name it for this kind again.
  current_->SetHighlighterName(name);
  // A load failure only warns; the elements are still listed with whatever values they hold.
  try {
    LoadHighlighterAttribs(config_.get(), *current_, name);
  } catch (const std::exception& e) {
    WarnDlg(e.what());
  }
  // showing_ keeps currentRowChanged from calling showElement for each row added; showElement runs
  // once at the end.
  showing_ = true;
  ElemList->clear();
  for (int i = 0; i < current_->AttribCount(); ++i) ElemList->addItem(ToQString(current_->AttribByIndex(i)->Name()));
  showing_ = false;
  // Switching highlighters stays on an element of the same name when the new one has it; otherwise
  // the first row is selected.
  const QList<QListWidgetItem*> keep = ElemList->findItems(ToQString(previousElement), Qt::MatchFixedString);
  if (!keep.isEmpty())
    ElemList->setCurrentItem(keep.first());
  else if (ElemList->count() > 0)
    ElemList->setCurrentRow(0);
  showElement();
}

TColor TFHiliSetup::paletteColor(int index) const {
  // Index 0 reads the window text colour, any other index the window colour.
  return QColorToColor(palette().color(index == 0 ? QPalette::WindowText : QPalette::Window));
}

void TFHiliSetup::showElement() {
  const THiAttrib* a = CurrentElement();
  showing_ = true;
  // With no element every box is disabled. The colour buttons stay enabled, but btSelColorClick
  // then returns at once.
  for (QCheckBox* b : {cbBold, cbItalic, cbUnderline, cbDefFg, cbDefBg}) b->setEnabled(a != nullptr);
  if (a) {
    cbBold->setChecked(a->Style & fsBold);
    cbItalic->setChecked(a->Style & fsItalic);
    cbUnderline->setChecked(a->Style & fsUnderline);
    cbDefFg->setChecked(!(a->Flags & THiAttrib::afColor));
    cbDefBg->setChecked(!(a->Flags & THiAttrib::afBackground));
  }
  showing_ = false;
  for (int index : {0, 1}) {
    QFrame* box = index == 0 ? pbFg : pbBg;
    const uint8_t flag = index == 0 ? THiAttrib::afColor : THiAttrib::afBackground;
    TColor shown = paletteColor(index);
    // A colour that is not set shows the palette colour it falls back to.
    if (a && (a->Flags & flag)) shown = index == 0 ? a->Color : a->Background;
    QPalette p = box->palette();
    p.setColor(QPalette::Window, ColorToQColor(shown, palette()));
    box->setPalette(p);
  }
}

void TFHiliSetup::ElemListClick() {
  if (!showing_) showElement();
}

void TFHiliSetup::storeCurrent() {
  if (!current_) return;
  try {
    // Saves all attributes of the current highlighter under the selected name. A failure only
    // warns and leaves the edit in the attribute.
    SaveHighlighterAttribs(*config_, *current_, SelectedHighlighter());
  } catch (const std::exception& e) {
    WarnDlg(e.what());
  }
}

void TFHiliSetup::cbStylesClick() {
  THiAttrib* a = CurrentElement();
  if (showing_ || !a) return;
  uint8_t style = 0;
  if (cbBold->isChecked()) style |= fsBold;
  if (cbItalic->isChecked()) style |= fsItalic;
  if (cbUnderline->isChecked()) style |= fsUnderline;
  a->SetStyle(style);
  // SaveToStrings writes "Default" for a style without afStyle, so choosing plain text explicitly
  // must still set the flag.
  a->Flags |= THiAttrib::afStyle;  // even when the bits did not change
  storeCurrent();
}

bool TFHiliSetup::SameShade(TColor a, TColor b) {
  // Ignores the lowest bit of each channel and all bits above the low 24. For example, 0x000001
  // and 0x000000 count as the same shade.
  return ((a ^ b) & 0xFEFEFE) == 0;
}

void TFHiliSetup::btSelColorClick(int index) {
  THiAttrib* a = CurrentElement();
  if (!a || !PickColor) return;
  const uint8_t flag = index == 0 ? THiAttrib::afColor : THiAttrib::afBackground;
  const TColor own = paletteColor(index);
  // The picker starts from the element's own colour when it is set, and from the palette colour
  // otherwise.
  const TColor initial = (a->Flags & flag) ? (index == 0 ? a->Color : a->Background) : own;
  const std::optional<TColor> picked = PickColor(initial);
  if (!picked) return;
  // A colour equal to the palette's unsets the value. Only the flag changes, so Changed is called
  // directly because SetColor is bypassed.
  if (SameShade(*picked, own)) {
    a->Flags &= static_cast<uint8_t>(~flag);  // the palette's own colour: not set
    a->Changed();
  } else {
    a->SetColor(index, *picked);
  }
  storeCurrent();
  showElement();
}

void TFHiliSetup::cbDefsClick(int index) {
  THiAttrib* a = CurrentElement();
  if (showing_ || !a) return;
  QCheckBox* box = index == 0 ? cbDefFg : cbDefBg;
  const uint8_t flag = index == 0 ? THiAttrib::afColor : THiAttrib::afBackground;
  if (box->isChecked()) {
    a->Flags &= static_cast<uint8_t>(~flag);
    a->Changed();
    storeCurrent();
    showElement();
  } else if (!(a->Flags & flag)) {
    // If the picker is cancelled, the flag stays unset, and showElement checks the box again to
    // match.
    btSelColorClick(index);  // a colour is needed to leave "Default"
    showElement();
  }
}

bool TFHiliSetup::btOkClick() {
  try {
    // Only OK writes the file; Cancel writes nothing.
    config_->UpdateFile();
  } catch (const std::exception& e) {
    ErrorDlg(e.what());
    return false;
  }
  accept();
  return true;
}

std::optional<TColor> TFHiliSetup::pickWithColorDialog(TColor initial) {
  for (int i = 0; i < QColorDialog::customCount(); ++i) {
    // Unreadable or negative entries are skipped, so the dialog keeps its own custom colour in
    // that slot.
    const std::optional<TColor> c = TextToColor(config_->ReadString(kCustomColorsSection, customColorKey(i), ""));
    if (c && *c >= 0) QColorDialog::setCustomColor(i, ColorToQColor(*c));
  }
  const QColor picked = QColorDialog::getColor(ColorToQColor(initial, palette()), this);
  // The custom colours are written back even when the dialog was cancelled; write errors are
  // ignored.
  for (int i = 0; i < QColorDialog::customCount(); ++i) {
    const TColor c = QColorToColor(QColorDialog::customColor(i));
    try {
      config_->WriteString(kCustomColorsSection, customColorKey(i), ColorToText(c));
    } catch (...) {
    }
  }
  // An invalid colour means the user cancelled.
  if (!picked.isValid()) return std::nullopt;
  return QColorToColor(picked);
}

// TFViewer: the comparison of two files, its Diff menu and the walk from
// change to change, and the choice of the highlighter for the shown text.
#include <QMenu>
#include <QMenuBar>

#include "files/UnicodeConvert.h"
#include "highlight/Highlighters.h"
#include "platform/Exceptions.h"
#include "platform/MessageDialogs.h"
#include "util/DiagLog.h"
#include "util/StrUtils.h"
#include "view/MemScrivel.h"
#include "viewer/DiffPresentation.h"
#include "viewer/UFileViewer.h"

namespace {

enum TDiffSwitch { dsMixed = 0, dsDestination = 1, dsSource = 2, dsSwap = 3 };

// Content tests look at the start of a file; a long licence comment before
// the first Pascal token still fits.
constexpr size_t kFirstTextSize = 16 * 1024;

}  // namespace

void TFViewer::createDiffMenu() {
  mnDiff_ = menuBar()->addMenu("&Diff");
  auto view = [this](const char* caption, int tag) {
    QAction* a = mnDiff_->addAction(caption, this, [this, tag] { mnDiffSwitchClick(tag); });
    a->setCheckable(true);
    return a;
  };
  mnDiffMixed_ = view("View &mixed", dsMixed);
  mnDiffDestination_ = view("View &destination", dsDestination);
  mnDiffSource_ = view("View &source", dsSource);
  mnDiff_->addAction("S&wap files", this, [this] { mnDiffSwitchClick(dsSwap); });
  mnDiff_->addSeparator();
  mnNextChange_ = mnDiff_->addAction("&Next change", QKeySequence("F8"), this, [this] { mnDiffWalkClick(+1); });
  mnPriorChange_ = mnDiff_->addAction("&Prior change", QKeySequence("F7"), this, [this] { mnDiffWalkClick(-1); });
  mnNextChange_->setObjectName("mnNextChange");
  mnPriorChange_->setObjectName("mnPriorChange");
  // The walking keys work while the menu bar is hidden too.
  addAction(mnNextChange_);
  addAction(mnPriorChange_);
  enableChangeWalking(false);
  // The menu is there only once a comparison was shown.
  mnDiff_->menuAction()->setVisible(false);
}

bool TFViewer::ShowsComparison() const { return mnDiff_ && mnDiff_->menuAction()->isVisible(); }

void TFViewer::enableChangeWalking(bool on) {
  if (!mnNextChange_) return;
  mnNextChange_->setEnabled(on);
  mnPriorChange_->setEnabled(on);
}

bool TFViewer::ShowComparison(const std::string& source, const std::string& destination) {
  if (editMode_) {
    SetEditMode(false);  // asks to store changes; a cancel keeps edit mode
    if (editMode_) return false;
  }
  std::string merged;
  try {
    merged = CompareFiles(source, destination);
  } catch (const std::exception& e) {
    ErrorDlg(e.what());
    return false;
  }
  diffSource_ = source;
  diffDestination_ = destination;
  // The merged text belongs to no file: nothing to refresh or store over.
  fileName_.clear();
  stamp_ = {};
  readFailed_ = false;
  converted_ = 0;
  unicode_.reset();
  oddTail_.clear();
  changedOnDisk_ = false;
  viewMode_ = vmText;
  dumpDetectPending_ = false;
  highlighterName_ = kDiffHighlighterName;
  text_ = std::make_shared<std::string>(std::move(merged));
  mnDiff_->menuAction()->setVisible(true);
  mnDiffMixed_->setChecked(true);
  mnDiffDestination_->setChecked(false);
  mnDiffSource_->setChecked(false);
  enableChangeWalking(true);
  ShowText();
  current_->SetCaretAndClearSel(0);
  current_->SetTopLine(0);
  for (auto& sub : subViews_)
    if (sub) {
      sub->fileName_.clear();
      sub->stamp_ = {};
      sub->converted_ = 0;
      sub->highlighterName_ = highlighterName_;
      sub->text_ = text_;
      sub->ShowText();
    }
  return true;
}

void TFViewer::mnDiffSwitchClick(int tag) {
  switch (tag) {
    case dsSwap:
      std::swap(diffSource_, diffDestination_);
      [[fallthrough]];
    case dsMixed:
      ShowComparison(diffSource_, diffDestination_);
      return;
    case dsDestination:
    case dsSource: {
      if (!askStoreChanges()) return;
      SetEditMode(false);
      // The file chooses its own highlighter.
      highlighterName_.clear();
      LoadFile(tag == dsDestination ? diffDestination_ : diffSource_);
      mnDiffMixed_->setChecked(false);
      mnDiffDestination_->setChecked(tag == dsDestination);
      mnDiffSource_->setChecked(tag == dsSource);
      return;
    }
    default:
      return;
  }
}

void TFViewer::mnDiffWalkClick(int direction) {
  TCustomScrivel* view = current_;
  if (!view) return;
  view->SetCaretKeys(true);
  int64_t caretLine = 0;
  int32_t column = 0;
  if (!view->OffsetToLine(view->CaretPos(), caretLine, column)) caretLine = 0;
  const auto firstChar = [view](int64_t line) {
    int64_t offset = 0;
    char first[2] = {' ', 0};
    if (view->LineLength(line) > 0 && view->LineToOffset(0, line, offset)) view->ReadText(first, 2, offset);
    return first[0];
  };
  const int64_t line = FindChange(view->LineCount(), caretLine, direction, firstChar);
  int64_t offset = 0;
  if (line < 0 || !view->LineToOffset(0, line, offset)) {
    InfoDlg("No more changes.");
    return;
  }
  view->SetCaretAndClearSel(offset);
  view->ScrollToSelection(false);
}

// ---------------------------------------------------------------- highlighting

std::string TFViewer::chosenHighlighterName() const {
  if (!menuHighlighter_.empty()) return menuHighlighter_;
  if (!highlighterName_.empty()) return highlighterName_;
  std::string name;
  const std::string_view first = std::string_view(*text_).substr(0, kFirstTextSize);
  if (!FindHighlighterName(fileName_, first, name)) name.clear();
  return name;
}

void TFViewer::attachHighlighter(TCustomScrivel* view, const std::string& name) {
  TCustomHighlighter* current = view->Highlighter();
  if (name.empty()) {
    view->SetHighlighter(nullptr);
    return;
  }
  if (current && AnsiSameText(current->HighlighterName(), name)) return;
  TCustomHighlighter* made = nullptr;
  try {
    made = CreateHighlighter(nullptr, this, name, current);
  } catch (...) {
    LogException(nullptr, "TFViewer.ChooseHighlighter");
  }
  if (made && made != current) {
    try {
      LoadHighlighterAttribs(nullptr, *made);
    } catch (...) {
      // A damaged colour configuration leaves the highlighter's own colours.
    }
  }
  // A name no kind has (a "-high" typo, "diff" before its highlighter
  // exists) shows the text plain.
  view->SetHighlighter(made);
}

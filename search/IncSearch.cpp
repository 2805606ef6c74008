/*
 * Runs an incremental search around an attached control: its event filter turns the shortcut or a
 * typed character into StartSearch, which builds a fresh box in a tool window above the control
 * and filters all application events, so a mouse press elsewhere ends the search. Box edits call
 * Locate with ldNew, Up and Down call it with ldPrevious and ldNext, and Enter tests with ldTest
 * before closing. Locate goes through the virtual DoLocate: OnGenLocate in the generic engine, the
 * item texts in TListIncSearch. EndSearch tears the box down and is guarded against re-entry.
 * TextViewLocate builds a handler for text views that remembers where each search began.
 */
#include "search/IncSearch.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "platform/Exceptions.h"
#include "platform/MessageDialogs.h"
#include "platform/QtText.h"
#include "search/FindReplace.h"
#include "search/ScrivelFind.h"
#include "util/DiagLog.h"
#include "view/CustomScrivel.h"

// ---------------------------------------------------------------- the box

TIncSearchEdit::TIncSearchEdit(TCustIncSr* search, QWidget* parent) : QLineEdit(parent), search_(search) {
  setObjectName("IS_Editor");
  setFixedHeight(TCustIncSr::kBoxHeight);
  setFrame(true);
}

// OnEditMessage sees every event of the box first and can consume it by setting handled.
bool TIncSearchEdit::event(QEvent* event) {
  if (search_->OnEditMessage) {
    bool handled = false;
    search_->OnEditMessage(event, handled);
    if (handled) return true;
  }
  // Accepting the override delivers the key to keyPressEvent instead of to a window shortcut; the
  // kept set is virtual-key codes 32 to 93 plus the keys boxKey acts on.
  if (event->type() == QEvent::ShortcutOverride) {
    // Typing keys stay in the box; other keys, and keys with Ctrl or Alt,
    // reach the window's shortcuts.
    auto* key = static_cast<QKeyEvent*>(event);
    const bool modified = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    const uint16_t vk = VirtualKeyFromQtKey(key->key());
    if (!modified && ((vk >= 32 && vk <= 93) || key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return ||
                      key->key() == Qt::Key_Enter || key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
      event->accept();
      return true;
    }
  }
  return QLineEdit::event(event);
}

void TIncSearchEdit::keyPressEvent(QKeyEvent* event) {
  // boxKey gets the key first; only keys it does not take reach normal line editing.
  if (search_->boxKey(event)) return;
  QLineEdit::keyPressEvent(event);
}

void TIncSearchEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // A popup taking the focus (such as the box's context menu) does not end the search; any other
  // focus loss goes to boxLostFocus.
  if (event->reason() != Qt::PopupFocusReason) search_->boxLostFocus();
}

TISEditHolder::TISEditHolder(QWidget* owner) : QFrame(owner, Qt::Tool | Qt::FramelessWindowHint) {
  setObjectName("ISE_Holder");
  setAttribute(Qt::WA_ShowWithoutActivating, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Stays hidden until StartSearch has placed it.
  hide();
}

// ---------------------------------------------------------------- TCustIncSr

TCustIncSr::TCustIncSr(QObject* owner) : QObject(owner) {
  // After a failed Up or Down turns the box red, this single-shot timer tests kRecheckMs later
  // whether the selection still matches, so the colour follows the current match again.
  recheckTimer_.setSingleShot(true);
  recheckTimer_.setInterval(kRecheckMs);
  connect(&recheckTimer_, &QTimer::timeout, this, [this] { recheck(); });
}

TCustIncSr::~TCustIncSr() {
  // Set first so that focus changes while the holder is destroyed cannot start EndSearch.
  ending_ = true;
  if (control_) control_->removeEventFilter(this);
  // The holder is the box's parent, so deleting it also removes edit_.
  delete holder_;
}

std::string TCustIncSr::Text() const { return edit_ ? FromQString(edit_->text()) : std::string(); }

void TCustIncSr::AttachControl(QWidget* control) {
  if (control_ == control) return;
  // A running search belongs to the old control and ends before the filter moves; focus is not
  // returned to it.
  EndSearch(false);
  if (control_) control_->removeEventFilter(this);
  control_ = control;
  if (control_) control_->installEventFilter(this);
}

// Receives key presses of the attached control and, while a box exists, every event of the
// application through the filter that StartSearch installs.
bool TCustIncSr::eventFilter(QObject* watched, QEvent* event) {
  if (watched == control_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The shortcut opens an empty box, and the key is consumed.
    if (Shortcut != 0 && ShortCutOf(*key) == Shortcut) {
      StartSearch(std::string());
      return true;
    }
    const std::string typed = FromQString(key->text());
    // A single starting character typed into the focused control without Ctrl or Alt opens the box
    // with that character as its text; CtrlReadOnly is the default answer, which AllowHook may
    // change.
    if (typed.size() == 1 && StartsIncSearch(static_cast<unsigned char>(typed[0])) && control_->hasFocus() &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      bool doSearch = CtrlReadOnly;
      if (AllowHook) AllowHook(this, static_cast<unsigned char>(typed[0]), doSearch);
      if (doSearch) {
        StartSearch(typed);
        return true;
      }
    }
    // Other key presses of the control pass through untouched.
    return false;
  }
  // The same press can reach this filter for several objects; after the first EndSearch edit_ is
  // null, so the rest are ignored.
  if (edit_ && event->type() == QEvent::MouseButtonPress && watched != edit_) {
    // A press outside the box (grown by 2 pixels) ends the search.
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QRect area = QRect(edit_->mapToGlobal(QPoint(0, 0)), edit_->size()).adjusted(-2, -2, 2, 2);
    if (!area.contains(mouse->globalPosition().toPoint())) EndSearch(true);
  }
  return false;
}

// For a control at (10, 50) in its parent the box's top-left is (12, 30), and with a height of 22
// its bottom is at 52, overlapping the control's top edge by two pixels; a control without a
// parent maps its own origin instead.
void TCustIncSr::placeBox() {
  QWidget* parent = control_->parentWidget();
  const QPoint topLeft = control_->pos() + QPoint(2, 2 - kBoxHeight);
  const QPoint global = parent ? parent->mapToGlobal(topLeft) : control_->mapToGlobal(QPoint(2, 2 - kBoxHeight));
  QRect rect(global, QSize(EditorWidth > 0 ? EditorWidth : kDefaultEditorWidth,
                           edit_->height() > 0 ? edit_->height() : kBoxHeight));
  // OnSetEditPos may move or resize the rectangle before it is applied.
  if (OnSetEditPos) OnSetEditPos(this, rect);
  holder_->setGeometry(rect);
}

void TCustIncSr::StartSearch(const std::string& text) {
  if (!control_) return;
  found_ = false;
  // Ends any earlier search without moving focus; each search gets a new holder and box, so the
  // box pointer identifies one search, which TextViewLocate relies on.
  EndSearch(false);
  holder_ = new TISEditHolder(control_->window());
  edit_ = new TIncSearchEdit(this, holder_);
  holder_->layout()->addWidget(edit_);
  if (PopupMenu) {
    edit_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit_, &QLineEdit::customContextMenuRequested, PopupMenu,
            [menu = PopupMenu, edit = edit_](const QPoint& at) { menu->popup(edit->mapToGlobal(at)); });
  }
  if (!EditMask.isEmpty()) edit_->setInputMask(EditMask);
  // The hooks run before placeBox so they can still change EditorWidth, as TTreeSearchEx::Before
  // does.
  if (BeforeIncSearch) BeforeIncSearch(this);
  BeforeSearch();
  placeBox();
  colourBox(true);
  holder_->show();
  // The flag and the text are set before textChanged is connected, so the starting text emits
  // nothing to this object; a non-empty one is searched explicitly at the end.
  startedEmpty_ = text.empty();
  edit_->setText(ToQString(text));
  connect(edit_, &QLineEdit::textChanged, this, [this](const QString& t) { boxTextChanged(t); });
  holder_->activateWindow();
  edit_->setFocus(Qt::OtherFocusReason);
  edit_->setCursorPosition(edit_->text().size());
  // From here every mouse press in the application passes eventFilter until EndSearch removes the
  // filter.
  qApp->installEventFilter(this);
  if (!text.empty()) boxTextChanged(edit_->text());
}

void TCustIncSr::EndSearch(bool focusBack) {
  // Hiding the box moves focus and can call back into EndSearch through boxLostFocus; ending_
  // turns those calls into no-ops.
  if (!edit_ || ending_) return;
  ending_ = true;
  recheckTimer_.stop();
  qApp->removeEventFilter(this);
  try {
    AfterSearch();
    if (AfterIncSearch) AfterIncSearch(this);
  } catch (...) {
    const std::string message = CurrentExceptionMessage();
    if (!message.empty()) ErrorDlg(message);
  }
  holder_->hide();
  // Released after the current event: the end may come from the box's own handler.
  edit_->disconnect(this);
  holder_->deleteLater();
  holder_ = nullptr;
  edit_ = nullptr;
  // When the control cannot take focus (hidden, disabled or NoFocus), the next widget in its focus
  // chain gets it.
  if (focusBack && control_) {
    if (control_->isVisible() && control_->isEnabled() && control_->focusPolicy() != Qt::NoFocus)
      control_->setFocus(Qt::OtherFocusReason);
    else
      control_->nextInFocusChain()->setFocus(Qt::TabFocusReason);
    control_->window()->activateWindow();
  }
  ending_ = false;
}

bool TCustIncSr::Locate(const std::string& text, TGenLocateDir dir) {
  try {
    return DoLocate(text, dir);
  } catch (...) {
    return false;
  }
}

bool TCustIncSr::DoLocate(const std::string& text, TGenLocateDir dir) {
  bool found = false;
  if (OnGenLocate) OnGenLocate(this, text, dir, found);
  return found;
}

void TCustIncSr::colourBox(bool found) {
  if (!edit_) return;
  QPalette palette = edit_->palette();
  // Ok colours when the last search found a match, Bad colours otherwise.
  palette.setColor(QPalette::Base, ColorToQColor(found ? Ok_Color : Bad_Color, palette));
  palette.setColor(QPalette::Text, ColorToQColor(found ? Ok_FontColor : Bad_FontColor, palette));
  edit_->setPalette(palette);
}

void TCustIncSr::boxTextChanged(const QString& text) {
  // An emptied box ends the search with focus back, except that a search started empty ignores its
  // first empty text once.
  if (text.isEmpty()) {
    if (startedEmpty_) {
      startedEmpty_ = false;
      return;
    }
    EndSearch(true);
    return;
  }
  startedEmpty_ = false;
  // Every change of the text is a new search with ldNew.
  found_ = Locate(FromQString(text), ldNew);
  colourBox(found_);
}

bool TCustIncSr::boxKey(QKeyEvent* key) {
  if (OnBoxKey && OnBoxKey(this, key)) return true;
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      const std::string text = Text();
      // Enter closes only when the current selection still matches; otherwise OnNotFound runs, or
      // a warning naming the text, and the box stays open.
      if (Locate(text, ldTest)) {
        EndSearch(true);
      } else if (OnNotFound) {
        OnNotFound(this, text);
      } else {
        WarnDlg(kNotFoundMessage, {text});
      }
      return true;
    }
    case Qt::Key_Escape:
      EndSearch(true);
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      found_ = Locate(Text(), key->key() == Qt::Key_Up ? ldPrevious : ldNext);
      colourBox(found_);
      // Only a failed move starts the timer; recheck then tests the selection, which stayed put.
      if (!found_) recheckTimer_.start();
      return true;
    }
    default:
      return false;
  }
}

void TCustIncSr::recheck() {
  if (!edit_) return;
  found_ = Locate(Text(), ldTest);
  colourBox(found_);
}

void TCustIncSr::boxLostFocus() {
  // A focus move inside the box's own window (its menu) does not end it.
  if (!edit_ || ending_) return;
  QWidget* focus = QApplication::focusWidget();
  // Focus moving to a widget inside the holder keeps the search.
  if (focus && holder_ && holder_->isAncestorOf(focus)) return;
  EndSearch(false);
}

// ---------------------------------------------------------------- TListIncSearch

TListIncSearch::TListIncSearch(QObject* owner) : TCustIncSr(owner) { CtrlReadOnly = true; }

void TListIncSearch::SetList(QListWidget* list) {
  list_ = list;
  AttachControl(list);
}

std::vector<std::string> TListIncSearch::ItemTexts(QListWidget* list) {
  std::vector<std::string> items;
  if (!list) return items;
  items.reserve(static_cast<size_t>(list->count()));
  for (int i = 0; i < list->count(); ++i) items.push_back(FromQString(list->item(i)->text()));
  return items;
}

void TListIncSearch::SelectRow(QListWidget* list, int row) {
  // In multi or extended mode the other selected rows are cleared, so the found row becomes the
  // only selection.
  if (list->selectionMode() == QAbstractItemView::MultiSelection ||
      list->selectionMode() == QAbstractItemView::ExtendedSelection)
    list->clearSelection();
  list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

void TListIncSearch::BeforeSearch() {
  if (!list_) return;
  // The row current before the search is kept for StartRow.
  startRow_ = list_->currentRow();
  // The box shows its text in the list's font.
  if (Edit()) Edit()->setFont(list_->font());
}

void TListIncSearch::AfterSearch() {}

bool TListIncSearch::DoLocate(const std::string& text, TGenLocateDir dir) {
  if (!list_) return false;
  // rowBefore_ lets OnListClick fire only when the search actually moved the current row.
  rowBefore_ = list_->currentRow();
  // An OnGenLocate handler that reports found takes over; otherwise the list's own texts are
  // searched.
  if (OnGenLocate) {
    bool found = false;
    OnGenLocate(this, text, dir, found);
    if (found) return true;
  }
  // LocateItem without a start item: a new text searches from the first item.
  const int row = LocateItem(ItemTexts(list_), list_->currentRow(), text, dir, SubString);
  if (row < 0) return false;
  if (row != list_->currentRow()) SelectRow(list_, row);
  if (list_->currentRow() != rowBefore_ && OnListClick) OnListClick(list_);
  return true;
}

// ---------------------------------------------------------------- text views

TCustIncSr::TGenLocateMethod TextViewLocate(TCustomScrivel* view) {
  // State shared by every call of the returned handler; QPointer turns a deleted view or box into
  // null.
  struct TState {
    QPointer<TCustomScrivel> view;
    QPointer<TIncSearchEdit> session;  // the box of the search the origin belongs to
    int64_t origin = 0;                // where that search began
  };
  auto state = std::make_shared<TState>();
  state->view = view;
  return [state](TCustIncSr* sender, const std::string& text, TGenLocateDir dir, bool& found) {
    found = false;
    TCustomScrivel* target = state->view;
    if (!target || text.empty()) return;
    // A box other than the remembered one means a new search, whose origin is the view's selection
    // start at its first locate.
    if (!sender || sender->Edit() != state->session) {
      state->session = sender ? sender->Edit() : nullptr;
      state->origin = target->SelStart();
    }
    TScrivelSearchTarget searchTarget(target);
    TTxFindInfo request;
    request.FindText = text;
    // Only ldPrevious searches backwards.
    request.Options = dir == ldPrevious ? 0 : frDown;
    if (dir == ldTest) {
      found = SelectionIsMatch(searchTarget, request);
      return;
    }
    const int64_t length = target->TextLength();
    if (dir == ldNew) {
      // Each change of the text is looked for again from where the search began.
      request.From = state->origin;
      request.To = length;
    } else if (dir == ldNext) {
      // Next starts one past the selection start so the current match is not found again; previous
      // starts one before it and runs down to 0.
      request.From = target->SelStart() + 1;
      request.To = length;
    } else {
      request.From = target->SelStart() - 1;
      request.To = 0;
    }
    if (!Find(*target, request)) return;
    searchTarget.SelectMatch(request.FoundPos, request.FoundLen);
    found = true;
  };
}

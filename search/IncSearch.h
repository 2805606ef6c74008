#pragma once
// Incremental search of lists, trees and texts: typing into an attached
// control pops up a small edit box just above it, and the text typed there
// selects the first matching item while it is typed. Up and Down go to the
// previous and next match, Enter confirms, Esc cancels; the box is yellow
// while the text matches and red when the last search failed.
//
// TCustIncSr is the engine, TGenIncSearch attaches it to any control and
// leaves the search to OnGenLocate, TListIncSearch searches a list widget
// itself. The box (TIncSearchEdit in the borderless tool window
// TISEditHolder) exists only while a search runs.
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Colors.h"
#include "platform/KeyCodes.h"
#include "search/IncSearchRules.h"

class QMenu;
class TCustIncSr;

class TIncSearchEdit : public QLineEdit {
  Q_OBJECT

public:
  explicit TIncSearchEdit(TCustIncSr* search, QWidget* parent);

protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  TCustIncSr* search_;
};

class TISEditHolder : public QFrame {
  Q_OBJECT

public:
  explicit TISEditHolder(QWidget* owner);
};

class TCustIncSr : public QObject {
  Q_OBJECT

public:
  using TNotifyEvent = std::function<void(TCustIncSr* sender)>;
  using TIncSearchHook = std::function<void(TCustIncSr* sender, unsigned char key, bool& doIncSearch)>;
  using TTextNotFound = std::function<void(TCustIncSr* sender, const std::string& text)>;
  using TGLocPosEvent = std::function<void(TCustIncSr* sender, QRect& rect)>;
  using TWndHookEvent = std::function<void(QEvent* message, bool& handled)>;
  using TGenLocateMethod =
      std::function<void(TCustIncSr* sender, const std::string& text, TGenLocateDir dir, bool& found)>;
  // A key in the box before the search handles it; true when it was taken.
  using TBoxKeyEvent = std::function<bool(TCustIncSr* sender, QKeyEvent* key)>;

  static constexpr int kBoxHeight = 22;
  static constexpr int kDefaultEditorWidth = 120;
  static constexpr int kRecheckMs = 250;
  static constexpr const char* kNotFoundMessage = "\"%s\" - nenalezeno!";

  explicit TCustIncSr(QObject* owner = nullptr);
  ~TCustIncSr() override;

  TColor Ok_Color = 0x0000FFFF;
  TColor Ok_FontColor = clBlack;
  TColor Bad_Color = 0x000000FF;
  TColor Bad_FontColor = clBlack;
  TIncSearchHook AllowHook;
  TNotifyEvent BeforeIncSearch;
  TNotifyEvent AfterIncSearch;
  TTextNotFound OnNotFound;
  TGLocPosEvent OnSetEditPos;
  TWndHookEvent OnEditMessage;
  TBoxKeyEvent OnBoxKey;
  TGenLocateMethod OnGenLocate;

  bool CtrlReadOnly = false;
  TShortCut Shortcut = VK_F7;
  QPointer<QMenu> PopupMenu;
  QString EditMask;
  int EditorWidth = 0;

  QWidget* Control() const { return control_; }
  bool Searching() const { return edit_ != nullptr; }
  bool Found() const { return found_; }
  TIncSearchEdit* Edit() const { return edit_; }
  std::string Text() const;

  // Starts a search with the text in the box (empty: as the shortcut does).
  void StartSearch(const std::string& text);
  // Ends the search; focusBack puts the focus on the control again.
  void EndSearch(bool focusBack);

  // Runs the search in a direction; exceptions of a handler count as not found.
  bool Locate(const std::string& text, TGenLocateDir dir);

protected:
  void AttachControl(QWidget* control);
  // The search itself; the generic one asks OnGenLocate.
  virtual bool DoLocate(const std::string& text, TGenLocateDir dir);
  virtual void BeforeSearch() {}
  virtual void AfterSearch() {}
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  friend class TIncSearchEdit;
  void boxTextChanged(const QString& text);
  bool boxKey(QKeyEvent* key);
  void boxLostFocus();
  void colourBox(bool found);
  void recheck();
  void placeBox();

  QPointer<QWidget> control_;
  TISEditHolder* holder_ = nullptr;
  TIncSearchEdit* edit_ = nullptr;
  QTimer recheckTimer_;
  bool found_ = false;
  bool startedEmpty_ = false;
  bool ending_ = false;
};

// Incremental search on any focusable control; the search is OnGenLocate.
class TGenIncSearch : public TCustIncSr {
  Q_OBJECT

public:
  explicit TGenIncSearch(QObject* owner = nullptr) : TCustIncSr(owner) {}
  void SetControl(QWidget* control) { AttachControl(control); }
};

// Incremental search over the items of a list widget.
class TListIncSearch : public TCustIncSr {
  Q_OBJECT

public:
  explicit TListIncSearch(QObject* owner = nullptr);
  QListWidget* List() const { return list_; }
  void SetList(QListWidget* list);
  bool SubString = true;
  // The list's click handler, called when a search changed the selected item.
  std::function<void(QListWidget* list)> OnListClick;
  // The row selected when the search began.
  int StartRow() const { return startRow_; }

  // Selects the row (as the only selected item of a multi-select list).
  static void SelectRow(QListWidget* list, int row);
  static std::vector<std::string> ItemTexts(QListWidget* list);

protected:
  bool DoLocate(const std::string& text, TGenLocateDir dir) override;
  void BeforeSearch() override;
  void AfterSearch() override;

private:
  QPointer<QListWidget> list_;
  int startRow_ = -1;
  int rowBefore_ = -1;
};

class TCustomScrivel;
// A locate method that searches a text view: a new text from where the
// search began, next and previous matches, and whether the selection still
// matches. Case is ignored.
TCustIncSr::TGenLocateMethod TextViewLocate(TCustomScrivel* view);

#pragma once
// The output window: a tool's captured output (or search results) in a
// read-only text view. A click or double click on a line that names a file
// and a line number shows that place in the editor.
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "editor/OutputLineParser.h"
#include "editor/Productions.h"

class QAction;
class QMenu;
class TCustomIniFile;
class TMemScrivel;
class TRunHost;

inline constexpr const char* kMsgViewCaption = "Command output";
// Where the last output window's rectangle is kept: "left,top,width,height".
inline constexpr const char* kMsgViewBoundsSection = "EditFrame";
inline constexpr const char* kMsgViewBoundsKey = "MsgView.Bounds";

std::optional<QRect> ParseMsgViewBounds(const std::string& text);
std::string FormatMsgViewBounds(const QRect& rect);

class TFMsgView : public QWidget {
  Q_OBJECT

public:
  enum class TKind { ProductionOutput, SearchResults };

  // A top-level window owned by `owner` (kept above it, freed when closed).
  // boundsStore, when given, keeps the rectangle of the last closed output
  // window, which every new one takes.
  TFMsgView(QWidget* owner, TRunHost& host, TKind kind = TKind::ProductionOutput, TCustomIniFile* boundsStore = nullptr);
  ~TFMsgView() override;

  // Shows text scrolled to its end, the caret at its start.
  void SetText(const std::string& text);
  std::string Text() const;
  TMemScrivel* View() const { return view_; }
  TKind Kind() const { return kind_; }

  // The folder relative names in the output are taken from.
  void SetBaseDir(const std::string& folder) { baseDir_ = folder; }
  const std::string& BaseDir() const { return baseDir_; }

  // Which production's output this is, with the file and folder filled in.
  int32_t ID() const { return production_.ID; }
  const TProduction& Production() const { return production_; }
  void SetProduction(const TProduction& production) { production_ = production; }

  // "&Retry" runs the production again into this window; without a handler,
  // or while disabled (a capture runs), it is unavailable.
  std::function<void(TFMsgView*)> OnRetry;
  void SetRetryEnabled(bool enabled);
  bool RetryEnabled() const;

  // Jumps to the reference on the given display line (the caret line for
  // FocusLine); answers whether a reference was shown. A file that cannot be
  // found is asked for with PickMissingFile while Shift is held.
  bool JumpLine(int64_t line);
  // Asks for the file a reference names, starting in folder with the name
  // preset; answers the chosen path or empty. Defaults to an open dialog.
  std::function<std::string(const std::string& folder, const std::string& name)> PickMissingFile;
  // Whether Shift is held now; replaceable for tests.
  std::function<bool()> ShiftHeld;
  bool FocusLine();
  int64_t CaretLine() const;
  // The pop-up menu with its items "&Focus line", "&Retry", "&Close".
  QMenu* PopupMenu() const { return popup_; }

protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void putCaretOnLine(int64_t line);
  int64_t lineAtPixel(int x, int y) const;

  TRunHost& host_;
  TKind kind_;
  TCustomIniFile* boundsStore_;
  TMemScrivel* view_ = nullptr;
  QMenu* popup_ = nullptr;
  QAction* mnRetry_ = nullptr;
  std::string baseDir_;
  TProduction production_;
  bool retryEnabled_ = true;
};

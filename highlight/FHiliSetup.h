#pragma once
// TFHiliSetup, "Highlighting setup": edits the colours and styles of every
// registered highlighter in the configuration file. Each change is written
// at once into the configuration held in memory; OK writes the file.
//
// An element's colour that is not set shows as the palette's window text or
// window colour. Picking exactly that palette colour unsets it again, so
// black text is "not set" on a light desktop but a colour of its own on a
// dark one.
#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "highlight/CustomHighlighter.h"
#include "platform/Colors.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QListWidget;
class QPushButton;
class TMemoryIniFile;

class TFHiliSetup : public QDialog, public THighlighterOwner {
  Q_OBJECT

public:
  // Picks a colour starting from `initial`; none when the user cancels. The
  // default shows the colour dialog with the configuration's custom colours.
  using TColorPicker = std::function<std::optional<TColor>(TColor initial)>;

  explicit TFHiliSetup(QWidget* parent = nullptr);
  ~TFHiliSetup() override;

  // Opens the configuration and lists the registered highlighters.
  void FormCreate();
  // Shows the named highlighter (when registered) and its elements.
  void SelectHighlighter(const std::string& name);
  std::string SelectedHighlighter() const;
  std::string SelectedElement() const;
  void SelectElement(const std::string& name);
  bool UseHighlighter() const;
  TCustomHighlighter* Current() const { return current_; }
  THiAttrib* CurrentElement() const;
  TMemoryIniFile* Config() const { return config_.get(); }

  void cmHighlighterClick();
  void ElemListClick();
  void cbStylesClick();
  // index 0: text colour, 1: background.
  void btSelColorClick(int index);
  void cbDefsClick(int index);
  // Writes the file and closes with OK; a failed write keeps the dialog open.
  bool btOkClick();

  TColorPicker PickColor;

  // Whether a picked colour equals the palette's own colour, compared on the
  // top seven bits of each channel.
  static bool SameShade(TColor a, TColor b);

private:
  std::optional<TColor> pickWithColorDialog(TColor initial);
  void showElement();
  void storeCurrent();
  TColor paletteColor(int index) const;

  std::unique_ptr<TMemoryIniFile> config_;
  std::map<std::string, TCustomHighlighter*> made_;  // by upper-case name
  TCustomHighlighter* current_ = nullptr;
  bool showing_ = false;  // suppresses the box handlers while the boxes are filled

public:
  QComboBox* cmHighlighter;
  QListWidget* ElemList;
  QCheckBox* cbBold;
  QCheckBox* cbItalic;
  QCheckBox* cbUnderline;
  QCheckBox* cbDefFg;
  QCheckBox* cbDefBg;
  QFrame* pbFg;
  QFrame* pbBg;
  QPushButton* btSelFg;
  QPushButton* btSelBg;
  QCheckBox* cbUseHigh;
  QPushButton* btOk;
  QPushButton* btCancel;
};

#pragma once
// TFEditOpts: the "Options" dialog. It edits the option levels of the active
// document at once: "Global options", the document's file type and "This
// file". The levels are edited in working copies (chained like the levels,
// so a change of an upper level shows in the inherited values below); OK
// assigns the copies to the levels, which then ripple to every open
// document, and writes the levels that are to be stored. Cancel drops the
// copies.
//
// On the levels below the global one a check box has a third, grey state:
// the option is inherited. The numeric, list and line-end controls carry a
// pop-up item "&Default", checked while their option is inherited; choosing
// it makes the option inherited again.
#include <QDialog>

#include <string>
#include <vector>

#include "editor/EditOptions.h"

class QCheckBox;
class QComboBox;
class QMenu;
class QRadioButton;
class QSpinBox;
class QTreeWidget;
class QWidget;

class TFEditOpts : public QDialog {
  Q_OBJECT

public:
  explicit TFEditOpts(QWidget* parent = nullptr);
  ~TFEditOpts() override;

  // The document's levels. fileType may be the global object itself (a file
  // without extension) or none, file none (no document); they are then not
  // listed. The deepest level is selected.
  void SetLevels(TEditOptions* global, TEditOptions* fileType, TEditOptions* file);
  // The highlighter list offers "(auto)", "(none)" and these names, sorted.
  void SetHighlighterNames(std::vector<std::string> names);
  void SetNavigatorNames(const std::vector<std::string>& names);
  // Conversions offered besides the first item, which means none.
  void SetConversionNames(const std::vector<std::string>& names);

  int LevelCount() const { return static_cast<int>(levels_.size()); }
  int CurrentLevel() const { return current_; }
  // Selects a level in the tree (writing the controls of the one left).
  void SelectLevel(int index);
  // The working copy of a level, as the controls stand after writing them.
  TEditOptions* WorkingLevel(int index);
  // What the "&Default" item of the control for this option does.
  void DefaultClick(TEditOptionId id);
  // OK: assigns the working copies to the levels and saves the levels that
  // are modified, stored and named; a failure to save is shown and the
  // dialog stays open. Answers whether everything was saved.
  bool btOkClick();

  // Runs the dialog; answers whether it ended with OK.
  bool Execute();

private:
  struct TCheckOption {
    QCheckBox* box;
    TEditOptionId id;
    bool inverted;  // "&Keep trailing blanks" shows TrimRight off
  };
  struct TLevel {
    TEditOptions* original;
    TRefPtr<TEditOptions> copy;
    bool lineEndClicked = false;
  };

  void buildControls();
  QCheckBox* addCheck(const char* name, const char* caption, TEditOptionId id, bool inverted = false);
  void addDefaultMenu(QWidget* control, TEditOptionId id);
  // Fills the controls from the shown level.
  void showLevel();
  // Writes check boxes, line-end buttons and "Stored" into the shown level's copy.
  void writeControls();
  void selectHighlighter(const std::string& name);
  void selectComboValue(QComboBox* box, const std::string& value);
  TEditOptions* shown() const;
  bool globalShown() const { return current_ == 0; }
  // A control other than a check box changed: write its option now.
  void controlChanged(TEditOptionId id);

  QTreeWidget* tvLevels_ = nullptr;
  std::vector<TCheckOption> checks_;
  QSpinBox* EIndSpc_ = nullptr;
  QSpinBox* ETabSize_ = nullptr;
  QComboBox* EHighlight_ = nullptr;
  QComboBox* ENavigator_ = nullptr;
  QComboBox* EConvert_ = nullptr;
  QRadioButton* rbDos_ = nullptr;
  QRadioButton* rbMac_ = nullptr;
  QRadioButton* rbUnix_ = nullptr;
  QCheckBox* chkStored_ = nullptr;
  std::vector<TLevel> levels_;
  int current_ = -1;
  bool filling_ = false;
};

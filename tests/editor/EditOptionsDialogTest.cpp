/*
 * Drives the options dialog TFEditOpts through its widgets, found by object name, and checks what
 * reaches three linked option levels and the settings file. The store fixture first points the
 * settings at a temporary folder. SetUp then builds the dialog, gives it three highlighter names
 * and hands it the global, ".pas" and file levels. Edits land in the dialog's working copies of
 * the levels; only btOkClick applies them to the real levels and stores them, and reject leaves
 * the levels as they were. The file level is marked not stored, so its section is written only
 * when "chkStored" is ticked.
 */
#include "editor/FEditOpts.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <memory>

#include "platform/MessageDialogs.h"
#include "tests/common/QtTestApp.h"
#include "tests/editor/EditOptionsStoreFixture.h"

namespace {

// Each test starts with a dialog whose deepest level, the file, is selected.
class EditOptionsDialog : public EditOptionsStoreFixture {
protected:
  void SetUp() override {
    EditOptionsStoreFixture::SetUp();
    EnsureQtApp();
    dialog = std::make_unique<TFEditOpts>();
    // This is set before SetLevels hands the levels over. The tests then expect no
    // "/src/unit1.pas" section in the settings unless chkStored is ticked in the dialog.
    file->SetStored(false);  // as the main window makes a file level
    dialog->SetHighlighterNames({"Pascal", "C", "Html"});
    dialog->SetLevels(global.get(), pas.get(), file.get());
  }
  template <class W>
  W* control(const char* name) {
    W* w = dialog->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  // The chain is global, then ".pas" under it, then the file under ".pas". Members are built in
  // declaration order, so each parent exists before its child is constructed.
  TRefPtr<TEditOptions> global{new TEditOptions(nullptr, "$Global")};
  TRefPtr<TEditOptions> pas{new TEditOptions(global.get(), ".pas")};
  TRefPtr<TEditOptions> file{new TEditOptions(pas.get(), "/src/unit1.pas")};
  // Declared after the levels, so it is destroyed before them and never outlives the levels it was
  // given.
  std::unique_ptr<TFEditOpts> dialog;
};

}  // namespace

// The tree nests one item per level, and the deepest level (index 2) is current after SetLevels.
TEST_F(EditOptionsDialog, ListsTheLevelsAndSelectsTheDeepest) {
  auto* tree = control<QTreeWidget>("tvLevels");
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* top = tree->topLevelItem(0);
  EXPECT_EQ(top->text(0), "Global options");
  ASSERT_EQ(top->childCount(), 1);
  EXPECT_EQ(top->child(0)->text(0), "File type \".pas\"");
  ASSERT_EQ(top->child(0)->childCount(), 1);
  EXPECT_EQ(top->child(0)->child(0)->text(0), "This file");
  EXPECT_EQ(dialog->CurrentLevel(), 2);

  TFEditOpts noType;
  // Passing the global level again as the type level stands for a file without an extension, and
  // it leaves two levels instead of three.
  noType.SetLevels(global.get(), global.get(), file.get());
  EXPECT_EQ(noType.LevelCount(), 2) << "a file without extension has no file-type level";
}

TEST_F(EditOptionsDialog, CheckBoxesAreTriStateBelowTheGlobalLevel) {
  pas->SetBool(eoTrimRight, true);
  // SetLevels is called again after pas changed, so the dialog's working copies pick up the new
  // own TrimRight value.
  dialog->SetLevels(global.get(), pas.get(), file.get());
  dialog->SelectLevel(1);
  auto* keepTrail = control<QCheckBox>("chkKeepTrail");
  auto* autoInd = control<QCheckBox>("chkAutoInd");
  EXPECT_TRUE(autoInd->isTristate());
  EXPECT_EQ(autoInd->checkState(), Qt::PartiallyChecked) << "inherited shows grey";
  // chkKeepTrail shows TrimRight inverted: TrimRight on means the box is unchecked.
  EXPECT_EQ(keepTrail->checkState(), Qt::Unchecked) << "TrimRight on shows as trailing blanks not kept";
  // At the global level nothing is inherited, so the boxes lose their third state and show the
  // plain default (AutoIndent on).
  dialog->SelectLevel(0);
  EXPECT_FALSE(autoInd->isTristate());
  EXPECT_EQ(autoInd->checkState(), Qt::Checked);
}

TEST_F(EditOptionsDialog, OkAppliesToOpenDocumentsAndStoresTheLevels) {
  // Four options are changed on the ".pas" level and one on the global level. Only the changed
  // ones should become own on each level.
  dialog->SelectLevel(1);
  control<QSpinBox>("ETabSize")->setValue(2);
  control<QCheckBox>("chkKeepTrail")->setCheckState(Qt::Unchecked);
  control<QComboBox>("EHighlight")->setCurrentText("Pascal");
  control<QRadioButton>("rbUnix")->click();
  dialog->SelectLevel(0);
  control<QCheckBox>("chkUseTab")->setCheckState(Qt::Checked);
  EXPECT_EQ(file->TabSize(), 8) << "nothing reaches the documents before OK";

  ASSERT_TRUE(dialog->btOkClick());
  EXPECT_EQ(file->TabSize(), 2);
  EXPECT_TRUE(file->TrimRight());
  EXPECT_TRUE(file->UseTab());
  EXPECT_EQ(file->Highlighter(), "Pascal");
  EXPECT_EQ(file->LineEndStyle(), lesUnix);
  // The section holds just the four values edited at level 1. LineEndStyle 2 is lesUnix, and the
  // unchecked keep-trail box is stored as TrimRight "1".
  EXPECT_EQ(SectionText(".pas"),
            "\"TrimRight\"=sz:\"1\"\n\"TabSize\"=dword:00000002\n\"Highlighter\"=sz:\"Pascal\"\n"
            "\"LineEndStyle\"=dword:00000002\n");
  EXPECT_EQ(SectionText("$Global"), "\"UseTab\"=sz:\"1\"\n") << "only the box the user changed becomes own";
  // The file level is not stored (see SetUp), so OK applies values to it but writes no section for
  // it.
  EXPECT_FALSE(SectionPresent("/src/unit1.pas"));
}

TEST_F(EditOptionsDialog, AGreyBoxDeletesTheStoredValue) {
  // Two own values are stored in the ".pas" section first, so the test can see that only one of
  // them is deleted.
  pas->SetBool(eoSmartTab, false);
  pas->SetNumber(eoTabSize, 4);
  {
    TSimpleRegIniFile ini{std::string(kEditorRegistryKey)};
    pas->SaveLevel(ini);
  }
  dialog->SetLevels(global.get(), pas.get(), file.get());
  dialog->SelectLevel(1);
  auto* smartTab = control<QCheckBox>("chkSmartTab");
  EXPECT_EQ(smartTab->checkState(), Qt::Unchecked);
  // Grey (partially checked) means inherited, so OK clears SmartTab's own bit on ".pas" and
  // removes its stored value. TabSize 4 stays.
  smartTab->setCheckState(Qt::PartiallyChecked);
  ASSERT_TRUE(dialog->btOkClick());
  EXPECT_TRUE(file->SmartTab()) << "inherited from the global level again";
  EXPECT_EQ(SectionText(".pas"), "\"TabSize\"=dword:00000004\n");
}

TEST_F(EditOptionsDialog, AFileLevelIsWrittenOnlyWhenStored) {
  // The edit goes into the file level, which is current after SetUp.
  control<QSpinBox>("EIndSpc")->setValue(4);
  ASSERT_TRUE(dialog->btOkClick());
  EXPECT_EQ(file->IndentSpaces(), 4);
  EXPECT_FALSE(SectionPresent("/src/unit1.pas"));

  // A second dialog starts from the real file level, which now owns IndentSpaces 4. Ticking
  // chkStored is then enough to write that one value.
  TFEditOpts again;
  again.SetLevels(global.get(), pas.get(), file.get());
  again.findChild<QCheckBox*>("chkStored")->setChecked(true);
  ASSERT_TRUE(again.btOkClick());
  EXPECT_EQ(SectionText("/src/unit1.pas"), "\"IndentSpaces\"=dword:00000004\n");
}

TEST_F(EditOptionsDialog, DefaultMakesAnOptionInheritedAgain) {
  // The file level owns TabSize 3 before the dialog is given the levels again, so the dialog
  // starts from an own value.
  file->SetNumber(eoTabSize, 3);
  dialog->SetLevels(global.get(), pas.get(), file.get());
  // DefaultClick drops the own value in the working copy, and the spin box falls back to the
  // inherited default 8.
  dialog->DefaultClick(eoTabSize);
  EXPECT_EQ(control<QSpinBox>("ETabSize")->value(), 8);
  EXPECT_FALSE(dialog->WorkingLevel(2)->IsOwn(eoTabSize));
  ASSERT_TRUE(dialog->btOkClick());
  EXPECT_FALSE(file->IsOwn(eoTabSize));
  EXPECT_EQ(file->TabSize(), 8);
}

TEST_F(EditOptionsDialog, CancelKeepsTheLevels) {
  dialog->SelectLevel(0);
  // Neither ".pas" nor the file owns TabSize, so the global edit shows through in the file's
  // working copy.
  control<QSpinBox>("ETabSize")->setValue(5);
  EXPECT_EQ(dialog->WorkingLevel(2)->TabSize(), 5) << "a level's copy shows the edits above it";
  dialog->reject();
  EXPECT_EQ(file->TabSize(), 8);
  EXPECT_EQ(global->OwnSet(), 0u);
}

TEST_F(EditOptionsDialog, AFailedStoreIsReportedAndTheDialogStaysOpen) {
  // A settings file without valid key and value lines makes the store step fail when OK is
  // pressed.
  WriteSettings("this is no settings file\n");
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  // The file level is current here, so it owns 5, and the later global 6 does not reach it.
  control<QSpinBox>("ETabSize")->setValue(5);
  dialog->SelectLevel(0);
  control<QSpinBox>("ETabSize")->setValue(6);
  // btOkClick returns false to keep the dialog open, and exactly one message is shown.
  EXPECT_FALSE(dialog->btOkClick());
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_NE(sink.Texts()[0].find("Cannot store the options"), std::string::npos);
  EXPECT_EQ(file->TabSize(), 5) << "the options apply even when they could not be stored";
}

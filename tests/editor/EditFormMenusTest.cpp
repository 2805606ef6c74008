// The main window's "&Window", "&Options" and "S&pecial" menus: many documents in
// the Window menu, the options and highlighting dialogs, the highlighter
// list, configuration files opened as documents, the file dialogs and the
// developer's debug log.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "controls/TabPager.h"
#include "editor/BookmarkDump.h"
#include "editor/EditOptions.h"
#include "editor/FEditOpts.h"
#include "editor/UEditFrame.h"
#include "files/SimpleRegIniFile.h"
#include "highlight/FHiliSetup.h"
#include "highlight/HiAttrib.h"
#include "highlight/Highlighters.h"
#include "platform/DataPaths.h"
#include "platform/DebugOutput.h"
#include "platform/Registry.h"
#include "tests/editor/EditFormFixture.h"
#include "util/FileText.h"
#include "view/BookmarkList.h"

namespace {

class EditFormMenus : public EditFormFixture {
protected:
  // Clears the debug log file and deletes the viewer entry under "Apps" before the base teardown.
  // The settings store outlives a test run, so without this a viewer set by the debug log tests
  // would still be stored for every later test.
  void TearDown() override {
    SetDebugLogFile("");
    for (const char* key : {"Scrivel.exe"}) {
      TSimpleRegIniFile settings{std::string(kEditorRegistryKey)};
      settings.DeleteKey("Apps", key);
    }
    EditFormFixture::TearDown();
  }
  // Emits aboutToShow because the tests read the items only after the form has had the chance to
  // fill the menu, as it would just before showing it. A missing menu is reported but nullptr is
  // still returned, so a caller that dereferences it crashes instead of ending the test cleanly.
  QMenu* menu(const char* name) {
    auto* found = form_->findChild<QMenu*>(name);
    EXPECT_NE(found, nullptr) << name;
    if (found) emit found->aboutToShow();
    return found;
  }
  // Drops separators and the entries that open a submenu. For example, a Window menu holding the
  // recent and detached submenus, a separator, 24 tabs and two "More windows" submenus yields
  // exactly the 24 tab entries.
  static std::vector<QAction*> items(QMenu* menu) {
    std::vector<QAction*> found;
    for (QAction* action : menu->actions())
      if (!action->isSeparator() && !action->menu()) found.push_back(action);
    return found;
  }
  // The pager switches pages by position, so the page is first turned into its index. Each call
  // counts as one activation, which is what the recent-windows list is built from.
  void activate(TEditTabPage* page) { form_->Pager()->SetActiveIndex(form_->Pager()->IndexOf(page)); }
};

// Answers the first modal dialog of type T that opens while it lives.
template <class T>
class TModalAnswer {
public:
  // The dialog runs its own event loop while it is modal, and the 10 ms timer keeps firing inside
  // that loop until a modal widget of type T is active. The object owns the timer and is captured
  // by pointer, so it must stay alive until the menu action that opens the dialog has returned. If
  // no such dialog ever opens, Answered() stays false.
  explicit TModalAnswer(std::function<void(T&)> answer) {
    QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
      auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
      if (!dialog) return;
      // The timer is stopped before `answer` runs, because `answer` usually closes the dialog. A
      // later modal dialog of the same type is therefore not answered a second time.
      timer_.stop();
      answered_ = true;
      answer(*dialog);
    });
    timer_.start(10);
  }
  bool Answered() const { return answered_; }

private:
  QTimer timer_;
  bool answered_ = false;
};

// The viewer runs as a separate process, so the file is polled for up to 1000 × 10 ms, about ten
// seconds. If the file never appears, "(none)" is returned, so the comparison fails with readable
// text instead of a failed read.
std::string waitForFile(const std::string& name) {
  for (int i = 0; i < 1000 && !std::filesystem::exists(name); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return std::filesystem::exists(name) ? ReadTestFile(name) : std::string("(none)");
}

}  // namespace

// With 60 documents the Window menu shows tabs 1–24 itself, then "More windows 25-48" with 24
// items and "More windows 49-60" with 12 items: 24 + 24 + 12 = 60.
TEST_F(EditFormMenus, WindowMenuOfSixtyDocumentsReachesEveryTabInOrder) {
  std::vector<std::string> names;
  for (int i = 1; i <= 60; ++i) {
    // Document 30 is named "a&b.txt" so the test can check that the "&" appears as a literal
    // character and is not taken as a menu shortcut marker.
    names.push_back(dir_ / (i == 30 ? std::string("a&b.txt") : "doc" + std::to_string(i) + ".txt"));
    WriteTestFile(names.back(), "x");
  }
  form_->OpenFiles(names);
  ASSERT_EQ(form_->Pager()->Count(), 60);
  // Activated in this order: 5, 50, 7; 7 stays the active one.
  for (int i : {5, 50, 7}) activate(form_->FindPage(names[i - 1]));

  QMenu* window = menu("mnWindow");
  QList<QAction*> all = window->actions();
  ASSERT_GE(all.size(), 3);
  EXPECT_EQ(all[0]->menu()->objectName(), "mnWinRecent");
  EXPECT_EQ(all[1]->menu()->objectName(), "mnWinDettach");
  EXPECT_TRUE(all[2]->isSeparator());
  EXPECT_EQ(items(window).size(), size_t(kWindowMenuTabs)) << "the first 24 tabs are items of the menu itself";
  QMenu* more1 = window->findChild<QMenu*>("mnWinMore1");
  QMenu* more2 = window->findChild<QMenu*>("mnWinMore2");
  ASSERT_TRUE(more1 && more2);
  EXPECT_EQ(more1->title(), "More windows 25-48");
  EXPECT_EQ(more2->title(), "More windows 49-60");
  EXPECT_EQ(all.back(), more2->menuAction());

  // The three levels are joined so that tabs[i] is the entry for document i+1. This lets each
  // entry be compared with page i of the pager.
  std::vector<QAction*> tabs = items(window);
  for (QAction* a : items(more1)) tabs.push_back(a);
  for (QAction* a : items(more2)) tabs.push_back(a);
  ASSERT_EQ(tabs.size(), 60u);
  int checked = 0;
  for (int i = 0; i < 60; ++i) {
    // Index 29 is document 30. Its "&" is doubled in the action text so that Qt displays it as a
    // single "&" rather than as a shortcut marker.
    EXPECT_EQ(tabs[i]->text(), i == 29 ? "a&&b.txt" : QString("doc%1.txt").arg(i + 1)) << "tab order, \"&\" kept";
    EXPECT_EQ(tabs[i]->toolTip().toStdString(), form_->Pages()[i]->FileName);
    checked += tabs[i]->isChecked();
  }
  EXPECT_EQ(checked, 1);
  // tabs[6] is doc7.txt, the last tab activated, and it must be the only checked entry.
  EXPECT_TRUE(tabs[6]->isChecked());

  std::vector<QAction*> recent = items(all[0]->menu());
  ASSERT_GE(recent.size(), 2u);
  EXPECT_EQ(recent[0]->text(), "doc50.txt") << "latest activation first, the active tab left out";
  EXPECT_EQ(recent[1]->text(), "doc5.txt");
  EXPECT_LE(recent.size(), 16u);
  EXPECT_FALSE(all[1]->menu()->isEnabled()) << "no detached window yet";

  // tabs[52] sits in the second "More windows" submenu. It stands for doc53.txt, which is
  // names[52].
  tabs[52]->trigger();
  EXPECT_EQ(form_->ActivePage(), form_->FindPage(names[52]));

  // The scratch-pad opens as a detached window. The menu is therefore rebuilt, and the detached
  // submenu must now be enabled and list it.
  trigger("mnScratch");
  window = menu("mnWindow");
  QMenu* dettached = window->findChild<QMenu*>("mnWinDettach");
  ASSERT_TRUE(dettached);
  EXPECT_TRUE(dettached->isEnabled());
  ASSERT_EQ(items(dettached).size(), 1u);
  EXPECT_EQ(items(dettached)[0]->text(), "Scratch-pad");
}

TEST_F(EditFormMenus, FileDialogsAreTheProgramsOwnUnlessTheStandardOneIsChosen) {
  WriteTestFile(dir_ / "pick.txt", "picked\n");
  // Clearing the save-name hook makes Save As go through a real file dialog, which TModalAnswer
  // can then answer.
  form_->AskSaveName = {};
  QAction* standard = form_->findChild<QAction*>("mnStdDialog");
  struct Case {
    const char* item;
    bool standardChecked;
    bool ownExpected;
  } cases[] = {
      {"mnOpen", true, false},         {"mnOpen", false, true},          {"mnTestFileOpen", true, true},
      {"mnSaveAs", true, false},       {"mnSaveAs", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + (c.standardChecked ? " standard" : " own"));
    standard->setChecked(c.standardChecked);
    bool saving = std::string(c.item) == "mnSaveAs";
    std::string chosen = saving ? dir_ / "saved.txt" : dir_ / "pick.txt";
    // The copy from the previous round is removed, so the content check reads only what this round
    // wrote.
    std::filesystem::remove(dir_ / "saved.txt");
    // Starts as the opposite of the expected value, so the check fails if the dialog never set it.
    bool own = !c.ownExpected;
    TModalAnswer<QFileDialog> answer([&](QFileDialog& dialog) {
      // DontUseNativeDialog marks the program's own dialog. Its absence marks the standard one.
      own = dialog.testOption(QFileDialog::DontUseNativeDialog);
      dialog.selectFile(QString::fromStdString(chosen));
      static_cast<QDialog&>(dialog).accept();
    });
    trigger(c.item);
    ASSERT_TRUE(answer.Answered());
    EXPECT_EQ(own, c.ownExpected);
    // Save As writes the active document. That is pick.txt, or its saved copy from an earlier
    // round, so the expected text is always "picked\n".
    if (saving) EXPECT_EQ(ReadTestFile(chosen), "picked\n");
    else EXPECT_EQ(form_->ActivePage()->FileName, chosen);
  }
}

TEST_F(EditFormMenus, OptionsDialogEditsTheActiveDocumentsLevels) {
  WriteTestFile(dir_ / "one.pas", "unit one;\n");
  WriteTestFile(dir_ / "two.pas", "unit two;\n");
  WriteTestFile(dir_ / "three.txt", "text\n");
  // one.pas is opened last, so it is the active document whose three levels the dialog edits.
  form_->OpenFiles({dir_ / "three.txt", dir_ / "two.pas", dir_ / "one.pas"});
  int levels = 0;
  TModalAnswer<TFEditOpts> answer([&](TFEditOpts& dialog) {
    levels = dialog.LevelCount();
    dialog.SelectLevel(1);  // the file type ".pas"
    dialog.WorkingLevel(1)->SetNumber(eoTabSize, 3);
    // The dialog is accepted only when btOkClick reports that the values were taken over.
    if (dialog.btOkClick()) dialog.accept();
  });
  trigger("mnEditOptions");
  ASSERT_TRUE(answer.Answered());
  EXPECT_EQ(levels, 3) << "global, file type and this file";
  EXPECT_EQ(form_->FindPage("one.pas")->View->Editor()->TabSize(), 3);
  EXPECT_EQ(form_->FindPage("two.pas")->View->Editor()->TabSize(), 3) << "every open Pascal document follows";
  // three.txt is not a ".pas" file, so it keeps the tab size of 8 it already had.
  EXPECT_EQ(form_->FindPage("three.txt")->View->Editor()->TabSize(), 8);
  TSimpleRegIniFile settings{std::string(kEditorRegistryKey)};
  EXPECT_EQ(settings.ReadInteger(".pas", "TabSize", 0), 3) << "the file type's level is stored";
  // The ".pas" section is erased because the settings store outlives the test.
  settings.EraseSection(".pas");
}

TEST_F(EditFormMenus, HighlighterMenuListsEveryKindAndItsChoiceSurvivesSaving) {
  WriteTestFile(dir_ / "u.pas", "unit u;\ninterface\nend.\n");
  TDocumentView* view = form_->OpenFile(dir_ / "u.pas");
  ASSERT_TRUE(view && view->Editor()->Highlighter());
  menu("mnOptions");
  QMenu* list = form_->findChild<QMenu*>("mnSelHigh");
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->isEnabled());
  std::vector<QAction*> kinds = items(list);
  // The extra entry is "(none)", which comes first and removes the highlighter.
  ASSERT_EQ(kinds.size(), TFEditForm::HighlighterNames().size() + 1);
  EXPECT_EQ(kinds[0]->text(), "(none)");
  QAction* pascal = nullptr;
  for (QAction* item : kinds)
    if (item->text() == "Pascal") pascal = item;
  ASSERT_TRUE(pascal);
  EXPECT_TRUE(pascal->isChecked());

  kinds[0]->trigger();
  EXPECT_EQ(view->Editor()->Highlighter(), nullptr);
  // Typing and saving checks that saving does not choose the highlighter again from the file
  // extension.
  type(view, "x");
  trigger("mnSave");
  EXPECT_EQ(view->Editor()->Highlighter(), nullptr) << "saving keeps the chosen highlighter";
  // The menu is refilled, and `list` is read afresh, so the check marks reflect the current
  // choice.
  menu("mnOptions");
  EXPECT_TRUE(items(list)[0]->isChecked());
  for (QAction* item : items(list))
    if (item->text() == "Pascal") item->trigger();
  ASSERT_TRUE(view->Editor()->Highlighter());
  EXPECT_EQ(view->Frame()->HighlighterName(), "Pascal");
}

TEST_F(EditFormMenus, HighlightingDialogColoursEveryOpenDocument) {
  WriteTestFile(dir_ / "a.pas", "unit a;\n");
  WriteTestFile(dir_ / "b.pas", "unit b;\n");
  form_->OpenFiles({dir_ / "a.pas", dir_ / "b.pas"});
  std::string element;
  uint8_t before = 0;
  std::string preselected;
  TModalAnswer<TFHiliSetup> answer([&](TFHiliSetup& dialog) {
    preselected = dialog.SelectedHighlighter();
    // An element other than "Default", whose style comes from the editor's font.
    dialog.ElemList->setCurrentRow(1);
    element = dialog.SelectedElement();
    before = dialog.CurrentElement()->Style;
    dialog.cbBold->setChecked(!dialog.cbBold->isChecked());
    // setChecked emits no clicked signal, so the handler that copies the check boxes into the
    // element is called directly.
    dialog.cbStylesClick();
    // OK applies the changed style to every open document, which the loop below checks for a.pas
    // and b.pas separately.
    dialog.btOkClick();
  });
  trigger("mnHiliSetup");
  ASSERT_TRUE(answer.Answered());
  EXPECT_EQ(preselected, "Pascal") << "the active document's highlighter is preselected";
  for (const char* name : {"a.pas", "b.pas"}) {
    TCustomHighlighter* highlighter = form_->FindPage(name)->View->Editor()->Highlighter();
    ASSERT_TRUE(highlighter);
    THiAttrib* attrib = nullptr;
    for (int i = 0; i < highlighter->AttribCount(); ++i)
      if (highlighter->AttribByIndex(i)->Name() == element) attrib = highlighter->AttribByIndex(i);
    ASSERT_TRUE(attrib) << element;
    EXPECT_NE(attrib->Style, before) << name << " took the new style of " << element;
  }
  // The configuration written by OK is removed so that later tests do not read the changed style.
  std::filesystem::remove(HighlightConfigPath());
}

TEST_F(EditFormMenus, ConfigurationFilesOpenAsDocumentsOfTheUsersCopy) {
  struct Case {
    const char* item;
    bool shift;
    std::string userPath;
    std::string shippedName;
  } cases[] = {
      {"mnHiliSetup", true, HighlightConfigPath(), kHighlightConfigName},
      {"mnDciCfg", false, UserConfigDir() + "/Quillon.dci", "Quillon.dci"},
      {"mnConfigTmpl", false, UserConfigDir() + "/Quillon.tml", "Quillon.tml"},
  };
  // Shift is held so that mnHiliSetup opens its configuration file as a document instead of
  // showing the dialog.
  form_->ShiftHeld = [] { return true; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    std::filesystem::remove(c.userPath);
    std::string shipped = ProgramDataDir() + "/" + c.shippedName;
    // With no file in the program's data folder, the expected text is empty.
    std::string shippedText = std::filesystem::exists(shipped) ? StrLoadFile(shipped) : std::string();
    trigger(c.item);
    TDocumentView* view = form_->ActiveView();
    ASSERT_EQ(view->FileName(), c.userPath);
    EXPECT_EQ(view->Text(), shippedText) << "the shipped text until the user has a copy";
    // The document counts as modified although nothing was typed, because the user's file does not
    // exist yet.
    EXPECT_TRUE(view->Modified());
    EXPECT_FALSE(std::filesystem::exists(c.userPath)) << "nothing is written before saving";
    type(view, "; mine\n");
    trigger(c.item);
    EXPECT_EQ(form_->ActiveView(), view) << "the open document is brought up, its edits kept";
    // rfind(text, 0) == 0 checks for a prefix. The typed text went in at the caret, at the start
    // of the file.
    EXPECT_EQ(view->Text().rfind("; mine\n", 0), 0u);
    trigger("mnSave");
    EXPECT_EQ(ReadTestFile(c.userPath).rfind("; mine\n", 0), 0u);
    std::filesystem::remove(c.userPath);
  }
  if (!std::filesystem::exists(ProgramDataDir() + "/" + kHighlightConfigName))
    ADD_FAILURE() << "the shipped highlighting configuration was not found";
}

TEST_F(EditFormMenus, DebugLogIsShownInTheViewerAndDumpsTheBookmarks) {
  // A stand-in viewer that writes down its arguments.
  std::string args = dir_ / "viewer-args";
  std::string viewer = dir_ / "viewer";
  // The script writes its arguments to a temporary file and renames it. waitForFile therefore sees
  // the file only once its content is complete.
  WriteTestFile(viewer, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args + ".tmp' && mv '" + args + ".tmp' '" + args + "'\n");
  ::chmod(viewer.c_str(), 0755);
  TSimpleRegIniFile settings{std::string(kEditorRegistryKey)};
  settings.WriteString("Apps", "Scrivel.exe", viewer);

  std::string log = UserConfigDir() + "/quillpad-debug.log";
  WriteTestFile(log, "an older log\n");
  // Opening the log replaces the old log with an empty one and starts the viewer with the log's
  // path and "-log", one argument per line.
  trigger("mnLog");
  EXPECT_EQ(DebugLogFile(), log);
  EXPECT_EQ(ReadTestFile(log), "") << "a new, empty log";
  EXPECT_EQ(waitForFile(args), log + "\n-log\n");
  Debug("first %d", 1);

  WriteTestFile(dir_ / "marks.txt", "alpha\nbeta\ngamma\n");
  TDocumentView* view = form_->OpenFile(dir_ / "marks.txt");
  view->Editor()->SetMarker(1, 4, 6);
  view->Editor()->SetMarker(3, 0, 11);
  std::filesystem::remove(args);
  trigger("mnDumpBmks");
  std::string text = ReadTestFile(log);
  // The dump is appended after "first 1", behind a dashed separator. The separator and the heading
  // end in CR LF, while each bookmark line ends in LF.
  EXPECT_EQ(text.rfind("first 1\n------------------------------------------------\r\nBookmarks:\r\n", 0), 0u)
      << "the running log is kept:\n" << text;
  EXPECT_NE(text.find("Bookmark 1: offset 6, line 2, column 1, length 4\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Bookmark 3: offset 11, line 3, column 1\n"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(args)) << "no second viewer for a log already shown";

  // A viewer that cannot start is reported; the log goes on.
  settings.WriteString("Apps", "Scrivel.exe", dir_ / "no-such-viewer");
  messages_.Clear();
  trigger("mnLog");
  ASSERT_EQ(messages_.Texts().size(), 1u);
  EXPECT_NE(messages_.Texts()[0].find("cannot be shown"), std::string::npos);
  // A failed start leaves the debug log file set.
  EXPECT_EQ(DebugLogFile(), log);
}

TEST_F(EditFormMenus, AStoredViewerNameFindsTheProgramBesideThisOne) {
  // The Windows name of the setting finds the Linux program: case and ".exe" do not matter.
  std::string standIn = RunningProgramFolder() + "/quill-standin-viewer";
  WriteTestFile(standIn, "#!/bin/sh\n");
  ::chmod(standIn.c_str(), 0755);
  TSimpleRegIniFile settings{std::string(kEditorRegistryKey)};
  // A stored name with no folder is looked up in the running program's folder. Letter case and the
  // ".exe" ending are ignored there.
  settings.WriteString("Apps", "Scrivel.exe", "Quill-Standin-Viewer.EXE");
  EXPECT_EQ(form_->ViewerProgram(), standIn);
  settings.WriteString("Apps", "Scrivel.exe", "/opt/viewer");
  EXPECT_EQ(form_->ViewerProgram(), "/opt/viewer") << "a path is used as it is";
  std::filesystem::remove(standIn);
}

TEST(BookmarkDump, ListsMarkersInOrderAndStaysBounded) {
  TBookmarkList markers;
  markers.SetMarker(2, 0, 40);
  TMarker* named = markers.SetMarker(-5, 3, 10);
  named->Text = std::string("proc\tName") + std::string(100, 'x');
  auto toLine = [](int64_t offset, int64_t& line, int32_t& column) {
    if (offset >= 30) return false;
    line = offset / 10;
    column = static_cast<int32_t>(offset % 10);
    return true;
  };
  std::vector<std::string> lines = BookmarkDumpLines(markers, toLine);
  ASSERT_EQ(lines.size(), 2u);
  // In the marker text the tab is printed as "?". The text is cut to 80 characters, "proc?Name"
  // plus 71 x's, and "..." is added.
  EXPECT_EQ(lines[0], "Bookmark -5: offset 10, line 2, column 1, length 3, \"proc?Name" + std::string(71, 'x') + "...\"");
  EXPECT_EQ(lines[1], "Bookmark 2: offset 40, line ?");

  // SetMarker accepts the same number again, so 50 markers numbered -7 are added, giving 52
  // markers in all.
  for (int i = 0; i < 50; ++i) markers.SetMarker(-7, 0, 100 + i);
  lines = BookmarkDumpLines(markers, toLine, 10);
  ASSERT_EQ(lines.size(), 11u);
  // With a limit of 10, ten markers are listed and the other 52 − 10 = 42 are counted in one
  // closing line.
  EXPECT_EQ(lines.back(), "... 42 more");
}

/*
 * Drives the editor's main window, TFEditForm, through the shared fixture, which supplies a
 * temporary folder `dir_`, the form `form_`, a message recorder with queued answers, and helpers
 * that trigger actions and type text. The tests cover opening and byte-exact saving, the rounds
 * that check the disk for outside changes, closing prompts, the reopen list, the Special menu,
 * settings that persist across starts, hand-off from a second process, UTF-8 files, detached
 * views, and search requests from a frame. Several tests replace `form_` with a new window to act
 * as a later start, which reads back what the earlier window stored. The choice questions that
 * TFEditForm asks are answered through answerChoices, which records each question in asked_.
 */
#include "editor/UEditForm.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>


#include <gtest/gtest.h>

#include "controls/TabPager.h"
#include "controls/VStatusBar.h"
#include "editor/ChoiceDialog.h"
#include "editor/DocumentView.h"
#include "editor/EditOptions.h"
#include "editor/FWspSelect.h"
#include "editor/HandOffServer.h"
#include "editor/SimpleForm.h"
#include "editor/UEditFrame.h"
#include "platform/MessageDialogs.h"
#include "platform/SingleInstance.h"
#include "files/SimpleRegIniFile.h"
#include "textbuf/TextEditor.h"
#include "view/GutterOptions.h"
#include "tests/common/QtTestApp.h"
#include "tests/common/TestFiles.h"
#include "tests/editor/EditFormFixture.h"

namespace {

class EditFormTest : public EditFormFixture {
protected:
  // Answers the choice questions in turn with `answers` and records each
  // question's text in asked_.
  void answerChoices(std::deque<int> answers) {
    // The lambda owns its own copy of the answers and is mutable, so each question takes the next
    // answer from the front of the queue.
    SetChoiceAsker([this, answers](const TChoiceRequest& r) mutable {
      asked_.push_back(r.Text);
      int a = answers.front();
      answers.pop_front();
      return a;
    });
  }

  std::vector<std::string> asked_;
};

}  // namespace

TEST_F(EditFormTest, TwoFilesInTwoTabsAreEditedAndSavedByteForByte) {
  WriteTestFile(dir_ / "a.txt", "first\r\nsecond\n");
  WriteTestFile(dir_ / "b.txt", "untouched\rmac\r");
  form_->OpenFiles({dir_ / "a.txt", dir_ / "b.txt"});
  // Opening files replaces the initial empty, unmodified document instead of adding a third tab.
  ASSERT_EQ(form_->Pager()->Count(), 2) << "the empty new document is taken over";
  TEditTabPage* a = form_->FindPage("a.txt");
  ASSERT_TRUE(a && a->View);
  form_->Pager()->SetActiveIndex(form_->Pager()->IndexOf(a));
  // The caret is moved to the end so that "third" starts a new last line after "second\n".
  a->View->Editor()->SetCaretAndClearSel(a->View->Editor()->TextLength());
  type(a->View, "third");
  EXPECT_TRUE(a->View->Modified());
  EXPECT_TRUE(form_->Pager()->TabBar()->TabBold(form_->Pager()->IndexOf(a))) << "a modified tab is bold";
  EXPECT_TRUE(form_->windowTitle().endsWith(" [Modified!]"));
  trigger("mnSaveAll");
  EXPECT_EQ(ReadTestFile(dir_ / "a.txt"), "first\r\nsecond\nthird\n") << "mixed line ends kept, the new last line ends like the one before";
  EXPECT_EQ(ReadTestFile(dir_ / "b.txt"), "untouched\rmac\r");
  EXPECT_FALSE(a->View->Modified());
  EXPECT_FALSE(form_->Pager()->TabBar()->TabBold(form_->Pager()->IndexOf(a)));

  TEditTabPage* b = form_->FindPage("b.txt");
  form_->Pager()->SetActiveIndex(form_->Pager()->IndexOf(b));
  b->View->SetModified(true);  // saved without an edit: the loaded bytes as they were
  trigger("mnSave");
  // A file with only CR line ends is written back exactly as it was loaded.
  EXPECT_EQ(ReadTestFile(dir_ / "b.txt"), "untouched\rmac\r");
}

TEST_F(EditFormTest, FileIdentityIsExactCaseAndATailMatchStartsAtASlash) {
  WriteTestFile(dir_ / "README", "1");
  WriteTestFile(dir_ / "Readme", "2");
  WriteTestFile(dir_ / "unit1.pas", "3");
  form_->OpenFiles({dir_ / "README", dir_ / "Readme", dir_ / "unit1.pas"});
  EXPECT_EQ(form_->Pager()->Count(), 3);
  // A name given without a folder matches only a whole path component. "nit1.pas" would match
  // inside "unit1.pas", but it does not start after a slash, so FindPage finds nothing.
  EXPECT_EQ(form_->FindPage("nit1.pas"), nullptr);
  EXPECT_NE(form_->FindPage("unit1.pas"), nullptr);
  form_->OpenFile(dir_ / "README");
  EXPECT_EQ(form_->Pager()->Count(), 3) << "opening an open file activates its tab";
  EXPECT_EQ(form_->ActivePage(), form_->FindPage(dir_ / "README"));
}

TEST_F(EditFormTest, UndoingBackToTheSavedTextClearsModified) {
  WriteTestFile(dir_ / "u.txt", "abc\n");
  TDocumentView* view = form_->OpenFile(dir_ / "u.txt");
  ASSERT_TRUE(view);
  type(view, "x");
  EXPECT_TRUE(view->Modified());
  view->Frame()->Undo();
  EXPECT_FALSE(view->Modified());
}

TEST_F(EditFormTest, OutsideChangeRoundReloadsOrKeepsAsAnswered) {
  WriteTestFile(dir_ / "c1.txt", "one\n");
  WriteTestFile(dir_ / "c2.txt", "two\n");
  form_->OpenFiles({dir_ / "c1.txt", dir_ / "c2.txt"});
  WriteTestFile(dir_ / "c1.txt", "ONE!\n");
  WriteTestFile(dir_ / "c2.txt", "TWO!\n");
  // The answers are indices of the choices: 0 is Yes and 1 is No.
  answerChoices({0, 1});  // Yes for the first, No for the second
  form_->CheckDiskChanges();
  ASSERT_EQ(asked_.size(), 2u);
  EXPECT_NE(asked_[0].find("have changed.\r\nReload?"), std::string::npos);
  EXPECT_EQ(form_->FindPage("c1.txt")->View->Text(), "ONE!\n");
  EXPECT_EQ(form_->FindPage("c2.txt")->View->Text(), "two\n");
  form_->CheckDiskChanges();
  EXPECT_EQ(asked_.size(), 2u) << "a change the user declined is not asked about again";

  // Saving over an outside change asks first; No leaves the other program's text.
  WriteTestFile(dir_ / "c2.txt", "theirs\n");
  TDocumentView* view = form_->FindPage("c2.txt")->View;
  form_->Pager()->SetActiveIndex(form_->Pager()->IndexOf(form_->FindPage("c2.txt")));
  view->SetModified(true);
  // Saving over a file changed on disk asks through the message dialog. Answering No writes
  // nothing and leaves the document modified.
  messages_.QueueAnswer(mrNo);
  trigger("mnSave");
  EXPECT_EQ(ReadTestFile(dir_ / "c2.txt"), "theirs\n");
  EXPECT_TRUE(view->Modified());
}

TEST_F(EditFormTest, ADeletedFileKeepsItsTextAndStaysModified) {
  WriteTestFile(dir_ / "gone.txt", "precious\n");
  TDocumentView* view = form_->OpenFile(dir_ / "gone.txt");
  ::unlink((dir_ / "gone.txt").c_str());
  // The asker would answer Yes, but a deleted file cannot be reloaded. The form reports the
  // deletion in a message instead and keeps the text marked as modified.
  SetChoiceAsker([](const TChoiceRequest&) { return 0; });  // "Yes": would reload
  form_->CheckDiskChanges();
  EXPECT_EQ(view->Text(), "precious\n");
  EXPECT_TRUE(view->Modified());
  ASSERT_EQ(messages_.Texts().size(), 1u);
  EXPECT_NE(messages_.Texts()[0].find("deleted"), std::string::npos);
  trigger("mnSave");
  // Saving recreates the deleted file from the kept text.
  EXPECT_EQ(ReadTestFile(dir_ / "gone.txt"), "precious\n");
}

TEST_F(EditFormTest, ClosingAsksForModifiedDocumentsAlsoBackupNamed) {
  WriteTestFile(dir_ / "x.~pas", "bak\n");
  TDocumentView* view = form_->OpenFile(dir_ / "x.~pas");
  type(view, "edit");
  messages_.QueueAnswer(mrCancel);
  // A ".~pas" name is still asked about when the page is closed. Cancel makes ClosePage return
  // false and keeps the page open.
  EXPECT_FALSE(form_->ClosePage(form_->ActivePage()));
  EXPECT_EQ(messages_.Texts().back(), "Save changes to file \"" + (dir_ / "x.~pas") + "\" ?");

  form_->NewDocument();
  type(form_->ActiveView(), "scratch");
  messages_.QueueAnswer(mrNo);
  trigger("mnCloseAll");
  EXPECT_NE(messages_.Texts().back().find("2 modified document(s)"), std::string::npos) << messages_.Texts().back();
  // Both modified documents are counted in one question. The first empty tab was already taken
  // over by x.~pas, so there are 2 tabs.
  EXPECT_EQ(form_->Pager()->Count(), 2) << "No keeps everything";
}

TEST_F(EditFormTest, ANameThatDoesNotExistOpensModifiedAndSavingCreatesIt) {
  TDocumentView* view = form_->OpenFile(dir_ / "fresh.txt");
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->Modified());
  type(view, "new");
  trigger("mnSave");
  // The only line has no line end. On saving it gets CR LF: "new" becomes "new\r\n".
  EXPECT_EQ(ReadTestFile(dir_ / "fresh.txt"), "new\r\n") << "a text with no line end gets CR LF";
}

TEST_F(EditFormTest, NonRegularFilesAreRefusedWithAMessage) {
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(form_->OpenFile(dir_ / "pipe"), nullptr);
  ASSERT_EQ(messages_.Texts().size(), 1u);
  EXPECT_NE(messages_.Texts()[0].find("Cannot open file"), std::string::npos);
  // Only the initial empty document remains.
  EXPECT_EQ(form_->Pager()->Count(), 1);
}

TEST_F(EditFormTest, SaveAsAndReadOnlyAndStatus) {
  WriteTestFile(dir_ / "ro.txt", "r\n");
  ::chmod((dir_ / "ro.txt").c_str(), 0444);
  TDocumentView* view = form_->OpenFile(dir_ / "ro.txt");
  // root is not held back by file permissions, so the read-only check is made only for other
  // users.
  if (::geteuid() != 0) {
    EXPECT_TRUE(view->ReadOnly());
  }
  EXPECT_EQ(form_->StatusBar()->Text(spRow), "R 1");
  EXPECT_EQ(form_->StatusBar()->Text(spInsert), "INS");
  saveName_ = dir_ / "copy.txt";
  trigger("mnSaveAs");
  EXPECT_EQ(ReadTestFile(dir_ / "copy.txt"), "r\n");
  // Saving under a new, writable name clears the read-only state and puts that name at the front
  // of the reopen list.
  EXPECT_FALSE(view->ReadOnly());
  EXPECT_EQ(form_->ActivePage()->FileName, dir_ / "copy.txt");
  EXPECT_EQ(form_->FileMru().front(), dir_ / "copy.txt");
}

TEST_F(EditFormTest, DateModeConfirmIsTurnedOnAndOffAutomatically) {
  form_->SetDateMode(TFileDateMode::StepOneMinute);
  EXPECT_TRUE(form_->ConfirmDate());
  form_->SetDateMode(TFileDateMode::ActualDate);
  EXPECT_FALSE(form_->ConfirmDate());
  // A confirmation set by the user survives the later automatic changes of the date mode.
  form_->SetConfirmDate(true);
  form_->SetDateMode(TFileDateMode::PreserveOld);
  form_->SetDateMode(TFileDateMode::ActualDate);
  EXPECT_TRUE(form_->ConfirmDate()) << "a confirm the user set stays";
}

TEST_F(EditFormTest, ASecondProcessHandsItsFilesOverAndEnds) {
  TTempDir runtime("quill-runtime");
  ::chmod(runtime.Path().c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  TInstanceOptions options;
  options.ProgramName = "quillpad";
  // With TryHandOff off, this process does not look for an earlier instance and becomes the one
  // that listens.
  options.TryHandOff = false;
  TInstanceElection election = ElectInstance(options);
  ASSERT_GE(election.ListenFd, 0);
  THandOffServer server(election, "quillpad",
                        {[this] { return form_->AcceptsHandOff(); },
                         [this](const THandOffRequest& r) { form_->OpenHandedOff(r); }});
  WriteTestFile(dir_ / "handed.txt", "from afar\n");
  QProcess second;
  // The second process resolves "handed.txt" against its own working directory. The server must
  // therefore open it as dir_/handed.txt.
  second.setWorkingDirectory(QString::fromStdString(dir_.Path().string()));
  second.start(QUILLPAD_PATH, {"handed.txt", "/wait"});
  ASSERT_TRUE(second.waitForStarted());
  // Events are pumped for up to 500 rounds of about 20 ms, so the server can accept the hand-off
  // while the second process waits for it.
  for (int i = 0; i < 500 && second.state() != QProcess::NotRunning; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    second.waitForFinished(10);
  }
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  TEditTabPage* page = form_->FindPage(dir_ / "handed.txt");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->View->Text(), "from afar\n");
  // "/wait" is taken as an option and is not opened as a file.
  EXPECT_EQ(form_->FindPage("/wait"), nullptr);
  ::unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(EditFormTest, TheReopenListIsStoredAndShowsTwentyOneNumberedEntries) {
  for (int i = 0; i < 25; ++i) {
    // The newest name holds an "&", which the menu shows as a character.
    std::string name = dir_ / ((i == 24 ? "f&" : "f") + std::to_string(i) + ".txt");
    WriteTestFile(name, "x");
    form_->OpenFile(name);
  }
  // Replacing the form acts as a later start, which reads the reopen list stored by the earlier
  // window.
  form_ = std::make_unique<TFEditForm>();  // a later start reads the stored list
  ASSERT_GE(form_->FileMru().size(), 25u);
  EXPECT_EQ(form_->FileMru().front(), dir_ / "f&24.txt");
  QMenu* reopen = form_->findChild<QMenu*>("mnReOpen");
  ASSERT_NE(reopen, nullptr);
  QCoreApplication::processEvents();
  // "Select..." and a separator stay above the entries.
  ASSERT_EQ(reopen->actions().size(), 2 + 21);
  EXPECT_EQ(reopen->actions()[0]->objectName(), "mnReOpenSelect");
  // Entry 0 is numbered "0", and its "&" is doubled so that it shows as a character. Entry 10 is
  // f14.txt, since the names run from f24 downwards, and it has no number.
  EXPECT_EQ(reopen->actions()[2]->text().toStdString(), "0  " + (dir_ / "f&&24.txt"));
  EXPECT_EQ(reopen->actions()[12]->text().toStdString(), "  " + (dir_ / "f14.txt"));
}

TEST_F(EditFormTest, SelectOnTheReopenListOpensTheChosenFileOrANewDocument) {
  WriteTestFile(dir_ / "alpha.txt", "a");
  WriteTestFile(dir_ / "beta.txt", "b");
  form_->OpenFiles({dir_ / "alpha.txt", dir_ / "beta.txt"});
  form_->ClosePage(form_->FindPage("alpha.txt"));
  std::vector<std::string> offered;
  std::string answer = dir_ / "alpha.txt";
  form_->AskReopenSelection = [&](const std::vector<std::string>& names) {
    offered = names;
    return answer;
  };
  trigger("mnReOpenSelect");
  ASSERT_GE(offered.size(), 2u);
  // alpha.txt was closed after both were opened, yet beta.txt is offered first.
  EXPECT_EQ(offered[0], dir_ / "beta.txt") << "the most recent first";
  ASSERT_NE(form_->FindPage("alpha.txt"), nullptr);
  EXPECT_EQ(form_->ActivePage(), form_->FindPage("alpha.txt"));
  int count = form_->Pager()->Count();
  answer = kSelectNew;
  trigger("mnReOpenSelect");
  EXPECT_EQ(form_->Pager()->Count(), count + 1);
  EXPECT_TRUE(form_->ActivePage()->FileName.empty());

  // The dialog's filter keeps the entries that contain its text.
  TFWspSelect dialog({dir_ / "alpha.txt", dir_ / "beta.txt", dir_ / "gamma.pas"});
  EXPECT_EQ(dialog.windowTitle(), "Select workspace");
  // The filter "ta." matches beta.txt only.
  dialog.SetFilter("ta.");
  EXPECT_EQ(dialog.Shown(), std::vector<std::string>{dir_ / "beta.txt"});
  dialog.SetFilter("");
  EXPECT_EQ(dialog.Shown().size(), 3u);
}

TEST_F(EditFormTest, SpecialMenuShowsDeveloperItemsOnlyWithShiftAndKeepsAddedItemsOnTop) {
  QMenu* special = form_->findChild<QMenu*>("mnSpecial");
  ASSERT_NE(special, nullptr);
  QAction* fontHeight = form_->findChild<QAction*>("mnFontHeight");
  ASSERT_NE(fontHeight, nullptr);
  // Another part of the program adds its item at the end of the menu.
  QAction* run = special->addAction("&Run...");
  bool shift = false;
  form_->ShiftHeld = [&] { return shift; };
  const char* developerItems[] = {"mnTestFileOpen", "mnFontHeight", "mnLog", "mnDumpBmks"};
  emit special->aboutToShow();
  for (const char* name : developerItems) EXPECT_FALSE(form_->findChild<QAction*>(name)->isVisible()) << name;
  // The item added at the end is moved above the developer's items, and "About" stays last.
  EXPECT_EQ(special->actions().front(), run) << "added items stay above the developer's items";
  EXPECT_EQ(special->actions().back()->objectName(), "mnAbout");
  shift = true;
  emit special->aboutToShow();
  for (const char* name : developerItems) EXPECT_TRUE(form_->findChild<QAction*>(name)->isVisible()) << name;

  form_->AskFontHeight = [] { return std::optional<int>(1000); };
  fontHeight->trigger();
  // A height of 1000 is brought into the range above 9 and at most kMaxFontSize, and the new size
  // is applied to the active editor.
  EXPECT_GT(form_->EditorFont().Size, 9);
  EXPECT_LE(form_->EditorFont().Size, kMaxFontSize) << "an outsize height is brought into range";
  EXPECT_EQ(form_->ActiveView()->Editor()->font().pointSize(), form_->EditorFont().Size);
}

TEST_F(EditFormTest, WindowPlacementAndViewTogglesAreStoredForTheNextStart) {
  // The settings folder outlives a run: start from none of these values.
  TSimpleRegIniFile settings{std::string(kEditorRegistryKey)};
  auto forget = [&settings] {
    for (const char* key : {"bnShowGutter", "ShowGutter", "bnStdFileDialog", "ShowCurLine", kWindowPlacementKey})
      settings.DeleteKey(kEditFrameSection, key);
  };
  // The keys are removed at the start and again at the end, because the settings store outlives a
  // run.
  forget();
  // Older names are read when the "bn" name is absent.
  settings.WriteBool(kEditFrameSection, "ShowGutter", true);
  form_ = std::make_unique<TFEditForm>();
  EXPECT_TRUE(form_->findChild<QAction*>("mnGutter")->isChecked());
  trigger("mnGutter");  // off, stored as "bnShowGutter"
  form_ = std::make_unique<TFEditForm>();
  // "bnShowGutter" is now stored as false and overrides the older "ShowGutter", which is still
  // true.
  EXPECT_FALSE(form_->findChild<QAction*>("mnGutter")->isChecked()) << "the bn name wins";

  trigger("mnGutter");
  trigger("mnShowCurLine");
  trigger("mnStdDialog");
  TTextEditor* editor = form_->ActiveView()->Editor();
  EXPECT_TRUE(editor->Gutter()->ShowBookmarks());
  // The gutter shows bookmarks and is wider than 8 pixels once it is on.
  EXPECT_GT(editor->Gutter()->Width(), 8);
  EXPECT_NE(editor->CurLineColor(), editor->Color()) << "the caret's line is tinted";
  QRect bounds(40, 30, 500, 400);
  form_->setGeometry(bounds);
  form_->StoreWindowPlacement();
  form_ = std::make_unique<TFEditForm>();
  EXPECT_TRUE(form_->findChild<QAction*>("mnGutter")->isChecked());
  EXPECT_TRUE(form_->findChild<QAction*>("mnShowCurLine")->isChecked());
  EXPECT_FALSE(form_->findChild<QAction*>("mnStdDialog")->isChecked());
  // The current-line setting is also stored under the older name "ShowCurLine", as 1.
  EXPECT_EQ(settings.ReadInteger(kEditFrameSection, "ShowCurLine", -1), 1);
  EXPECT_EQ(form_->geometry(), bounds);
  EXPECT_NE(form_->ActiveView()->Editor()->CurLineColor(), form_->ActiveView()->Editor()->Color());

  // Unchecked, and in full screen, the placement stays as stored.
  trigger("mnStoreWin");
  form_->setGeometry(QRect(10, 10, 300, 300));
  form_->StoreWindowPlacement();
  form_ = std::make_unique<TFEditForm>();
  EXPECT_EQ(form_->geometry(), bounds);
  // A stored rectangle that is off every screen or broken is not used.
  for (const char* stored : {"-9000,-9000,400,300,0", "1,2,3", "a,b,c,d,0"}) {
    settings.WriteString(kEditFrameSection, kWindowPlacementKey, stored);
    form_ = std::make_unique<TFEditForm>();
    EXPECT_NE(form_->geometry().topLeft(), QPoint(-9000, -9000)) << stored;
  }

  forget();
}

TEST_F(EditFormTest, TabsShowTheFramePopupAndFollowTheSystemFont) {
  TDocumentView* view = form_->ActiveView();
  ASSERT_TRUE(form_->Pager()->OnTabContextMenu);
  // The tab context menu handler returns true when it showed the frame's pop-up for tab 0.
  EXPECT_TRUE(form_->Pager()->OnTabContextMenu(0, QPoint(10, 10)));
  EXPECT_TRUE(view->Frame()->Pup()->isVisible()) << "the document's own pop-up over its tab";
  view->Frame()->Pup()->hide();

  TBoldTabBar* bar = form_->Pager()->TabBar();
  // A tab's height is the height of "Wg" in the tab bar's font plus 4, so it must grow with the
  // application font.
  auto wgHeight = [bar] { return QFontMetrics(bar->font()).boundingRect("Wg").height() + 4; };
  EXPECT_EQ(bar->tabRect(0).height(), wgHeight());
  QFont old = QApplication::font();
  QFont big = old;
  big.setPointSize(old.pointSize() * 3);
  QApplication::setFont(big);
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->font().pointSize(), big.pointSize());
  EXPECT_EQ(bar->tabRect(0).height(), wgHeight());
  EXPECT_EQ(form_->StatusBar()->font().pointSize(), big.pointSize());
  QApplication::setFont(old);
}

TEST_F(EditFormTest, AltZeroListsTheProgramsVisibleWindows) {
  // The form is shown because the list built by MakeWindowListMenu contains the program's visible
  // windows.
  form_->show();
  trigger("mnScratch");
  std::unique_ptr<QMenu> menu(form_->MakeWindowListMenu());
  QStringList captions;
  for (QAction* item : menu->actions()) captions << item->text();
  EXPECT_TRUE(captions.contains("Scratch-pad"));
  EXPECT_TRUE(captions.contains(form_->windowTitle()));
}

TEST_F(EditFormTest, HoldingShiftInTheDiskRoundAsksAgainAfterAnAnswerForAll) {
  for (const char* name : {"s1.txt", "s2.txt", "s3.txt"}) WriteTestFile(dir_ / name, "old\n");
  form_->OpenFiles({dir_ / "s1.txt", dir_ / "s2.txt", dir_ / "s3.txt"});
  for (const char* name : {"s1.txt", "s2.txt", "s3.txt"}) WriteTestFile(dir_ / name, "new!\n");
  int checked = 0;
  // ShiftHeld is called once per checked file, so it reports true only while the third file is
  // checked.
  form_->ShiftHeld = [&] { return ++checked == 3; };  // Shift held while the third is checked
  // Answer 2, "No to all", covers s1 and s2. Holding Shift makes the form ask again for s3, and
  // Yes reloads it.
  answerChoices({2, 0});                               // "No to all", then Yes
  form_->CheckDiskChanges();
  ASSERT_EQ(asked_.size(), 2u);
  EXPECT_NE(asked_[1].find("s3.txt"), std::string::npos);
  EXPECT_EQ(form_->FindPage("s2.txt")->View->Text(), "old\n") << "skipped by No to all";
  EXPECT_EQ(form_->FindPage("s3.txt")->View->Text(), "new!\n") << "asked again and reloaded";
}

TEST_F(EditFormTest, AUtf8FileIsEditedInTheCodePageAndSavedBackAsUtf8) {
  WriteTestFile(dir_ / "u8.txt", "P\xc5\x99\xc3\xadli\xc5\xa1\n");  // "Příliš" in UTF-8
  TDocumentView* view = form_->OpenFile(dir_ / "u8.txt");
  ASSERT_TRUE(view);
  // Inside the editor the text is held in code page 1250.
  EXPECT_EQ(view->Text(), "P\xf8\xedli\x9a\n") << "the text in code page 1250";
  view->Editor()->SetCaretAndClearSel(view->Editor()->TextLength());
  type(view, "\x9a");  // "š"
  trigger("mnSave");
  // The byte typed at the end is converted back on saving, so it is written as two UTF-8 bytes
  // after the new line end.
  EXPECT_EQ(ReadTestFile(dir_ / "u8.txt"), "P\xc5\x99\xc3\xadli\xc5\xa1\n\xc5\xa1\n");
}

TEST_F(EditFormTest, ASecondViewSharesTheTextAndClosesWithItsDocument) {
  WriteTestFile(dir_ / "v.txt", "shared\n");
  TDocumentView* document = form_->OpenFile(dir_ / "v.txt");
  trigger("mnOpenView");
  ASSERT_EQ(form_->DetachedWindows().size(), 1u);
  TDocumentView* second = form_->DetachedWindows()[0]->View();
  second->Editor()->SetCaretAndClearSel(0);
  type(second, "both ");
  EXPECT_EQ(document->Text(), "both shared\n") << "one buffer, two views";
  EXPECT_TRUE(document->Modified());
  // The document is marked unmodified so that closing its page asks nothing.
  document->SetModified(false);
  EXPECT_TRUE(form_->ClosePage(form_->ActivePage()));
  // The detached window goes away only once queued events have run.
  QCoreApplication::processEvents();
  EXPECT_TRUE(form_->DetachedWindows().empty()) << "closing the document closed its view";
}

TEST_F(EditFormTest, SearchRequestsOfTheFrameFindAndKeepTheirHistory) {
  WriteTestFile(dir_ / "s.txt", "alpha beta\nbeta gamma\nbeta\n");
  TDocumentView* view = form_->OpenFile(dir_ / "s.txt");
  ASSERT_TRUE(view);
  TTextEditor* editor = view->Editor();
  // FrameRequest answers 0 when nothing has been searched yet and 1 when a search found a match.
  EXPECT_EQ(form_->FrameRequest(frqHasFindText, view->Frame()), 0) << "nothing searched yet";
  editor->SetSelection(4, 6);  // "beta" of the first line
  ASSERT_EQ(form_->FrameRequest(frqFindSelForward, view->Frame()), 1);
  // "alpha beta\n" is 11 bytes long, so the next "beta" starts at 11 and ends at 15. After it,
  // "beta gamma\n" takes 11 more bytes, so the third match starts at 22.
  EXPECT_EQ(editor->SelStart(), 11) << "the next \"beta\", at the start of the second line";
  EXPECT_EQ(editor->SelLength(), 4);
  EXPECT_EQ(editor->CaretPos(), 15) << "the caret stands at the match's end";
  ASSERT_EQ(form_->FrameRequest(frqFindSelForward, view->Frame()), 1);
  EXPECT_EQ(editor->SelStart(), 22);
  ASSERT_EQ(form_->FrameRequest(frqFindSelBackward, view->Frame()), 1);
  // A backward search from 22 finds the match at 11 again.
  EXPECT_EQ(editor->SelStart(), 11);
}

TEST(EditFormLifetime, DestroyingTheWindowWithTheFocusInsideIsSafe) {
  EnsureQtApp();
  auto form = std::make_unique<TFEditForm>();
  form->show();
  form->activateWindow();
  ASSERT_TRUE(form->ActiveView());
  form->ActiveView()->Editor()->setFocus();
  QApplication::processEvents();
  // The window is destroyed without being closed first. The test passes when neither this step nor
  // the following event processing crashes.
  form.reset();  // no close first: the focus leaves while the window is destroyed
  QApplication::processEvents();
}

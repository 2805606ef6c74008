#include "editor/UEditForm.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>


#include <gtest/gtest.h>

#include "controls/TabPager.h"
#include "controls/VStatusBar.h"
#include "editor/ChoiceDialog.h"
#include "editor/DocumentView.h"
#include "editor/HandOffServer.h"
#include "editor/SimpleForm.h"
#include "editor/UEditFrame.h"
#include "platform/MessageDialogs.h"
#include "platform/SingleInstance.h"
#include "textbuf/TextEditor.h"
#include "tests/common/QtTestApp.h"
#include "tests/common/TestFiles.h"

namespace {

class EditFormTest : public testing::Test {
protected:
  void SetUp() override {
    EnsureQtApp();
    form_ = std::make_unique<TFEditForm>();
    form_->AskSaveName = [this](const std::string&) { return saveName_; };
  }
  void TearDown() override {
    // Nothing may be left unanswered: the close asks no questions here.
    for (TEditTabPage* page : form_->Pages())
      if (page->View) page->View->SetModified(false);
    form_.reset();
    SetChoiceAsker({});
  }
  void trigger(const char* name) {
    QAction* action = form_->findChild<QAction*>(name);
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
  }
  void type(TDocumentView* view, const std::string& text) { view->Editor()->InsertText(text); }

  TTempDir dir_;
  TRecordingMessageSink messages_;
  TScopedMessageSink sink_{messages_};
  std::unique_ptr<TFEditForm> form_;
  std::string saveName_;
};

}  // namespace

TEST_F(EditFormTest, TwoFilesInTwoTabsAreEditedAndSavedByteForByte) {
  WriteTestFile(dir_ / "a.txt", "first\r\nsecond\n");
  WriteTestFile(dir_ / "b.txt", "untouched\rmac\r");
  form_->OpenFiles({dir_ / "a.txt", dir_ / "b.txt"});
  ASSERT_EQ(form_->Pager()->Count(), 2) << "the empty new document is taken over";
  TEditTabPage* a = form_->FindPage("a.txt");
  ASSERT_TRUE(a && a->View);
  form_->Pager()->SetActiveIndex(form_->Pager()->IndexOf(a));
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
  EXPECT_EQ(ReadTestFile(dir_ / "b.txt"), "untouched\rmac\r");
}

TEST_F(EditFormTest, FileIdentityIsExactCaseAndATailMatchStartsAtASlash) {
  WriteTestFile(dir_ / "README", "1");
  WriteTestFile(dir_ / "Readme", "2");
  WriteTestFile(dir_ / "unit1.pas", "3");
  form_->OpenFiles({dir_ / "README", dir_ / "Readme", dir_ / "unit1.pas"});
  EXPECT_EQ(form_->Pager()->Count(), 3);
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
  std::vector<std::string> asked;
  std::deque<int> answers = {0, 1};  // Yes for the first, No for the second
  SetChoiceAsker([&](const TChoiceRequest& r) {
    asked.push_back(r.Text);
    int a = answers.front();
    answers.pop_front();
    return a;
  });
  form_->CheckDiskChanges();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[0].find("have changed.\r\nReload?"), std::string::npos);
  EXPECT_EQ(form_->FindPage("c1.txt")->View->Text(), "ONE!\n");
  EXPECT_EQ(form_->FindPage("c2.txt")->View->Text(), "two\n");
  form_->CheckDiskChanges();
  EXPECT_EQ(asked.size(), 2u) << "a change the user declined is not asked about again";

  // Saving over an outside change asks first; No leaves the other program's text.
  WriteTestFile(dir_ / "c2.txt", "theirs\n");
  TDocumentView* view = form_->FindPage("c2.txt")->View;
  form_->Pager()->SetActiveIndex(form_->Pager()->IndexOf(form_->FindPage("c2.txt")));
  view->SetModified(true);
  messages_.QueueAnswer(mrNo);
  trigger("mnSave");
  EXPECT_EQ(ReadTestFile(dir_ / "c2.txt"), "theirs\n");
  EXPECT_TRUE(view->Modified());
}

TEST_F(EditFormTest, ADeletedFileKeepsItsTextAndStaysModified) {
  WriteTestFile(dir_ / "gone.txt", "precious\n");
  TDocumentView* view = form_->OpenFile(dir_ / "gone.txt");
  ::unlink((dir_ / "gone.txt").c_str());
  SetChoiceAsker([](const TChoiceRequest&) { return 0; });  // "Yes": would reload
  form_->CheckDiskChanges();
  EXPECT_EQ(view->Text(), "precious\n");
  EXPECT_TRUE(view->Modified());
  ASSERT_EQ(messages_.Texts().size(), 1u);
  EXPECT_NE(messages_.Texts()[0].find("deleted"), std::string::npos);
  trigger("mnSave");
  EXPECT_EQ(ReadTestFile(dir_ / "gone.txt"), "precious\n");
}

TEST_F(EditFormTest, ClosingAsksForModifiedDocumentsAlsoBackupNamed) {
  WriteTestFile(dir_ / "x.~pas", "bak\n");
  TDocumentView* view = form_->OpenFile(dir_ / "x.~pas");
  type(view, "edit");
  messages_.QueueAnswer(mrCancel);
  EXPECT_FALSE(form_->ClosePage(form_->ActivePage()));
  EXPECT_EQ(messages_.Texts().back(), "Save changes to file \"" + (dir_ / "x.~pas") + "\" ?");

  form_->NewDocument();
  type(form_->ActiveView(), "scratch");
  messages_.QueueAnswer(mrNo);
  trigger("mnCloseAll");
  EXPECT_NE(messages_.Texts().back().find("2 modified document(s)"), std::string::npos) << messages_.Texts().back();
  EXPECT_EQ(form_->Pager()->Count(), 2) << "No keeps everything";
}

TEST_F(EditFormTest, ANameThatDoesNotExistOpensModifiedAndSavingCreatesIt) {
  TDocumentView* view = form_->OpenFile(dir_ / "fresh.txt");
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->Modified());
  type(view, "new");
  trigger("mnSave");
  EXPECT_EQ(ReadTestFile(dir_ / "fresh.txt"), "new\r\n") << "a text with no line end gets CR LF";
}

TEST_F(EditFormTest, NonRegularFilesAreRefusedWithAMessage) {
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(form_->OpenFile(dir_ / "pipe"), nullptr);
  ASSERT_EQ(messages_.Texts().size(), 1u);
  EXPECT_NE(messages_.Texts()[0].find("Cannot open file"), std::string::npos);
  EXPECT_EQ(form_->Pager()->Count(), 1);
}

TEST_F(EditFormTest, SaveAsAndReadOnlyAndStatus) {
  WriteTestFile(dir_ / "ro.txt", "r\n");
  ::chmod((dir_ / "ro.txt").c_str(), 0444);
  TDocumentView* view = form_->OpenFile(dir_ / "ro.txt");
  if (::geteuid() != 0) {
    EXPECT_TRUE(view->ReadOnly());
  }
  EXPECT_EQ(form_->StatusBar()->Text(spRow), "R 1");
  EXPECT_EQ(form_->StatusBar()->Text(spInsert), "INS");
  saveName_ = dir_ / "copy.txt";
  trigger("mnSaveAs");
  EXPECT_EQ(ReadTestFile(dir_ / "copy.txt"), "r\n");
  EXPECT_FALSE(view->ReadOnly());
  EXPECT_EQ(form_->ActivePage()->FileName, dir_ / "copy.txt");
  EXPECT_EQ(form_->FileMru().front(), dir_ / "copy.txt");
}

TEST_F(EditFormTest, DateModeConfirmIsTurnedOnAndOffAutomatically) {
  form_->SetDateMode(TFileDateMode::StepOneMinute);
  EXPECT_TRUE(form_->ConfirmDate());
  form_->SetDateMode(TFileDateMode::ActualDate);
  EXPECT_FALSE(form_->ConfirmDate());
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
  options.TryHandOff = false;
  TInstanceElection election = ElectInstance(options);
  ASSERT_GE(election.ListenFd, 0);
  THandOffServer server(election, "quillpad",
                        {[this] { return form_->AcceptsHandOff(); },
                         [this](const THandOffRequest& r) { form_->OpenHandedOff(r); }});
  WriteTestFile(dir_ / "handed.txt", "from afar\n");
  QProcess second;
  second.setWorkingDirectory(QString::fromStdString(dir_.Path().string()));
  second.start(QUILLPAD_PATH, {"handed.txt", "/wait"});
  ASSERT_TRUE(second.waitForStarted());
  for (int i = 0; i < 500 && second.state() != QProcess::NotRunning; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    second.waitForFinished(10);
  }
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  TEditTabPage* page = form_->FindPage(dir_ / "handed.txt");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->View->Text(), "from afar\n");
  EXPECT_EQ(form_->FindPage("/wait"), nullptr);
  ::unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(EditFormTest, TheReopenListIsStoredAndShowsTwentyOneNumberedEntries) {
  for (int i = 0; i < 25; ++i) {
    std::string name = dir_ / ("f" + std::to_string(i) + ".txt");
    WriteTestFile(name, "x");
    form_->OpenFile(name);
  }
  form_ = std::make_unique<TFEditForm>();  // a later start reads the stored list
  ASSERT_GE(form_->FileMru().size(), 25u);
  EXPECT_EQ(form_->FileMru().front(), dir_ / "f24.txt");
  QMenu* reopen = form_->findChild<QMenu*>("mnReOpen");
  ASSERT_NE(reopen, nullptr);
  QCoreApplication::processEvents();
  ASSERT_EQ(reopen->actions().size(), 21);
  EXPECT_EQ(reopen->actions()[0]->text().toStdString(), "0  " + (dir_ / "f24.txt"));
  EXPECT_EQ(reopen->actions()[10]->text().toStdString(), "  " + (dir_ / "f14.txt"));
}

TEST_F(EditFormTest, AUtf8FileIsEditedInTheCodePageAndSavedBackAsUtf8) {
  WriteTestFile(dir_ / "u8.txt", "P\xc5\x99\xc3\xadli\xc5\xa1\n");  // "Příliš" in UTF-8
  TDocumentView* view = form_->OpenFile(dir_ / "u8.txt");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->Text(), "P\xf8\xedli\x9a\n") << "the text in code page 1250";
  view->Editor()->SetCaretAndClearSel(view->Editor()->TextLength());
  type(view, "\x9a");  // "š"
  trigger("mnSave");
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
  document->SetModified(false);
  EXPECT_TRUE(form_->ClosePage(form_->ActivePage()));
  QCoreApplication::processEvents();
  EXPECT_TRUE(form_->DetachedWindows().empty()) << "closing the document closed its view";
}

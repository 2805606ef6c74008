#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <filesystem>
#include <fstream>

#include "editor/DocumentView.h"
#include "editor/EditFormTools.h"
#include "editor/FMsgView.h"
#include "editor/UEditForm.h"
#include "editor/UEditFrame.h"
#include "editor/URun.h"
#include "platform/MessageDialogs.h"
#include "tests/common/QtTestApp.h"
#include "tests/common/TestFiles.h"
#include "textbuf/TextEditor.h"

namespace fs = std::filesystem;

// The output of a real grep in the main window: a jump opens the named file
// in a tab and selects the reported line; a second jump activates that tab.
TEST(RunEditForm, AJumpOpensTheFileAtTheLineInTheMainWindow) {
  EnsureQtApp();
  TRecordingMessageSink messages;
  TScopedMessageSink scopedSink(messages);
  TTempDir dir("quill-runform");
  const fs::path& folder = dir.Path();
  WriteTestFile(folder / "source.txt", "first\nsecond\nTODO third\nfourth\n");
  WriteTestFile(folder / "other.txt", "x\n");
  {
    TFEditForm form;
    form.resize(800, 600);
    form.show();
    TToolRunner& runner = InstallExternalTools(form);
    ASSERT_TRUE(form.findChild<QAction*>("mnRun"));
    form.OpenFile((folder / "other.txt").string());

    TProduction grep;
    grep.Name = "grep";
    grep.Command = "grep -n TODO source.txt /dev/null";
    grep.Path = folder.string();
    grep.ViewOutput = true;
    TFMsgView* window = runner.RunProduction(grep);
    ASSERT_TRUE(window);
    ASSERT_EQ(window->Text(), "source.txt:3:TODO third\n");
    ASSERT_TRUE(window->JumpLine(0));
    TDocumentView* active = form.ActiveView();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->FileName(), (folder / "source.txt").string());
    // The caret is on the reported line (the whole line is selected where
    // the editor is not in caret-keys mode).
    TTextEditor* editor = active->Frame()->Editor();
    EXPECT_EQ(editor->CaretPoint().Line, 2);
    if (!editor->CaretKeys()) {
      std::string selected;
      editor->GetSelText(selected);
      EXPECT_EQ(selected, "TODO third");
    }

    form.OpenFile((folder / "other.txt").string());
    ASSERT_TRUE(window->JumpLine(0));
    EXPECT_EQ(form.ActiveView(), active);  // activated, not opened twice
    EXPECT_EQ(form.Pages().size(), 2u);
    EXPECT_TRUE(messages.Texts().empty());
    form.close();  // as the user ends the program: the focus leaves before the window goes
  }
}

/*
 * Drives the run dialog over a tool runner that reads and writes in-memory settings and
 * productions stores and talks to a recording host. The tests check how selecting a production
 * fills the file, folder and option fields, and when Run and Store are enabled. They also check
 * how list edits are stored or refused for duplicate names, and what running a production
 * produces. The fixture seeds three productions: make, stored (with its own file and folder) and
 * proj (marked as a project). It names stored as the last production, so every dialog opens with
 * stored selected.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>

#include "editor/FMsgView.h"
#include "editor/FRun.h"
#include "editor/URun.h"
#include "files/IniMem.h"
#include "platform/MessageDialogs.h"
#include "RunTestHost.h"
#include "tests/common/QtTestApp.h"
#include "tests/common/TestFiles.h"

namespace fs = std::filesystem;

namespace {

class RunDialog : public testing::Test {
protected:
  void SetUp() override {
    EnsureQtApp();
    // The proj subfolder is created so that the folder derived from the project file names a real
    // directory.
    fs::create_directories(folder / "proj");
    host.active = (folder / "a.pas").string();
    host.project = (folder / "proj" / "main.dpr").string();
    productions.WriteString("make", "Command", "make -C $(Path)");
    productions.WriteString("stored", "Command", "lint %1");
    // A file name and folder of its own make stored show these values instead of the active
    // document's.
    productions.WriteString("stored", "FileName", "/stored/x.pas");
    productions.WriteString("stored", "Path", folder.string());
    productions.WriteString("proj", "Command", "build %1");
    productions.WriteBool("proj", "IsProject", true);
    // The dialog selects this entry on opening, which the first checks of the selection test rely
    // on.
    settings.WriteString("EditFrame", "LastProduction", "stored");
  }
  std::string Text(QLineEdit* edit) { return edit->text().toStdString(); }

  // Members are constructed in declaration order before SetUp runs, so this initializer, not
  // SetUp, is what puts a QApplication in place before host builds its owner QWidget.
  QApplication& app = EnsureQtApp();  // before the host's window
  TTempDir dir{"quill-rundlg"};
  // Initialised from dir, so dir must stay declared above it.
  fs::path folder = dir.Path();
  TFakeRunHost host;
  TMemoryIniFile settings, productions;
  TRecordingMessageSink messages;
  // Declared after messages, so it is destroyed first and never outlives the sink it routes to.
  TScopedMessageSink scopedSink{messages};
};

}  // namespace

TEST_F(RunDialog, SelectingFillsTheFieldsByTheirRules) {
  TToolRunner runner(host, &settings, &productions);
  TFRun dialog(&host.owner, runner);
  dialog.Execute(host.active, host.project);
  // The last production is selected; its stored file and path are shown.
  EXPECT_EQ(Text(dialog.edName), "stored");
  EXPECT_EQ(Text(dialog.edFileName), "/stored/x.pas");
  // The box is expected ticked here because stored has a file name of its own; make, selected
  // below, has none.
  EXPECT_TRUE(dialog.cbStoreFileName->isChecked());
  EXPECT_EQ(Text(dialog.edPath), folder.string());
  EXPECT_TRUE(dialog.btRun->isEnabled());

  // make stores no file or folder, so the fields fall back to the active document and the folder
  // that holds it.
  dialog.lbProductions->setCurrentRow(runner.Productions().IndexOf("make"));
  EXPECT_EQ(Text(dialog.edFileName), host.active);  // the current file
  EXPECT_EQ(Text(dialog.edPath), folder.string());  // its folder
  EXPECT_FALSE(dialog.cbStorePath->isChecked());
  // Toggling the project box swaps the file field between the project file and the active file,
  // both ways.
  dialog.cbIsProject->setChecked(true);  // switches to the project file
  EXPECT_EQ(Text(dialog.edFileName), host.project);
  dialog.cbIsProject->setChecked(false);
  EXPECT_EQ(Text(dialog.edFileName), host.active);

  // proj carries IsProject in the store, so its file is the project file and its folder is the
  // proj subfolder.
  dialog.lbProductions->setCurrentRow(runner.Productions().IndexOf("proj"));
  EXPECT_EQ(Text(dialog.edFileName), host.project);
  EXPECT_EQ(Text(dialog.edPath), (folder / "proj").string());

  // "&Run" needs a command, a file name and an existing folder.
  dialog.edPath->setText("/quill/no/such/folder");
  // A folder that does not exist disables Run even though the command and file name are filled.
  EXPECT_FALSE(dialog.btRun->isEnabled());
  dialog.edPath->setText(QString::fromStdString(folder.string()));
  EXPECT_TRUE(dialog.btRun->isEnabled());
  // With the command cleared, neither Run nor Store is enabled.
  dialog.edCommand->clear();
  EXPECT_FALSE(dialog.btRun->isEnabled());
  EXPECT_FALSE(dialog.btStore->isEnabled());
}

TEST_F(RunDialog, ListChangesAreStoredAndDuplicateNamesRefused) {
  TToolRunner runner(host, &settings, &productions);
  TFRun dialog(&host.owner, runner);
  dialog.Execute(host.active, host.project);
  // Adding appends an entry named " (new)" and marks the list changed, which enables Store.
  dialog.btAddClick();
  EXPECT_TRUE(dialog.btStore->isEnabled());
  EXPECT_EQ(Text(dialog.edName), " (new)");
  dialog.edName->setText("grep");
  dialog.edCommand->setText("grep -n TODO %1");
  dialog.cbViewOutput->setChecked(true);
  // The name differs from the selected entry's, so saving appends grep instead of renaming: three
  // seeded entries plus " (new)" plus grep make five.
  dialog.btSaveProductionClick();  // another name: a new production
  EXPECT_EQ(dialog.List().Count(), 5);
  dialog.lbProductions->setCurrentRow(dialog.List().IndexOf(" (new)"));
  dialog.btRemoveClick();
  EXPECT_EQ(dialog.List().Count(), 4);

  // Saving "make" under the name "stored" would make two productions "stored".
  dialog.lbProductions->setCurrentRow(dialog.List().IndexOf("make"));
  dialog.edName->setText("stored");
  // Saving make under the name stored appends a second stored, as with grep above, so Store must
  // refuse and report it.
  dialog.btSaveProductionClick();
  EXPECT_FALSE(dialog.btStoreClick());
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Two productions are named \"stored\""});
  EXPECT_EQ(productions.ReadString("grep", "Command", ""), "");  // nothing written

  // The duplicate stored was appended last, so removing the last row leaves four distinct names
  // and Store succeeds.
  dialog.lbProductions->setCurrentRow(dialog.List().Count() - 1);
  dialog.btRemoveClick();
  EXPECT_TRUE(dialog.btStoreClick());
  EXPECT_EQ(productions.ReadString("grep", "Command", ""), "grep -n TODO %1");
  EXPECT_TRUE(productions.ReadBool("grep", "ViewOutput", false));
  // The runner's list now holds make, stored, proj and grep.
  EXPECT_EQ(runner.Productions().Count(), 4);
}

TEST_F(RunDialog, RunOffersDocumentsAndRunsTheFields) {
  TToolRunner runner(host, &settings, &productions);
  TFRun dialog(&host.owner, runner);
  dialog.Execute(host.active, host.project);
  dialog.lbProductions->setCurrentRow(runner.Productions().IndexOf("make"));
  // sh prints its working directory, then its first argument, which %1 fills with the active file
  // name.
  dialog.edCommand->setText("sh -c \"pwd; echo $1\" sh %1");
  dialog.cbViewOutput->setChecked(true);
  EXPECT_TRUE(dialog.btRunClick());
  // Running asks the host once to offer saving modified documents.
  EXPECT_EQ(host.offers, 1);
  EXPECT_EQ(runner.LastProductionName(), "make");
  EXPECT_EQ(settings.ReadString("EditFrame", "LastProduction", ""), "make");
  // Output windows are looked up by the production's ID, not by its name.
  TFMsgView* window = runner.FindOutputWindow(runner.Productions()[runner.Productions().IndexOf("make")].ID);
  ASSERT_TRUE(window);
  // The first line is compared with the folder in canonical form, as pwd reports it.
  EXPECT_EQ(window->Text(), fs::canonical(folder).string() + "\n" + host.active + "\n");
  window->close();
}

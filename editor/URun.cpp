/*
 * Runs external tools for the editor's documents. TToolRunner loads the productions from their
 * store on first use, and Prepare turns a production into a file, a folder and an argument list.
 * RunProduction then either starts the program detached or captures its output into an output
 * window kept in windows_. While a capture runs, busy_ blocks new runs and the run dialog, and
 * disables Retry in every open output window. An output window's Retry passes its own production
 * back into RunProduction, with itself as the target.
 */
#include "editor/URun.h"

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>

#include "editor/CaptureRun.h"
#include "editor/FMsgView.h"
#include "editor/FRun.h"
#include "editor/OutputLineParser.h"
#include "editor/RunHost.h"
#include "files/CustomIniFile.h"
#include "platform/CommandLineSplit.h"
#include "platform/Exceptions.h"
#include "platform/MessageDialogs.h"
#include "platform/ProcessRunner.h"

// Cuts at the last slash and drops trailing slashes: "/a/b.txt" gives "/a", "/b.txt" gives "/"
// (the cut leaves nothing), and "b.txt" gives an empty string.
std::string FolderOfFile(const std::string& fileName) {
  size_t slash = fileName.find_last_of('/');
  if (slash == std::string::npos) return {};
  std::string folder = fileName.substr(0, slash);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder.empty() ? "/" : folder;
}

TToolRunner::TToolRunner(TRunHost& host, TCustomIniFile* settings, TCustomIniFile* productionsStore)
    : host_(host), settings_(settings), productionsStore_(productionsStore) {
  if (settings_) lastProduction_ = settings_->ReadString(kLastProductionSection, kLastProductionKey, "");
}

TToolRunner::~TToolRunner() {
  // runDialog_ is a QPointer, so it is already null when the dialog was destroyed elsewhere; only
  // a live dialog is deleted here.
  if (runDialog_) delete runDialog_.data();
}

TProductions& TToolRunner::Productions() {
  // Without a store nothing is loaded, and the list stays as it is.
  if (!productions_.Loaded() && productionsStore_) productions_.Load(*productionsStore_);
  return productions_;
}

void TToolRunner::SaveProductions(const TProductions& productions) {
  // The copy is saved before it replaces productions_, so when Save raises (two productions
  // sharing a name), the held list is unchanged.
  TProductions copy = productions;
  if (productionsStore_) copy.Save(*productionsStore_);
  productions_ = std::move(copy);
}

void TToolRunner::SetLastProductionName(const std::string& name) {
  lastProduction_ = name;
  if (settings_) settings_->WriteString(kLastProductionSection, kLastProductionKey, name);
}

TPreparedRun TToolRunner::Prepare(const TProduction& production) {
  TPreparedRun run;
  // A project production with a project open always uses the project file; otherwise the
  // production's own file is used, else the active file.
  std::string project = production.IsProject ? host_.ProjectFileName() : std::string();
  run.File = production.FileName;
  if (run.File.empty()) run.File = project;
  if (run.File.empty()) run.File = host_.ActiveFileName();
  if (!project.empty()) run.File = project;
  run.Folder = production.Path.empty() ? FolderOfFile(run.File) : production.Path;
  while (run.Folder.size() > 1 && run.Folder.back() == '/') run.Folder.pop_back();
  std::vector<TPlaceholder> placeholders = {
      {kPlaceholderFileName, run.File}, {kPlaceholderFirstParam, run.File}, {kPlaceholderPath, run.Folder}};
  // Placeholders are substituted after splitting, so a file name with spaces stays one argument.
  run.Arguments = SubstitutePlaceholders(SplitCommandLine(production.Command), placeholders);
  return run;
}

TFMsgView* TToolRunner::FindOutputWindow(int32_t id) const {
  for (const QPointer<TFMsgView>& w : windows_)
    if (w && w->ID() == id) return w.data();
  return nullptr;
}

void TToolRunner::setBusy(bool busy) {
  busy_ = busy;
  for (const QPointer<TFMsgView>& w : windows_)
    if (w) w->SetRetryEnabled(!busy);
}

TFMsgView* TToolRunner::outputWindowFor(const TProduction& production, TFMsgView* into) {
  if (into) return into;
  if (TFMsgView* existing = FindOutputWindow(production.ID)) return existing;
  auto* window = new TFMsgView(host_.RunOwnerWindow(), host_, TFMsgView::TKind::ProductionOutput, settings_);
  window->OnRetry = [this](TFMsgView* sender) { RunProduction(sender->Production(), sender); };
  // Closed windows leave null QPointers; they are pruned before each addition so the list does not
  // keep growing.
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [](const QPointer<TFMsgView>& w) { return !w; }),
                 windows_.end());
  windows_.emplace_back(window);
  return window;
}

TFMsgView* TToolRunner::RunProduction(const TProduction& production, TFMsgView* into) {
  if (busy_) return nullptr;
  // The capture lets events run, so `into` may close meanwhile; the QPointer then yields null and
  // the search falls back to the window of the production's ID.
  QPointer<TFMsgView> target(into);
  std::string active = host_.ActiveFileName();
  if (host_.ActiveModified() && !active.empty()) {
    int answer = YesNoCancelDlg("File \"%s\"\nhave been modified.\n\nSave changes?", {active});
    if (answer == mrCancel) return nullptr;
    if (answer == mrYes && !host_.SaveActive()) return nullptr;
  }
  TPreparedRun run = Prepare(production);
  lastToolDir_ = run.Folder;
  // A detached program sets no busy state and gets no output window, but it still updates
  // lastToolDir_.
  if (!production.ViewOutput) {
    StartDetached(run.Arguments, run.Folder);  // raises with the reason it could not start
    return nullptr;
  }
  std::string commandLine = JoinCommandLine(run.Arguments);
  // Holding Shift shows the command line before the capture starts.
  if (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) InfoDlg(commandLine);

  setBusy(true);
  QPointer<TToolRunner> alive(this);  // the capture lets the program's events run
  TCaptureResult result;
  try {
    result = RunAndCapture(run.Arguments, run.Folder, CaptureWaitMs, host_.RunOwnerWindow());
  } catch (...) {
    // The runner itself may have been destroyed during the capture, so busy_ is cleared only when
    // it is still alive.
    if (alive) setBusy(false);
    throw;
  }
  if (!alive) return nullptr;
  setBusy(false);
  if (!result.Started) {
    ErrorDlg("Cannot execute:\n\n%s\n\n%s", {commandLine, result.Error});
    return nullptr;
  }
  // Line ends are converted only when a carriage return occurs, which avoids a second pass for
  // most output.
  std::string text = result.Text.find('\r') != std::string::npos ? NormalizeOutputLineEnds(result.Text) : result.Text;
  // The stored production keeps the resolved file and folder, so a Retry runs on the same file
  // even after the active document has changed.
  TProduction filled = production;
  filled.FileName = run.File;
  filled.Path = run.Folder;
  TFMsgView* window = outputWindowFor(filled, target.data());
  window->SetProduction(filled);
  window->SetBaseDir(run.Folder);
  window->SetText(text);
  window->show();
  window->raise();
  return window;
}

void TToolRunner::ShowRunDialog(const std::string& fileName) {
  if (busy_) return;
  Productions();
  if (!runDialog_) runDialog_ = new TFRun(host_.RunOwnerWindow(), *this);
  runDialog_->Execute(fileName.empty() ? host_.ActiveFileName() : fileName, host_.ProjectFileName());
}

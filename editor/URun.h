#pragma once
// External tools: the productions, running one (as a program of its own or
// with its output captured into an output window), the run dialog and the
// state kept between runs (the last production, the last tool folder).
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/Productions.h"

class TCustomIniFile;
class TFMsgView;
class TFRun;
class TRunHost;

// Where the last production's name is kept.
inline constexpr const char* kLastProductionSection = "EditFrame";
inline constexpr const char* kLastProductionKey = "LastProduction";
// How long a captured production may run before the user is asked.
constexpr int kProductionWaitMs = 60000;

// A production made ready to start: its file, folder and arguments.
struct TPreparedRun {
  std::string File;
  std::string Folder;
  std::vector<std::string> Arguments;
};

// The folder of a file name, without trailing slashes ("/" stays).
std::string FolderOfFile(const std::string& fileName);

class TToolRunner : public QObject {
  Q_OBJECT

public:
  // settings holds the last production and the output window's rectangle
  // (the editor's key); productionsStore the productions (kProductionsKey).
  // Neither is owned; either may be null (nothing is kept).
  TToolRunner(TRunHost& host, TCustomIniFile* settings, TCustomIniFile* productionsStore);
  ~TToolRunner() override;

  TRunHost& Host() const { return host_; }
  // The productions, loaded on first use.
  TProductions& Productions();
  // Writes the list; raises Exception when two productions share a name.
  void SaveProductions(const TProductions& productions);

  std::string LastProductionName() const { return lastProduction_; }
  void SetLastProductionName(const std::string& name);
  // The folder of the last run.
  const std::string& LastToolDir() const { return lastToolDir_; }

  // File, folder and arguments of a production for the active document: the
  // command is split once and "$(FileName)", "%1" and "$(Path)" are
  // substituted inside each argument (case ignored).
  TPreparedRun Prepare(const TProduction& production);

  // Runs a production; a modified active document is offered for saving
  // first. With captured output, the output goes to `into` when given and
  // still open, else to the window of the production's ID, else to a new
  // one, which is answered. Nothing runs while a capture runs.
  TFMsgView* RunProduction(const TProduction& production, TFMsgView* into = nullptr);
  // While a capture runs, Run and Retry are unavailable.
  bool Busy() const { return busy_; }

  // The open output window of a production, or none.
  TFMsgView* FindOutputWindow(int32_t id) const;

  // The run dialog: "&Run..." of the main window, for the active document
  // or, when given, for another file (a file sent from elsewhere).
  void ShowRunDialog(const std::string& fileName = {});

  int CaptureWaitMs = kProductionWaitMs;

private:
  TFMsgView* outputWindowFor(const TProduction& production, TFMsgView* into);
  void setBusy(bool busy);

  TRunHost& host_;
  TCustomIniFile* settings_;
  TCustomIniFile* productionsStore_;
  TProductions productions_;
  std::string lastProduction_;
  std::string lastToolDir_;
  std::vector<QPointer<TFMsgView>> windows_;
  QPointer<TFRun> runDialog_;
  bool busy_ = false;
};

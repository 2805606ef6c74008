// quillpad: the editor's launcher. It loads no window library, so that a
// start that hands its files to a running copy ends quickly: it answers
// --help and --version, tries the hand-off, and otherwise executes the
// window program quillpad-window in its place, passing on the
// single-instance server it may have become.
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/EditorCommandLine.h"
#include "platform/DataPaths.h"
#include "platform/SingleInstance.h"

namespace {

constexpr const char* kProgramName = "quillpad";
constexpr const char* kWindowProgram = "quillpad-window";

void printUsage() {
  std::printf(
      "Usage: quillpad [options] [file ...]\n"
      "A tabbed editor for 8-bit text files.\n\n"
      "  -new         start a copy of its own instead of handing the files to a running one\n"
      "  -min         start with the window minimised\n"
      "  -wsp [name]  open a workspace\n"
      "  /wait        when handing files to a running copy, wait until they are open\n"
      "  --help       show this text\n"
      "  --version    show the version\n\n"
      "Files open in tabs; a name that does not exist opens as a new document that\n"
      "saving creates. A slash form (/new) is an option only when no such path exists.\n");
}

// The window program beside this one, else in the installed libexec folder.
std::string windowProgram() {
  namespace fs = std::filesystem;
  const std::string own = RunningProgramFolder();
  if (own.empty()) return kWindowProgram;
  const fs::path folder(own);
  for (fs::path candidate : {folder / kWindowProgram, folder.parent_path() / kInstalledHelperFolder / kWindowProgram}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return kWindowProgram;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") {
      printUsage();
      return 0;
    }
    if (arg == "--version") {
      std::printf("quillpad %s\n", QUILL_VERSION);
      return 0;
    }
  }

  TInstanceOptions instance;
  instance.ProgramName = kProgramName;
  instance.TryHandOff = WantsHandOff(args);
  instance.Request.Flags = ParseEditorArguments(args).Wait ? kHandOffWait : 0;
  std::error_code ec;
  instance.Request.Directory = std::filesystem::current_path(ec).string();
  instance.Request.Arguments = args;
  TInstanceElection election = ElectInstance(instance);
  if (election.HandedOff) return 0;

  std::string server = ExportInstanceServer(election);
  if (!server.empty()) ::setenv(kInstanceServerVariable, server.c_str(), 1);
  std::string program = windowProgram();
  std::vector<char*> argvOut;
  argvOut.push_back(program.data());
  for (int i = 1; i < argc; ++i) argvOut.push_back(argv[i]);
  argvOut.push_back(nullptr);
  ::execvp(program.c_str(), argvOut.data());
  std::fprintf(stderr, "quillpad: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
  return 127;
}

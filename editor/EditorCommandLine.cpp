/*
 * Turns the editor's parameters into a TEditorCommandLine, decides whether a start should hand its
 * files to a running copy, and makes handed-over file names absolute. Each parameter is classified
 * by switchOf, whose existence check is the caller's function or, when none is given, a stat call.
 * ParseEditorArguments then sets the flags, takes the parameter after "-wsp" as the workspace name
 * and keeps every other nonempty parameter as a file. WantsHandOff reads its parameters through
 * the same parsing.
 */
#include "editor/EditorCommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

bool pathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

enum class TSwitch { None, New, Wsp, Min, Wait };

// A "/" form that names an existing path stays a file: with a file "/min" present, "/min" yields
// None and is kept as a file name, while "-min" is always the switch. A lone "-" or "/" is never a
// switch.
TSwitch switchOf(const std::string& arg, const std::function<bool(const std::string&)>& exists) {
  if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) return TSwitch::None;
  std::string name = lower(arg.substr(1));
  TSwitch s = name == "new" ? TSwitch::New : name == "wsp" ? TSwitch::Wsp : name == "min" ? TSwitch::Min
            : name == "wait" ? TSwitch::Wait : TSwitch::None;
  if (s != TSwitch::None && arg[0] == '/' && exists(arg)) return TSwitch::None;
  return s;
}

}  // namespace

TEditorCommandLine ParseEditorArguments(const std::vector<std::string>& args,
                                        const std::function<bool(const std::string&)>& existsFn) {
  // An empty function from the caller falls back to asking the file system through stat.
  auto exists = existsFn ? existsFn : pathExists;
  TEditorCommandLine result;
  for (size_t i = 0; i < args.size(); ++i) {
    switch (switchOf(args[i], exists)) {
      case TSwitch::New: result.NewInstance = true; break;
      case TSwitch::Min: result.Minimized = true; break;
      case TSwitch::Wait: result.Wait = true; break;
      case TSwitch::Wsp:
        result.Workspace = true;
        // The ++i consumes the next parameter, so "-wsp -min" takes "-min" as the workspace name
        // and not as a switch; with "-wsp" last, WorkspaceName keeps what it had and only
        // WorkspaceWasLast is set.
        if (i + 1 < args.size()) {
          result.WorkspaceName = args[++i];
          result.WorkspaceWasLast = false;
        } else {
          result.WorkspaceWasLast = true;
        }
        break;
      case TSwitch::None:
        // Empty parameters are dropped rather than kept as empty file names.
        if (!args[i].empty()) result.Files.push_back(args[i]);
        break;
    }
  }
  return result;
}

bool WantsHandOff(const std::vector<std::string>& args) {
  // A start without parameters opens its own copy.
  if (args.empty()) return false;
  TEditorCommandLine line = ParseEditorArguments(args);
  return !line.NewInstance && !line.Workspace;
}

std::string ResolveHandedOffName(const std::string& name, const std::string& senderDirectory) {
  namespace fs = std::filesystem;
  // Absolute names are only normalised: "/a/./b/../c" becomes "/a/c".
  if (!name.empty() && name[0] == '/') return fs::path(name).lexically_normal().string();
  std::error_code ec;
  fs::path base = senderDirectory;
  // The receiver's current folder is used when the sender's folder is empty, relative or not a
  // folder; the error_code keeps is_directory and current_path from throwing. Example: "x.txt"
  // with sender "/home/u" gives "/home/u/x.txt".
  if (senderDirectory.empty() || senderDirectory[0] != '/' || !fs::is_directory(base, ec)) base = fs::current_path(ec);
  return (base / name).lexically_normal().string();
}

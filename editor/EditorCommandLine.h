#pragma once
// The editor's command line: files, "-new", "-wsp <workspace>", "-min" and
// "/wait". A parameter that starts with "/" is an option only when it names
// no existing path and its "-" form is one of these; switches are compared
// without case. The same reading serves the first copy's own arguments and
// the arguments a later start hands over.
#include <functional>
#include <string>
#include <vector>

struct TEditorCommandLine {
  std::vector<std::string> Files;  // in the order given
  bool NewInstance = false;        // "-new": never hand the files to a running copy
  bool Workspace = false;          // "-wsp" was given
  std::string WorkspaceName;       // the parameter after the last "-wsp"
  bool WorkspaceWasLast = false;   // "-wsp" was the last parameter
  bool Minimized = false;          // "-min"
  bool Wait = false;               // "/wait": the sender waits until the files are open
};

// Reads the parameters (without the program name). exists answers whether a
// path exists; by default the file system is asked.
TEditorCommandLine ParseEditorArguments(const std::vector<std::string>& args,
                                        const std::function<bool(const std::string&)>& exists = {});

// The hand-off is tried only for a start with parameters, none of them
// "-new" or "-wsp": those ask for a copy of their own.
bool WantsHandOff(const std::vector<std::string>& args);

// A handed-over file name made absolute against the sender's folder; the
// receiver's own current folder stands in when the sender's is not an
// existing folder.
std::string ResolveHandedOffName(const std::string& name, const std::string& senderDirectory);

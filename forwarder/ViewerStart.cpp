/*
 * Finds the viewer program and starts it detached. SiblingProgram turns a stored name into a path
 * beside the running program, or into a bare name for a PATH lookup. ViewerArguments builds the
 * argument vector, and StartInNewSession spawns it in a new session with its standard streams on
 * /dev/null.
 */
#include "forwarder/ViewerStart.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/DataPaths.h"
#include "platform/Format.h"
#include "platform/ProcessRunner.h"

extern char** environ;

namespace {

// True when entry equals baseName ignoring case, alone or followed by ".exe" in any case:
// "Scrivel.EXE" matches "scrivel", while "scrivelx" does not.
bool NamesProgram(const char* entry, const std::string& baseName) {
  size_t length = std::strlen(entry);
  if (length == baseName.size() + 4 && ::strcasecmp(entry + baseName.size(), ".exe") == 0)
    length = baseName.size();
  return length == baseName.size() && ::strncasecmp(entry, baseName.c_str(), length) == 0;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  // A directory, or a file that cannot be executed, is skipped even when its name matches.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string SiblingProgram(const std::string& givenName) {
  // A stored name may carry the Windows ending: "Scrivel.exe" is "scrivel".
  std::string baseName = givenName;
  // A name that is only ".exe" keeps it, because the size must be greater than four.
  if (baseName.size() > 4 && ::strcasecmp(baseName.c_str() + baseName.size() - 4, ".exe") == 0)
    baseName.resize(baseName.size() - 4);
  std::string folder = RunningProgramFolder();
  // Without a known folder, the bare name is left to the PATH search of posix_spawnp.
  if (folder.empty()) return baseName;
  // The exact name first, so a folder holding both "scrivel" and "Scrivel"
  // always gives the same one.
  if (IsExecutableFile(folder + "/" + baseName)) return folder + "/" + baseName;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return baseName;
  std::string found;
  while (const dirent* entry = ::readdir(dir)) {
    if (!NamesProgram(entry->d_name, baseName)) continue;
    std::string path = folder + "/" + entry->d_name;
    // Among case variants the smallest path in byte order wins, so the result does not depend on
    // the order readdir returns entries.
    if (IsExecutableFile(path) && (found.empty() || path < found)) found = path;
  }
  ::closedir(dir);
  return found.empty() ? baseName : found;
}

std::vector<std::string> ViewerArguments(const std::string& program, const std::string& fileName,
                                         bool temporary, const std::vector<std::string>& extras) {
  std::vector<std::string> arguments{program, fileName};
  if (temporary) arguments.push_back("-delfile");
  arguments.insert(arguments.end(), extras.begin(), extras.end());
  return arguments;
}

void StartInNewSession(const std::vector<std::string>& arguments) {
  if (arguments.empty() || arguments[0].empty()) throw EProcessError("Cannot execute an empty command");
  std::vector<char*> argv;
  // argv points into the strings of arguments, which must outlive the spawn call below.
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull < 0) throw EProcessError(Format("Cannot open /dev/null: %s", std::strerror(errno)));
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attributes);
  // The child's descriptors 0 to 2 become /dev/null and every descriptor from 3 up is closed, so
  // no pipe or terminal of this process stays open in the viewer.
  for (int fd = 0; fd <= 2; ++fd) ::posix_spawn_file_actions_adddup2(&actions, devNull, fd);
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // An empty mask and default handling of every signal undo what the caller blocked or handled,
  // such as the temporary-file handlers.
  sigset_t none, all;
  ::sigemptyset(&none);
  ::sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // glibc reports a failed exec here (the child is made with vfork
  // semantics), so "not found" and "not executable" are known at once.
  int error = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  ::close(devNull);
  if (error != 0) throw EProcessError(Format("Cannot execute \"%s\": %s", arguments[0], std::strerror(error)));
}

// The "S&pecial" menu's developer items "Debug.&Log" and "Dump bookmarks": the
// debug output goes to a log file in the user's settings folder (the
// program's own folder is not the user's to write on Linux), which the
// viewer shows as it grows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "editor/BookmarkDump.h"
#include "editor/DocumentView.h"
#include "editor/UEditForm.h"
#include "files/SimpleRegIniFile.h"
#include "forwarder/ViewerStart.h"
#include "platform/DebugOutput.h"
#include "platform/MessageDialogs.h"
#include "platform/ProcessRunner.h"
#include "platform/Registry.h"
#include "textbuf/TextEditor.h"

namespace {

constexpr const char* kDebugLogName = "quillpad-debug.log";
constexpr const char* kViewerSetting = "Scrivel.exe";
constexpr const char* kAppsSection = "Apps";
constexpr const char* kBookmarksHeader = "------------------------------------------------\r\nBookmarks:\r\n";

// Creates the file empty (a link in its place is refused), readable only by the user.
bool createEmpty(const std::string& name, std::string& error) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace

std::string TFEditForm::ViewerProgram() {
  std::string program;
  try {
    program = settings_->ReadString(kAppsSection, kViewerSetting, "");
    if (program.empty()) program = settings_->ReadString(kEditFrameSection, kViewerSetting, "");
  } catch (const std::exception&) {
    // Unreadable settings: the default viewer.
  }
  if (program.empty()) program = kViewerProgram;
  // A bare name is the program beside this one, else the one on PATH.
  return program.find('/') == std::string::npos ? SiblingProgram(program) : program;
}

std::string TFEditForm::StartDebugLog() {
  const std::string folder = UserConfigDir();
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const std::string name = folder + "/" + kDebugLogName;
  std::string error;
  if (!createEmpty(name, error)) {
    ErrorDlg("Cannot create the debug log \"%s\": %s", {name, error});
    return {};
  }
  if (!SetDebugLogFile(name)) {
    ErrorDlg("Cannot write the debug log \"%s\".", {name});
    return {};
  }
  try {
    // "-log": the viewer follows the file as it grows and shows its end.
    StartDetached({ViewerProgram(), name, "-log"}, {});
  } catch (const std::exception& e) {
    ErrorDlg("The debug log \"%s\" cannot be shown: %s", {name, std::string(e.what())});
  }
  return name;
}

void TFEditForm::mnLogClick() { StartDebugLog(); }

void TFEditForm::mnDumpBmksClick() {
  // A log already being written is kept: starting it again would empty it.
  if (!DebugOutputActive() && StartDebugLog().empty()) return;
  std::string header = kBookmarksHeader;
  header.pop_back();  // the debug output ends each line itself
  DebugLine(header);
  TDocumentView* view = targetView();
  if (!view) return;
  TTextEditor* editor = view->Editor();
  if (!editor->Markers()) return;
  auto toLine = [editor](int64_t offset, int64_t& line, int32_t& column) {
    return editor->OffsetToLine(offset, line, column);
  };
  for (const std::string& line : BookmarkDumpLines(*editor->Markers(), toLine)) DebugLine(line);
}

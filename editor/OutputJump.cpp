#include "editor/OutputJump.h"

#include <filesystem>

#include "editor/RunHost.h"
#include "platform/MessageDialogs.h"

namespace fs = std::filesystem;

std::string ResolveReportedFile(const std::string& reported, const std::string& toolFolder,
                                const std::vector<std::string>& openFiles,
                                const std::function<bool(const std::string&)>& fileExists) {
  if (reported.empty()) return {};
  fs::path name(reported);
  // A relative name is read from the tool's folder: "src/../a.c" with folder "/p" gives "/p/a.c".
  fs::path full = name.is_absolute() || toolFolder.empty() ? name : fs::path(toolFolder) / name;
  std::string path = full.lexically_normal().string();
  for (const std::string& open : openFiles)
    if (fs::path(open).lexically_normal().string() == path) return open;
  // Without an absolute name or a tool folder the path is still relative, so the disk check is
  // skipped rather than resolved against the current folder.
  if ((name.is_absolute() || !toolFolder.empty()) && fileExists(path)) return path;
  std::string base = name.filename().string();
  for (const std::string& open : openFiles)
    if (fs::path(open).filename().string() == base) return open;
  return {};
}

bool JumpToReference(TRunHost& host, const TOutputLineRef& ref, const std::string& toolFolder,
                     const TPickFile& pickFile) {
  auto exists = [](const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
  };
  std::string file = ResolveReportedFile(ref.FileName, toolFolder, host.OpenFileNames(), exists);
  // The picker starts in the tool's folder, or "." without one, with the reported base name
  // preset.
  if (file.empty() && pickFile) file = pickFile(toolFolder.empty() ? "." : toolFolder, fs::path(ref.FileName).filename().string());
  if (file.empty()) {
    WarnDlg("File \"%s\" not found!", {ref.FileName});
    return false;
  }
  return host.ShowFileLine(file, ref.Line);
}

#include "platform/DataPaths.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool isDirectory(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// The install prefix of a program in programFolder, were it installed: the
// parent of <prefix>/bin, the grandparent of <prefix>/libexec/quill.
fs::path installPrefixOf(const fs::path& programFolder) {
  const fs::path helperFolder(kInstalledHelperFolder);
  fs::path prefix = programFolder;
  for (auto part = helperFolder.end(); part != helperFolder.begin();) {
    --part;
    if (prefix.filename() != *part) return programFolder.parent_path();
    prefix = prefix.parent_path();
  }
  return prefix;
}

}  // namespace

std::string RunningProgramFolder() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.parent_path().string();
}

std::string ShippedDataFolderFor(const std::string& programFolder) {
  if (programFolder.empty()) return {};
  const fs::path folder(programFolder);
  for (const fs::path& candidate : {installPrefixOf(folder) / kInstalledDataFolder, folder / "data"})
    if (isDirectory(candidate)) return candidate.lexically_normal().string();
#ifdef QUILL_BUILD_DATA_DIR
  // A program started from its build tree finds the data of its source tree.
  if (isDirectory(QUILL_BUILD_DATA_DIR)) return QUILL_BUILD_DATA_DIR;
#endif
  return {};
}

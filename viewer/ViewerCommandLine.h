#pragma once
// The viewer's command line: one file and its options. Parameters are
// looked at in turn; "-" (before a file) stands for the last file opened,
// the first parameter naming an existing file becomes the file, and a
// parameter starting with "-" or "/" is an option (compared lower-cased
// with its first character made "-"). A "/" parameter that is an existing
// path is a file, not an option. Unknown options and further files are
// ignored. No Qt: --help and --version work without a display.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum TViewMode : uint8_t { vmText = 0, vmHex = 1, vmDump = 2, vmStrings = 3 };

struct TViewerOptions {
  std::string FileName;  // absolute
  std::optional<TViewMode> Mode;
  bool DumpDetectPending = false;  // "-dump": an image only when it starts with "MZ"
  bool WordWrap = false;
  bool DeleteFile = false;
  std::optional<bool> AutoRefresh;  // "-a" / "-na" / "-log"
  bool ScrollBottom = false;
  bool EditMode = false;
  bool AutoSize = false;
  bool InstPatch = false;
  bool MapConvert = false;
  bool Store = false;
  bool Clipboard = false;
  bool ClipboardAutoSize = false;
  std::string Charset;
  int32_t GotoLine = -1;  // 1-based, -1 none
  std::string Highlighter;
  bool OpenUnit = false;
  // "-diff": the two names that followed (empty when missing).
  bool Diff = false;
  std::vector<std::string> DiffFiles;
  bool Help = false;
  bool Version = false;
};

// lastFile answers the stored last file for "-"; knownCharset whether the
// charset database knows a name (none: every name is taken).
TViewerOptions ParseViewerCommandLine(const std::vector<std::string>& args,
                                      const std::function<std::string()>& lastFile,
                                      const std::function<bool(const std::string&)>& knownCharset = {});

// The text of "scrivel --help".
std::string ViewerUsage();

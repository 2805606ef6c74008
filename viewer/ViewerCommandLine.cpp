/*
 * Turns the viewer's argument list into one TViewerOptions value in a single left-to-right pass.
 * Each argument is either a flag, the file or something ignored. Options that take a value consume
 * the next argument. "-diff" ends the pass. The two callbacks supply the last file for "-" and the
 * charset check, and are called only when such an argument is met. When an option repeats, the
 * later setting wins, so "-log -na" leaves auto-refresh off.
 */
#include "viewer/ViewerCommandLine.h"

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>

namespace {

bool pathExists(const std::string& name) {
  struct stat st;
  // An empty name counts as missing, so an empty string from the last-file callback is ignored.
  return !name.empty() && ::stat(name.c_str(), &st) == 0;
}

// When the absolute form cannot be built, the name is kept as given rather than dropped.
std::string absoluteName(const std::string& name) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(name, error);
  if (error) return name;
  return full.lexically_normal().string();
}

// Callers pass at least two characters, so arg[0] exists; "/W" becomes "-w".
std::string optionName(std::string arg) {
  arg[0] = '-';
  for (char& c : arg) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return arg;
}

}  // namespace

TViewerOptions ParseViewerCommandLine(const std::vector<std::string>& args,
                                      const std::function<std::string()>& lastFile,
                                      const std::function<bool(const std::string&)>& knownCharset) {
  TViewerOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (arg == "--help") {
      o.Help = true;
      continue;
    }
    if (arg == "--version") {
      o.Version = true;
      continue;
    }
    // The callback runs only while no file has been taken. Once one is set, "-" stays one
    // character long, is neither an option nor a file, and is skipped.
    if (o.FileName.empty() && arg == "-" && lastFile) arg = lastFile();
    // A single "-" or "/" is never an option.
    const bool optionLike = arg.size() > 1 && (arg[0] == '-' || (arg[0] == '/' && !pathExists(arg)));
    if (!optionLike) {
      // Only the first existing path becomes the file; later names and names of missing files fall
      // through to the continue.
      if (o.FileName.empty() && pathExists(arg)) o.FileName = absoluteName(arg);
      continue;
    }
    const std::string name = optionName(arg);
    // When an option wanting a value is last, hasValue is false, the option is dropped and nothing
    // is consumed.
    const bool hasValue = i + 1 < args.size();
    if (name == "-w") o.WordWrap = true;
    else if (name == "-t") o.Mode = vmText;
    else if (name == "-h") o.Mode = vmHex;
    else if (name == "-dump") {
      // The dump mode is only provisional; the pending flag leaves the final choice to whoever
      // loads the file.
      o.Mode = vmDump;
      o.DumpDetectPending = true;
    } else if (name == "-delfile") o.DeleteFile = true;
    else if (name == "-a") o.AutoRefresh = true;
    else if (name == "-na") o.AutoRefresh = false;
    else if (name == "-e") o.EditMode = true;
    else if (name == "-autosize") o.AutoSize = true;
    else if (name == "-instpatch") o.InstPatch = true;
    else if (name == "-mapcvt") o.MapConvert = true;
    else if (name == "-store") o.Store = true;
    else if (name == "-log") {
      // "-log" sets AutoRefresh as well, so a later "-na" turns refresh off again while scrolling
      // to the end stays on.
      o.AutoRefresh = true;
      o.ScrollBottom = true;
    } else if (name == "-clip") o.Clipboard = true;
    else if (name == "-auto") o.ClipboardAutoSize = true;
    else if (name == "-charset" || name == "-cp" || name == "-cvt" || name == "-chs") {
      if (hasValue) {
        const std::string& value = args[++i];
        // The value is consumed even when the charset is refused, so it is never taken for a file
        // name.
        if (!knownCharset || knownCharset(value)) o.Charset = value;
      }
    } else if (name == "-ln") {
      if (hasValue) {
        const std::string& value = args[++i];
        char* end = nullptr;
        const long line = std::strtol(value.c_str(), &end, 10);
        // "12" gives 12. "12x" leaves end on 'x' and "0" fails the range, so both give -1; an
        // empty value also gives -1.
        o.GotoLine = !value.empty() && *end == 0 && line > 0 && line <= INT32_MAX ? static_cast<int32_t>(line) : -1;
      }
    } else if (name == "-high") {
      if (hasValue) o.Highlighter = args[++i];
    } else if (name == "-unit") o.OpenUnit = true;
    else if (name == "-diff") {
      o.Diff = true;
      // Exactly two entries are pushed, empty where arguments ran out, and the loop stops so these
      // names are not taken as the file.
      for (size_t k = 1; k <= 2; ++k) o.DiffFiles.push_back(i + k < args.size() ? args[i + k] : std::string());
      break;
    }
  }
  return o;
}

std::string ViewerUsage() {
  return "Usage: scrivel [options] [file]\n"
         "Shows a file as text, hex, executable dump or strings; can edit and store it.\n"
         "\n"
         "  -t                Text presentation\n"
         "  -h                Hex presentation\n"
         "  -dump             executable dump (shown as text unless the file starts with MZ)\n"
         "  -w                word wrap\n"
         "  -e                start in edit mode\n"
         "  -a, -na           auto-refresh on / off (default: on for files changed within 3 days)\n"
         "  -log              auto-refresh and keep the view scrolled to the end\n"
         "  -ln N             go to line N\n"
         "  -high NAME        use the highlighter NAME\n"
         "  -charset NAME     convert from the MIME charset NAME (also -cp, -cvt, -chs)\n"
         "  -store            store the file (undoing the automatic conversions) and exit\n"
         "  -delfile          delete the file once it is loaded (the text stays shown)\n"
         "  -clip [-auto]     show the clipboard text when no file is given\n"
         "  -autosize         fit the window to the text\n"
         "  -instpatch        (.reg files) rewrite the install path and store\n"
         "  -mapcvt           convert map-file addresses\n"
         "  -unit             open the \"Open unit\" dialog when no file is shown\n"
         "  -diff F1 F2       compare two files\n"
         "  -                 the last file opened\n"
         "  --help            show this text\n"
         "  --version         show the version\n";
}

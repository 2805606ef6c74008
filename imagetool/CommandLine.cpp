/*
 * Turns the tool's arguments into TImagorOptions and decides whether the run goes on.
 * ParseCommandLine walks the parameters from left to right. Options are looked up in one static
 * table: those with a leading dash, and those with a slash when the dashed form is known and no
 * file of that name exists. Each table entry either sets fields through its lambda or is handled
 * by its kind. The first existing file becomes the image, and anything else is reported and kept
 * as unknown. Help, version or a command-line error ends parsing at once with an exit code; an
 * empty result lets the caller start the run.
 */
#include "imagetool/CommandLine.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/CodePage.h"
#include "platform/Format.h"

#ifndef QUILL_VERSION
#define QUILL_VERSION "unknown"
#endif

namespace {

// Only flag entries carry a setter; help, version and rebase are handled in ParseCommandLine by
// their kind, so their empty setters are never called.
enum class TOptionKind { flag, rebase, help, version };

struct TOptionEntry {
  const char* name;
  TOptionKind kind;
  std::function<void(TImagorOptions&)> set;
};

// Built once on first call as a function-local static. Entries that set the same field overwrite
// each other, so with "-so -sa" the later "-sa" wins.
const std::vector<TOptionEntry>& optionTable() {
  static const std::vector<TOptionEntry> table = {
      {"-h", TOptionKind::help, {}},
      {"-?", TOptionKind::help, {}},
      {"--help", TOptionKind::help, {}},
      {"--version", TOptionKind::version, {}},
      {"-v", TOptionKind::flag, [](TImagorOptions&) {}},
      {"-a", TOptionKind::flag,
       [](TImagorOptions& o) {
         // "-a" turns on every listing plus strings and version-info, but not "-dump", "-raw" or
         // any rewriting step.
         o.listImports = o.listExports = o.listResources = o.resourcesBySize = o.listHeader = o.strings =
             o.version = true;
       }},
      {"-e", TOptionKind::flag,
       [](TImagorOptions& o) { o.listHeader = o.listExports = o.listImports = o.listResources = true; }},
      {"-lh", TOptionKind::flag, [](TImagorOptions& o) { o.listHeader = true; }},
      {"-le", TOptionKind::flag, [](TImagorOptions& o) { o.listExports = true; }},
      {"-li", TOptionKind::flag, [](TImagorOptions& o) { o.listImports = true; }},
      {"-lr", TOptionKind::flag, [](TImagorOptions& o) { o.listResources = true; }},
      {"-ini", TOptionKind::flag, [](TImagorOptions& o) { o.ini = true; }},
      {"-dump", TOptionKind::flag, [](TImagorOptions& o) { o.dump = true; }},
      {"-sn", TOptionKind::flag, [](TImagorOptions& o) { o.sort = TExportSort::byName; }},
      {"-so", TOptionKind::flag, [](TImagorOptions& o) { o.sort = TExportSort::byOrdinal; }},
      {"-sa", TOptionKind::flag, [](TImagorOptions& o) { o.sort = TExportSort::byAddress; }},
      {"-rsz", TOptionKind::flag, [](TImagorOptions& o) { o.resourcesBySize = true; }},
      {"-raw", TOptionKind::flag, [](TImagorOptions& o) { o.raw = true; }},
      {"-str", TOptionKind::flag, [](TImagorOptions& o) { o.strings = true; }},
      {"-ver", TOptionKind::flag, [](TImagorOptions& o) { o.version = true; }},
      {"-exploc", TOptionKind::flag, [](TImagorOptions& o) { o.exportLocalization = true; }},
      {"-rebase", TOptionKind::rebase, {}},
      {"-dumprelocs", TOptionKind::flag, [](TImagorOptions& o) { o.dumpRelocs = true; }},
      {"-strip", TOptionKind::flag, [](TImagorOptions& o) { o.stripRelocations = true; }},
      {"-stripres", TOptionKind::flag, [](TImagorOptions& o) { o.stripResources = true; }},
      {"-w8loss", TOptionKind::flag, [](TImagorOptions& o) { o.loseWeight = true; }},
      {"-bplw8", TOptionKind::flag, [](TImagorOptions& o) { o.loseWeight = true; }},
  };
  return table;
}

// Linear search with exact comparison, so the caller must pass the text already lower-cased; "-E"
// matches only after lowerCase.
const TOptionEntry* findOption(const std::string& lowered) {
  for (const auto& entry : optionTable())
    if (lowered == entry.name) return &entry;
  return nullptr;
}

std::string lowerCase(const std::string& text) { return AnsiLowerCase(text); }

// The error_code overload keeps a missing or unreadable path from throwing, and directories do not
// count as files.
bool isExistingFile(const std::string& name) {
  std::error_code ec;
  auto status = std::filesystem::status(name, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

// The hexadecimal base after "-rebase"; "$" or "0x" may lead. None unless the
// whole text is a number of at most 32 bits.
std::optional<uint32_t> parseHexBase(std::string text) {
  // "0x" is stripped only when something follows it, so "0x" alone keeps its 'x' and fails as a
  // digit.
  if (!text.empty() && text[0] == '$') text.erase(0, 1);
  else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
  // An empty text, such as a lone "$", has no digits and is rejected.
  if (text.empty() || text.size() > 64) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + uint64_t(digit);
    // Checking after every digit keeps value at most 0xFFFFFFFF before the next step, so value *
    // 16 + 15 never overflows 64 bits. For example, "$FFFFFFFF" gives 0xFFFFFFFF, while
    // "$100000000" reaches 0x100000000 at its last digit and is rejected.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return uint32_t(value);
}

// Printed line by line after the "Usage:" line, both for help requests and for command-line
// errors.
const char* const kUsageLines[] = {
    " -e               \tStandard listing (-lh -le -li -lr)",
    " -lh              \tList header...",
    " -le              \tList exports...",
    " -li              \tList imports...",
    " -lr              \tList resources...",
    " -ini             \tUse ini format...",
    " -rsz             \tList resources by-size...",
    " -dump            \tDump RVA and offsets also...",
    " -sn              \tSort exports by name (default)",
    " -so              \tSort exports by ordinals",
    " -sa              \tSort exports by address",
    " -str             \tDump string-tables...",
    " -ver             \tDump version-info...",
    " -exploc          \tExport localization file...",
    " -raw             \tRaw list...",
    "",
    " -rebase xxxxxxxx \tRebase image",
    " -strip           \tStrip relocations",
    " -w8loss          \tPerform weight-loss",
};

// The decisions of this port that a user of the original tool would not expect.
const char* const kHelpNotes[] = {
    "",
    "Notes:",
    " Lines end with LF (the original wrote CR LF).",
    " Unnamed exports show their ordinal with the ordinal base added, like named",
    " ones, and export slots with address 0 (gaps in the ordinals) are not listed.",
    " -rsz alone lists the resources with the by-size table.",
    " -exploc reads the resource-string description file beside the image: its",
    " name with the extension .drc.",
    " Exit codes: 0 done; 1 an unknown parameter (the usage follows the work);",
    " 2 the image cannot be opened; 3 a rewriting step failed; 4 a listing failed,",
    " met damaged data or found nothing to export; 5 writing the output failed;",
    " 99 a bad command line; 100 the usage asked for with -h or -?. When several",
    " happen, the highest code is the exit code.",
};

}  // namespace

// Lower-cases first, so "/E" and "-E" are known just as "-e" is.
bool IsKnownOption(const std::string& option) { return findOption(lowerCase(option)) != nullptr; }

void WriteUsage(TConsole& console, const std::string& programName) {
  console.Line(Format("Usage: %s File.exe -flags...", programName));
  for (const char* line : kUsageLines) console.Line(line);
}

TParseResult ParseCommandLine(const std::vector<std::string>& params, const std::string& programName,
                              TImagorOptions& options, TConsole& console) {
  // Every command-line error reports the message, then the usage, then ends parsing with the given
  // code.
  auto fatal = [&](const std::string& message, int code) {
    console.Error(message);
    WriteUsage(console, programName);
    return TParseResult{code};
  };
  for (size_t i = 0; i < params.size(); ++i) {
    const std::string& param = params[i];
    // Empty parameters are skipped, which also keeps dashed[0] from indexing an empty string.
    if (param.empty()) continue;
    std::string option;
    std::string dashed = param;
    dashed[0] = '-';
    if (param[0] == '-') {
      option = lowerCase(param);
    } else if (param[0] == '/' && IsKnownOption(dashed) && !isExistingFile(param)) {
      // A path such as /home/u/x.dll stays a file; only known options may use a slash.
      option = lowerCase(dashed);
    }
    if (!option.empty()) {
      const TOptionEntry* entry = findOption(option);
      // An unknown text with a leading dash is skipped without a message and does not join
      // unknownParams.
      if (!entry) continue;
      switch (entry->kind) {
        case TOptionKind::help:
          WriteUsage(console, programName);
          // "-h" and "-?" end with kExitUsage after the usage; only "--help" adds the notes and
          // ends with kExitOk.
          if (option != "--help") return {kExitUsage};
          for (const char* line : kHelpNotes) console.Line(line);
          return {kExitOk};
        case TOptionKind::version:
          console.Line(Format("%s %s", programName, QUILL_VERSION));
          return {kExitOk};
        case TOptionKind::rebase: {
          // The base must be the next parameter. With "-rebase $10000000" the base is 0x10000000
          // and i skips past it. A missing or unparsable value, such as "-rebase zz", ends parsing
          // with kExitBadCommandLine.
          std::optional<uint32_t> base = i + 1 < params.size() ? parseHexBase(params[i + 1]) : std::nullopt;
          if (!base) return fatal(Format("Required parameter missing for \"%s\"!", param), kExitBadCommandLine);
          options.rebase = base;
          ++i;
          break;
        }
        case TOptionKind::flag:
          entry->set(options);
          break;
      }
      continue;
    }
    // Only the first existing file becomes the image; a second one falls through to the unknown
    // parameters.
    if (options.imageName.empty() && isExistingFile(param)) {
      std::error_code ec;
      auto full = std::filesystem::absolute(param, ec);
      // When the absolute path cannot be built, the name stays as given.
      options.imageName = ec ? param : full.lexically_normal().string();
      continue;
    }
    console.Error(Format("Unknown param \"%s\" !", param));
    // Unknown parameters do not stop parsing; they are kept so that the run can print the usage
    // after its work.
    options.unknownParams.push_back(param);
  }
  // Even with an image option set, a command line without an existing file fails here with the
  // usage.
  if (options.imageName.empty()) return fatal("Missing exe-file name!", kExitBadCommandLine);
  return {};
}

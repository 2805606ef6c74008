#pragma once
// The localization export ("-exploc"): the image's forms reduced to the
// lines that hold texts, and its string tables named through the compiler's
// resource-string description file (".drc") beside the image.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "imagetool/CommandLine.h"
#include "imagetool/ConsoleOutput.h"
#include "imagetool/ResourceListing.h"

// The lines of a form text that a translator needs: object headers (as
// "inherited <name>: <class>", written before the first kept line below them)
// and property lines whose value holds a quote, a value continued with "+"
// in full, and the "end" of each object that kept lines.
std::vector<std::string> ReduceFormText(std::string_view formText);

struct TDrcEntry {
  std::string id;    // the symbol or number as written
  uint32_t number = 0;
  std::string text;  // the quoted text as written
};

struct TDrcFile {
  std::vector<TDrcEntry> entries;
};

// Reads a ".drc" file: "#define" lines give symbols, STRINGTABLE ... END
// blocks hold "id, "text"" lines. Lines of other shapes are skipped.
TDrcFile ParseDrcFile(std::string_view text);

// Writes the export; answers false when there was nothing to export or the
// ".drc" file does not fit the image (the messages are on the error stream).
bool ExportLocalization(const std::string& imageName, TResourceLister& resources, TConsole& console);

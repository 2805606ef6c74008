#pragma once
// The forwarder's command line: its own options, the file to show, and the
// parameters it hands on to the viewer unchanged.
#include <functional>
#include <string>
#include <vector>

struct TPipsterOptions {
  std::string FileName;  // empty: read standard input
  std::vector<std::string> ExtraParameters;  // in command-line order
  bool DosConvert = false;  // "-d": input is in the OEM code page
  bool Help = false;
  bool Version = false;
};

// Reads the parameters after the program name. A parameter that names an
// existing file (fileExists) becomes the file, the first one only. Options of
// the viewer that take values ("-ln 12", "-high pascal", "-charset X",
// "-diff A B") are handed on with their values, so a value is never taken
// for the file. A parameter starting with "/" is an option only when no such
// path exists.
TPipsterOptions ParsePipsterArguments(const std::vector<std::string>& args,
                                      const std::function<bool(const std::string&)>& fileExists);

/*
 * Splits the forwarder's command line into its own switches, the file to show, and the parameters
 * handed on to the viewer. It walks the parameters once, in order, and stops at the first help or
 * version request.
 */
#include "forwarder/PipsterOptions.h"

#include <algorithm>
#include <cctype>

namespace {

// How many of the following parameters a viewer option consumes.
int ViewerOptionValues(const std::string& option) {
  static const char* const kOneValue[] = {"-charset", "-cp", "-cvt", "-chs", "-ln", "-high"};
  if (option == "-diff") return 2;
  for (const char* name : kOneValue)
    if (option == name) return 1;
  return 0;
}

std::string LowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

TPipsterOptions ParsePipsterArguments(const std::vector<std::string>& args,
                                      const std::function<bool(const std::string&)>& fileExists) {
  TPipsterOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (arg.empty()) continue;
    if (arg == "--help") {
      options.Help = true;
      return options;
    }
    if (arg == "--version") {
      options.Version = true;
      return options;
    }
    // A path such as "/tmp/log" is a file, not an option.
    if (arg[0] == '/' && !fileExists(arg)) arg[0] = '-';
    if (arg[0] == '-') {
      // Only the option word is lowercased; the values pulled in after it are copied as given.
      arg = LowerAscii(arg);
      if (arg == "-h" || arg == "-?") {
        options.Help = true;
        return options;
      }
      if (arg == "-d") {
        options.DosConvert = true;
        continue;
      }
      options.ExtraParameters.push_back(arg);
      // Takes up to the option's value count, fewer at the end of the list: a final "-diff A"
      // hands on just "A".
      for (int n = ViewerOptionValues(arg); n > 0 && i + 1 < args.size(); --n)
        options.ExtraParameters.push_back(args[++i]);
      continue;
    }
    // Once a file is chosen, any later existing path goes to the viewer like any other word.
    if (options.FileName.empty() && fileExists(arg))
      options.FileName = arg;
    else
      options.ExtraParameters.push_back(arg);
  }
  return options;
}

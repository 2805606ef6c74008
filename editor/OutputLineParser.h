#pragma once
// Reading a tool's output: the file name and line number a compiler message
// or a search result names, and the line ends of captured output.
#include <cstdint>
#include <string>
#include <string_view>

struct TOutputLineRef {
  std::string FileName;
  int64_t Line = -1;  // 1-based as tools write it; -1 when none was found
  // A reference worth following: a file name with a period and a line number.
  bool Jumpable() const { return Line >= 0 && FileName.find('.') != std::string::npos; }
};

// The file name and line number in one line of output. Recognises
// "path(line)..." and "path line" as the compilers of the original platform
// write them, and "path:line:" and "path:line:col:" as GNU tools and grep -n
// write them.
TOutputLineRef ParseOutputLine(std::string_view line);

// Captured text with CR in it made into plain lines: lines end at LF or
// CR LF; a lone CR (a progress display rewriting its line) discards the text
// before it on its line; the lines are joined with LF, and a final line end
// is kept when the text had one.
std::string NormalizeOutputLineEnds(std::string_view text);

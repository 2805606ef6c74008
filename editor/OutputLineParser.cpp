#include "editor/OutputLineParser.h"

#include <limits>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsHigh(char c) { return static_cast<unsigned char>(c) >= 160; }

// Port decision: a Linux path may also begin with "/", "./" or "../".
bool StartsFileName(std::string_view text, size_t at) {
  char c = text[at];
  if (IsAsciiLetter(c) || c == '_' || c == '~' || c == '/' || IsHigh(c)) return true;
  std::string_view rest = text.substr(at);
  return rest.starts_with("./") || rest.starts_with("../");
}

// Port decision: "-" continues a name, as in "my-proj/x86_64-linux.c", so
// the common Linux folder and file names can be jumped to.
bool InFileName(char c) {
  return IsAsciiLetter(c) || IsDigit(c) || IsHigh(c) || c == '.' || c == '/' || c == ':' || c == '\\' || c == '_' ||
         c == '~' || c == '-';
}

// The number written by the digits from `at`; saturates instead of wrapping.
int64_t ReadNumber(std::string_view text, size_t& at) {
  int64_t value = 0;
  constexpr int64_t limit = std::numeric_limits<int32_t>::max();
  while (at < text.size() && IsDigit(text[at])) {
    value = value * 10 + (text[at] - '0');
    if (value > limit) value = limit;
    ++at;
  }
  return value;
}

// In a file-name run "path:line:" or "path:line:col:" (or the run ending
// right after the line digits): the position of the colon before the line.
size_t FindGnuLineColon(std::string_view run) {
  for (size_t colon = run.find(':'); colon != std::string_view::npos; colon = run.find(':', colon + 1)) {
    size_t end = colon + 1;
    while (end < run.size() && IsDigit(run[end])) ++end;
    if (end > colon + 1 && (end == run.size() || run[end] == ':')) return colon;
  }
  return std::string_view::npos;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

TOutputLineRef ParseOutputLine(std::string_view line) {
  TOutputLineRef ref;
  std::string_view text = Trim(line);
  bool fileFound = false;
  bool lineFixed = false;  // a parenthesised or GNU line number is final
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '(' && !lineFixed && i + 1 < text.size() && IsDigit(text[i + 1])) {
      ++i;
      ref.Line = ReadNumber(text, i);
      lineFixed = true;
      ++i;  // the closing character
    } else if (IsDigit(c) && !lineFixed) {
      ref.Line = ReadNumber(text, i);
      ++i;
    } else if (!fileFound && StartsFileName(text, i)) {
      size_t start = i;
      while (i < text.size() && InFileName(text[i])) ++i;
      std::string_view run = text.substr(start, i - start);
      fileFound = true;
      size_t colon = FindGnuLineColon(run);
      if (colon != std::string_view::npos) {
        size_t digits = colon + 1;
        ref.FileName = std::string(run.substr(0, colon));
        ref.Line = ReadNumber(run, digits);
        return ref;
      }
      // "file.c: In function" names a file without a line; the colon
      // belongs to the message, not the name.
      while (!run.empty() && run.back() == ':') run.remove_suffix(1);
      ref.FileName = std::string(run);
    } else if (c == ':') {
      break;
    } else {
      ++i;
    }
  }
  return ref;
}

std::string NormalizeOutputLineEnds(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  size_t lineStart = 0;  // in result: where the current line began
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;  // the LF ends the line
      result.resize(lineStart);  // a lone CR starts its line again
    } else if (c == '\n') {
      result += '\n';
      lineStart = result.size();
    } else {
      result += c;
    }
  }
  return result;
}

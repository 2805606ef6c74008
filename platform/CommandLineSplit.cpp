/*
 * Turns a stored command line into an argument vector, substitutes placeholders inside single
 * arguments, and writes a vector back as one line. SplitCommandLine and JoinCommandLine keep
 * mirrored quoting rules: Join doubles each backslash run that comes before a quote or the closing
 * quote, and Split halves it again. Substitution matches names without regard to ASCII case
 * through MatchesAt, and the vector form applies it to each argument after splitting, so a value
 * holding blanks or quotes is never split.
 */
#include "platform/CommandLineSplit.h"

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool MatchesAt(std::string_view text, size_t at, std::string_view name) {
  // The size difference keeps the loop below inside text; callers pass an `at` below text.size(),
  // so it cannot wrap. An empty name never matches, because matching one would advance the
  // substitution loop by zero and never end.
  if (name.empty() || text.size() - at < name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (AsciiLower(text[at + i]) != AsciiLower(name[i])) return false;
  return true;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> arguments;
  size_t i = 0;
  const size_t n = line.size();
  while (true) {
    while (i < n && IsSeparator(line[i])) ++i;
    // Only separators were left, so trailing blanks add no empty argument and a blank line gives
    // an empty vector.
    if (i >= n) break;
    std::string argument;
    bool quoted = false;
    // Inside a group, separators become part of the argument; the grouping quotes themselves are
    // never copied.
    while (i < n && (quoted || !IsSeparator(line[i]))) {
      char c = line[i];
      if (c == '\\') {
        size_t run = 0;
        while (i < n && line[i] == '\\') ++run, ++i;
        // Three backslashes and a quote give one backslash and a literal quote. Two backslashes
        // and a quote give one backslash and leave the quote to open or close a group.
        if (i < n && line[i] == '"') {
          argument.append(run / 2, '\\');
          if (run % 2 == 1) {
            argument += '"';
            ++i;
          }
          // an even run leaves the quote to the grouping rule below
        } else {
          // Backslashes not before a quote stay as written, so a\b stays a\b.
          argument.append(run, '\\');
        }
        continue;
      }
      if (c == '"') {
        // Inside a group a doubled quote gives one literal quote and keeps the group open. Outside
        // a group, any quote toggles grouping.
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          argument += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      argument += c;
      ++i;
    }
    // A lone "" still yields an argument, the empty string, because the loop was entered on its
    // non-separator quote.
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

std::string SubstitutePlaceholders(std::string_view text, const std::vector<TPlaceholder>& placeholders) {
  std::string result;
  result.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const TPlaceholder* hit = nullptr;
    // List order decides. With "$A" listed before "$AB", the text "$AB" matches "$A", and the "B"
    // is copied as text.
    for (const TPlaceholder& p : placeholders)
      if (MatchesAt(text, i, p.Name)) {
        hit = &p;
        break;
      }
    if (hit) {
      result += hit->Value;
      // Scanning resumes after the name in the source text, never inside the inserted value, so
      // names within a value stay as they are.
      i += hit->Name.size();
    } else {
      result += text[i++];
    }
  }
  return result;
}

std::vector<std::string> SubstitutePlaceholders(const std::vector<std::string>& arguments,
                                                const std::vector<TPlaceholder>& placeholders) {
  std::vector<std::string> result;
  result.reserve(arguments.size());
  for (const std::string& a : arguments) result.push_back(SubstitutePlaceholders(a, placeholders));
  return result;
}

std::string JoinCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& a : arguments) {
    if (!line.empty()) line += ' ';
    // An empty argument needs quotes, or splitting would drop it. A backslash alone forces no
    // quoting, because Split reads backslashes literally unless a quote follows.
    bool needsQuotes = a.empty() || a.find_first_of(" \t\n\r\"") != std::string::npos;
    if (!needsQuotes) {
      line += a;
      continue;
    }
    line += '"';
    size_t run = 0;
    for (char c : a) {
      if (c == '\\') {
        ++run;
        continue;
      }
      if (c == '"') {
        // The run is doubled and one more backslash escapes the quote. For a\" (one backslash,
        // then a quote) this writes three backslashes and a quote, which Split reads back as one
        // backslash and a literal quote.
        line.append(run * 2 + 1, '\\');
        line += '"';
      } else {
        line.append(run, '\\');
        line += c;
      }
      run = 0;
    }
    // Trailing backslashes are doubled so they cannot escape the closing quote. An argument "x y\"
    // is written as "x y\\", which splits back to x y\.
    line.append(run * 2, '\\');  // before the closing quote
    line += '"';
  }
  return line;
}

#pragma once
// A stored command line becomes an argument vector here, once, by the rules
// the tools' command lines were written for: blanks and tabs separate,
// double quotes group, backslashes are literal except before a double quote
// (2n backslashes and a quote give n backslashes and a grouping quote,
// 2n+1 give n backslashes and a literal quote; two quotes inside a group
// give one literal quote). Placeholders are then substituted inside each
// argument in one pass, so a substituted file name stays one argument, and
// text that came from a value is never looked at again.
#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> SplitCommandLine(std::string_view commandLine);

struct TPlaceholder {
  std::string Name;   // matched without regard to ASCII case
  std::string Value;
};

// Replaces every occurrence of each placeholder in text, left to right; at
// one position the first placeholder of the list that matches wins.
std::string SubstitutePlaceholders(std::string_view text, const std::vector<TPlaceholder>& placeholders);
std::vector<std::string> SubstitutePlaceholders(const std::vector<std::string>& arguments,
                                                const std::vector<TPlaceholder>& placeholders);

// The argument vector written back as one command line that SplitCommandLine
// reads as the same vector (for showing and storing a command).
std::string JoinCommandLine(const std::vector<std::string>& arguments);

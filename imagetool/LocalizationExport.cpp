/*
 * Exports an image's localizable content as console text. First each form stream is converted to
 * text and reduced to the lines that carry quoted values. Then the string-table strings follow, as
 * sections named by the ".drc" file beside the image, with generated names for the rest.
 * ExportLocalization gets strings and forms from TResourceLister::CollectLocalizable and passes
 * each form's text through ReduceFormText. It passes the ".drc" contents through ParseDrcFile and
 * checks every parsed number against the collected strings. The helpers return string_views into
 * their input, and ReduceFormText and ParseDrcFile copy what they keep into std::string.
 */
#include "imagetool/LocalizationExport.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "files/FormStream.h"
#include "platform/Format.h"

namespace {

// A ".drc" file larger than this is not a description file.
constexpr std::uintmax_t kMaxDrcSize = 64u << 20;

// Every byte up to 32 (space and all control characters) counts as blank; the unsigned cast keeps
// bytes from 128 up as text.
std::string_view trimLeft(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  return text;
}

std::string_view trim(std::string_view text) {
  text = trimLeft(text);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  return text;
}

// substr clamps to the text's length, so a text shorter than the prefix compares unequal instead
// of throwing.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Splits on LF and drops one trailing CR, so LF and CRLF files give the same lines; "a\n\nb" gives
// "a", "", "b", and a final newline adds no empty line.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Decimal, or hexadecimal after "0x", "0X" or "$", and the whole text must be consumed: "$1F"
// gives 31, "12abc" and an out-of-range value give nullopt.
std::optional<int64_t> parseNumber(std::string_view text) {
  int base = 10;
  if (startsWith(text, "0x") || startsWith(text, "0X")) {
    base = 16;
    text.remove_prefix(2);
  } else if (startsWith(text, "$")) {
    base = 16;
    text.remove_prefix(1);
  }
  int64_t value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The emptiness test comes after the prefix is removed, so a bare "0x" or "$" is rejected.
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// "Name = value" with a name that starts like an identifier.
size_t propertySeparator(std::string_view line) {
  if (line.empty()) return std::string_view::npos;
  unsigned char first = static_cast<unsigned char>(line[0]);
  // Bytes from 128 up pass as name characters; the cast keeps std::isalpha defined for them.
  if (!(std::isalpha(first) || first == '_' || first >= 128)) return std::string_view::npos;
  return line.find(" = ");
}

bool endsWithPlus(std::string_view line) {
  line = trim(line);
  return !line.empty() && line.back() == '+';
}

}  // namespace

// A stack holds the open objects and collection items. An object's header is written only when a
// quoted property turns up below it, and only objects whose header was written get their "end".
// Items are pushed as non-objects so their "end" lines are matched but never written.
std::vector<std::string> ReduceFormText(std::string_view formText) {
  struct TContext {
    bool object;
    std::string header;  // name and class
    std::string indent;
    bool written = false;
  };
  std::vector<TContext> stack;
  std::vector<std::string> out;
  std::vector<std::string_view> lines = splitLines(formText);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    std::string_view text = trimLeft(line);
    std::string indent(line.substr(0, line.size() - text.size()));
    bool header = false;
    for (std::string_view keyword : {"object ", "inherited ", "inline "})
      if (startsWith(text, keyword)) {
        // "object Button1: TButton" stores "Button1: TButton"; all three keywords are later
        // written as "inherited".
        stack.push_back({true, std::string(text.substr(keyword.size())), indent});
        header = true;
        break;
      }
    if (header) continue;
    if (text == "item" || startsWith(text, "item [")) {
      stack.push_back({false, {}, indent});
      continue;
    }
    // "end>" closes the last item of a collection the same way as a plain "end".
    if (text == "end" || text == "end>") {
      // An "end" with nothing open is ignored.
      if (!stack.empty()) {
        if (stack.back().object && stack.back().written) out.push_back(indent + "end");
        stack.pop_back();
      }
      continue;
    }
    size_t separator = propertySeparator(text);
    if (separator == std::string_view::npos) continue;
    // The value's lines: the rest of this line, and the lines after it while
    // the value goes on (an empty first part, or a line ending in "+").
    size_t last = i;
    std::string_view value = text.substr(separator + 3);
    // For "Hint = 'a' +", "'b' +", "'c'", the value ends at the third line; for an empty first
    // part the next line is always taken, then further lines while each ends in "+".
    bool goesOn = trim(value).empty() || endsWithPlus(value);
    while (goesOn && last + 1 < lines.size()) {
      ++last;
      goesOn = endsWithPlus(lines[last]);
    }
    bool quoted = value.find('\'') != std::string_view::npos;
    for (size_t k = i + 1; k <= last && !quoted; ++k) quoted = lines[k].find('\'') != std::string_view::npos;
    if (quoted) {
      // Walks the stack from the outermost object, so every enclosing header not yet written comes
      // out in nesting order, each with its own indent.
      for (TContext& context : stack)
        if (context.object && !context.written) {
          out.push_back(context.indent + "inherited " + context.header);
          context.written = true;
        }
      for (size_t k = i; k <= last; ++k) out.emplace_back(lines[k]);
    }
    // Continuation lines are skipped whether or not they were kept, so they are never read again
    // as properties.
    i = last;
  }
  return out;
}

// Works in one pass: a symbol is only known to table lines after its "#define", and a later
// definition of the same name replaces the earlier one.
TDrcFile ParseDrcFile(std::string_view text) {
  TDrcFile file;
  std::map<std::string, int64_t, std::less<>> symbols;
  bool inTable = false;
  for (std::string_view line : splitLines(text)) {
    std::string_view t = trim(line);
    // Matches on the trimmed line, so an indented "#define" counts, but a tab right after the
    // keyword does not.
    if (startsWith(t, "#define ")) {
      std::string_view rest = trimLeft(t.substr(8));
      size_t blank = rest.find_first_of(" \t");
      if (blank == std::string_view::npos) continue;
      // Definitions whose value is not a number are dropped, so table lines using them are
      // skipped.
      if (auto value = parseNumber(trim(rest.substr(blank)))) symbols[std::string(rest.substr(0, blank))] = *value;
      continue;
    }
    // Any line containing the word turns table mode on, whatever else it holds.
    if (t.find("STRINGTABLE") != std::string_view::npos) {
      inTable = true;
      continue;
    }
    std::string_view lineStart = trimLeft(line);
    if (lineStart == "END" || startsWith(lineStart, "END ") || startsWith(lineStart, "END\t")) {
      inTable = false;
      continue;
    }
    if (!inTable) continue;
    // The id ends at the first comma, and the text keeps its quotes and escapes as written.
    size_t comma = t.find(',');
    if (comma == std::string_view::npos) continue;
    std::string_view id = trim(t.substr(0, comma)), quotedText = trim(t.substr(comma + 1));
    if (quotedText.empty() || quotedText[0] != '"') continue;
    std::optional<int64_t> number = parseNumber(id);
    if (!number) {
      auto symbol = symbols.find(id);
      if (symbol == symbols.end()) continue;
      number = symbol->second;
    }
    // A number that parses but falls outside uint32_t, such as "-1", drops the line.
    if (*number < 0 || *number > UINT32_MAX) continue;
    file.entries.push_back({std::string(id), uint32_t(*number), std::string(quotedText)});
  }
  return file;
}

// Writes the forms, then the strings named by the ".drc" file, then the other non-empty strings. A
// missing ".drc" is reported but leaves the result true; a form stream error, an oversized ".drc",
// an unknown ResID or too many entries make it false.
bool ExportLocalization(const std::string& imageName, TResourceLister& resources, TConsole& console) {
  console.Line(";Localization:");
  std::vector<TResourceString> strings;
  std::vector<TResourceForm> forms;
  resources.CollectLocalizable(strings, forms);
  if (strings.empty() && forms.empty()) {
    console.ErrorLine("No localizable data!");
    return false;
  }
  bool ok = true;
  for (const TResourceForm& form : forms) {
    console.Line(Format("[Dfm:%s]", form.name));
    std::string text, partial;
    try {
      text = FormBinaryToText(form.data, nullptr, &partial);
    } catch (const EFormStreamError& e) {
      // The lines read before the damage are still exported.
      console.ErrorLine(Format("Form %s: %s", form.name, e.Message()));
      text = partial;
      ok = false;
    }
    for (const std::string& line : ReduceFormText(text)) console.Line(line);
    console.Line("");
  }

  // "app.exe" gives "app.drc", and a name without an extension gets ".drc" appended.
  std::filesystem::path drcName = std::filesystem::path(imageName).replace_extension(".drc");
  std::vector<TDrcEntry> entries;
  std::error_code ec;
  // The error_code overloads never throw: an unreadable path counts as missing, and a failed
  // file_size returns the largest uintmax_t, which lands in the too-large branch.
  if (!std::filesystem::is_regular_file(drcName, ec)) {
    console.ErrorLine(Format("%s file missing!", drcName.string()));
  } else if (std::filesystem::file_size(drcName, ec) > kMaxDrcSize) {
    console.ErrorLine(Format("%s is too large for a resource-string description file", drcName.string()));
    ok = false;
  } else {
    std::ifstream in(drcName, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::map<uint32_t, const TResourceString*> byNumber;
    for (const TResourceString& s : strings) byNumber.emplace(s.number, &s);
    // Stops at the first number with no string; entries accepted before it are still written.
    for (TDrcEntry& entry : ParseDrcFile(bytes.str()).entries) {
      if (!byNumber.count(entry.number)) {
        console.ErrorLine(Format("Incorrect drc file %s - missing ResID=%d!", drcName.string(), entry.number));
        ok = false;
        break;
      }
      entries.push_back(std::move(entry));
    }
    // Can happen when the ".drc" repeats numbers, for example 5 entries for 3 strings; all entries
    // are then dropped and every string gets a generated name.
    if (entries.size() > strings.size()) {
      console.ErrorLine(Format("Bad drc string count (%d<>%d)", entries.size(), strings.size()));
      entries.clear();
      ok = false;
    }
  }
  std::set<uint32_t> named;
  for (const TDrcEntry& entry : entries) {
    console.Line(Format("[%s]", entry.id));
    console.Line(Format("ID=%d", entry.number));
    console.Line(Format("Text=%s", entry.text));
    named.insert(entry.number);
  }
  for (const TResourceString& s : strings) {
    if (named.count(s.number) || s.text.empty()) continue;
    // Generated names use the hexadecimal number: 65500 becomes "[String_ffdc]".
    console.Line(Format("[String_%x]", s.number));
    console.Line(Format("ID=%d", s.number));
    // ".drc" texts were written with their own quotes, while these get escaped and quoted here.
    console.Line(Format("Text=\"%s\"", EscapeText(s.text)));
  }
  return ok;
}

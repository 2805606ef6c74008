/*
 * Loads two files, splits each into lines, runs TLineCompare on them and renders its output as one
 * text with a marker prefix per line. FindChange then walks such a text by first character. The
 * line views handed to the comparer point into the loaded strings, so those strings must outlive
 * the comparison. CompareFiles ensures this by keeping them as locals until the text is formatted.
 */
#include "viewer/DiffPresentation.h"

#include "platform/Exceptions.h"
#include "platform/Format.h"
#include "util/FileText.h"

namespace {

std::string LoadComparedFile(const std::string& name) {
  try {
    return StrLoadFile(name);
  } catch (const Exception&) {
    // The loader's own message is replaced by one that names the file.
    throw Exception(Format("File \"%s\" not loaded!", name));
  }
}

}  // namespace

std::vector<std::string_view> SplitCompareLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t k = 0; k < text.size(); ++k) {
    char c = text[k];
    if (c != '\r' && c != '\n') continue;
    lines.push_back(text.substr(start, k - start));
    // CR LF counts as one line end, so "a\r\nb" gives "a" and "b". "a\n\nb" gives "a", "" and "b".
    if (c == '\r' && k + 1 < text.size() && text[k + 1] == '\n') ++k;
    start = k + 1;
  }
  // Only a last line without a line end is added here; empty text gives no lines.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string DiffPrefix(uint32_t flags) {
  std::string prefix = "  |";
  if (flags & kDiffDeleted)
    prefix[0] = '<';
  else if (flags & kDiffInserted)
    prefix[0] = '>';
  else if (flags & kDiffChanged)
    prefix[0] = 'W';
  // The M takes the first place only when no other marker is there. Deleted and moved gives "<M|",
  // moved alone gives "M |".
  if (flags & kDiffMoved) prefix[prefix[0] == ' ' ? 0 : 1] = 'M';
  return prefix;
}

std::string FormatComparison(const TLineCompare& compare) {
  size_t size = 0;
  // Each line takes 5 characters beyond its text: the three-character prefix and CR LF.
  for (uint32_t flags : compare.Output) size += 5 + compare.OutputText(flags).size();
  std::string text;
  text.reserve(size);
  for (uint32_t flags : compare.Output) {
    text += DiffPrefix(flags);
    text += compare.OutputText(flags);
    text += "\r\n";
  }
  return text;
}

std::string CompareFiles(const std::string& sourceName, const std::string& destinationName, uint8_t flags) {
  std::string source = LoadComparedFile(sourceName);
  std::string destination = LoadComparedFile(destinationName);
  TLineCompare compare;
  compare.Source = SplitCompareLines(source);
  compare.Destination = SplitCompareLines(destination);
  compare.Flags = flags;
  compare.CompareLines();
  return FormatComparison(compare);
}

int64_t FindChange(int64_t lineCount, int64_t from, int direction, const std::function<char(int64_t)>& firstChar) {
  auto inside = [&](int64_t line) { return line >= 0 && line < lineCount; };
  auto changed = [&](int64_t line) { return firstChar(line) != ' '; };
  // The first loop leaves the change the walk starts in; it does nothing when `from` is unchanged.
  // The second loop skips the unchanged lines. Running past either end of the text gives -1.
  int64_t line = from;
  while (inside(line) && changed(line)) line += direction;
  while (inside(line) && !changed(line)) line += direction;
  return inside(line) ? line : -1;
}

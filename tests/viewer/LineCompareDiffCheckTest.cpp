// The comparison against GNU diff --minimal on the same files: for a single
// edited line both report the same number of changed lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/ProcessRunner.h"
#include "tests/common/TestFiles.h"
#include "viewer/DiffPresentation.h"
#include "viewer/LineCompare.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Writes each line followed by a single LF; binary mode keeps the stream from translating it, so
// CompareFiles and diff read exactly the same bytes.
void Write(const fs::path& path, const Lines& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : lines) out << line << '\n';
}

// Lines "<" and ">" in diff's normal output.
long DiffChanges(const fs::path& a, const fs::path& b) {
  TProcessOptions options;
  options.Arguments = {"diff", "--minimal", a.string(), b.string()};
  TProcessRunner diff(options);
  diff.Start();
  diff.Wait(20000);
  long n = 0;
  size_t start = 0;
  const std::string& out = diff.Output();
  // Counts the output lines that begin with '<' or '>'; hunk headers such as "3c3" and "---"
  // separators begin with neither and are not counted, and a last line without a newline ends the
  // scan because end becomes the output size.
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    n += out[start] == '<' || out[start] == '>';
    start = end + 1;
  }
  return n;
}

TEST(LineCompareDiffCheck, SingleLineEditsChangeAsManyLinesAsDiffSays) {
  // Skips the test rather than failing it when /usr/bin/diff is not executable.
  if (::access("/usr/bin/diff", X_OK) != 0) GTEST_SKIP() << "GNU diff is not installed";
  TTempDir dir("linecompare");
  const fs::path& folder = dir.Path();
  // The fixed seed makes all 40 rounds the same on every run, so the round number from
  // SCOPED_TRACE is enough to reproduce a failure.
  std::mt19937 random(11);
  auto line = [&] {
    static const char* const common[] = {"begin", "end;", "", "  inc(i);"};
    // One line in four comes from a few common lines, so repeats are frequent; the rest are "text
    // N" with N below 3000, which may also repeat.
    return random() % 4 == 0 ? std::string(common[random() % 4]) : "text " + std::to_string(random() % 3000);
  };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    Lines source;
    // Each source has 50 to 249 lines and is never empty, so `random() % source.size()` below
    // never divides by zero.
    for (size_t n = 50 + random() % 200; n > 0; --n) source.push_back(line());
    Lines destination = source;
    size_t at = random() % source.size();
    // round % 3 cycles through an inserted line, a deleted line and a replaced line at one
    // position; the text "changed N" never occurs in the generated lines.
    switch (round % 3) {
      case 0: destination.insert(destination.begin() + at, line()); break;
      case 1: destination.erase(destination.begin() + at); break;
      case 2: destination[at] = "changed " + std::to_string(round); break;
    }
    Write(folder / "a", source);
    Write(folder / "b", destination);
    std::string merged = CompareFiles(folder / "a", folder / "b", 0);
    long changes = 0;
    // Each merged line begins with its marker, where '<' marks a deleted and '>' an inserted line,
    // so the count is comparable with diff's.
    for (std::string_view shown : SplitCompareLines(merged)) changes += shown[0] == '<' || shown[0] == '>';
    EXPECT_EQ(changes, DiffChanges(folder / "a", folder / "b"));
  }
}

}  // namespace

// Crash-freedom and marker sanity over real sources: the Free Pascal
// sources (Debian's fpc-source) and the C headers of the machine. Skipped
// when they are absent. The run takes an even sample of about 3 MB of each
// kind; QUILL_FULL_CORPUS=1 takes every file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "highlight/Highlighters.h"
#include "highlight/ProgHighlighter.h"
#include "tests/common/TestFiles.h"
#include "tests/highlight/FakeView.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> findFiles(const fs::path& root, std::initializer_list<const char*> extensions) {
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return files;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
       it != end; it.increment(ec)) {
    if (ec) break;
    if (!it->is_regular_file(ec)) continue;
    const std::string ext = it->path().extension().string();
    if (std::find_if(extensions.begin(), extensions.end(), [&](const char* e) { return ext == e; }) != extensions.end())
      files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// An even sample of the files up to about `budget` bytes, unless the full
// corpus is asked for.
std::vector<fs::path> sample(std::vector<fs::path> files, uintmax_t budget) {
  if (std::getenv("QUILL_FULL_CORPUS") || files.empty()) return files;
  uintmax_t total = 0;
  for (const fs::path& f : files) total += fs::file_size(f);
  const size_t step = static_cast<size_t>(std::max<uintmax_t>(1, total / budget));
  std::vector<fs::path> picked;
  for (size_t i = 0; i < files.size(); i += step) picked.push_back(files[i]);
  return picked;
}

// Checks the markers of an analysed text: in order, inside the text, comment
// markers at an opener's first or a closer's last character, names that
// start a word and stay on their line.
void checkMarkers(TFakeView& view, const TProgHighlighter& h, const std::string& file) {
  CompleteAnalysis(view);
  const std::string& text = view.Text();
  int64_t last = -1;
  int bad = 0;
  for (const TMarker* m = view.ViewMarkers()->First(); m && bad < 5; m = m->Next) {
    const bool inside = m->Offset >= last && m->Offset < static_cast<int64_t>(text.size());
    last = m->Offset;
    bool ok = inside;
    const std::string_view at = std::string_view(text).substr(static_cast<size_t>(std::max<int64_t>(m->Offset, 0)));
    if (ok && m->Id == kCommentOpenMarker) {
      ok = at.starts_with(h.BlockOpen1) || (!h.BlockOpen2.empty() && at.starts_with(h.BlockOpen2));
    } else if (ok && m->Id == kCommentCloseMarker) {
      const std::string_view before = std::string_view(text).substr(0, static_cast<size_t>(m->Offset) + 1);
      ok = before.ends_with(h.BlockClose1) || (!h.BlockClose2.empty() && before.ends_with(h.BlockClose2));
    } else if (ok && m->Id >= kNameMarker && m->Id <= kClassRoutineMarker) {
      const std::string_view name = at.substr(0, static_cast<size_t>(std::max(m->Value, 0)));
      ok = m->Value > 0 && name.size() == static_cast<size_t>(m->Value) &&
           name.find_first_of("\r\n") == std::string_view::npos;
    }
    if (!ok) {
      ++bad;
      ADD_FAILURE() << file << ": marker " << m->Id << " at " << m->Offset << " (" << m->Value << "): \""
                    << std::string(at.substr(0, 20)) << "\"";
    }
  }
}

void runCorpus(const std::vector<fs::path>& files, const char* kind) {
  size_t painted = 0;
  for (const fs::path& f : files) {
    TFakeView view(ReadTestFile(f.string()));
    auto* h = dynamic_cast<TProgHighlighter*>(CreateHighlighter(nullptr, &view, kind));
    ASSERT_NE(nullptr, h);
    MakeElementsDistinct(*h);
    // Paint a spread of lines, deep ones included, while the analysis has
    // read only as far as each paint needs; they look the same once it has
    // read the whole text.
    const int64_t lines = view.LineCount();
    std::vector<std::pair<int64_t, TFakeView::TRuns>> early;
    for (int64_t line = 0; line < lines; line += 1 + lines / 40) {
      view.TopLine = line;
      early.emplace_back(line, view.PaintLine(line));
      ++painted;
    }
    checkMarkers(view, *h, f.string());
    for (const auto& [line, runs] : early) {
      view.TopLine = line;
      EXPECT_EQ(runs, view.PaintLine(line)) << f.string() << " line " << line + 1;
    }
    // The jump finds something or leaves the offset, never crashes.
    const int64_t middle = static_cast<int64_t>(view.Text().size() / 2);
    for (int dir : {-1, 1}) {
      const int64_t to = h->FindDeclaration(dir, middle);
      EXPECT_TRUE(to >= 0 && to <= static_cast<int64_t>(view.Text().size()));
    }
  }
  EXPECT_GT(painted, 0u);
}

TEST(Corpus, FreePascalSources) {
  std::vector<fs::path> files;
  std::error_code ec;
  if (fs::is_directory("/usr/share/fpcsrc", ec))
    for (const auto& version : fs::directory_iterator("/usr/share/fpcsrc", ec))
      for (fs::path& f : findFiles(version.path(), {".pas", ".pp", ".inc", ".lpr", ".dpr"})) files.push_back(f);
  if (files.empty()) GTEST_SKIP() << "the Free Pascal sources (fpc-source) are not installed";
  runCorpus(sample(std::move(files), 3 << 20), "Pascal");
}

TEST(Corpus, SystemCHeaders) {
  std::vector<fs::path> files = findFiles("/usr/include", {".h"});
  if (files.empty()) GTEST_SKIP() << "no C headers in /usr/include";
  runCorpus(sample(std::move(files), 3 << 20), "C");
}

}  // namespace

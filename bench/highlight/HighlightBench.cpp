// Speed of the highlighting engine:
// - tokenizing the Free Pascal sources (fpc-source), beside `wc -w` over the
//   same bytes in the same run;
// - the whole-text analysis (TextInit, then reading to the end) of a 100 MB
//   Pascal text and of the largest single Free Pascal unit;
// - TextInit and the first paint of an 80 x 50 view of the 100 MB text,
//   which reads only as far as the screen shows;
// - a full repaint of an 80 x 50 Pascal-highlighted view anywhere in a text
//   of 3 million lines, deep inside a million-line comment included.
//
//   highlight_bench [--benchmark_filter=...]
// The benchmarks that need the Free Pascal sources skip without them.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "highlight/Highlighters.h"
#include "highlight/LineSource.h"
#include "highlight/PascalHighlighter.h"
#include "highlight/Tokenizer.h"
#include "view/MemScrivel.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<fs::path> pascalSources() {
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory("/usr/share/fpcsrc", ec)) return files;
  for (fs::recursive_directory_iterator it("/usr/share/fpcsrc", ec), end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string ext = it->path().extension().string();
    if (it->is_regular_file(ec) && (ext == ".pas" || ext == ".pp" || ext == ".inc")) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Every Free Pascal source, one after the other, and the same bytes in a file.
struct Corpus {
  std::string Text;
  std::string File;
};
const Corpus& fpcCorpus() {
  static const Corpus corpus = [] {
    Corpus c;
    for (const fs::path& f : pascalSources()) c.Text += readFile(f);
    if (!c.Text.empty()) {
      c.File = (fs::temp_directory_path() / "highlight_bench_fpc.txt").string();
      std::ofstream(c.File, std::ios::binary) << c.Text;
    }
    return c;
  }();
  return corpus;
}

TTokenizer* pascalTokenizer(TTokenLineSource* source) {
  auto* t = new TTokenizer(source);
  t->SingleQuote = t->DollarHex = true;
  t->SetLineComment("//");
  t->SetBlockComments("{", "}", "(*", "*)");
  TKeywordList* words = TKeywordList::AcquireShared(kPascalKeywords);
  t->SetKeywords(words);
  words->Release();
  return t;
}

void BM_TokenizeFpcSources(benchmark::State& state) {
  const Corpus& corpus = fpcCorpus();
  if (corpus.Text.empty()) return state.SkipWithError("the Free Pascal sources (fpc-source) are not installed");
  int64_t tokens = 0;
  for (auto _ : state) {
    TTokenLineSource* source = TBlockLineSource::OverText(corpus.Text);
    std::unique_ptr<TTokenizer> t(pascalTokenizer(source));
    tokens = 0;
    while (t->Next()) ++tokens;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(corpus.Text.size()));
  state.counters["MB"] = static_cast<double>(corpus.Text.size()) / 1e6;
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_TokenizeFpcSources)->Unit(benchmark::kMillisecond)->Iterations(3);

// `wc -w` over the same bytes, for comparison (the file is in the page cache).
// Its time is the processor time of the child processes, like the CPU column
// of the tokenizer, so that a busy machine does not favour either.
void BM_WcWordsFpcSources(benchmark::State& state) {
  const Corpus& corpus = fpcCorpus();
  if (corpus.Text.empty()) return state.SkipWithError("the Free Pascal sources (fpc-source) are not installed");
  const std::string command = "exec wc -w < '" + corpus.File + "' > /dev/null";
  auto childSeconds = [] {
    struct rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  for (auto _ : state) {
    const double before = childSeconds();
    if (std::system(command.c_str()) != 0) return state.SkipWithError("wc failed");
    state.SetIterationTime(childSeconds() - before);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(corpus.Text.size()));
}
BENCHMARK(BM_WcWordsFpcSources)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// A view showing the text, with a Pascal highlighter attached.
struct HighlightedView {
  explicit HighlightedView(std::string text) : Text(std::move(text)) {
    View = std::make_unique<TMemScrivel>();
    View->SetData(Text.data(), static_cast<int64_t>(Text.size()), false);
    Highlighter = CreateHighlighter(nullptr, nullptr, "Pascal");
    View->SetHighlighter(Highlighter);
  }
  std::string Text;
  std::unique_ptr<TMemScrivel> View;
  TCustomHighlighter* Highlighter;
};

void textInit(benchmark::State& state, const std::string& text) {
  HighlightedView v(text);
  auto* prog = dynamic_cast<TProgHighlighter*>(v.Highlighter);
  for (auto _ : state) {
    v.Highlighter->TextInit();
    prog->CompleteAnalysis();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["markers"] = static_cast<double>(v.View->Markers()->Count());
}

const std::string& pascal100MB() {
  static const std::string text = [] {
    const std::string file = (fs::temp_directory_path() / "highlight_bench_100mb.pas").string();
    if (!fs::exists(file)) {
      const std::string command = "python3 '" QUILL_SOURCE_DIR "/bench/make_pascal_text.py' '" + file + "' 100";
      if (std::system(command.c_str()) != 0) return std::string();
    }
    return readFile(file);
  }();
  return text;
}

void BM_TextInit100MB(benchmark::State& state) {
  if (pascal100MB().empty()) return state.SkipWithError("bench/make_pascal_text.py failed");
  textInit(state, pascal100MB());
}
BENCHMARK(BM_TextInit100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TextInitLargestFpcUnit(benchmark::State& state) {
  fs::path largest;
  uintmax_t size = 0;
  for (const fs::path& f : pascalSources()) {
    if (f.extension() == ".inc") continue;
    if (const uintmax_t s = fs::file_size(f); s > size) {
      size = s;
      largest = f;
    }
  }
  if (largest.empty()) return state.SkipWithError("the Free Pascal sources (fpc-source) are not installed");
  state.SetLabel(largest.filename().string());
  textInit(state, readFile(largest));
}
BENCHMARK(BM_TextInitLargestFpcUnit)->Unit(benchmark::kMillisecond);

// 3 million lines of Pascal; lines 1,000,000 to 2,000,000 are one comment.
constexpr int64_t kLines = 3'000'000;
constexpr int64_t kCommentFirst = 1'000'000, kCommentLast = 2'000'000;

const std::string& threeMillionLines() {
  static const std::string text = [] {
    const char* lines[] = {
        "procedure TShape.Draw(Canvas: TCanvas; const R: TRect);",
        "  if (FCount > 0) and (Items[I] <> nil) then Inc(Total, $1F); // running total",
        "  S := 'text with a '' quote'#13#10 + IntToStr(42) { inline } ;",
        "  while X < 3.14e2 do begin X := X * 2; Y := Y - 1 end;",
        "  Result := Format('%d items', [Count]); (* old style *)",
    };
    std::string t;
    t.reserve(static_cast<size_t>(kLines) * 60);
    for (int64_t i = 0; i < kLines; ++i) {
      if (i == kCommentFirst)
        t += "{ a comment of a million lines begins";
      else if (i == kCommentLast)
        t += "  and ends here } Done := True;";
      else if (i > kCommentFirst && i < kCommentLast)
        t += "  commented out: X := Y + 1; (* old style *) 'quote' // no line comment here";
      else
        t += lines[i % 5];
      t += "\r\n";
    }
    return t;
  }();
  return text;
}

// Shows the view with 80 columns and 50 rows of text.
void showScreen(TMemScrivel* view) {
  view->show();
  QApplication::processEvents();
  for (int i = 0; i < 3; ++i) {
    view->resize(view->width() + 80 * view->CharWidth() - view->ClientTextWidth(),
                 view->height() + 50 * view->LineHeight() - view->ClientTextHeight());
    QApplication::processEvents();
  }
}

void BM_TextInitAndFirstScreen100MB(benchmark::State& state) {
  if (pascal100MB().empty()) return state.SkipWithError("bench/make_pascal_text.py failed");
  HighlightedView v(pascal100MB());
  showScreen(v.View.get());
  for (auto _ : state) {
    v.Highlighter->TextInit();
    v.View->viewport()->repaint();
  }
  state.counters["markers"] = static_cast<double>(v.View->Markers()->Count());
}
BENCHMARK(BM_TextInitAndFirstScreen100MB)->Unit(benchmark::kMillisecond)->Iterations(5);

HighlightedView& repaintView() {
  static HighlightedView* v = [] {
    auto* hv = new HighlightedView(threeMillionLines());
    showScreen(hv->View.get());
    return hv;
  }();
  return *v;
}

void BM_FullRepaint(benchmark::State& state) {
  HighlightedView& v = repaintView();
  TMemScrivel* view = v.View.get();
  const int64_t tops[] = {0, kCommentFirst + (kCommentLast - kCommentFirst) / 2, kCommentLast - 10, kLines - 50};
  const char* labels[] = {"top", "deep inside the comment", "comment end", "end"};
  view->SetTopLine(tops[state.range(0)]);
  view->viewport()->repaint();
  for (auto _ : state) view->viewport()->repaint();
  state.SetLabel(labels[state.range(0)]);
  state.counters["columns"] = static_cast<double>(view->ClientTextWidth() / std::max(view->CharWidth(), 1));
  state.counters["rows"] = static_cast<double>(view->ClientTextHeight() / std::max(view->LineHeight(), 1));
}
BENCHMARK(BM_FullRepaint)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

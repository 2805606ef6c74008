// Comparing two 100,000-line texts: 1 % of the lines changed, half of them
// changed, nothing in common, and 10,000 copies of one line on each side.
// Besides the time, each case reports the peak of the memory allocated
// during a comparison against the size of both inputs.
//
// `LineCompareBench --write-pairs DIR` writes each pair as DIR/<case>.a and
// .b instead, so that compare_diff.sh can time GNU diff on the same files.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <random>

#include "viewer/LineCompare.h"
#include "viewer/DiffPresentation.h"

namespace {

// gAllocated is the sum of the usable sizes of the blocks from the counting operator new that are
// still live; gPeak is the highest value it reached since a benchmark last reset it. Both are
// atomic so allocations from any thread are counted.
std::atomic<size_t> gAllocated{0}, gPeak{0};

}  // namespace

// Counts malloc_usable_size rather than the requested size, so the figure includes the allocator's
// rounding; a zero-byte request asks for one byte so a null from malloc means only real
// exhaustion.
void* operator new(size_t size) {
  void* block = std::malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  size_t now = gAllocated += malloc_usable_size(block);
  // Raises gPeak to now unless a larger peak is already stored; a failed compare_exchange_weak
  // reloads peak, so the loop ends once gPeak is at least now.
  for (size_t peak = gPeak; now > peak && !gPeak.compare_exchange_weak(peak, now);) {
  }
  return block;
}
// Subtracts the same usable size that operator new added, so the counter returns to its baseline
// when every block is freed; null is ignored.
void operator delete(void* p) noexcept {
  if (!p) return;
  gAllocated -= malloc_usable_size(p);
  std::free(p);
}
// The sized form forwards so both delete paths lower the counter.
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

constexpr size_t kLines = 100000;

// Pascal-like lines: most unique, a third from a few common ones.
class TTextMaker {
public:
  explicit TTextMaker(unsigned seed, std::string tag = "") : random_(seed), tag_(std::move(tag)) {}
  std::string Line() {
    static const char* const common[] = {"begin", "end;", "", "  inc(i);", "  end;", "else"};
    // One line in three is one of six shared lines; the rest carry the maker's tag, so makers with
    // different tags share only those six.
    if (random_() % 3 == 0) return common[random_() % 6];
    return "  " + tag_ + "v" + std::to_string(random_() % 1000000) + " := f(" + std::to_string(random_() % 1000) + ");";
  }
  std::vector<std::string> Text(size_t n) {
    std::vector<std::string> lines(n);
    for (std::string& line : lines) line = Line();
    return lines;
  }
  std::vector<std::string> Changed(std::vector<std::string> lines, double share) {
    // A share of 0.01 over 100,000 lines gives 1,000 replacements; positions are drawn with
    // repeats, so fewer distinct lines may change. The "changed " prefix keeps a replaced line
    // from equalling its old text.
    size_t changes = size_t(double(lines.size()) * share);
    for (size_t k = 0; k < changes; ++k) lines[random_() % lines.size()] = "changed " + Line();
    return lines;
  }
  std::vector<std::string> WithRepeats(size_t n, size_t repeats) {
    std::vector<std::string> lines = Text(n);
    for (size_t k = 0; k < repeats; ++k) lines[random_() % n] = "  Result := nil;";
    return lines;
  }

private:
  std::mt19937 random_;
  std::string tag_;
};

struct TPair {
  const char* name;
  std::vector<std::string> a, b;
};

std::vector<TPair> MakePairs() {
  TTextMaker maker(1), other(2, "w"), third(3, "q");
  std::vector<std::string> base = maker.Text(kLines);
  return {
      {"one_percent", base, maker.Changed(base, 0.01)},
      {"half", base, maker.Changed(base, 0.5)},
      {"nothing_common", other.Text(kLines), third.Text(kLines)},
      {"repeated_10k", other.WithRepeats(kLines, 10000), third.WithRepeats(kLines, 10000)},
  };
}

// Each line counts one extra byte for the '\n' that WritePairs writes after it.
size_t Bytes(const std::vector<std::string>& lines) {
  size_t n = 0;
  for (const std::string& line : lines) n += line.size() + 1;
  return n;
}

void BM_CompareLines(benchmark::State& state, const TPair* pair) {
  TLineCompare compare;
  size_t changes = 0;
  for (auto _ : state) {
    // The baseline is taken and the peak reset before the inputs are copied, so peak_MB covers
    // copying, comparing and formatting; each iteration overwrites it, leaving the last one's
    // figure.
    size_t before = gAllocated;
    gPeak.store(before);
    TLineCompare fresh;
    fresh.Source.assign(pair->a.begin(), pair->a.end());
    fresh.Destination.assign(pair->b.begin(), pair->b.end());
    fresh.Flags = kViewerCompareFlags;
    fresh.CompareLines();
    std::string text = FormatComparison(fresh);
    benchmark::DoNotOptimize(text.data());
    state.counters["peak_MB"] = double(gPeak - before) / 1e6;
    changes = 0;
    // A line counts once whether it is flagged inserted, deleted or both.
    for (uint32_t f : fresh.Output) changes += (f & (kDiffInserted | kDiffDeleted)) != 0;
  }
  state.counters["input_MB"] = double(Bytes(pair->a) + Bytes(pair->b)) / 1e6;
  state.counters["changed_lines"] = double(changes);
}

void WritePairs(const std::vector<TPair>& pairs, const std::string& folder) {
  for (const TPair& pair : pairs) {
    for (auto [side, lines] : {std::pair{".a", &pair.a}, std::pair{".b", &pair.b}}) {
      std::ofstream out(folder + "/" + pair.name + side, std::ios::binary);
      for (const std::string& line : *lines) out << line << '\n';
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Static so the pair pointers handed to RegisterBenchmark stay valid while benchmarks run; the
  // same texts serve both the file writer and the benchmarks.
  static const std::vector<TPair> pairs = MakePairs();
  if (argc == 3 && std::strcmp(argv[1], "--write-pairs") == 0) {
    WritePairs(pairs, argv[2]);
    return 0;
  }
  for (const TPair& pair : pairs)
    benchmark::RegisterBenchmark((std::string("CompareLines/") + pair.name).c_str(), BM_CompareLines, &pair)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}

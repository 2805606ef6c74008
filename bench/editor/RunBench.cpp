// External tools: capture throughput against the same tool writing to a
// file, the time a captured run adds to the tool's own run, and showing a
// large output window. Run offscreen:
//   QT_QPA_PLATFORM=offscreen run_bench
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <string>

#include "editor/CaptureRun.h"
#include "editor/FMsgView.h"
#include "editor/RunHost.h"
#include "platform/ProcessRunner.h"

extern char** environ;

namespace {

constexpr const char* kHundredMegabytes = "100000000";

std::string ScratchFile() {
  return (std::filesystem::temp_directory_path() / ("quill_run_bench_" + std::to_string(::getpid()))).string();
}

// The tool alone: started and waited for, its output going to /dev/null
// or to a file through the shell's redirection.
void SpawnAndWait(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) std::abort();
  int status;
  ::waitpid(pid, &status, 0);
}

// The writer: head's 8 KiB writes (state.range(0) == 0) or dd's 1 MiB blocks.
std::vector<std::string> Writer(int64_t kind) {
  if (kind == 0) return {"head", "-c", kHundredMegabytes, "/dev/zero"};
  return {"dd", "if=/dev/zero", "bs=1M", "count=100000000", "iflag=count_bytes", "status=none"};
}

void BM_ToolWritesFile(benchmark::State& state) {
  std::string file = ScratchFile();
  std::vector<std::string> writer = Writer(state.range(0));
  std::string command;
  for (const std::string& a : writer) command += a + " ";
  for (auto _ : state) SpawnAndWait({"sh", "-c", command + "> " + file});
  std::filesystem::remove(file);
  state.SetBytesProcessed(state.iterations() * 100000000);
}

void BM_ToolCaptured(benchmark::State& state) {
  for (auto _ : state) {
    TProcessOptions options;
    options.Arguments = Writer(state.range(0));
    TProcessRunner runner(options);
    runner.Start();
    runner.Wait();
    if (runner.Output().size() != 100000000) state.SkipWithError("short capture");
  }
  state.SetBytesProcessed(state.iterations() * 100000000);
}

void BM_ToolAlone(benchmark::State& state) {
  for (auto _ : state) SpawnAndWait({"true"});
}

void BM_ToolThroughRunner(benchmark::State& state) {
  for (auto _ : state) {
    TProcessOptions options;
    options.Arguments = {"true"};
    options.Errors = TChildOutput::MergeIntoOutput;
    TProcessRunner runner(options);
    runner.Start();
    runner.Wait();
  }
}

struct TBenchHost : TRunHost {
  QWidget owner;
  QWidget* RunOwnerWindow() override { return &owner; }
  std::string ActiveFileName() override { return {}; }
  bool ActiveModified() override { return false; }
  bool SaveActive() override { return true; }
  bool OfferSaveModified() override { return true; }
  std::vector<std::string> OpenFileNames() override { return {}; }
  bool ShowFileLine(const std::string&, int64_t) override { return true; }
};

// The capture as the editor waits for it: the event loop with the pipes'
// and the pidfd's notifiers.
void BM_ToolThroughEventLoop(benchmark::State& state) {
  TBenchHost host;
  for (auto _ : state) RunAndCapture({"true"}, "", 0, &host.owner);
}

void BM_OutputWindow100kLines(benchmark::State& state) {
  std::string text;
  for (int i = 1; i <= 100000; ++i)
    text += "src/module" + std::to_string(i % 97) + ".c:" + std::to_string(i) + ":5: warning: unused variable 'x'\n";
  TBenchHost host;
  for (auto _ : state) {
    auto* window = new TFMsgView(&host.owner, host);
    window->SetText(text);
    window->show();
    QApplication::processEvents();
    window->close();
    QApplication::processEvents();
  }
}

}  // namespace

BENCHMARK(BM_ToolWritesFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ToolCaptured)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ToolAlone)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_ToolThroughRunner)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_ToolThroughEventLoop)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_OutputWindow100kLines)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The viewer's figures over a 100 MB file, each beside the tool a user would
// compare with, in one run:
//   - read and lay out a Text page and paint it (wall and processor time);
//   - switch Text → Hex (hex view over the same bytes, first page painted);
//   - the Strings scan beside `strings -n 2` on the same bytes;
//   - an auto-refresh tick after 1 MB was appended (tail read, layout, paint),
//     with the whole text laid out anew and with the line table extended,
//     without and with word wrap.
// Usage: viewer_bench [size-in-MB] (100 by default). Run it in the release tree.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "view/MemScrivel.h"
#include "viewer/HexView.h"
#include "viewer/StringsDump.h"
#include "viewer/ViewerFiles.h"

namespace {

struct TTimer {
  std::chrono::steady_clock::time_point Wall = std::chrono::steady_clock::now();
  std::clock_t Cpu = std::clock();
  void Report(const char* what) const {
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Wall).count();
    const double cpu = 1000.0 * static_cast<double>(std::clock() - Cpu) / CLOCKS_PER_SEC;
    std::printf("%-44s %9.1f ms wall %9.1f ms cpu\n", what, wall, cpu);
  }
};

double timeCommand(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

long maxRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// Program-like bytes: lines of text with zero-terminated strings and binary runs.
std::string makeData(size_t size) {
  std::mt19937 random(7);
  std::string data;
  data.reserve(size);
  const char* words[] = {"begin", "end;", "procedure", "TForm1.Button1Click", "Sender: TObject", "inherited"};
  while (data.size() < size) {
    if (random() % 4 == 0) {
      for (int i = 0; i < 24; ++i) data += static_cast<char>(random() % 256);
    } else {
      data += words[random() % 6];
      data += random() % 3 == 0 ? '\0' : ' ';
      if (random() % 5 == 0) data += "\n";
    }
  }
  data.resize(size);
  return data;
}

}  // namespace

int main(int argc, char* argv[]) {
  const size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 100;
  QApplication app(argc, argv);
  const std::string folder = std::filesystem::temp_directory_path() / ("viewer-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/data.bin";
  {
    std::ofstream out(file, std::ios::binary);
    const std::string data = makeData(megabytes << 20);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  std::printf("file: %zu MB, RSS before loading %ld MB\n", megabytes, maxRssMb());

  TMemScrivel text;
  text.resize(1000, 800);
  auto bytes = std::make_shared<std::string>();
  {
    TTimer t;
    *bytes = ReadRegularFile(file).Bytes;
    text.SetData(bytes->data(), static_cast<int64_t>(bytes->size()), false);
    text.Render();
    t.Report("open to first painted Text page");
  }
  std::printf("peak RSS after Text: %ld MB (file %zu MB)\n", maxRssMb(), megabytes);
  THexScrivel hex;
  hex.resize(1000, 800);
  {
    TTimer t;
    hex.SetData(bytes);
    hex.Render();
    t.Report("switch Text -> Hex (first page painted)");
  }
  std::string dump;
  {
    TTimer t;
    dump = StringsDump(*bytes, false);
    t.Report("Strings scan");
  }
  const double tool = timeCommand("strings -a -n 2 '" + file + "' > /dev/null");
  std::printf("%-44s %9.1f ms wall\n", "strings -a -n 2 (same file)", tool);
  // One tick: 1 MB appended to the file, its tail read and handed to the view,
  // the page painted. `lay` hands the grown text to the view.
  auto tick = [&](const char* what, auto lay) {
    {
      std::ofstream out(file, std::ios::binary | std::ios::app);
      const std::string more = makeData(1 << 20);
      out.write(more.data(), static_cast<std::streamsize>(more.size()));
    }
    TTimer t;
    std::string tail;
    TFileStamp stamp;
    ReadFileTail(file, *bytes, tail, stamp);
    bytes->append(tail);
    lay();
    text.Render();
    t.Report(what);
  };
  const auto whole = [&] { text.SetData(bytes->data(), static_cast<int64_t>(bytes->size()), false); };
  const auto append = [&] { text.AppendData(bytes->data(), static_cast<int64_t>(bytes->size())); };
  tick("tick: 1 MB tail, whole text laid out", whole);
  // Three ticks each: a tick that outgrows the line table's capacity copies it.
  for (int i = 0; i < 3; ++i) tick("tick: 1 MB tail, line table extended", append);
  text.SetWordWrap(true);
  tick("tick, word wrap: whole text laid out", whole);
  for (int i = 0; i < 3; ++i) tick("tick, word wrap: line table extended", append);
  std::filesystem::remove_all(folder);
  return 0;
}

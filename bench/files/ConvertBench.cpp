// Decoding and encoding a 100 MB document in UTF-16 and in UTF-8, timed
// beside iconv on the same files in the same run, with the peak memory of
// each operation.
//
//   convert_bench [folder] [megabytes]
//
// QUILL_BENCH_KEEP set keeps the generated files in the folder.
// The text is Czech prose and Pascal-like lines in code page 1250 (about one
// character in twelve outside ASCII). Each operation runs in a fresh process
// of this program, so that its peak resident memory is its own:
//   decode: read the file, detect its form, decode it to 8-bit text;
//   encode: encode the 8-bit text (already in memory, as a save does) and
//           write it to /dev/null.
// iconv reads its input file and writes to /dev/null. Beside the elapsed
// time each side's processor time (user and system) is shown: on a machine
// shared with other work it is the steadier figure.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "files/FileSys.h"
#include "files/TextEncodings.h"
#include "files/UnicodeConvert.h"
#include "files/Utf8Convert.h"
#include "platform/CodePage.h"
#include "platform/Streams.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string makeText(size_t bytes) {
  // Lines in code page 1250: "Příliš žluťoučký kůň úpěl ďábelské ódy." and code.
  const std::vector<std::string> lines = {
      "P\xF8\xED\x6C\x69\x9A \x9E\x6C\x75\x9Dou\xE8k\xFD k\xF9\xF2 \xFAp\xECl \xEF\xE1\x62\x65lsk\xE9 \xF3\x64y.\r\n",
      "procedure TForm1.Button1Click(Sender: TObject);\r\n",
      "begin\r\n",
      "  Caption := 'Hodnota: ' + IntToStr(Counter); // po\xE8\xEDtadlo\r\n",
      "  if Counter > 10 then Inc(Total, Counter * 2);\r\n",
      "end;\r\n",
  };
  std::string text;
  text.reserve(bytes + 128);
  for (size_t i = 0; text.size() < bytes; ++i) text += lines[i % lines.size()];
  text.resize(bytes);
  return text;
}

void writeFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& name) {
  std::string text;
  TRefPtr<TCustomFile> file(new TCustomFile(name));
  ReadAll(*file, text);
  return text;
}

double cpuSeconds(const struct rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One operation in this process: prints "seconds cpuSeconds peakBytes".
int runOperation(const std::string& op, const std::string& file) {
  double seconds = 0;
  struct rusage before;
  getrusage(RUSAGE_SELF, &before);
  if (op == "decode") {
    auto start = Clock::now();
    TRefPtr<TCustomFile> f(new TCustomFile(file));
    std::string text;
    LoadFileText(*f, text);
    seconds = secondsSince(start);
    if (f->Converts().Count() != 1) return 2;
  } else {
    const bool utf16 = op == "encode-utf16";
    std::string text = readFile(file);
    TRefPtr<TCustomConvert> convert(utf16 ? static_cast<TCustomConvert*>(new TUnicodeConvert)
                                          : static_cast<TCustomConvert*>(new TUtf8Convert));
    auto start = Clock::now();
    getrusage(RUSAGE_SELF, &before);
    convert->Encode(text, nullptr);
    TFileStream out("/dev/null", fmOpenWrite);
    out.WriteString(text);
    seconds = secondsSince(start);
  }
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.4f %.4f %lld\n", seconds, cpuSeconds(usage) - cpuSeconds(before),
              static_cast<long long>(usage.ru_maxrss) * 1024);
  return 0;
}

struct Result {
  double seconds = -1;
  double cpu = -1;
  long long peak = 0;
};

Result runSelf(const char* self, const std::string& op, const std::string& file) {
  std::string command = std::string(self) + " --op " + op + " '" + file + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  Result r;
  if (!pipe || std::fscanf(pipe, "%lf %lf %lld", &r.seconds, &r.cpu, &r.peak) != 3) r.seconds = -1;
  if (pipe) ::pclose(pipe);
  return r;
}

Result timeIconv(const char* from, const char* to, const std::string& file) {
  auto start = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, 1);
    ::execlp("iconv", "iconv", "-f", from, "-t", to, file.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage;
  ::wait4(pid, &status, 0, &usage);
  Result r;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return r;
  r.seconds = secondsSince(start);
  r.cpu = cpuSeconds(usage);
  r.peak = static_cast<long long>(usage.ru_maxrss) * 1024;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--op") == 0) return runOperation(argv[2], argv[3]);
  std::string dir = argc > 1 ? argv[1] : "/tmp";
  size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100;
  const TCodePage& cp = AnsiCodePage();

  // 8-bit text whose UTF-16 form is the file size asked for, and an 8-bit
  // text whose UTF-8 form is.
  std::string ansi16 = makeText(megabytes * 1024 * 1024 / 2 - 1);
  std::string utf16 = ansi16;
  CodePageToUtf16(utf16, false, true, cp);
  std::string ansi8 = makeText(megabytes * 1024 * 1024 * 12 / 13);
  std::string utf8 = ansi8;
  CodePageToUtf8(utf8, false, cp);
  const std::string f16 = dir + "/convert-bench.utf16", f8 = dir + "/convert-bench.utf8";
  const std::string a16 = dir + "/convert-bench.ansi16", a8 = dir + "/convert-bench.ansi8";
  writeFile(f16, utf16);
  writeFile(f8, utf8);
  writeFile(a16, ansi16);
  writeFile(a8, ansi8);
  std::string().swap(ansi16), std::string().swap(utf16), std::string().swap(ansi8), std::string().swap(utf8);

  struct Case {
    const char* name;
    const char* op;
    std::string input;
    std::string document;  // the UTF file, whose size the peak is compared with
    const char* from;
    const char* to;
  } cases[] = {
      {"UTF-16 decode", "decode", f16, f16, "UTF-16", "CP1250"},
      {"UTF-16 encode", "encode-utf16", a16, f16, "CP1250", "UTF-16"},
      {"UTF-8 decode", "decode", f8, f8, "UTF-8", "CP1250"},
      {"UTF-8 encode", "encode-utf8", a8, f8, "CP1250", "UTF-8"},
  };
  std::printf("%-14s %7s %9s %9s %9s %9s %12s\n", "operation", "MB", "quill s", "iconv s", "quill cpu", "iconv cpu",
              "peak / file");
  int failures = 0;
  for (const Case& c : cases) {
    Result ours = runSelf(argv[0], c.op, c.input);
    Result iconv = timeIconv(c.from, c.to, c.input);
    std::ifstream doc(c.document, std::ios::binary | std::ios::ate);
    double size = static_cast<double>(doc.tellg());
    std::printf("%-14s %7.1f %9.3f %9.3f %9.3f %9.3f %12.2f\n", c.name, size / 1048576.0, ours.seconds, iconv.seconds,
                ours.cpu, iconv.cpu, static_cast<double>(ours.peak) / size);
    if (ours.seconds < 0) ++failures;
  }
  if (!std::getenv("QUILL_BENCH_KEEP"))
    for (const std::string& f : {f16, f8, a16, a8}) std::remove(f.c_str());
  return failures == 0 ? 0 : 1;
}

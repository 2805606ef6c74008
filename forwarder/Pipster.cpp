#include "forwarder/Pipster.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "forwarder/PipsterOptions.h"
#include "forwarder/ViewerStart.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/Format.h"
#include "platform/Streams.h"
#include "util/TempFiles.h"

namespace {

constexpr size_t kCopyBlock = 64 * 1024;
constexpr const char* kTempPrefix = "Qpd";

void PrintUsage(FILE* to, const std::string& programName) {
  std::fprintf(to, "Usage:  x??x | %s [-d]\n", programName.c_str());
}

void PrintHelp(const std::string& programName) {
  PrintUsage(stdout, programName);
  std::fputs("\nSends std-in to Scrivel.exe program...\n\n"
             " -d\tDOS convert (convert to windows code-page...)\n"
             " file\tshow the file instead of the input\n"
             "Other options and their values go to the viewer unchanged.\n",
             stdout);
}

int Fail(const std::string& programName, const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "Error: %s\n", message.c_str());
  PrintUsage(stderr, programName);
  return 1;
}

// The temporary file being filled. A signal that ends the program deletes
// it, so an interrupted "make | pipster" leaves nothing behind.
char gTempName[4096];

void DeleteTempAndDie(int signal) {
  if (gTempName[0]) ::unlink(gTempName);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Makes a new temporary file whose name the signal handlers know: the
// signals are held while the file is made, so none ends the program with
// the file on disk and its name not yet recorded.
std::string MakeGuardedTempFile() {
  sigset_t ending, previous;
  ::sigemptyset(&ending);
  for (int signal : kEndingSignals) {
    ::sigaddset(&ending, signal);
    struct sigaction action {};
    action.sa_handler = DeleteTempAndDie;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
  // Past a file-size limit a write reports EFBIG instead of killing us.
  ::signal(SIGXFSZ, SIG_IGN);
  ::sigprocmask(SIG_BLOCK, &ending, &previous);
  std::string name;
  try {
    name = GetTempFileEx(kTempPrefix);
    std::snprintf(gTempName, sizeof gTempName, "%s", name.c_str());
  } catch (...) {
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    throw;
  }
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  return name;
}

void ReleaseTempFile(bool remove) {
  if (remove && gTempName[0]) ::unlink(gTempName);
  gTempName[0] = '\0';
}

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EStreamError("Cannot write the temporary file: " + SysErrorMessage(errno));
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// The OEM bytes that have no character of their own in the ANSI code page
// (they become a near equivalent or "?").
std::array<bool, 256> OemBytesWithoutAnsi() {
  std::array<bool, 256> lossy{};
  for (int b = 0; b < 256; ++b)
    lossy[b] = AnsiCodePage().FromUnicode(OemCodePage().ToUnicode(static_cast<unsigned char>(b))) < 0;
  return lossy;
}

// Moves standard input into fd inside the kernel, without copying through
// our memory: splice from a pipe, copy_file_range from a file. Answers
// false, before anything moved, when the input allows neither.
bool CopyInKernel(int fd) {
  struct stat st;
  if (::fstat(STDIN_FILENO, &st) != 0) return false;
  bool pipe = S_ISFIFO(st.st_mode);
  if (!pipe && !S_ISREG(st.st_mode)) return false;
  bool moved = false;
  for (;;) {
    ssize_t n = pipe ? ::splice(STDIN_FILENO, nullptr, fd, nullptr, kCopyBlock, SPLICE_F_MOVE)
                     : ::copy_file_range(STDIN_FILENO, nullptr, fd, nullptr, kCopyBlock, 0);
    if (n > 0) {
      moved = true;
      continue;
    }
    if (n == 0) return true;
    if (errno == EINTR) continue;
    if (!moved && (errno == EINVAL || errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP)) return false;
    throw EStreamError("Cannot write the temporary file: " + SysErrorMessage(errno));
  }
}

// Copies all of standard input into fd; answers the number of bytes the
// DOS conversion could not carry over exactly.
size_t CopyInput(int fd, bool dosConvert) {
  if (!dosConvert && CopyInKernel(fd)) return 0;
  std::unique_ptr<char[]> block(new char[kCopyBlock]);
  std::array<bool, 256> lossy{};
  if (dosConvert) lossy = OemBytesWithoutAnsi();
  size_t unmapped = 0;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, block.get(), kCopyBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EStreamError("Cannot read the input: " + SysErrorMessage(errno));
    if (n == 0) return unmapped;
    std::string_view bytes(block.get(), static_cast<size_t>(n));
    if (!dosConvert) {
      WriteAll(fd, bytes.data(), bytes.size());
      continue;
    }
    for (unsigned char c : bytes) unmapped += lossy[c];
    std::string converted = OemToAnsi(bytes);
    WriteAll(fd, converted.data(), converted.size());
  }
}

void StartViewer(const std::string& fileName, bool temporary, const std::vector<std::string>& extras) {
  StartInNewSession(ViewerArguments(SiblingProgram(kViewerProgram), fileName, temporary, extras));
}

int ShowFile(const std::string& programName, const TPipsterOptions& options) {
  int fd = ::open(options.FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(programName, "No data input");
  ::close(fd);
  try {
    StartViewer(options.FileName, false, options.ExtraParameters);
  } catch (const Exception& e) {
    return Fail(programName, e.Message());
  }
  return 0;
}

int ShowInput(const std::string& programName, const TPipsterOptions& options) {
  if (::fcntl(STDIN_FILENO, F_GETFL) < 0) return Fail(programName, "No data input");
  // Reading a terminal would wait for typing the user never meant to do.
  if (::isatty(STDIN_FILENO)) return Fail(programName, "Cannot read console!");
  std::string tempName;
  try {
    tempName = MakeGuardedTempFile();
  } catch (const Exception& e) {
    return Fail(programName, e.Message());
  }
  try {
    // mkstemp made the file with mode 0600 in a folder where nobody else
    // may replace it; O_NOFOLLOW guards against a link put in its place.
    int fd = ::open(tempName.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw EStreamError("Cannot open the temporary file: " + SysErrorMessage(errno));
    size_t unmapped;
    try {
      unmapped = CopyInput(fd, options.DosConvert);
    } catch (...) {
      ::close(fd);
      throw;
    }
    if (::close(fd) != 0) throw EStreamError("Cannot write the temporary file: " + SysErrorMessage(errno));
    if (unmapped > 0)
      std::fprintf(stderr, "Note: %zu characters have no equivalent in code page %d and were replaced.\n",
                   unmapped, AnsiCodePage().Number());
    StartViewer(tempName, true, options.ExtraParameters);
  } catch (const Exception& e) {
    ReleaseTempFile(true);
    return Fail(programName, e.Message());
  }
  // The file belongs to the viewer now.
  ReleaseTempFile(false);
  return 0;
}

}  // namespace

int RunPipster(const std::string& programName, const std::vector<std::string>& args) {
  TPipsterOptions options = ParsePipsterArguments(args, [](const std::string& name) {
    struct stat st;
    return ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  });
  if (options.Help) {
    PrintHelp(programName);
    return 0;
  }
  if (options.Version) {
    std::printf("pipster %s\n", QUILL_VERSION);
    return 0;
  }
  return options.FileName.empty() ? ShowInput(programName, options) : ShowFile(programName, options);
}

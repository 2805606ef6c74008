/*
 * Runs a child process with posix_spawn, as the leader of its own process group. It can feed the
 * child input and capture its output and error streams through non-blocking pipes, and callers can
 * poll, wait for, kill or detach it. Start spawns the child and keeps the parent's ends of the
 * pipes and, where available, a pidfd. Poll is the one step that reads the pipes, writes pending
 * input and notices the exit through waitid with WNOWAIT. Once the pipes end, or a grace period
 * after the exit runs out, it reaps the child. Wait repeats Poll until a deadline, and Kill and
 * Detach end a run early.
 */
#include "platform/ProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/Format.h"
#include "platform/MemoryAdvice.h"

// Passed to posix_spawnp, so the child inherits this process's environment.
extern char** environ;

namespace {

constexpr size_t kReadChunk = 64 * 1024;
// A larger pipe means fewer wake-ups per megabyte for a fast writer.
constexpr int kPipeSize = 1 << 20;
// Reads per pipe per round, so one busy pipe cannot starve the others.
constexpr int kReadsPerRound = 16;

using Clock = std::chrono::steady_clock;

// The first buffer a capture grows into holds 1 MiB.
constexpr size_t kFirstReserve = size_t{1} << 20;

// Room for `extra` more bytes. A growing capture moves to a buffer twice as
// large, asked to be backed by huge pages before anything is written into
// it: filling 100 MB then costs a few hundred page faults, not 50,000.
void ReserveCapture(std::string& text, size_t extra) {
  size_t need = text.size() + extra;
  if (need <= text.capacity()) return;
  std::string grown;
  // Capacity at least doubles: a full 1 MiB capture that receives 64 KiB more moves to a 2 MiB
  // buffer, so copying stays proportional to the total captured.
  grown.reserve(std::max({need, text.capacity() * 2, kFirstReserve}));
  // The advice comes before the append, so the pages are first touched after it.
  AdviseHugePages(grown.data(), grown.capacity());
  grown.append(text);
  text.swap(grown);
}

void IgnoreSigpipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    // Only a default disposition is replaced, so a handler set elsewhere is kept. With SIGPIPE
    // ignored, writing to a child that closed its input fails with EPIPE instead of ending this
    // process. call_once makes this run once even when threads spawn at the same time.
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      ::sigemptyset(&ignore.sa_mask);
      ::sigaction(SIGPIPE, &ignore, nullptr);
    }
  });
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void SetNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// A pipe whose both ends are close-on-exec; [0] reads, [1] writes.
struct TPipe {
  int fd[2] = {-1, -1};
  TPipe() {
    // Close-on-exec keeps these ends out of children spawned by other threads; the child receives
    // its own end through dup2, whose copy lacks that flag.
    if (::pipe2(fd, O_CLOEXEC) != 0) throw EProcessError(Format("Cannot create a pipe: %s", std::strerror(errno)));
  }
  ~TPipe() {
    CloseFd(fd[0]);
    CloseFd(fd[1]);
  }
  // Takes ownership of one end, so the destructor no longer closes it.
  int Take(int end) {
    int result = fd[end];
    fd[end] = -1;
    return result;
  }
};

int OpenDevNull() {
  int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (fd < 0) throw EProcessError(Format("Cannot open /dev/null: %s", std::strerror(errno)));
  return fd;
}

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  // Without pidfd support this answers -1, and Poll then falls back to checking every 10 ms.
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));  // close-on-exec by definition
  return fd >= 0 ? fd : -1;
#else
  (void)pid;
  return -1;
#endif
}

int ExitCodeOf(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return info.si_status;
  // A child killed by signal 9 reports 137.
  return 128 + info.si_status;  // killed or dumped, as shells report it
}

// The child's standard descriptors: each a descriptor of ours to duplicate.
struct TChildStdio {
  int in = -1, out = -1, err = -1;
};

pid_t Spawn(const std::vector<std::string>& arguments, const std::string& folder, const TChildStdio& stdio) {
  if (arguments.empty() || arguments[0].empty()) throw EProcessError("Cannot execute an empty command");
  IgnoreSigpipe();
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  // The strings in `arguments` outlive the spawn call; the const_cast only fits the argv type.
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attributes);
  ::posix_spawn_file_actions_adddup2(&actions, stdio.in, 0);
  ::posix_spawn_file_actions_adddup2(&actions, stdio.out, 1);
  ::posix_spawn_file_actions_adddup2(&actions, stdio.err, 2);
  // The folder change happens in the child before exec; if it fails, the spawn fails with that
  // error.
  if (!folder.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // Whatever another part of the program opened without close-on-exec.
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  // The child starts with no blocked signals and default dispositions for every signal, which
  // undoes the ignored SIGPIPE. setpgroup 0 makes it the leader of a new group, so Kill can signal
  // the whole group through -pid.
  sigset_t none, all;
  ::sigemptyset(&none);
  ::sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  ::posix_spawnattr_setpgroup(&attributes, 0);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  int error = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    std::string reason = std::strerror(error);
    // ENOENT can also come from a missing folder, so the folder is checked to name the right
    // cause.
    if (error == ENOENT && !folder.empty() && ::access(folder.c_str(), X_OK) != 0)
      reason = Format("the folder \"%s\" does not exist", folder);
    throw EProcessError(Format("Cannot execute \"%s\": %s", arguments[0], reason));
  }
  return pid;
}

// Reads a pipe that nobody wants into nothing until its end, then reaps.
void DrainAndReap(pid_t pid, std::vector<int> fds) {
  std::vector<char> scratch(kReadChunk);
  while (!fds.empty()) {
    std::vector<pollfd> polls;
    for (int fd : fds) polls.push_back({fd, POLLIN, 0});
    // Any poll failure other than EINTR abandons draining; the descriptors are closed below either
    // way.
    if (::poll(polls.data(), polls.size(), -1) < 0 && errno != EINTR) break;
    // Walking backwards lets erase remove an entry without shifting entries not yet visited.
    for (size_t i = polls.size(); i-- > 0;) {
      if (!polls[i].revents) continue;
      ssize_t n = ::read(polls[i].fd, scratch.data(), scratch.size());
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        ::close(fds[i]);
        fds.erase(fds.begin() + static_cast<long>(i));
      }
    }
  }
  for (int fd : fds) ::close(fd);
  // A blocking wait, so the child does not linger as a zombie after it ends.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

TProcessRunner::TProcessRunner(TProcessOptions options) : options_(std::move(options)) {}

TProcessRunner::~TProcessRunner() {
  // An unfinished child is killed with its whole group before the descriptors close.
  if (pid_ > 0 && !finished_) Kill();
  closeAll();
}

void TProcessRunner::Start() {
  if (Started()) throw EProcessError("The process was already started");
  int devNull = OpenDevNull();
  // Closes devNull on every exit from Start, Spawn's exceptions included; the child has its own
  // copies after dup2.
  struct TCloseOnReturn {
    int& fd;
    ~TCloseOnReturn() { CloseFd(fd); }
  } closeDevNull{devNull};

  TChildStdio stdio{devNull, devNull, devNull};
  // Every pipe is created even if unused. Ends not taken are closed when Start returns, including
  // the child's write ends, so reads see end of file once the child and its descendants close
  // theirs.
  TPipe inputPipe, outputPipe, errorsPipe;
  if (options_.Input != TChildInput::Null) stdio.in = inputPipe.fd[0];
  if (options_.Output == TChildOutput::Capture) {
    stdio.out = outputPipe.fd[1];
    ::fcntl(outputPipe.fd[0], F_SETPIPE_SZ, kPipeSize);  // a hint; the default size works too
  }
  if (options_.Errors == TChildOutput::Capture) stdio.err = errorsPipe.fd[1];
  // Errors are merged only into a captured output; otherwise they go to /dev/null.
  if (options_.Errors == TChildOutput::MergeIntoOutput && options_.Output == TChildOutput::Capture)
    stdio.err = outputPipe.fd[1];

  startTime_ = Clock::now();
  pid_ = Spawn(options_.Arguments, options_.Folder, stdio);
  pidFd_ = OpenPidFd(pid_);
  if (options_.Input != TChildInput::Null) inputFd_ = inputPipe.Take(1);
  if (options_.Output == TChildOutput::Capture) outputFd_ = outputPipe.Take(0);
  if (options_.Errors == TChildOutput::Capture) errorsFd_ = errorsPipe.Take(0);
  for (int fd : {outputFd_, errorsFd_}) if (fd >= 0) SetNonBlocking(fd);
  if (options_.Input == TChildInput::Data) {
    SetNonBlocking(inputFd_);
    // The first write is tried at once; Poll writes the rest as the pipe drains.
    serveInput();
  }
}

std::vector<int> TProcessRunner::WatchDescriptors() const {
  std::vector<int> fds;
  for (int fd : {outputFd_, errorsFd_})
    if (fd >= 0) fds.push_back(fd);
  // The pidfd is listed only until the exit is seen, because checkExited closes it.
  if (pidFd_ >= 0 && !exited_) fds.push_back(pidFd_);
  return fds;
}

void TProcessRunner::CloseInput() { CloseFd(inputFd_); }

void TProcessRunner::serveInput() {
  if (options_.Input != TChildInput::Data || inputFd_ < 0) return;
  const std::string& data = options_.InputData;
  // Writes go in 64 KiB chunks until the pipe is full (EAGAIN). Once all data is written, or the
  // child stops reading, the pipe is closed so the child sees end of input.
  while (inputWritten_ < data.size()) {
    ssize_t n = ::write(inputFd_, data.data() + inputWritten_, std::min(data.size() - inputWritten_, kReadChunk));
    if (n > 0) {
      inputWritten_ += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    break;  // EPIPE: the child no longer reads
  }
  CloseFd(inputFd_);
}

void TProcessRunner::readPipe(int& fd, std::string& into, bool& truncated) {
  char buffer[kReadChunk];
  for (int round = 0; round < kReadsPerRound && fd >= 0; ++round) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      // With a limit of 100, 90 bytes held and 30 read, 10 are kept and truncated is set. Reading
      // goes on, so the child never blocks on a full pipe.
      size_t room = options_.CaptureLimit > into.size() ? options_.CaptureLimit - into.size() : 0;
      size_t kept = std::min(room, static_cast<size_t>(n));
      ReserveCapture(into, kept);
      into.append(buffer, kept);
      if (kept < static_cast<size_t>(n)) truncated = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    // At end of file or a read error the descriptor closes, which is how the loops learn that a
    // pipe is done.
    CloseFd(fd);  // end of file or a read error
  }
}

void TProcessRunner::checkExited() {
  if (exited_ || pid_ <= 0) return;
  siginfo_t info{};
  // WNOWAIT leaves the child a zombie, so its pid (the group's id) stays
  // reserved until the pipes are done and Kill can still reach the group.
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return;
  // waitid with WNOHANG leaves si_pid zero when the child has not exited yet.
  if (info.si_pid != pid_) return;
  exited_ = true;
  exitTime_ = Clock::now();
  // A killed run keeps kKilledExitCode.
  if (!killed_) exitCode_ = ExitCodeOf(info);
  CloseFd(pidFd_);
}

void TProcessRunner::reap() {
  if (pid_ <= 0) return;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  if (exitCode_ < 0 && !killed_)
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  pid_ = -1;
}

void TProcessRunner::finishIfDone() {
  if (!exited_ || finished_) return;
  // A descendant that inherited a pipe can keep it open after the child exits. Once PipeGraceMs
  // has passed since the exit, the pipes are closed anyway, and pipesLeftOpen_ records it.
  if (outputFd_ >= 0 || errorsFd_ >= 0) {
    if (Clock::now() - exitTime_ < std::chrono::milliseconds(options_.PipeGraceMs)) return;
    pipesLeftOpen_ = true;
    CloseFd(outputFd_);
    CloseFd(errorsFd_);
  }
  CloseFd(inputFd_);
  reap();
  finished_ = true;
}

bool TProcessRunner::Poll(int timeoutMs) {
  // After Detach, pid_ is -1 and finished_ is true, so this answers true.
  if (finished_ || pid_ <= 0) return finished_;
  if (exited_) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    exitTime_ + std::chrono::milliseconds(options_.PipeGraceMs) - Clock::now())
                    .count();
    left = std::max<long long>(left, 0);
    // With a 500 ms grace, an exit 200 ms ago and a timeout of -1, poll waits at most 300 ms.
    timeoutMs = timeoutMs < 0 ? static_cast<int>(left) : std::min<int>(timeoutMs, static_cast<int>(left));
  } else if (pidFd_ < 0 && (timeoutMs < 0 || timeoutMs > 10)) {
    timeoutMs = 10;  // no pidfd: the child's end is noticed by looking
  }

  std::vector<pollfd> polls;
  for (int fd : {outputFd_, errorsFd_})
    if (fd >= 0) polls.push_back({fd, POLLIN, 0});
  if (pidFd_ >= 0 && !exited_) polls.push_back({pidFd_, POLLIN, 0});
  bool writing = options_.Input == TChildInput::Data && inputFd_ >= 0;
  if (writing) polls.push_back({inputFd_, POLLOUT, 0});

  if (!polls.empty()) {
    int ready = ::poll(polls.data(), polls.size(), timeoutMs);
    // EINTR is tolerated: the reads below are non-blocking and simply find nothing.
    if (ready < 0 && errno != EINTR) throw EProcessError(Format("Waiting for the process failed: %s", std::strerror(errno)));
  }
  if (outputFd_ >= 0) readPipe(outputFd_, output_, outputTruncated_);
  if (errorsFd_ >= 0) readPipe(errorsFd_, errors_, errorsTruncated_);
  if (writing) serveInput();
  checkExited();
  // Input left unwritten after the exit has no reader, so the pipe is closed.
  if (exited_ && options_.Input == TChildInput::Data) CloseFd(inputFd_);
  finishIfDone();
  return finished_;
}

bool TProcessRunner::Wait(int timeoutMs) {
  // For a negative timeout the deadline is unused, and each Poll waits with -1.
  auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  while (!finished_ && pid_ > 0) {
    int left = -1;
    if (timeoutMs >= 0) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (ms <= 0) {
        // One non-blocking Poll at the deadline collects what arrived during the last wait.
        Poll(0);
        break;
      }
      left = static_cast<int>(ms);
    }
    Poll(left);
  }
  return finished_;
}

void TProcessRunner::Kill() {
  if (pid_ <= 0 || finished_) return;
  // The leader is at most a zombie here, so its pid still names the group.
  ::kill(-pid_, SIGKILL);
  killed_ = true;
  exitCode_ = kKilledExitCode;
  if (!exited_) {
    siginfo_t info{};
    // The wait blocks until SIGKILL takes effect. WNOWAIT keeps the zombie, so the group id stays
    // reserved until reap.
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    exited_ = true;
    exitTime_ = Clock::now();
    CloseFd(pidFd_);
  }
  // What the group wrote before it died is still in the pipes.
  if (outputFd_ >= 0) readPipe(outputFd_, output_, outputTruncated_);
  if (errorsFd_ >= 0) readPipe(errorsFd_, errors_, errorsTruncated_);
  if (outputFd_ >= 0 || errorsFd_ >= 0) {
    auto end = Clock::now() + std::chrono::milliseconds(options_.PipeGraceMs);
    // The pipes are read every 20 ms until they end or the grace period runs out.
    while ((outputFd_ >= 0 || errorsFd_ >= 0) && Clock::now() < end) {
      std::vector<pollfd> polls;
      for (int fd : {outputFd_, errorsFd_})
        if (fd >= 0) polls.push_back({fd, POLLIN, 0});
      ::poll(polls.data(), polls.size(), 20);
      if (outputFd_ >= 0) readPipe(outputFd_, output_, outputTruncated_);
      if (errorsFd_ >= 0) readPipe(errorsFd_, errors_, errorsTruncated_);
    }
    if (outputFd_ >= 0 || errorsFd_ >= 0) pipesLeftOpen_ = true;
  }
  CloseFd(outputFd_);
  CloseFd(errorsFd_);
  CloseFd(inputFd_);
  reap();
  finished_ = true;
}

void TProcessRunner::Detach() {
  if (pid_ <= 0 || finished_) return;
  CloseFd(inputFd_);  // the child sees the end of its input
  CloseFd(pidFd_);
  std::vector<int> fds;
  for (int* fd : {&outputFd_, &errorsFd_})
    if (*fd >= 0) {
      fds.push_back(*fd);
      *fd = -1;
    }
  // The thread owns the pipes and the pid from here on; pid_ of -1 makes the destructor, Kill and
  // Poll leave the child alone.
  std::thread(DrainAndReap, pid_, std::move(fds)).detach();
  pid_ = -1;
  finished_ = true;
}

void TProcessRunner::closeAll() {
  CloseFd(pidFd_);
  CloseFd(outputFd_);
  CloseFd(errorsFd_);
  CloseFd(inputFd_);
}

double TProcessRunner::ElapsedSeconds() const {
  if (!Started()) return 0;
  // Elapsed time stops growing once the exit is seen.
  auto end = exited_ ? exitTime_ : Clock::now();
  return std::chrono::duration<double>(end - startTime_).count();
}

void StartDetached(const std::vector<std::string>& arguments, const std::string& folder) {
  int devNull = OpenDevNull();
  pid_t pid;
  try {
    pid = Spawn(arguments, folder, {devNull, devNull, devNull});
  } catch (...) {
    ::close(devNull);
    throw;
  }
  ::close(devNull);
  // The thread has no pipes to drain; it only reaps the child when it ends.
  std::thread(DrainAndReap, pid, std::vector<int>{}).detach();
}

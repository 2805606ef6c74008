#pragma once
// Runs a program as a child process: from an argument vector (never through
// a shell), in a folder, in a process group of its own, with standard input
// from data, from /dev/null or from a pipe the caller writes, and with its
// standard output and standard error captured, merged or sent to /dev/null.
//
// The runner never blocks on one pipe while another fills: every round polls
// all of them together with the child's pidfd and reads 64 KiB at a time, so
// a caller can wait for the whole run (Wait) or drive it from its own event
// loop (WatchDescriptors, Poll). After the child ends its pipes are read to
// their end; descendants that keep them open longer than the grace period
// are cut off, and what arrived is kept (PipesLeftOpen). Captured text is
// capped; the pipe is still drained past the cap (OutputTruncated).
//
// Every descriptor the runner makes is close-on-exec, and a child gets only
// 0, 1 and 2. Every child is reaped: by the runner, or by a background
// reaper when the caller lets a running child go (Detach, StartDetached).
// SIGPIPE is ignored in this process; a child gets it back at its default.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/Exceptions.h"

class EProcessError : public Exception {
public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EProcessError"; }
};

enum class TChildInput { Null, Data, Pipe };

// What becomes of one output stream of the child.
enum class TChildOutput {
  Discard,          // /dev/null
  Capture,          // a pipe of its own, read into Output() or Errors()
  MergeIntoOutput,  // standard error only: the same pipe as standard output
};

constexpr size_t kDefaultCaptureLimit = size_t{256} << 20;
constexpr int kDefaultPipeGraceMs = 300;
// The exit code reported for a child the runner killed.
constexpr int kKilledExitCode = 254;

struct TProcessOptions {
  // [0] is the program: a name looked up on PATH, or a path containing "/"
  // (a relative one is taken from Folder).
  std::vector<std::string> Arguments;
  std::string Folder;  // empty: the current folder
  TChildInput Input = TChildInput::Null;
  std::string InputData;  // with TChildInput::Data
  TChildOutput Output = TChildOutput::Capture;
  TChildOutput Errors = TChildOutput::Discard;
  size_t CaptureLimit = kDefaultCaptureLimit;  // per stream
  int PipeGraceMs = kDefaultPipeGraceMs;
};

class TProcessRunner {
public:
  explicit TProcessRunner(TProcessOptions options);
  // A child still running is killed with its group; the child is reaped.
  ~TProcessRunner();
  TProcessRunner(const TProcessRunner&) = delete;
  TProcessRunner& operator=(const TProcessRunner&) = delete;

  // Raises EProcessError ("Cannot execute \"prog\": reason") when the
  // program cannot be started (not found, not executable, bad folder).
  void Start();

  // One round: waits up to timeoutMs (-1: without limit) until a pipe or the
  // child is ready, then serves what is ready. Answers Finished().
  bool Poll(int timeoutMs);
  // Rounds until Finished() or timeoutMs passed (-1: without limit).
  bool Wait(int timeoutMs = -1);

  bool Started() const { return pid_ > 0 || finished_; }
  // The child ended (its pipes may still be read).
  bool Exited() const { return exited_; }
  // The child ended, was reaped and its pipes are read to their end.
  bool Finished() const { return finished_; }

  // Kills the child's whole process group with SIGKILL, reads what is left
  // in the pipes and reaps the child; ExitCode() is then kKilledExitCode.
  void Kill();
  // Lets a running child go on: a background thread drains its pipes and
  // reaps it. The runner no longer knows the child and reports Finished().
  void Detach();

  pid_t Pid() const { return pid_; }
  // The exit code once the child ended, -1 before; a child ended by a
  // signal reports 128 + the signal, one killed by Kill() kKilledExitCode.
  int ExitCode() const { return exitCode_; }
  bool Killed() const { return killed_; }

  // The descriptors an event loop watches for readability; after one is
  // ready, Poll(0) serves it. The list changes as pipes close.
  std::vector<int> WatchDescriptors() const;
  // With TChildInput::Pipe: the write end (non-blocking is up to the caller),
  // and closing it, which the child sees as the end of its input.
  int InputDescriptor() const { return inputFd_; }
  void CloseInput();

  const std::string& Output() const { return output_; }
  const std::string& Errors() const { return errors_; }
  std::string TakeOutput() { return std::move(output_); }
  bool OutputTruncated() const { return outputTruncated_; }
  bool ErrorsTruncated() const { return errorsTruncated_; }
  // The child ended but descendants held its pipes past the grace period.
  bool PipesLeftOpen() const { return pipesLeftOpen_; }
  // Seconds from the start to the end of the child (or to now while it runs).
  double ElapsedSeconds() const;

private:
  void serveInput();
  void readPipe(int& fd, std::string& into, bool& truncated);
  void checkExited();
  void finishIfDone();
  void reap();
  void closeAll();

  TProcessOptions options_;
  pid_t pid_ = -1;
  int pidFd_ = -1;
  int outputFd_ = -1;
  int errorsFd_ = -1;
  int inputFd_ = -1;
  size_t inputWritten_ = 0;
  bool exited_ = false;
  bool finished_ = false;
  bool killed_ = false;
  bool pipesLeftOpen_ = false;
  bool outputTruncated_ = false;
  bool errorsTruncated_ = false;
  int exitCode_ = -1;
  std::string output_;
  std::string errors_;
  std::chrono::steady_clock::time_point startTime_{};
  std::chrono::steady_clock::time_point exitTime_{};
};

// Starts a program that nobody waits for: input and outputs on /dev/null,
// a process group of its own, reaped in the background. Raises
// EProcessError as Start does.
void StartDetached(const std::vector<std::string>& arguments, const std::string& folder);

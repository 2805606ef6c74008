#pragma once
// Runs a tool and captures what it writes (standard error merged into
// standard output, as compilers report there) while the program's event
// loop goes on. Waiting is driven by the runner's descriptors, never by
// sleeping.
#include <string>
#include <vector>

class QWidget;

constexpr int kDefaultCaptureWaitMs = 20000;

struct TCaptureResult {
  bool Started = false;
  std::string Error;  // why the tool did not start
  std::string Text;   // the captured bytes, unchanged, with any notes appended
  int ExitCode = -1;
  bool TimedOut = false;
};

// Waits at most waitMs (0: kDefaultCaptureWaitMs); then asks
// "Timeout %fs have expired!\nKill the production process?": No waits as
// long again, Yes kills the tool's process group (exit code 254) and
// appends "!Timeout after %f s!". Esc, or the end of `guard` while the tool
// runs, stops waiting with EAbort and lets the tool run on (reaped later).
TCaptureResult RunAndCapture(const std::vector<std::string>& arguments, const std::string& folder, int waitMs,
                             QWidget* guard);

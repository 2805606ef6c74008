/*
 * Drives RunIdleWork from zero-interval Qt single-shot timers; slicePending keeps at most one
 * queued, and runSlice clears it first so a slice that leaves work can queue the next.
 */
#include "highlight/IdleWorkTimer.h"

#include <QCoreApplication>
#include <QTimer>

#include "highlight/IdleWork.h"

namespace {

bool slicePending = false;

void runSlice();

void queueSlice() {
  if (slicePending) return;
  slicePending = true;
  QTimer::singleShot(0, QCoreApplication::instance(), runSlice);
}

void runSlice() {
  slicePending = false;
  if (RunIdleWork(std::chrono::steady_clock::now() + kIdleWorkSlice)) queueSlice();
}

}  // namespace

void InstallIdleWorkTimer() {
  static bool installed = false;
  if (installed || !QCoreApplication::instance()) return;
  installed = true;
  SetIdleWorkWaker(queueSlice);
}

#pragma once
// Work the program does while it waits for input: a highlighter reads on
// through a long text after the first screen is shown, so that later
// screens, searches for declarations and outlines find the text analysed.
//
// Workers ask for time with ScheduleIdleWork; whatever runs the program's
// event loop calls RunIdleWork in short slices while any work is pending,
// after it was woken (SetIdleWorkWaker). Without a waker nothing runs in
// the background and workers do their work when it is asked for.
// Single-threaded: everything here runs on the user-interface thread.
#include <chrono>
#include <functional>

class TIdleWorker {
public:
  // Works until the deadline at most; answers whether work remains.
  virtual bool IdleWork(std::chrono::steady_clock::time_point deadline) = 0;

protected:
  ~TIdleWorker() = default;
};

// Adds the worker to the pending ones (once) and wakes the loop.
void ScheduleIdleWork(TIdleWorker& worker);
// Removes the worker, as a worker must before it goes.
void CancelIdleWork(TIdleWorker& worker);
// Runs the pending workers in turn until the deadline or until none has
// work left; answers whether work remains.
bool RunIdleWork(std::chrono::steady_clock::time_point deadline);
bool IdleWorkPending();
// Called when work is scheduled while none was pending.
void SetIdleWorkWaker(std::function<void()> waker);

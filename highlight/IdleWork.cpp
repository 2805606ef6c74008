/*
 * Keeps one process-wide queue of idle workers and serves them round-robin. ScheduleIdleWork adds
 * a worker and wakes the loop only when the queue was empty. RunIdleWork gives the workers their
 * turns in order, and a worker leaves when it answers false or is cancelled.
 */
#include "highlight/IdleWork.h"

#include <algorithm>
#include <vector>

namespace {

struct TIdleQueue {
  std::vector<TIdleWorker*> workers;
  size_t next = 0;  // the worker whose turn is next, so that all advance
  std::function<void()> waker;
};

TIdleQueue& queue() {
  static TIdleQueue q;
  return q;
}

}  // namespace

void ScheduleIdleWork(TIdleWorker& worker) {
  TIdleQueue& q = queue();
  if (std::find(q.workers.begin(), q.workers.end(), &worker) != q.workers.end()) return;
  const bool wasIdle = q.workers.empty();
  q.workers.push_back(&worker);
  if (wasIdle && q.waker) q.waker();
}

void CancelIdleWork(TIdleWorker& worker) {
  TIdleQueue& q = queue();
  auto it = std::find(q.workers.begin(), q.workers.end(), &worker);
  if (it == q.workers.end()) return;
  const size_t index = static_cast<size_t>(it - q.workers.begin());
  q.workers.erase(it);
  // Keeps next on the same worker: with [A, B, C] and next 2 (C), cancelling A leaves [B, C] and
  // next 1.
  if (index < q.next) --q.next;
}

bool RunIdleWork(std::chrono::steady_clock::time_point deadline) {
  TIdleQueue& q = queue();
  while (!q.workers.empty()) {
    if (q.next >= q.workers.size()) q.next = 0;
    TIdleWorker* worker = q.workers[q.next];
    // The worker may cancel itself or others while it works.
    const bool more = worker->IdleWork(deadline);
    // Found again because the turn may have changed the queue; the deadline is checked only after
    // a turn, so each call runs at least one worker.
    auto it = std::find(q.workers.begin(), q.workers.end(), worker);
    if (it != q.workers.end()) {
      if (!more)
        CancelIdleWork(*worker);
      else
        q.next = static_cast<size_t>(it - q.workers.begin()) + 1;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  return !q.workers.empty();
}

bool IdleWorkPending() { return !queue().workers.empty(); }

void SetIdleWorkWaker(std::function<void()> waker) {
  queue().waker = std::move(waker);
  if (queue().waker && IdleWorkPending()) queue().waker();
}

/*
 * Keeps the registered timers in a singly linked list of records, newest first, owned through
 * unique_ptr. Each record is mapped to a Qt timer of this object while a window is bound. run and
 * halt start and stop the Qt timer of one record. SetWindow halts every record and then restarts
 * them all under the new binding. Qt timer events are matched to a record by its Qt timer id and
 * routed through TimerMessage, which removes a one-shot record before calling back.
 */
#include "view/WinTimer.h"

#include <QTimerEvent>

#include <cstdlib>

TWinTimer::TWinTimer(QObject* parent) : QObject(parent) {}

TWinTimer::~TWinTimer() {
  SetWindow(nullptr);
  // A long chain is unlinked iteratively rather than by recursive destructors.
  while (first_) first_ = std::move(first_->next);
}

TWinTimer::Record* TWinTimer::find(uint32_t id) const {
  for (Record* r = first_.get(); r; r = r->next.get())
    if (r->id == id) return r;
  return nullptr;
}

void TWinTimer::run(Record& r) {
  if (!window_ || r.running) return;
  // The magnitude is taken because one-shot intervals are stored negative. The Qt timer itself
  // always repeats; TimerMessage ends a one-shot. startTimer answers 0 on failure, which leaves
  // the record registered but not running.
  r.qtTimer = startTimer(std::abs(r.interval), Qt::PreciseTimer);
  r.running = r.qtTimer != 0;
}

void TWinTimer::halt(Record& r) {
  if (r.running) killTimer(r.qtTimer);
  r.running = false;
  r.qtTimer = 0;
}

void TWinTimer::SetWindow(QObject* window) {
  if (window == window_) return;
  for (Record* r = first_.get(); r; r = r->next.get()) halt(*r);
  window_ = window;
  for (Record* r = first_.get(); r; r = r->next.get()) run(*r);
}

bool TWinTimer::StartTimer(uint32_t id, int32_t interval, bool oneShot, TTimerCallback callback, void* data) {
  if (!callback || id == 0) return false;
  StopTimer(id);
  // For example 0 becomes 10 and -5 becomes 5. -20 becomes -10, which the std::max below turns
  // into 1 ms.
  if (interval <= 0) interval += 10;
  auto r = std::make_unique<Record>();
  r->id = id;
  r->interval = oneShot ? -std::max(interval, 1) : std::max(interval, 1);
  r->callback = std::move(callback);
  r->data = data;
  r->next = std::move(first_);
  first_ = std::move(r);
  run(*first_);
  return first_->running;
}

bool TWinTimer::StopTimer(uint32_t id) {
  // Walking the owning links rather than the records lets the head and an inner record be unlinked
  // by the same assignment. Replacing the link destroys the removed record.
  for (std::unique_ptr<Record>* link = &first_; *link; link = &(*link)->next) {
    if ((*link)->id != id) continue;
    halt(**link);
    *link = std::move((*link)->next);
    return true;
  }
  return false;
}

bool TWinTimer::IsActive(uint32_t id) const {
  const Record* r = find(id);
  return r && r->running;
}

bool TWinTimer::TimerMessage(uint32_t id) {
  Record* r = find(id);
  if (!r || !r->running) return false;
  // Copied out: a one-shot record goes before its callback runs, and any
  // callback may stop or replace its own timer.
  TTimerCallback callback = r->callback;
  void* data = r->data;
  if (r->interval < 0) StopTimer(id);
  callback(data, this, id);
  return true;
}

void TWinTimer::timerEvent(QTimerEvent* event) {
  for (Record* r = first_.get(); r; r = r->next.get()) {
    // A stopped record has qtTimer 0, so only running records are compared. An id not found falls
    // through to QObject's handling.
    if (r->running && r->qtTimer == event->timerId()) {
      TimerMessage(r->id);
      return;
    }
  }
  QObject::timerEvent(event);
}

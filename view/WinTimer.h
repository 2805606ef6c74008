#pragma once
// TWinTimer: several timers of one window under identifiers of their own,
// one-shot or repeating, each with its callback. The view keeps one for its
// automatic scrolling, panning steps, delayed click, drag start and middle
// button pause. Timers registered while no window is bound start when one is.
// On Linux the "window" is the QObject whose timer events carry the ticks;
// the view binds its timer object while it exists.
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

class TWinTimer : public QObject {
public:
  // Called with the data given at the start and the timer's identifier.
  using TTimerCallback = std::function<void(void* data, TWinTimer* timer, uint32_t id)>;

  explicit TWinTimer(QObject* parent = nullptr);
  ~TWinTimer() override;

  // Binds the timers to a window (any non-null value) or unbinds them
  // (null): unbinding stops every running timer, binding starts every
  // registered one with its interval.
  void SetWindow(QObject* window);
  QObject* Window() const { return window_; }

  // Registers a timer under `id`, replacing one with the same identifier. An
  // interval of 0 or less gets 10 ms added. Refuses a missing callback or
  // identifier 0 (false, nothing registered); answers whether the timer runs
  // now (false: it waits for a window).
  bool StartTimer(uint32_t id, int32_t interval, bool oneShot, TTimerCallback callback, void* data = nullptr);
  // Removes the timer; false when there was none.
  bool StopTimer(uint32_t id);
  bool IsActive(uint32_t id) const;

  // A tick of the timer `id`: a one-shot timer is removed first, then its
  // callback runs. False when no running timer has the identifier.
  bool TimerMessage(uint32_t id);

protected:
  void timerEvent(QTimerEvent* event) override;

private:
  struct Record {
    std::unique_ptr<Record> next;
    uint32_t id = 0;
    int32_t interval = 0;  // milliseconds, negative for one-shot
    bool running = false;
    int qtTimer = 0;
    TTimerCallback callback;
    void* data = nullptr;
  };
  Record* find(uint32_t id) const;
  void run(Record& r);
  void halt(Record& r);

  QObject* window_ = nullptr;
  std::unique_ptr<Record> first_;  // newest first
};

#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace quillet {

using Duration = std::chrono::milliseconds;

class Scheduler;

// A one-shot timer started by a Scheduler. Destroying or cancelling it before
// it fires means its callback never runs. The scheduler must outlive it.
class Timer {
 public:
  Timer() = default;
  ~Timer() { cancel(); }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  Timer(Timer&& other) noexcept;
  Timer& operator=(Timer&& other) noexcept;

  void cancel();
  // Started and neither fired nor cancelled.
  bool isActive() const { return fired_ && !*fired_; }

 private:
  friend class Scheduler;
  Timer(Scheduler* scheduler, std::uint64_t id, std::shared_ptr<bool> fired)
      : scheduler_(scheduler), id_(id), fired_(std::move(fired)) {}

  Scheduler* scheduler_ = nullptr;
  std::uint64_t id_ = 0;
  std::shared_ptr<bool> fired_;
};

// Time as the application sees it: a monotonic clock and one-shot timers whose
// callbacks run on the UI thread, never inside start(). Injected everywhere
// time matters, so tests drive it with a manual clock.
class Scheduler {
 public:
  virtual ~Scheduler();

  // Time since an arbitrary fixed start.
  virtual Duration now() const = 0;

  // Calls callback once, `delay` from now. An exception from it is logged.
  [[nodiscard]] Timer start(Duration delay, std::function<void()> callback);

  // Resumes the awaiting coroutine `delay` from now.
  QCoro::Task<> sleep(Duration delay);

 protected:
  using TimerId = std::uint64_t;
  virtual void startTimer(TimerId id, Duration delay, std::function<void()> callback) = 0;
  virtual void cancelTimer(TimerId id) = 0;

 private:
  friend class Timer;
  struct SleepAwaiter;
  TimerId nextId_ = 1;
};

}  // namespace quillet

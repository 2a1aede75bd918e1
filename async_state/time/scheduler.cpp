/*
 * Builds one-shot timers and coroutine sleeps on the two hooks a concrete scheduler supplies. A
 * handle and its wrapped callback share one flag, set by whichever comes first, firing or
 * cancelling, so the callback runs at most once.
 */
#include <async_state/time/scheduler.h>

#include <async_state/core/failure.h>

namespace quillet {

// The source loses its flag, so its destructor cancels nothing.
Timer::Timer(Timer&& other) noexcept
    : scheduler_(std::exchange(other.scheduler_, nullptr)), id_(other.id_), fired_(std::move(other.fired_)) {}

Timer& Timer::operator=(Timer&& other) noexcept {
  if (this != &other) {
    cancel();
    scheduler_ = std::exchange(other.scheduler_, nullptr);
    id_ = other.id_;
    fired_ = std::move(other.fired_);
  }
  return *this;
}

void Timer::cancel() {
  if (isActive()) {
    *fired_ = true;
    scheduler_->cancelTimer(id_);
  }
  scheduler_ = nullptr;
  fired_.reset();
}

Scheduler::~Scheduler() = default;

Timer Scheduler::start(Duration delay, std::function<void()> callback) {
  const TimerId id = nextId_++;
  auto fired = std::make_shared<bool>(false);
  // A negative delay counts as zero: -5 ms is due at once, but still not inside this call.
  startTimer(id, delay < Duration::zero() ? Duration::zero() : delay, [fired, callback = std::move(callback)] {
    if (*fired) {
      return;
    }
    *fired = true;
    guard(QStringLiteral("Timer callback"), callback, FailurePolicy::LogOnly);
  });
  return Timer(this, id, std::move(fired));
}

struct Scheduler::SleepAwaiter {
  Scheduler& scheduler;
  Duration delay;
  Timer* timer;  // in the sleeping coroutine's frame

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> sleeper) {
    *timer = scheduler.start(delay, [sleeper] { sleeper.resume(); });
  }
  void await_resume() const noexcept {}
};

QCoro::Task<> Scheduler::sleep(Duration delay) {
  // Lives in the coroutine frame, so destroying a sleeping task also cancels its wake-up.
  Timer timer;
  SleepAwaiter awaiter{*this, delay, &timer};
  co_await awaiter;
}

}  // namespace quillet

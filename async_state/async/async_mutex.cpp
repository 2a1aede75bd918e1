/*
 * Passes a lock between coroutines through shared state: a flag and a queue of suspended handles.
 * A free lock is taken without suspending; otherwise the caller queues until a release resumes it.
 * Nothing guards the flag or queue, so all use must stay on one thread.
 */
#include <async_state/async/async_mutex.h>

#include <async_state/core/log_sink.h>

namespace quillet {

struct AsyncMutex::Awaiter {
  std::shared_ptr<State> state;

  // Tests and takes the lock in one step, so no other coroutine can run in between.
  bool await_ready() const noexcept {
    if (!state->locked) {
      state->locked = true;
      return true;
    }
    return false;
  }
  // The lock is handed over by release(), which resumes this waiter.
  void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
  void await_resume() const noexcept {}
};

AsyncMutex::AsyncMutex() : state_(std::make_shared<State>()) {}

AsyncMutex::~AsyncMutex() {
  // Waiters stay suspended rather than resume into an owner that is going away.
  if (!state_->waiters.empty()) {
    logLine(LogLevel::Warning, QStringLiteral("Lock destroyed with waiters"), QString::number(state_->waiters.size()));
  }
}

QCoro::Task<AsyncMutexLock> AsyncMutex::lock() { return acquire(state_); }

// Static, with its own share of the state, so the frame doesn't depend on the mutex object.
QCoro::Task<AsyncMutexLock> AsyncMutex::acquire(std::shared_ptr<State> state) {
  Awaiter awaiter{state};
  co_await awaiter;
  co_return AsyncMutexLock(state);
}

std::optional<AsyncMutexLock> AsyncMutex::tryLock() {
  if (state_->locked) {
    return std::nullopt;
  }
  state_->locked = true;
  return AsyncMutexLock(state_);
}

bool AsyncMutex::isLocked() const { return state_->locked; }

std::size_t AsyncMutex::waiting() const { return state_->waiters.size(); }

void AsyncMutex::release(State& state) {
  if (state.waiters.empty()) {
    state.locked = false;
    return;
  }
  // Stays locked: ownership passes to the first waiter.
  const auto next = state.waiters.front();
  // Removed before resuming, because the waiter runs inside this call and may release or queue
  // again.
  state.waiters.pop_front();
  next.resume();
}

AsyncMutexLock& AsyncMutexLock::operator=(AsyncMutexLock&& other) noexcept {
  if (this != &other) {
    unlock();
    state_ = std::move(other.state_);
  }
  return *this;
}

void AsyncMutexLock::unlock() {
  // Emptying state_ first makes a repeated unlock do nothing.
  if (auto state = std::move(state_)) {
    AsyncMutex::release(*state);
  }
}

}  // namespace quillet

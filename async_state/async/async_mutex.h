#pragma once

#include <coroutine>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quillet {

class AsyncMutexLock;

// Asynchronous mutual exclusion for coroutines on one thread, handed to waiters
// strictly in the order they asked. Unlocking passes the lock straight to the
// next waiter and resumes it at once, so no later caller can overtake.
class AsyncMutex {
 public:
  AsyncMutex();
  ~AsyncMutex();
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  [[nodiscard]] QCoro::Task<AsyncMutexLock> lock();
  [[nodiscard]] std::optional<AsyncMutexLock> tryLock();

  bool isLocked() const;
  std::size_t waiting() const;

 private:
  friend class AsyncMutexLock;
  struct State {
    bool locked = false;
    std::deque<std::coroutine_handle<>> waiters;
  };
  struct Awaiter;

  static QCoro::Task<AsyncMutexLock> acquire(std::shared_ptr<State> state);
  static void release(State& state);

  std::shared_ptr<State> state_;
};

// Owns the lock until destroyed or unlocked. Shares the mutex's state, so it
// stays safe if the mutex goes first.
class AsyncMutexLock {
 public:
  AsyncMutexLock() = default;
  ~AsyncMutexLock() { unlock(); }
  AsyncMutexLock(const AsyncMutexLock&) = delete;
  AsyncMutexLock& operator=(const AsyncMutexLock&) = delete;
  AsyncMutexLock(AsyncMutexLock&& other) noexcept : state_(std::move(other.state_)) {}
  AsyncMutexLock& operator=(AsyncMutexLock&& other) noexcept;

  void unlock();
  bool ownsLock() const { return static_cast<bool>(state_); }

 private:
  friend class AsyncMutex;
  explicit AsyncMutexLock(std::shared_ptr<AsyncMutex::State> state) : state_(std::move(state)) {}
  std::shared_ptr<AsyncMutex::State> state_;
};

}  // namespace quillet

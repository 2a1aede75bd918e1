#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace quillet {

namespace detail {

template <class T>
struct CompleterValue {
  std::optional<T> value;
};
template <>
struct CompleterValue<void> {};

}  // namespace detail

// A one-shot result that any number of coroutines can await. Copies share the
// result. Completing resumes the waiters at once, in the order they started
// waiting, on the completing thread; no event loop is involved, so code driven
// by a manual clock stays deterministic. Only the first completion counts.
template <class T = void>
class Completer {
 public:
  Completer() : state_(std::make_shared<State>()) {}

  template <class... Args>
  bool complete(Args&&... args) {
    if (state_->done) {
      return false;
    }
    if constexpr (!std::is_void_v<T>) {
      state_->result.value.emplace(std::forward<Args>(args)...);
    }
    finish();
    return true;
  }

  bool fail(std::exception_ptr error) {
    if (state_->done) {
      return false;
    }
    state_->error = std::move(error);
    finish();
    return true;
  }

  bool isCompleted() const { return state_->done; }

  // Every waiter gets its own copy of the value, or the error rethrown.
  QCoro::Task<T> wait() const { return waitOn(state_); }

 private:
  struct State {
    bool done = false;
    std::exception_ptr error;
    detail::CompleterValue<T> result;
    std::vector<std::coroutine_handle<>> waiters;
  };

  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
    void await_resume() const noexcept {}
  };

  static QCoro::Task<T> waitOn(std::shared_ptr<State> state) {
    Awaiter awaiter{state};
    co_await awaiter;
    if (state->error) {
      std::rethrow_exception(state->error);
    }
    if constexpr (!std::is_void_v<T>) {
      // An explicit copy: QCoro 0.8 moves from a non-const lvalue given to co_return,
      // which would leave nothing for the next waiter.
      co_return T(*state->result.value);
    }
  }

  void finish() {
    // Keep the state alive and take the list first: a resumed waiter may
    // drop the last other copy or start waiting again.
    const auto state = state_;
    state->done = true;
    auto waiters = std::exchange(state->waiters, {});
    for (auto waiter : waiters) {
      waiter.resume();
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace quillet

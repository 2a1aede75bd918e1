#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

namespace quillet::test_support {

// Awaits a task from the outside, so a test can see whether and how it ended
// without running an event loop.
template <class T>
class TaskProbe {
 public:
  explicit TaskProbe(QCoro::Task<T> task) : state_(std::make_shared<State>()) { drive(state_, std::move(task)); }

  bool done() const { return state_->done; }
  bool failed() const { return static_cast<bool>(state_->error); }
  std::exception_ptr error() const { return state_->error; }
  const auto& value() const { return state_->value; }

 private:
  struct State {
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  };

  static QCoro::Task<> drive(std::shared_ptr<State> state, QCoro::Task<T> task) {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await task;
        state->value.emplace(true);
      } else {
        state->value.emplace(co_await task);
      }
    } catch (...) {
      state->error = std::current_exception();
    }
    state->done = true;
  }

  std::shared_ptr<State> state_;
};

}  // namespace quillet::test_support

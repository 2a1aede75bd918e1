#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

#include <async_state/async/completer.h>

namespace quillet {

// Single flight: run() starts the operation unless one is already in flight,
// in which case the caller joins it. Every caller of one flight gets a copy of
// its result or its error. A call after the flight ended starts a new one.
template <class T = void>
class SharedTask {
 public:
  using Operation = std::function<QCoro::Task<T>()>;

  explicit SharedTask(Operation operation) : state_(std::make_shared<State>()) {
    state_->operation = std::move(operation);
  }

  QCoro::Task<T> run() {
    if (!state_->flight) {
      state_->flight.emplace();
      fly(state_, *state_->flight);
    }
    // The flight may have ended synchronously; its completer still holds the result.
    return state_->flight ? state_->flight->wait() : state_->lastFlight.wait();
  }

  bool isRunning() const { return state_->flight.has_value(); }

 private:
  struct State {
    Operation operation;
    std::optional<Completer<T>> flight;
    Completer<T> lastFlight;
  };

  // Holds the state, so dropping the SharedTask mid-flight is safe.
  static QCoro::Task<> fly(std::shared_ptr<State> state, Completer<T> done) {
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    try {
      if constexpr (std::is_void_v<T>) {
        co_await state->operation();
        value.emplace(true);
      } else {
        value.emplace(co_await state->operation());
      }
    } catch (...) {
      error = std::current_exception();
    }
    // End the flight before waking its callers, so one of them calling run()
    // again starts a fresh flight instead of joining the finished one.
    state->lastFlight = done;
    state->flight.reset();
    if (error) {
      done.fail(error);
    } else if constexpr (std::is_void_v<T>) {
      done.complete();
    } else {
      done.complete(std::move(*value));
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace quillet

#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

#include <async_state/core/cancel_token.h>

namespace quillet {

// Runs one cancellable operation at a time: starting one cancels the one
// before. A cancelled operation's result goes to the discard callback, never
// to the result callback, and its error is swallowed. UI thread only.
class LatestAsyncRunner {
 public:
  LatestAsyncRunner() : state_(std::make_shared<State>()) {}
  ~LatestAsyncRunner() { dispose(); }
  LatestAsyncRunner(const LatestAsyncRunner&) = delete;
  LatestAsyncRunner& operator=(const LatestAsyncRunner&) = delete;

  // task: CancelToken -> QCoro::Task<T>. onResult and onDiscarded take a T.
  // Without onError, an error of an operation that was not cancelled reaches
  // the awaiter of this call. After dispose, completes at once.
  template <class Operation, class OnResult>
  QCoro::Task<> run(
      Operation task, OnResult onResult, std::function<void(std::exception_ptr)> onError = {},
      std::function<void(typename std::invoke_result_t<Operation&, CancelToken>::value_type)> onDiscarded = {}) {
    using T = typename std::invoke_result_t<Operation&, CancelToken>::value_type;
    static_assert(!std::is_void_v<T>, "an operation hands back a result");
    return runOn<T>(state_, std::function<QCoro::Task<T>(CancelToken)>(std::move(task)),
                    std::function<void(T)>(std::move(onResult)), std::move(onError), std::move(onDiscarded));
  }

  void cancel() {
    if (auto current = std::exchange(state_->current, std::nullopt)) {
      current->cancel();
    }
  }
  void dispose() {
    state_->disposed = true;
    cancel();
  }

  bool isDisposed() const { return state_->disposed; }
  bool isRunning() const { return state_->current.has_value(); }

 private:
  struct State {
    std::optional<CancelToken> current;
    bool disposed = false;
  };

  template <class T>
  static QCoro::Task<> runOn(std::shared_ptr<State> state, std::function<QCoro::Task<T>(CancelToken)> task,
                             std::function<void(T)> onResult, std::function<void(std::exception_ptr)> onError,
                             std::function<void(T)> onDiscarded) {
    if (state->disposed) {
      co_return;
    }
    if (auto previous = std::exchange(state->current, std::nullopt)) {
      previous->cancel();
    }
    const CancelToken token;
    state->current = token;

    std::optional<T> result;
    std::exception_ptr error;
    try {
      auto running = task(token);
      result.emplace(co_await running);
    } catch (...) {
      error = std::current_exception();
    }
    if (state->current == token) {
      state->current.reset();
    }
    if (error) {
      if (token.isCancelled()) {
        co_return;
      }
      if (!onError) {
        std::rethrow_exception(error);
      }
      onError(error);
    } else if (!token.isCancelled()) {
      onResult(std::move(*result));
    } else if (onDiscarded) {
      onDiscarded(std::move(*result));
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace quillet

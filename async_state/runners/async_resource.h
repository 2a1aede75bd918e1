#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include <async_state/runners/latest_async_runner.h>

namespace quillet {

// One asynchronously loaded value that must be released (a decoded image, a
// parsed picture). Every loaded value is released exactly once: when replaced,
// cleared or disposed, or on arrival when its load was superseded. A value
// given at construction without ownership is never released. "The same value"
// means equal by ==, so T should be a handle (a shared pointer) compared by identity.
template <class T>
class AsyncResource {
 public:
  using Release = std::function<void(const T&)>;

  explicit AsyncResource(Release release, std::optional<T> value = std::nullopt, bool ownsValue = true)
      : state_(std::make_shared<State>()) {
    state_->release = std::move(release);
    state_->value = std::move(value);
    state_->ownsValue = ownsValue;
  }
  ~AsyncResource() { dispose(); }
  AsyncResource(const AsyncResource&) = delete;
  AsyncResource& operator=(const AsyncResource&) = delete;

  // task: CancelToken -> QCoro::Task<std::optional<T>>; an empty result changes nothing.
  template <class Operation>
  QCoro::Task<> load(Operation task, std::function<void(std::exception_ptr)> onError = {}) {
    const auto state = state_;
    return state->runner.run(
        std::move(task),
        [state](std::optional<T> result) {
          if (!result) {
            return;
          }
          std::optional<T> old = std::exchange(state->value, std::move(result));
          const bool owned = std::exchange(state->ownsValue, true);
          if (old && owned && !(*old == *state->value)) {
            state->release(*old);
          }
        },
        std::move(onError),
        [state](std::optional<T> late) {
          if (late && !(state->value && *state->value == *late)) {
            state->release(*late);
          }
        });
  }

  void clear() {
    state_->runner.cancel();
    releaseValue();
  }
  void dispose() {
    state_->runner.dispose();
    releaseValue();
  }

  const std::optional<T>& value() const { return state_->value; }
  bool ownsValue() const { return state_->ownsValue; }

 private:
  // Shared with the load in flight, whose late result must still be released.
  struct State {
    Release release;
    std::optional<T> value;
    bool ownsValue = true;
    LatestAsyncRunner runner;
  };

  void releaseValue() {
    std::optional<T> old = std::exchange(state_->value, std::nullopt);
    const bool owned = std::exchange(state_->ownsValue, true);
    if (old && owned) {
      state_->release(*old);
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace quillet

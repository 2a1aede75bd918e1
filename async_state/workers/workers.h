#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

namespace quillet {

namespace detail {

// Where a job leaves its outcome for the awaiting thread.
template <class R>
struct WorkerSlot {
  std::optional<R> value;
  std::exception_ptr error;
};
template <>
struct WorkerSlot<void> {
  std::exception_ptr error;
};

}  // namespace detail

// Background workers for pure functions. The function gets nothing but what
// it captured, so capture copies of immutable values, never references into
// UI state; its result is moved back. The awaiting coroutine resumes on its
// own (UI) thread, and an exception thrown by the function reaches it there.
class Workers {
 public:
  virtual ~Workers();

  template <class F>
  QCoro::Task<std::invoke_result_t<F&>> run(F fn) {
    using R = std::invoke_result_t<F&>;
    auto slot = std::make_shared<detail::WorkerSlot<R>>();
    // Wrapped in a shared pointer so move-only functions fit a std::function.
    auto job = std::make_shared<F>(std::move(fn));
    // Named locals rather than temporaries inside co_await: GCC 12 destroys
    // some non-trivial temporaries of a co_await expression twice.
    std::function<void()> wrapped = [slot, job] {
      try {
        if constexpr (std::is_void_v<R>) {
          (*job)();
        } else {
          slot->value.emplace((*job)());
        }
      } catch (...) {
        slot->error = std::current_exception();
      }
    };
    auto done = runJob(std::move(wrapped));
    co_await done;
    if (slot->error) {
      std::rethrow_exception(slot->error);
    }
    if constexpr (!std::is_void_v<R>) {
      co_return std::move(*slot->value);
    }
  }

 protected:
  // Runs job (which never throws) and resumes the caller on its thread.
  virtual QCoro::Task<> runJob(std::function<void()> job) = 0;
};

}  // namespace quillet

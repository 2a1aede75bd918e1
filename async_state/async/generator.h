#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace quillet {

// A lazy sequence written as a coroutine with co_yield: each next() runs the
// body up to its next value, so nothing past what the caller takes is ever
// computed. An exception in the body comes out of the next() that ran into
// it. Coroutine bodies should take their parameters by value: the frame
// outlives the call that made it. Prefer building each value into a named
// local and yielding that: g++ 12 destroys some temporaries inside a co_yield
// expression twice.
template <class T>
class Generator {
 public:
  struct promise_type {
    std::optional<T> value;
    std::exception_ptr error;

    Generator get_return_object() { return Generator(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    // The promise owns its own copy: the yielded object may be a temporary,
    // or a local the body keeps using after the caller has taken the value.
    std::suspend_always yield_value(const T& v) {
      value.emplace(v);
      return {};
    }
    std::suspend_always yield_value(T&& v) {
      value.emplace(std::move(v));
      return {};
    }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };

  Generator(Generator&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Generator& operator=(Generator&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Generator(const Generator&) = delete;
  Generator& operator=(const Generator&) = delete;
  ~Generator() {
    if (handle_) handle_.destroy();
  }

  // The next value; none once the body has ended (or failed before).
  std::optional<T> next() {
    if (!handle_ || handle_.done()) return std::nullopt;
    auto& promise = handle_.promise();
    promise.value.reset();
    handle_.resume();
    if (promise.error) std::rethrow_exception(std::exchange(promise.error, {}));
    return std::exchange(promise.value, std::nullopt);
  }

 private:
  using Handle = std::coroutine_handle<promise_type>;
  explicit Generator(Handle handle) : handle_(handle) {}
  Handle handle_;
};

}  // namespace quillet

#pragma once

#include <utility>

namespace quillet {

// Marks a member of a record's field struct that has no default: leaving it
// out of a designated initialiser does not compile.
template <class T>
class Required {
 public:
  Required() = delete;
  Required(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  template <class U>
  requires std::is_constructible_v<T, U&&> &&(!std::is_same_v<std::decay_t<U>, Required>)Required(U&& value)
      : value_(std::forward<U>(value)) {}  // NOLINT

  Required& operator=(T value) {
    value_ = std::move(value);
    return *this;
  }

  const T& get() const { return value_; }
  operator const T&() const { return value_; }  // NOLINT

 private:
  T value_;
};

template <class T>
const T& unwrapRequired(const Required<T>& v) {
  return v.get();
}
template <class T>
const T& unwrapRequired(const T& v) {
  return v;
}

}  // namespace quillet

#pragma once

#include <exception>
#include <memory>

namespace quillet {

// Thrown to unwind work that is no longer wanted. Boundaries (guard, detach,
// task scopes) end such work quietly instead of reporting a failure.
class Cancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};

// A shared cancellation flag: copies observe the same flag. The owner of an
// operation cancels it; the operation checks it before it writes anything.
class CancelToken {
 public:
  CancelToken() : cancelled_(std::make_shared<bool>(false)) {}

  void cancel() const { *cancelled_ = true; }
  bool isCancelled() const { return *cancelled_; }
  void throwIfCancelled() const {
    if (isCancelled()) {
      throw Cancelled();
    }
  }

  // Same operation (not merely both cancelled).
  friend bool operator==(const CancelToken& a, const CancelToken& b) { return a.cancelled_ == b.cancelled_; }

 private:
  std::shared_ptr<bool> cancelled_;
};

}  // namespace quillet

#pragma once

#include <exception>
#include <functional>
#include <utility>

#include <QString>

namespace quillet {

// The text of an exception for logs and messages: what() of a std::exception,
// a generic text for anything else.
QString describeException(const std::exception_ptr& error);

// True for Cancelled and everything derived from it.
bool isCancellation(const std::exception_ptr& error);

// How a failed user action reaches the user (a snack bar or a dialog); installed
// by the application shell. Without one, failures are only logged.
using FailureReporter = std::function<void(const QString& what, const QString& message)>;
FailureReporter setFailureReporter(FailureReporter reporter);

enum class FailurePolicy {
  Report,   // a user action: log and show
  LogOnly,  // a background job: log and swallow
};

// Handles an exception caught at a boundary: a cancellation is logged at debug
// level; anything else is logged at error level as "<what> failed" and, under
// Report, handed to the reporter. Never throws.
void handleFailure(const QString& what, const std::exception_ptr& error, FailurePolicy policy) noexcept;

// The boundary of a user action, slot or timer callback: runs fn and lets no
// exception out. Returns true when fn completed.
template <class F>
bool guard(const QString& what, F&& fn, FailurePolicy policy = FailurePolicy::Report) noexcept {
  try {
    std::forward<F>(fn)();
    return true;
  } catch (...) {
    handleFailure(what, std::current_exception(), policy);
    return false;
  }
}

}  // namespace quillet

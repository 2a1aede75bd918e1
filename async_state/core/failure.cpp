/*
 * Turns a caught exception into a log line and, for a failed user action, a call to the installed
 * reporter. handleFailure classifies the error by rethrowing it, logs it, and only then consults
 * the policy. The reporter sits in a single slot guarded by a mutex.
 */
#include <async_state/core/failure.h>

#include <mutex>

#include <async_state/core/cancel_token.h>
#include <async_state/core/log_sink.h>

namespace quillet {

namespace {

std::mutex reporterMutex;
FailureReporter currentReporter;

}  // namespace

QString describeException(const std::exception_ptr& error) {
  if (!error) {
    return QStringLiteral("no exception");
  }
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown exception");
  }
}

// The catch clause matches derived types too, so OwnerGone counts as a cancellation; a null
// pointer does not.
bool isCancellation(const std::exception_ptr& error) {
  if (!error) {
    return false;
  }
  try {
    std::rethrow_exception(error);
  } catch (const Cancelled&) {
    return true;
  } catch (...) {
    return false;
  }
}

FailureReporter setFailureReporter(FailureReporter reporter) {
  std::lock_guard lock(reporterMutex);
  FailureReporter previous = std::move(currentReporter);
  currentReporter = std::move(reporter);
  return previous;
}

void handleFailure(const QString& what, const std::exception_ptr& error, FailurePolicy policy) noexcept {
  try {
    const QString message = describeException(error);
    if (isCancellation(error)) {
      logLine(LogLevel::Debug, what + QStringLiteral(" cancelled"));
      return;
    }
    logLine(LogLevel::Error, what + QStringLiteral(" failed"), message);
    if (policy != FailurePolicy::Report) {
      return;
    }
    FailureReporter reporter;
    {
      // Copied under the lock but called after it is released: a reporter that calls
      // setFailureReporter would otherwise deadlock on this non-recursive mutex.
      std::lock_guard lock(reporterMutex);
      reporter = currentReporter;
    }
    if (reporter) {
      reporter(what, message);
    }
  } catch (...) {
    // A failing sink or reporter must not turn a handled failure into a crash.
  }
}

}  // namespace quillet

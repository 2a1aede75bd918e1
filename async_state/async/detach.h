#pragma once

#include <exception>

#include <QString>
#include <qcoro/qcorotask.h>

#include <async_state/core/failure.h>

namespace quillet {

// Runs a task as the boundary of a user action or background job: awaits it,
// lets no exception out, and handles a failure per the policy. Completes with
// true when the task completed.
template <class T>
QCoro::Task<bool> guardAsync(QString what, QCoro::Task<T> task, FailurePolicy policy = FailurePolicy::Report) {
  std::exception_ptr error;
  try {
    co_await task;
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    handleFailure(what, error, policy);
    co_return false;
  }
  co_return true;
}

// Lets a task run on without anyone awaiting it. A task that nobody awaits
// would otherwise keep its exception to itself; this logs it under `what`.
template <class T>
void detach(QCoro::Task<T> task, QString what) {
  // The wrapper is eager and keeps running after its own task object is dropped.
  guardAsync(std::move(what), std::move(task), FailurePolicy::LogOnly);
}

}  // namespace quillet

#pragma once

// Waits on the event loop for an export's task; an error of the task is
// thrown here, and so is a task that does not end in time.

#include <QTest>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <stdexcept>

namespace quillet::test_support {

template <class T>
T awaitTask(QCoro::Task<T> task, int milliseconds = 60000) {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  auto body = [](QCoro::Task<T> t, std::optional<T>* v, std::exception_ptr* e, bool* d) -> QCoro::Task<> {
    try {
      v->emplace(co_await t);
    } catch (...) {
      *e = std::current_exception();
    }
    *d = true;
  };
  auto running = body(std::move(task), &value, &error, &done);
  if (!QTest::qWaitFor([&] { return done; }, milliseconds)) throw std::runtime_error("the task did not end");
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

}  // namespace quillet::test_support

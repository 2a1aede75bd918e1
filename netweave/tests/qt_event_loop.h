#pragma once

// For the tests of the transports: Qt's event loop in a test program,
// waiting for a condition, and running a task to its end.

#include <async_state/tests/event_wait.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>

#include <qcoro/qcorotask.h>

namespace quillet::test_support {

inline void ensureNetweaveApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "netweave_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// Runs the event loop until the condition holds; false when it still does
// not after the time given.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
  ensureNetweaveApplication();
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    turnEventLoop();
  }
  return true;
}

// Runs a task to its end on the event loop; its failure's text, or "" when
// it completed.
inline std::string failureOfTask(QCoro::Task<> task) {
  bool done = false;
  std::string error;
  auto wrapper = [](QCoro::Task<> inner, bool* doneFlag, std::string* failure) -> QCoro::Task<> {
    try {
      co_await inner;
    } catch (const std::exception& e) {
      *failure = e.what();
      if (failure->empty()) *failure = "failed";
    } catch (...) {
      *failure = "failed";
    }
    *doneFlag = true;
  };
  auto running = wrapper(std::move(task), &done, &error);
  EXPECT_TRUE(waitUntil([&] { return done; }));
  return error;
}

}  // namespace quillet::test_support

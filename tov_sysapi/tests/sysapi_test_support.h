#pragma once

#include <tov_sysapi/channel/method_channel.h>

#include <QApplication>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace quillet::test_support {

// One widget application for the whole test program.
inline void ensureWidgetApplication() {
  static int argc = 1;
  static char name[] = "tov_sysapi_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// Declared first in a fixture, so the application exists before its widgets.
struct ApplicationFirst {
  ApplicationFirst() { ensureWidgetApplication(); }
};

// Runs a task on the event loop until it ends; its value, or its error
// rethrown.
template <class T>
T runTask(QCoro::Task<T> task) {
  ensureWidgetApplication();
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  auto body = [&]() -> QCoro::Task<> {
    try {
      value.emplace(co_await task);
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
  };
  auto running = body();
  if (!QTest::qWaitFor([&] { return done; }, 60000)) throw std::runtime_error("the task did not end");
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

inline void runTask(QCoro::Task<> task) {
  ensureWidgetApplication();
  std::exception_ptr error;
  bool done = false;
  auto body = [&]() -> QCoro::Task<> {
    try {
      co_await task;
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
  };
  auto running = body();
  if (!QTest::qWaitFor([&] { return done; }, 60000)) throw std::runtime_error("the task did not end");
  if (error) std::rethrow_exception(error);
}

// A plug-in stand-in on a channel: records the calls and answers each with
// the given function.
struct RecordingPlugin {
  RecordingPlugin(PlatformMessenger& messenger, QString channel,
                  std::function<void(const MethodCall&, MethodResult&)> answer)
      : messenger(messenger), channel(std::move(channel)) {
    messenger.setHandler(this->channel, [this, answer](const MethodCall& call, MethodResultPtr result) {
      calls.push_back(call);
      answer(call, *result);
    });
  }
  ~RecordingPlugin() { messenger.setHandler(channel, nullptr); }
  PlatformMessenger& messenger;
  QString channel;
  std::vector<MethodCall> calls;
};

}  // namespace quillet::test_support

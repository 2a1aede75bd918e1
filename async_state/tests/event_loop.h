#pragma once

#include <functional>

#include <QCoreApplication>
#include <QTimer>

namespace quillet::test_support {

// A QCoreApplication for the few tests that need Qt's real event loop.
class EventLoop {
 public:
  EventLoop() : app_(argc_, argv_) {}

  // Runs `start` from the loop and returns once something quits it. Quits
  // by itself after a generous bound, so a broken delivery fails the test
  // instead of hanging it.
  void run(std::function<void()> start) {
    QTimer::singleShot(0, &app_, std::move(start));
    QTimer::singleShot(5000, &app_, &QCoreApplication::quit);
    app_.exec();
  }

  QThread* thread() const { return app_.thread(); }

 private:
  int argc_ = 1;
  char name_[18] = "async_state_tests";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication app_;
};

}  // namespace quillet::test_support

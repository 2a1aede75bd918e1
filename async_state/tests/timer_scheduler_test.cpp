/*
 * Runs the Qt-backed scheduler in a real event loop, because its callbacks are delivered as timer
 * events. The steps record the order, and the sleeping coroutine ends the loop once it has added
 * the last one.
 */
#include <async_state/time/timer_scheduler.h>

#include <vector>

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include "event_loop.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;

QCoro::Task<> sleepThenQuit(TimerScheduler* scheduler, std::vector<int>* steps) {
  co_await scheduler->sleep(1ms);
  steps->push_back(2);
  QCoreApplication::quit();
}

TEST(TimerScheduler, FiresOnTheEventLoopAndNotAfterCancel) {
  test_support::EventLoop loop;
  TimerScheduler scheduler;
  std::vector<int> steps;
  QThread* firedOn = nullptr;

  // Started before the other timer, so a cancel without effect would show up as -1 in the steps.
  auto cancelled = scheduler.start(0ms, [&] { steps.push_back(-1); });
  auto zero = scheduler.start(0ms, [&] {
    firedOn = QThread::currentThread();
    steps.push_back(1);
  });
  cancelled.cancel();
  EXPECT_TRUE(steps.empty());  // never inside start
  loop.run([&] { sleepThenQuit(&scheduler, &steps); });

  EXPECT_EQ(steps, (std::vector<int>{1, 2}));
  EXPECT_EQ(firedOn, loop.thread());
  EXPECT_GE(scheduler.now(), 1ms);
}

}  // namespace
}  // namespace quillet

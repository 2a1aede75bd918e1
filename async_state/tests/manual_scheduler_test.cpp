/*
 * Drives a clock that moves only when told to, so ordering, cancelling, sleeping and failing
 * callbacks are checked without real waiting. The handles returned by start are held in named
 * locals, because destroying a handle cancels its timer. Callbacks read the clock while they fire,
 * so what they record is the due time, not the time advanced to.
 */
#include <async_state/time/manual_scheduler.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "task_probe.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;

TEST(ManualScheduler, FiresDueTimersInOrderWithTheClockAtEachDueTime) {
  ManualScheduler scheduler;
  std::vector<std::string> fired;
  auto record = [&](std::string name) {
    return [&, name] { fired.push_back(name + "@" + std::to_string(scheduler.now().count())); };
  };
  auto late = scheduler.start(30ms, record("late"));
  auto first = scheduler.start(10ms, record("first"));
  auto tie = scheduler.start(10ms, record("tie"));  // same due time: starting order
  auto never = scheduler.start(50ms, record("never"));

  scheduler.advance(40ms);

  EXPECT_EQ(fired, (std::vector<std::string>{"first@10", "tie@10", "late@30"}));
  EXPECT_EQ(scheduler.now(), 40ms);
  EXPECT_TRUE(never.isActive());
  EXPECT_FALSE(first.isActive());
}

TEST(ManualScheduler, TimersStartedByCallbacksFireWithinTheSameAdvance) {
  ManualScheduler scheduler;
  std::vector<long> fired;
  Timer chained;
  // The callback runs at 10 ms, so the 5 ms timer it starts is due at 15, before the advance ends
  // at 20. The handle goes to a variable outside the callback, or it would be cancelled on return.
  auto start = scheduler.start(10ms, [&] {
    fired.push_back(scheduler.now().count());
    chained = scheduler.start(5ms, [&] { fired.push_back(scheduler.now().count()); });
  });
  scheduler.advance(20ms);
  EXPECT_EQ(fired, (std::vector<long>{10, 15}));
}

TEST(ManualScheduler, ZeroDelayNeverRunsInsideStart) {
  ManualScheduler scheduler;
  bool ran = false;
  auto timer = scheduler.start(0ms, [&] { ran = true; });
  EXPECT_FALSE(ran);
  scheduler.runDue();
  EXPECT_TRUE(ran);
}

TEST(ManualScheduler, CancelledOrDroppedTimersNeverFire) {
  ManualScheduler scheduler;
  int fired = 0;
  auto cancelled = scheduler.start(10ms, [&] { ++fired; });
  cancelled.cancel();
  {
    auto dropped = scheduler.start(10ms, [&] { ++fired; });
  }
  Timer moved = scheduler.start(10ms, [&] { ++fired; });
  // Only the 20 ms callback is left to add its 10; an uncancelled first timer would make the total
  // 11.
  moved = scheduler.start(20ms, [&] { fired += 10; });  // replacing cancels the first
  scheduler.advance(30ms);
  EXPECT_EQ(fired, 10);
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(ManualScheduler, SleepResumesAtTheDueTime) {
  ManualScheduler scheduler;
  // The probe starts awaiting in its constructor, so the sleep counts from 0 and is due at 25.
  test_support::TaskProbe<void> sleeper(scheduler.sleep(25ms));
  scheduler.advance(24ms);
  EXPECT_FALSE(sleeper.done());
  scheduler.advance(1ms);
  EXPECT_TRUE(sleeper.done());
}

TEST(ManualScheduler, FailingCallbackIsLoggedNotThrown) {
  test_support::LogCapture log;
  ManualScheduler scheduler;
  auto timer = scheduler.start(1ms, [] { throw std::runtime_error("tick broke"); });
  EXPECT_NO_THROW(scheduler.advance(1ms));
  ASSERT_EQ(log.problems().size(), 1u);
  EXPECT_EQ(log.problems()[0].detail, QStringLiteral("tick broke"));
}

}  // namespace
}  // namespace quillet

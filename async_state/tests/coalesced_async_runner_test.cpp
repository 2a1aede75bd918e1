/*
 * Checks when CoalescedAsyncRunner starts jobs in its debounce, throttle and leading modes, and
 * what becomes of the futures of replaced, failed, cancelled and refused jobs. Each job notes its
 * id and start time in `runs` when the runner calls it, then sleeps on the manual scheduler for
 * its duration. The tests compare those pairs with times worked out by hand and use TaskProbe to
 * see when each schedule() future completes.
 */
#include <async_state/runners/coalesced_async_runner.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <async_state/async/detach.h>
#include <async_state/time/manual_scheduler.h>

#include "log_capture.h"
#include "task_probe.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;
using test_support::TaskProbe;

struct Started {
  int job;
  long startedAt;
  bool operator==(const Started&) const = default;
};

// Jobs that record when they start and take `duration` on the manual clock.
class RunnerTest : public ::testing::Test {
 protected:
  // A static coroutine that gets the fixture as a parameter, so its frame doesn't depend on the
  // lambda made by job(). The start is recorded before the first suspension.
  static QCoro::Task<> work(RunnerTest* test, int job, Duration duration, bool fail) {
    test->runs.push_back({job, test->scheduler.now().count()});
    test->maxActive = std::max(test->maxActive, ++test->active);
    if (duration > 0ms) {
      co_await test->scheduler.sleep(duration);
    }
    // Counted down before the throw, so a failing job doesn't inflate maxActive for later ones.
    --test->active;
    if (fail) {
      throw std::runtime_error("job " + std::to_string(job) + " failed");
    }
  }

  CoalescedAsyncRunner::Job job(int id, Duration duration = 0ms, bool fail = false) {
    // Nothing starts here; the work begins when the runner calls the returned function.
    return [this, id, duration, fail] { return work(this, id, duration, fail); };
  }

  test_support::LogCapture log;
  ManualScheduler scheduler;
  std::vector<Started> runs;
  int active = 0;
  int maxActive = 0;
};

// Calls at 0, 10, 20, 30 and 40 ms each restart the 50 ms wait, so only job 5 runs, at 90 ms. All
// five futures belong to that run and complete when it ends at 95 ms.
TEST_F(RunnerTest, DebounceRunsOnlyTheLastJobADelayAfterTheLastCall) {
  CoalescedAsyncRunner runner(scheduler, 50ms, CoalesceMode::Debounce, "reload");
  std::vector<TaskProbe<void>> futures;
  for (int i = 1; i <= 5; ++i) {
    scheduler.advanceTo(Duration(10 * (i - 1)));
    futures.emplace_back(runner.schedule(job(i, 5ms)));
  }
  // Last call at 40 ms.
  scheduler.advance(49ms);
  EXPECT_TRUE(runs.empty());
  scheduler.advance(1ms);
  EXPECT_EQ(runs, (std::vector<Started>{{5, 90}}));

  for (const auto& future : futures) {
    EXPECT_FALSE(future.done());
  }
  scheduler.advance(5ms);
  for (const auto& future : futures) {
    EXPECT_TRUE(future.done());
    EXPECT_FALSE(future.failed());
  }
}

TEST_F(RunnerTest, DebounceJobScheduledDuringARunWaitsForItsEndAndAFullDelay) {
  CoalescedAsyncRunner runner(scheduler, 50ms, CoalesceMode::Debounce, "reload");
  TaskProbe<void> first(runner.schedule(job(1, 30ms)));
  scheduler.advance(60ms);  // run 1 started at 50 ms, ends at 80 ms
  TaskProbe<void> second(runner.schedule(job(2)));
  scheduler.advance(20ms);
  EXPECT_TRUE(first.done());
  EXPECT_FALSE(second.done());
  scheduler.advance(100ms);
  // Job 2 was scheduled at 60 ms, but its delay counts from the end of run 1: 80 + 50 = 130, not
  // 110.
  EXPECT_EQ(runs, (std::vector<Started>{{1, 50}, {2, 130}}));
  EXPECT_TRUE(second.done());
}

TEST_F(RunnerTest, ThrottleRunsTheLatestJobAtMostOncePerDelay) {
  CoalescedAsyncRunner runner(scheduler, 16ms, CoalesceMode::Throttle, "foreground");
  // A call every 5 ms from 0 to 100 ms; job ids are the call times.
  for (int t = 0; t <= 100; t += 5) {
    scheduler.advanceTo(Duration(t));
    detach(runner.schedule(job(t, 10ms)), "throttled");
  }
  scheduler.advance(100ms);

  // The first call opens a 16 ms window, which ends with the latest job, 15. At 80 ms the timer
  // fires before the call made at that same time, so job 75 runs and job 80 is replaced by later
  // ones.
  EXPECT_EQ(runs, (std::vector<Started>{{15, 16}, {30, 32}, {45, 48}, {60, 64}, {75, 80}, {95, 96}, {100, 112}}));
  EXPECT_EQ(maxActive, 1);
}

TEST_F(RunnerTest, ThrottleRunLongerThanTheDelayStartsTheNextAtItsEnd) {
  CoalescedAsyncRunner runner(scheduler, 16ms, CoalesceMode::Throttle, "foreground");
  detach(runner.schedule(job(1, 40ms)), "slow");
  scheduler.advance(20ms);  // run 1 from 16 ms to 56 ms
  detach(runner.schedule(job(2)), "next");
  scheduler.advance(100ms);
  // Job 2 could have started at 32 ms by the delay alone. It waits for run 1 to end at 56 ms and
  // then starts without a further delay.
  EXPECT_EQ(runs, (std::vector<Started>{{1, 16}, {2, 56}}));
}

// The first job of a quiet period runs on the next turn; the calls after it
// coalesce into the latest, once per delay, until the runner is quiet again.
TEST_F(RunnerTest, LeadingRunsTheFirstAtOnceAndTheRestAtMostOncePerDelay) {
  CoalescedAsyncRunner runner(scheduler, 50ms, CoalesceMode::Leading, "reload");
  for (int t = 0; t <= 60; t += 10) {
    scheduler.advanceTo(Duration(t));
    detach(runner.schedule(job(t, 5ms)), "leading");
  }
  scheduler.advanceTo(200ms);
  detach(runner.schedule(job(200, 5ms)), "after a quiet period");
  scheduler.advance(100ms);
  // Job 40 runs at 50 ms because the timer fires before the call at 50 arrives; that call is then
  // replaced by job 60, which runs at 100 ms. By 200 ms the runner is quiet, so the next job
  // starts at once again.
  EXPECT_EQ(runs, (std::vector<Started>{{0, 0}, {40, 50}, {60, 100}, {200, 200}}));
  EXPECT_EQ(maxActive, 1);
}

TEST_F(RunnerTest, ZeroDelayStillDefersToATimer) {
  CoalescedAsyncRunner runner(scheduler, 0ms, CoalesceMode::Debounce, "immediate");
  TaskProbe<void> future(runner.schedule(job(1)));
  EXPECT_TRUE(runs.empty());
  // Fires timers already due without moving the clock, which shows that schedule() itself doesn't
  // run the job even with no delay.
  scheduler.runDue();
  EXPECT_EQ(runs.size(), 1u);
  EXPECT_TRUE(future.done());
}

TEST_F(RunnerTest, FailingJobFailsItsFuturesIsLoggedAndTheNextJobStillRuns) {
  CoalescedAsyncRunner runner(scheduler, 10ms, CoalesceMode::Debounce, "bake");
  TaskProbe<void> a(runner.schedule(job(1, 0ms, true)));
  TaskProbe<void> b(runner.schedule(job(2, 0ms, true)));
  scheduler.advance(10ms);
  EXPECT_TRUE(a.failed());
  EXPECT_TRUE(b.failed());
  // Job 2 replaced job 1, so there was one run and one log entry, although both futures fail with
  // it.
  ASSERT_EQ(log.problems().size(), 1u);
  EXPECT_EQ(log.problems()[0].detail, QStringLiteral("job 2 failed"));

  TaskProbe<void> c(runner.schedule(job(3)));
  scheduler.advance(10ms);
  EXPECT_TRUE(c.done());
  EXPECT_FALSE(c.failed());
  EXPECT_EQ(runs, (std::vector<Started>{{2, 10}, {3, 20}}));
}

TEST_F(RunnerTest, CancelCompletesWaitingFuturesWithoutRunningAndLeavesTheRunAlone) {
  CoalescedAsyncRunner runner(scheduler, 10ms, CoalesceMode::Debounce, "reload");
  TaskProbe<void> running(runner.schedule(job(1, 20ms)));
  scheduler.advance(10ms);  // run 1 in progress until 30 ms
  TaskProbe<void> waiting(runner.schedule(job(2)));
  runner.cancel();
  // A cancelled wait completes its future instead of leaving the caller hanging, while run 1 keeps
  // going to its end at 30 ms.
  EXPECT_TRUE(waiting.done());
  EXPECT_FALSE(running.done());
  scheduler.advance(100ms);
  EXPECT_TRUE(running.done());
  EXPECT_EQ(runs, (std::vector<Started>{{1, 10}}));

  // The runner stays usable after cancel.
  detach(runner.schedule(job(3)), "again");
  scheduler.advance(10ms);
  EXPECT_EQ(runs.size(), 2u);
}

TEST_F(RunnerTest, DisposeRefusesLaterJobsAndDisposeAndWaitWaitsForTheRun) {
  CoalescedAsyncRunner runner(scheduler, 10ms, CoalesceMode::Throttle, "save");
  TaskProbe<void> running(runner.schedule(job(1, 20ms)));
  scheduler.advance(10ms);
  TaskProbe<void> waiting(runner.schedule(job(2)));

  TaskProbe<void> disposed(runner.disposeAndWait());
  // Disposing completes the waiting future at once without running job 2; only the run in progress
  // holds `disposed` open, until 30 ms.
  EXPECT_TRUE(waiting.done());
  EXPECT_FALSE(disposed.done());

  TaskProbe<void> refused(runner.schedule(job(3)));
  EXPECT_TRUE(refused.done());

  scheduler.advance(20ms);
  EXPECT_TRUE(disposed.done());
  EXPECT_TRUE(running.done());
  scheduler.advance(100ms);
  EXPECT_EQ(runs, (std::vector<Started>{{1, 10}}));
}

TEST_F(RunnerTest, DestroyingTheRunnerDuringARunIsSafe) {
  // The runner lives only inside this lambda and is destroyed at 10 ms, just after its job
  // started. The job needs only the fixture, so it ends at 30 ms and still completes the future
  // that was handed out.
  TaskProbe<void> running = [&] {
    CoalescedAsyncRunner runner(scheduler, 10ms, CoalesceMode::Debounce, "bake");
    TaskProbe<void> future(runner.schedule(job(1, 20ms)));
    scheduler.advance(10ms);
    return future;
  }();
  scheduler.advance(50ms);
  EXPECT_TRUE(running.done());
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

}  // namespace
}  // namespace quillet

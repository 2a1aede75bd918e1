/*
 * Checks the coroutine building blocks (detach, guard, task scopes, shared flights, mutexes and
 * completers) against a hand-driven clock. Tasks sleep on a ManualScheduler, so nothing waits for
 * real time: a test starts its work, advances the clock and then looks at what has finished.
 * TaskProbe holds a started task and tells whether it is done or failed and what it returned,
 * while LogCapture collects the warnings and errors. Order matters within a test, since the
 * expectations before an advance prove that the work was still pending.
 */
#include <async_state/async/async_mutex.h>
#include <async_state/async/completer.h>
#include <async_state/async/detach.h>
#include <async_state/async/shared_task.h>
#include <async_state/async/task_scope.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <async_state/time/manual_scheduler.h>

#include "log_capture.h"
#include "task_probe.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;
using test_support::TaskProbe;

// The message is taken by value, so the coroutine frame owns its copy and can still throw it after
// the sleep, when the caller's literal or temporary is out of reach.
QCoro::Task<> failAfter(ManualScheduler* scheduler, Duration delay, std::string message) {
  co_await scheduler->sleep(delay);
  throw std::runtime_error(message);
}

TEST(Detach, FailureOfAnUnawaitedTaskIsLogged) {
  test_support::LogCapture log;
  ManualScheduler scheduler;
  detach(failAfter(&scheduler, 5ms, "disk full"), "Backup");
  // Nothing may be logged yet: the failure exists only once the 5 ms sleep has ended.
  EXPECT_TRUE(log.problems().empty());
  scheduler.advance(5ms);
  ASSERT_EQ(log.problems().size(), 1u);
  EXPECT_EQ(log.problems()[0].level, LogLevel::Error);
  EXPECT_EQ(log.problems()[0].message, QStringLiteral("Backup failed"));
  EXPECT_EQ(log.problems()[0].detail, QStringLiteral("disk full"));
}

// Five guarded calls and one guarded task fail or succeed in different ways. Four failures are
// logged (name taken, offline, the thrown 42, no space), but "offline" is LogOnly, so three reach
// the reporter.
TEST(Guard, BoundariesCatchLogAndReportPerPolicy) {
  test_support::LogCapture log;
  std::vector<QString> reported;
  setFailureReporter([&](const QString& what, const QString& message) { reported.push_back(what + ": " + message); });

  EXPECT_TRUE(guard("Rename", [] {}));
  EXPECT_FALSE(guard("Rename", [] { throw std::runtime_error("name taken"); }));
  EXPECT_FALSE(guard(
      "Sync", [] { throw std::runtime_error("offline"); }, FailurePolicy::LogOnly));
  EXPECT_FALSE(guard("Open", [] { throw 42; }));
  EXPECT_FALSE(guard("Load", [] { throw Cancelled(); }));  // quiet: neither reported nor an error line

  ManualScheduler scheduler;
  // A guarded task does not rethrow: it completes with false, which is why the probe is one of
  // bool although failAfter returns nothing.
  TaskProbe<bool> async(guardAsync("Export", failAfter(&scheduler, 1ms, "no space")));
  scheduler.advance(1ms);
  // The reporter refers to the local `reported`, so it has to be replaced before that vector goes
  // out of scope.
  setFailureReporter({});

  EXPECT_EQ(async.value(), false);
  EXPECT_EQ(reported, (std::vector<QString>{"Rename: name taken", "Open: unknown exception", "Export: no space"}));
  EXPECT_EQ(log.problems().size(), 4u);
}

// Closing takes effect at once for isClosed(), but its task finishes only with the slowest spawned
// one: one of two is left at 10 ms, none at 20 ms.
TEST(TaskScope, CloseWaitsForTrackedTasks) {
  ManualScheduler scheduler;
  TaskScope scope("Renderer");
  scope.spawn(scheduler.sleep(10ms), "bake");
  scope.spawn(scheduler.sleep(20ms), "bake");
  TaskProbe<void> closed(scope.close());
  EXPECT_TRUE(scope.isClosed());
  scheduler.advance(10ms);
  EXPECT_FALSE(closed.done());
  EXPECT_EQ(scope.running(), 1u);
  scheduler.advance(10ms);
  EXPECT_TRUE(closed.done());
}

struct Owner {
  explicit Owner(ManualScheduler& scheduler) : scheduler(scheduler) {}
  ManualScheduler& scheduler;
  TaskScope scope{"Owner"};
  int resumed = 0;

  // Static, with the token as a parameter, so the token lives in the coroutine frame and can be
  // checked after the owner is gone. `self` may be used after the await only because the guarded
  // await does not resume once the owner has died.
  static QCoro::Task<> work(Owner* self, LifetimeToken alive) {
    auto sleeping = guarded(alive, self->scheduler.sleep(10ms));
    co_await sleeping;
    ++self->resumed;  // would write into freed memory without the guard
  }
  void start() { scope.spawn(work(this, scope.token()), "work"); }
};

// Two owners start the same work and one is destroyed during the sleep. The surviving one shows
// that the guard does not block ordinary resumption.
TEST(TaskScope, GuardedAwaitDoesNotResumeIntoADestroyedOwner) {
  test_support::LogCapture log;
  ManualScheduler scheduler;
  auto kept = std::make_unique<Owner>(scheduler);
  auto dropped = std::make_unique<Owner>(scheduler);
  kept->start();
  dropped->start();
  dropped.reset();
  scheduler.advance(10ms);
  EXPECT_EQ(kept->resumed, 1);
  // The owner's destruction with work in flight is worth a warning; the end
  // of that work is not a failure.
  ASSERT_EQ(log.problems().size(), 1u);
  EXPECT_EQ(log.problems()[0].level, LogLevel::Warning);
}

TEST(SharedTask, ConcurrentCallersShareOneFlight) {
  ManualScheduler scheduler;
  int starts = 0;
  SharedTask<int> load([&]() -> QCoro::Task<int> {
    ++starts;
    // The coroutine lambda captures nothing and gets its values as parameters, which are copied
    // into its frame; captures would live in the temporary lambda object, gone before the sleep
    // ends. `n` fixes the flight number, so flight 1 yields 10 and flight 2 yields 20.
    return [](ManualScheduler* s, int n) -> QCoro::Task<int> {
      co_await s->sleep(10ms);
      co_return n * 10;
    }(&scheduler, starts);
  });

  TaskProbe<int> a(load.run());
  TaskProbe<int> b(load.run());
  EXPECT_TRUE(load.isRunning());
  scheduler.advance(10ms);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(a.value(), 10);
  EXPECT_EQ(b.value(), 10);

  // A call after the flight ended starts a new one.
  TaskProbe<int> c(load.run());
  scheduler.advance(10ms);
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(c.value(), 20);
}

// An error ends the flight just as a result does: both waiting callers receive it, and the task no
// longer counts as running.
TEST(SharedTask, EveryCallerOfAFailedFlightGetsTheError) {
  ManualScheduler scheduler;
  SharedTask<> sync([&] { return failAfter(&scheduler, 1ms, "server gone"); });
  TaskProbe<void> a(sync.run());
  TaskProbe<void> b(sync.run());
  scheduler.advance(1ms);
  EXPECT_TRUE(a.failed());
  EXPECT_TRUE(b.failed());
  EXPECT_FALSE(sync.isRunning());
}

QCoro::Task<> holdLock(AsyncMutex* mutex, ManualScheduler* scheduler, std::vector<int>* order, int id) {
  // The lock is a local of the coroutine, so it is held across the sleep and released when the
  // coroutine ends.
  auto lock = co_await mutex->lock();
  order->push_back(id);
  co_await scheduler->sleep(5ms);
}

// Each holder keeps the lock for 5 ms, so ids 1 to 4 get it at 0, 5, 10 and 15 ms, and the last
// releases it at 20 ms. The second advance therefore covers 15 ms, including sleeps that begin
// while it runs.
TEST(AsyncMutex, WaitersGetTheLockInTheOrderTheyAsked) {
  ManualScheduler scheduler;
  AsyncMutex mutex;
  std::vector<int> order;
  std::vector<TaskProbe<void>> holders;
  for (int id = 1; id <= 4; ++id) {
    holders.emplace_back(holdLock(&mutex, &scheduler, &order, id));
  }
  EXPECT_EQ(order, std::vector<int>{1});
  EXPECT_EQ(mutex.waiting(), 3u);
  EXPECT_FALSE(mutex.tryLock().has_value());

  scheduler.advance(5ms);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  scheduler.advance(15ms);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_FALSE(mutex.isLocked());
}

TEST(AsyncMutex, LockGuardReleasesOnUnlockMoveAndDestruction) {
  AsyncMutex mutex;
  {
    auto lock = mutex.tryLock();
    ASSERT_TRUE(lock.has_value());
    AsyncMutexLock moved = std::move(*lock);
    // The optional still contains a lock object, but an emptied one; ownership now rests with
    // `moved`, whose destruction at the end of the block frees the mutex.
    EXPECT_FALSE(lock->ownsLock());
    EXPECT_TRUE(mutex.isLocked());
  }
  EXPECT_FALSE(mutex.isLocked());

  auto lock = mutex.tryLock();
  TaskProbe<AsyncMutexLock> waiter(mutex.lock());
  EXPECT_FALSE(waiter.done());
  // Unlocking with a waiter queued completes that waiter within the call, so the mutex never
  // appears free in between.
  lock->unlock();
  ASSERT_TRUE(waiter.done());  // handed over, not released
  EXPECT_TRUE(mutex.isLocked());
}

TEST(Completer, WaitersResumeInOrderAndOnlyTheFirstCompletionCounts) {
  Completer<std::string> completer;
  std::vector<std::string> seen;
  auto wait = [&](std::string name) {
    // The completer is passed by value: the copies share one completion, so completing the outer
    // object wakes the waiters inside the coroutines.
    return [](Completer<std::string> c, std::vector<std::string>* seen, std::string name) -> QCoro::Task<> {
      auto waiting = c.wait();
      const std::string value = co_await waiting;
      seen->push_back(name + ":" + value);
    }(completer, &seen, name);
  };
  auto a = wait("a");
  auto b = wait("b");
  EXPECT_TRUE(completer.complete("x"));
  EXPECT_FALSE(completer.complete("y"));
  EXPECT_FALSE(completer.fail(std::make_exception_ptr(std::runtime_error("late"))));
  auto c = wait("c");  // after completion: at once
  EXPECT_EQ(seen, (std::vector<std::string>{"a:x", "b:x", "c:x"}));
}

}  // namespace
}  // namespace quillet

/*
 * Checks what happens to asynchronous loads when a newer one replaces them, with a manual clock
 * deciding which answer arrives first. LatestAsyncRunner cancels the previous run on each new one:
 * a late answer goes to the discard callback instead of the result callback, and a late error
 * disappears. AsyncResource keeps the value of the newest load and passes values it owns to a
 * release callback once they are replaced, cleared or arrive too late. The AsyncResource tests
 * record released names in order, so a missing or double release shows in the list.
 */
#include <async_state/runners/async_resource.h>
#include <async_state/runners/latest_async_runner.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <async_state/async/detach.h>
#include <async_state/time/manual_scheduler.h>

#include "task_probe.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;
using test_support::TaskProbe;

// Takes `value` by copy because it must survive in the coroutine frame across the sleep. The
// failure also comes after the delay, which leaves time to cancel the run first.
template <class T>
QCoro::Task<T> answerAfter(ManualScheduler* scheduler, Duration delay, T value, bool fail = false) {
  co_await scheduler->sleep(delay);
  if (fail) {
    throw std::runtime_error("load failed");
  }
  co_return value;
}

TEST(LatestAsyncRunner, NewRunCancelsTheOldOneAndItsResultIsDiscarded) {
  ManualScheduler scheduler;
  LatestAsyncRunner runner;
  std::vector<std::string> results;
  std::vector<std::string> discarded;
  auto run = [&](std::string value, Duration delay) {
    return runner.run([&scheduler, value, delay](CancelToken) { return answerAfter(&scheduler, delay, value); },
                      [&](std::string v) { results.push_back(v); }, {}, [&](std::string v) { discarded.push_back(v); });
  };
  TaskProbe<void> first(run("old", 10ms));
  // Both runs start at 0. "old" still answers at 10 ms, since cancelling doesn't stop the sleep,
  // but by then it has been superseded.
  TaskProbe<void> second(run("new", 20ms));
  scheduler.advance(20ms);
  EXPECT_TRUE(first.done());
  EXPECT_TRUE(second.done());
  EXPECT_EQ(results, std::vector<std::string>{"new"});
  EXPECT_EQ(discarded, std::vector<std::string>{"old"});
  EXPECT_FALSE(runner.isRunning());
}

TEST(LatestAsyncRunner, ErrorsOfCancelledRunsAreSwallowedOthersReachTheCaller) {
  ManualScheduler scheduler;
  LatestAsyncRunner runner;
  auto failing = [&](CancelToken) { return answerAfter(&scheduler, 10ms, 0, true); };
  auto ignore = [](int) {};

  TaskProbe<void> cancelled(runner.run(failing, ignore));
  // cancel() ends only the current run; the runner accepts the next one right away.
  runner.cancel();
  TaskProbe<void> reported(runner.run(failing, ignore));
  std::exception_ptr handled;
  TaskProbe<void> withHandler(runner.run([&](CancelToken) { return answerAfter(&scheduler, 20ms, 0, true); }, ignore,
                                         [&](std::exception_ptr e) { handled = e; }));
  scheduler.advance(20ms);

  EXPECT_FALSE(cancelled.failed());
  // `reported` was superseded by `withHandler` before it failed: swallowed too.
  EXPECT_FALSE(reported.failed());
  EXPECT_TRUE(handled);

  // Neither superseded nor given an error handler, so the exception comes out through the returned
  // task.
  TaskProbe<void> unhandled(runner.run(failing, ignore));
  scheduler.advance(10ms);
  EXPECT_TRUE(unhandled.failed());
}

TEST(LatestAsyncRunner, TokenTellsTheOperationItWasCancelled) {
  ManualScheduler scheduler;
  LatestAsyncRunner runner;
  CancelToken seen;
  TaskProbe<void> run(runner.run(
      [&](CancelToken token) {
        // Keeps a copy of the token; the check after dispose() shows that copies see the same
        // cancellation.
        seen = token;
        return answerAfter(&scheduler, 10ms, 1);
      },
      [](int) {}));
  EXPECT_FALSE(seen.isCancelled());
  runner.dispose();
  EXPECT_TRUE(seen.isCancelled());
  // The task of a refused run still completes, so a caller awaiting it doesn't hang, but the
  // result callback must stay silent.
  TaskProbe<void> refused(runner.run([&](CancelToken) { return answerAfter(&scheduler, 10ms, 1); },
                                     [](int) { ADD_FAILURE() << "ran after dispose"; }));
  scheduler.advance(10ms);
  EXPECT_TRUE(refused.done());
}

using Image = std::shared_ptr<const std::string>;

class AsyncResourceTest : public ::testing::Test {
 protected:
  Image image(std::string name) { return std::make_shared<const std::string>(std::move(name)); }
  QCoro::Task<std::optional<Image>> loading(std::optional<Image> result, Duration delay) {
    return answerAfter(&scheduler, delay, std::move(result));
  }
  // Captures `result` by copy, as the loader may be called after the argument is gone.
  auto loader(std::optional<Image> result, Duration delay = 10ms) {
    return [this, result, delay](CancelToken) { return loading(result, delay); };
  }

  ManualScheduler scheduler;
  std::vector<std::string> released;
};

TEST_F(AsyncResourceTest, EveryLoadedValueIsReleasedExactlyOnce) {
  {
    AsyncResource<Image> res([this](const Image& img) { released.push_back(*img); });
    detach(res.load(loader(image("a"))), "load a");
    scheduler.advance(10ms);
    detach(res.load(loader(image("b"))), "load b");  // replaces a
    scheduler.advance(10ms);
    EXPECT_EQ(released, std::vector<std::string>{"a"});

    // The clock is at 20 ms: "late" is due at 30 and the empty answer at 25. Starting the second
    // load already makes "late" stale, so it is released on arrival although b was never replaced.
    detach(res.load(loader(image("late"), 10ms)), "superseded");
    detach(res.load(loader(std::nullopt, 5ms)), "empty");  // an empty answer changes nothing
    scheduler.advance(10ms);
    EXPECT_EQ(released, (std::vector<std::string>{"a", "late"}));
    EXPECT_EQ(**res.value(), "b");

    // Due at 40 ms, after `res` is gone at 30. The load must therefore keep the release callback
    // usable by itself; that callback captures only the fixture.
    detach(res.load(loader(image("in flight"))), "in flight");
  }  // destroyed: b released now, the load in flight on arrival
  EXPECT_EQ(released, (std::vector<std::string>{"a", "late", "b"}));
  scheduler.advance(10ms);
  EXPECT_EQ(released, (std::vector<std::string>{"a", "late", "b", "in flight"}));
}

TEST_F(AsyncResourceTest, SameObjectIsNotReleasedAndBorrowedValuesNeverAre) {
  const Image borrowed = image("borrowed");
  // The final `false` marks the initial value as not owned, so replacing it won't release it.
  AsyncResource<Image> res([this](const Image& img) { released.push_back(*img); }, borrowed, false);
  // The load returns the very pointer already held. Releasing the "old" value here would destroy
  // the one being kept, so only the ownership changes.
  detach(res.load(loader(borrowed)), "same object");
  scheduler.advance(10ms);
  EXPECT_TRUE(released.empty());
  // Now owned, since it arrived from a load.
  EXPECT_TRUE(res.ownsValue());

  AsyncResource<Image> other([this](const Image& img) { released.push_back(*img); }, borrowed, false);
  detach(other.load(loader(image("fresh"))), "replace borrowed");
  scheduler.advance(10ms);
  // Releases "fresh", which arrived from a load and is owned.
  other.clear();
  // `res` now owns "borrowed" but is still alive here, so that name isn't in the list yet.
  EXPECT_EQ(released, std::vector<std::string>{"fresh"});
}

}  // namespace
}  // namespace quillet

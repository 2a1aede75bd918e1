/*
 * Checks both kinds of workers through the same run call. Inline jobs have finished by the time
 * the probe is built, so their outcome is read directly. Pool jobs need a running event loop to
 * resume the awaiting coroutine, which notes the threads involved and then quits the loop.
 */
#include <async_state/workers/inline_workers.h>
#include <async_state/workers/pool_workers.h>

#include <memory>
#include <stdexcept>
#include <string>

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include "event_loop.h"
#include "task_probe.h"

namespace quillet {
namespace {

using test_support::TaskProbe;

TEST(InlineWorkers, DeliverResultsAndErrorsAtOnce) {
  InlineWorkers workers;
  const auto input = std::make_shared<const std::string>("page bytes");

  TaskProbe<std::size_t> size(workers.run([input] { return input->size(); }));
  ASSERT_TRUE(size.done());
  EXPECT_EQ(size.value(), 10u);

  TaskProbe<void> failed(workers.run([] { throw std::runtime_error("corrupt page"); }));
  ASSERT_TRUE(failed.done());
  EXPECT_TRUE(failed.failed());

  // Move-only results come back too.
  TaskProbe<std::unique_ptr<int>> owned(workers.run([] { return std::make_unique<int>(7); }));
  // The first star opens the probe's optional, the second follows the unique_ptr.
  EXPECT_EQ(**owned.value(), 7);
}

struct Threads {
  QThread* job = nullptr;
  QThread* resumedOn = nullptr;
  std::string error;
};

// The shared pointer is taken by value, so the coroutine frame and the job each keep the record
// alive.
QCoro::Task<> runOnPool(PoolWorkers* workers, std::shared_ptr<Threads> threads) {
  auto doubling = workers->run([threads] {
    threads->job = QThread::currentThread();
    return 21 * 2;
  });
  const int doubled = co_await doubling;
  threads->resumedOn = QThread::currentThread();
  EXPECT_EQ(doubled, 42);
  try {
    // The return type is spelled out because a lambda that only throws would deduce void, and this
    // covers the path with a value.
    auto failing = workers->run([]() -> int { throw std::runtime_error("decoder crashed"); });
    co_await failing;
  } catch (const std::runtime_error& e) {
    threads->error = e.what();
  }
  QCoreApplication::quit();
}

TEST(PoolWorkers, RunOffTheUiThreadAndDeliverBackOnIt) {
  test_support::EventLoop loop;
  PoolWorkers workers;
  auto threads = std::make_shared<Threads>();
  loop.run([&] { runOnPool(&workers, threads); });

  EXPECT_NE(threads->job, nullptr);
  EXPECT_NE(threads->job, loop.thread());
  EXPECT_EQ(threads->resumedOn, loop.thread());
  EXPECT_EQ(threads->error, "decoder crashed");
}

}  // namespace
}  // namespace quillet

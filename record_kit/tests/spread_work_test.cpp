// Large jobs spread over a pool of helpers that the caller joins: every index
// runs once, failures come back to the caller, and jobs started inside jobs
// or from many threads at once finish even when every helper is busy.

#include <record_kit/core/spread_work.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quillet {
namespace {

TEST(SpreadWorkTest, EveryIndexRunsOnceAndTheFirstFailureReachesTheCaller) {
  for (const std::size_t count : {0, 1, 7, 1000}) {
    std::vector<std::atomic<int>> runs(count);
    spreadWork(count, spareCores() + 2, [&](std::size_t i) { ++runs[i]; });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i << " of " << count;
  }
  std::atomic<int> after{0};
  EXPECT_THROW(spreadWork(100, 3,
                          [&](std::size_t i) {
                            if (i == 10) throw std::runtime_error("ten");
                            ++after;
                          }),
               std::runtime_error);
  EXPECT_LT(after.load(), 100);
}

TEST(SpreadWorkTest, JobsInsideJobsAndFromManyThreadsFinish) {
  std::atomic<long> sum{0};
  const auto outer = [&] {
    spreadWork(16, 8, [&](std::size_t) { spreadWork(16, 8, [&](std::size_t j) { sum += long(j); }); });
  };
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) callers.emplace_back(outer);
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(sum.load(), 4L * 16 * (15 * 16 / 2));
}

}  // namespace
}  // namespace quillet

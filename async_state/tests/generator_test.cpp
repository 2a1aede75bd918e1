#include <async_state/async/generator.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Counts live instances, so a value destroyed twice (or never) shows up.
struct Tracked {
  static inline int live = 0;
  std::string text;
  explicit Tracked(std::string t) : text(std::move(t)) { ++live; }
  Tracked(const Tracked& o) : text(o.text) { ++live; }
  Tracked(Tracked&& o) noexcept : text(std::move(o.text)) { ++live; }
  Tracked& operator=(const Tracked&) = default;
  Tracked& operator=(Tracked&&) = default;
  ~Tracked() { --live; }
};

Generator<Tracked> temporaries(int count) {
  for (int i = 0; i < count; ++i) co_yield Tracked("value " + std::to_string(i));
}

Generator<std::string> growing(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += char('a' + i);
    co_yield text;  // the body keeps building on what it yielded
  }
}

Generator<int> counted(int* steps, int failAt) {
  for (int i = 0;; ++i) {
    ++*steps;
    if (i == failAt) throw std::runtime_error("broken source");
    co_yield i;
  }
}

TEST(Generator, YieldedTemporariesSurviveAndAreDestroyedOnce) {
  Tracked::live = 0;
  {
    auto values = temporaries(3);
    std::vector<std::string> seen;
    while (auto v = values.next()) seen.push_back(v->text);
    EXPECT_EQ(seen, (std::vector<std::string>{"value 0", "value 1", "value 2"}));
    EXPECT_FALSE(values.next());
  }
  EXPECT_EQ(Tracked::live, 0);
}

TEST(Generator, YieldingALocalLeavesItIntactForTheBody) {
  auto values = growing(3);
  std::vector<std::string> seen;
  while (auto v = values.next()) seen.push_back(*v);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "ab", "abc"}));
}

TEST(Generator, RunsOnlyAsFarAsTakenAndRethrowsFailuresOnce) {
  int steps = 0;
  auto values = counted(&steps, 2);
  EXPECT_EQ(steps, 0);  // lazy: nothing runs before the first next()
  EXPECT_EQ(values.next(), 0);
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(values.next(), 1);
  EXPECT_THROW(values.next(), std::runtime_error);
  EXPECT_FALSE(values.next());  // a failed body has ended

  Tracked::live = 0;
  {
    auto abandoned = temporaries(5);
    EXPECT_EQ(abandoned.next()->text, "value 0");
  }  // destroying a suspended generator frees its frame and held value
  EXPECT_EQ(Tracked::live, 0);
}

}  // namespace
}  // namespace quillet

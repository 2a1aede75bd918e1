#include <application/helpers/index_marks.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace quillet {
namespace {

// Whatever lists are marked, in whatever order and with repeats, what comes
// back is their union sorted, as a sort and unique would give it, and the
// marks start again empty.
TEST(IndexMarks, GivesTheUnionInOrderEachOnce) {
  struct Case {
    const char* name;
    std::size_t bound;
    std::vector<std::vector<std::uint32_t>> lists;
  };
  std::mt19937 random(5);
  std::vector<std::uint32_t> many(3000);
  for (auto& i : many) i = std::uint32_t(random() % 1000);
  const std::vector<Case> cases = {
      {"none", 10, {}},
      {"one list in order", 10, {{1, 2, 3}}},
      {"overlapping sorted lists", 200, {{0, 5, 63, 64, 130}, {5, 64, 65, 199}, {63}}},
      {"word edges", 129, {{127, 128, 63, 64, 0}}},
      {"past the bound left out", 70, {{69, 70, 71, 1000}}},
      {"many repeats", 1000, {many, many}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> expected;
    for (const auto& list : c.lists)
      for (std::uint32_t i : list)
        if (i < c.bound) expected.push_back(i);
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    IndexMarks marks(c.bound);
    // Twice through the same marks: the first take leaves none behind.
    for (int round = 0; round < 2; ++round) {
      for (const auto& list : c.lists)
        for (std::uint32_t i : list) marks.mark(i);
      // Appended after what the vector holds.
      std::vector<std::uint32_t> got{7};
      marks.takeInto(got);
      ASSERT_FALSE(got.empty());
      EXPECT_EQ(got.front(), 7u) << c.name;
      got.erase(got.begin());
      EXPECT_EQ(got, expected) << c.name << ", round " << round;
    }
  }
}

}  // namespace
}  // namespace quillet

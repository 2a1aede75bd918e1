// The shared ordered map's bulk paths against a std::map: a build from sorted
// entries and many changes merged at once give the same entries as one
// change at a time, in a tree that stays balanced.

#include <record_kit/core/persistent_map.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace quillet {
namespace {

using Map = PersistentMap<int, int>;

void expectSame(const Map& map, const std::map<int, int>& model) {
  ASSERT_EQ(map.size(), model.size());
  EXPECT_TRUE(std::equal(map.begin(), map.end(), model.begin(), model.end(),
                         [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; }));
  // The AVL bound: a height above it means the rebuild left a lopsided tree.
  EXPECT_LE(map.height(), int(1.45 * std::log2(double(map.size()) + 2)));
  for (const auto& [key, value] : model) {
    ASSERT_NE(map.find(key), nullptr) << key;
    EXPECT_EQ(*map.find(key), value);
  }
}

TEST(PersistentMapTest, CountLeadingStopsAtTheFirstEntryThatFails) {
  for (const int gap : {0, 1, 5, 63, 64, 200}) {
    Map map;
    // The keys 0, 1, 2, ... up to the gap, then from one past it.
    for (int k = 0; k < 200; ++k) map = map.inserted(k < gap ? k : k + 1, 0);
    const auto untilGap = [](const Map::Entry& entry, std::size_t rank) { return entry.first == int(rank); };
    EXPECT_EQ(map.countLeading(untilGap), std::size_t(gap)) << gap;
  }
  EXPECT_EQ(Map().countLeading([](const Map::Entry&, std::size_t) { return true; }), 0u);
}

TEST(PersistentMapTest, BuildFromSortedIsBalancedAndEqualsInsertingOneByOne) {
  for (const int n : {0, 1, 2, 3, 7, 8, 100, 1000}) {
    std::vector<Map::Entry> entries;
    Map inserted;
    for (int k = 0; k < n; ++k) {
      entries.emplace_back(k * 3, -k);
      inserted = inserted.inserted(k * 3, -k);
    }
    const Map built = Map::fromSorted(entries);
    EXPECT_EQ(built.height(), int(std::ceil(std::log2(n + 1)))) << n;
    EXPECT_TRUE(std::equal(built.begin(), built.end(), inserted.begin(), inserted.end()));
    EXPECT_EQ(built.countLess(n * 3 / 2), inserted.countLess(n * 3 / 2));
    // Still a working tree: later single changes keep it ordered.
    const Map changed = built.inserted(1, 1).erased(0);
    EXPECT_EQ(changed.size(), std::size_t(n > 0 ? n : 1));
    EXPECT_EQ(changed.lowerBound(1)->first, 1);
  }
}

// Erasing and inserting in one call, with absent keys, keys both erased and
// inserted (the insert holds) and a key inserted twice (the later holds), on
// both sides of the point where one by one gives way to a rebuild.
TEST(PersistentMapTest, ManyChangesAtOnceEqualTheSameChangesOneByOne) {
  std::mt19937 random(11);
  for (const int size : {0, 10, 400}) {
    for (const int changes : {1, 5, 60, 800}) {
      std::map<int, int> model;
      Map map;
      for (int k = 0; k < size; ++k) {
        const int key = int(random() % 1000);
        model[key] = k;
        map = map.inserted(key, k);
      }
      const Map before = map;
      const std::map<int, int> modelBefore = model;
      std::vector<int> erase;
      std::vector<Map::Entry> insert;
      for (int c = 0; c < changes; ++c) {
        if (random() % 2)
          erase.push_back(int(random() % 1000));
        else
          insert.emplace_back(int(random() % 1000), c);
      }
      if (!insert.empty()) {
        erase.push_back(insert.front().first);
        insert.emplace_back(insert.front().first, -1);
      }
      for (int key : erase) model.erase(key);
      for (const auto& [key, value] : insert) model[key] = value;
      SCOPED_TRACE(testing::Message() << size << " entries, " << changes << " changes");
      expectSame(map.updated(erase, insert), model);
      expectSame(before, modelBefore);
    }
  }
}

}  // namespace
}  // namespace quillet

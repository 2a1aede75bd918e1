// The shared list: its changes against a plain vector, old versions left
// intact, copies per change bounded, and equality and hashing as for a flat
// list.

#include <record_kit/core/list.h>
#include <record_kit/core/value_ops.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace quillet {
namespace {

List<int> numbers(int from, int to) {
  std::vector<int> v;
  for (int i = from; i < to; ++i) v.push_back(i);
  return List<int>(std::move(v));
}

void expectSame(const List<int>& list, const std::vector<int>& model) {
  ASSERT_EQ(list.size(), model.size());
  EXPECT_EQ(list.empty(), model.empty());
  EXPECT_EQ(list.toVector(), model);
  EXPECT_EQ(list.vec(), model);
  EXPECT_TRUE(std::equal(list.begin(), list.end(), model.begin(), model.end()));
  for (std::size_t i = 0; i < model.size(); i += 7) ASSERT_EQ(list[i], model[i]) << i;
  EXPECT_EQ(list, List<int>(model));
  EXPECT_EQ(hashValue(list), hashValue(List<int>(model)));
}

// Random edits on both a list and a vector; every tenth version is kept and
// checked again at the end, so an edit that changed a shared block shows.
TEST(ListTest, EditsMatchAVectorAndLeaveOlderVersionsAlone) {
  std::mt19937 random(7);
  for (const int start : {0, 5, 3000}) {
    List<int> list = numbers(0, start);
    std::vector<int> model = list.toVector();
    std::vector<std::pair<List<int>, std::vector<int>>> kept;
    int next = 100000;
    for (int step = 0; step < 1500; ++step) {
      const std::size_t n = model.size();
      const int op = int(random() % 6);
      if (op <= 1 || n == 0) {
        list = list.appended(next);
        model.push_back(next++);
      } else if (op == 2) {
        const std::size_t i = random() % (n + 1);
        list = list.inserted(i, next);
        model.insert(model.begin() + i, next++);
      } else if (op == 3) {
        const std::size_t i = random() % n;
        list = list.replaced(i, next);
        model[i] = next++;
      } else if (op == 4) {
        const std::size_t i = random() % n;
        list = list.removed(i);
        model.erase(model.begin() + i);
      } else {
        const std::size_t i = random() % (n + 1);
        std::vector<int> more(random() % 80, next++);
        list = list.insertedAll(i, more);
        model.insert(model.begin() + i, more.begin(), more.end());
      }
      if (step % 10 == 0) kept.emplace_back(list, model);
    }
    expectSame(list, model);
    for (const auto& [version, contents] : kept) ASSERT_EQ(version.toVector(), contents);
    EXPECT_LE(list.depth(), 3);
  }
}

TEST(ListTest, RemovingEverythingInAnyOrderEndsEmpty) {
  std::mt19937 random(3);
  List<int> list = numbers(0, 2000).appended(2000);  // a tree, not a flat block
  std::vector<int> model = list.toVector();
  while (!model.empty()) {
    const std::size_t i = random() % model.size();
    list = list.removed(i);
    model.erase(model.begin() + i);
    if (model.size() % 97 == 0) expectSame(list, model);
  }
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list, List<int>());
  EXPECT_EQ(list.begin(), list.end());
}

TEST(ListTest, IteratorsAreRandomAccess) {
  const List<int> list = numbers(0, 1000).appended(1000);
  static_assert(std::random_access_iterator<List<int>::const_iterator>);
  auto it = list.begin() + 500;
  EXPECT_EQ(*it, 500);
  EXPECT_EQ(it[-200], 300);
  EXPECT_EQ(*std::prev(list.end()), 1000);
  EXPECT_EQ(list.end() - list.begin(), 1001);
  EXPECT_EQ(*std::lower_bound(list.begin(), list.end(), 777), 777);
  std::vector<int> backwards(std::make_reverse_iterator(list.end()), std::make_reverse_iterator(list.begin()));
  EXPECT_EQ(backwards.front(), 1000);
  EXPECT_EQ(backwards.back(), 0);
  EXPECT_THROW((void)list.at(1001), std::out_of_range);
  EXPECT_THROW((void)list.removed(1001), std::out_of_range);
}

// Counts the copies an edit makes of the elements.
struct Counted {
  static inline int copies = 0;
  int value = 0;
  Counted(int v) : value(v) {}
  Counted(const Counted& o) : value(o.value) { ++copies; }
  Counted(Counted&&) noexcept = default;
  Counted& operator=(const Counted& o) {
    value = o.value;
    ++copies;
    return *this;
  }
  Counted& operator=(Counted&&) noexcept = default;
  bool operator==(const Counted&) const = default;
};

TEST(ListTest, AChangeToALargeListCopiesOnlyItsPath) {
  std::vector<Counted> items;
  for (int i = 0; i < 100000; ++i) items.emplace_back(i);
  List<Counted> list(std::move(items));
  list = list.appended(Counted(-1));  // the first change splits the flat block
  for (const auto& edit : {0, 1, 2, 3}) {
    Counted::copies = 0;
    const List<Counted> before = list;
    if (edit == 0) list = list.appended(Counted(1));
    if (edit == 1) list = list.inserted(50000, Counted(2));
    if (edit == 2) list = list.replaced(70000, Counted(3));
    if (edit == 3) list = list.removed(10);
    EXPECT_LE(Counted::copies, 200) << "edit " << edit;
    Counted::copies = 0;
    EXPECT_FALSE(list == before);
    // Equality walks only the blocks the versions do not share.
    EXPECT_EQ(list, List<Counted>(list.toVector()));
  }
  EXPECT_EQ(list[49999].value, 2);  // inserted at 50,000, then one removed before it
  EXPECT_EQ(list.back().value, 1);
}

TEST(ListTest, UnsharedCountsOnlyWhatAChangeAdded) {
  const List<int> flat = numbers(0, 100000);
  const List<int> tree = flat.appended(-1);
  EXPECT_EQ(tree.unsharedWith(flat), 100001u);  // splitting the flat block copies it once
  EXPECT_EQ(tree.unsharedWith(tree), 0u);
  EXPECT_EQ(tree.unsharedWith(List<int>()), 100001u);
  EXPECT_EQ(List<int>().unsharedWith(tree), 0u);
  List<int> later = tree;
  for (int i = 0; i < 1000; ++i) later = later.appended(i);
  // At most one block, which holds up to twice the block size before it splits.
  EXPECT_LE(later.appended(7).unsharedWith(later), 65u);
  EXPECT_LE(later.inserted(5000, 7).unsharedWith(later), 65u);
  EXPECT_LE(later.removed(99999).unsharedWith(later), 65u);
  EXPECT_EQ(List<int>(later.toVector()).unsharedWith(later), later.size());
  // A root that grew a level still shares its old children.
  List<int> small = numbers(0, 60).appended(60);
  for (int i = 0; small.depth() < 2; ++i) {
    const List<int> next = small.appended(i);
    ASSERT_LE(next.unsharedWith(small), 65u);
    small = next;
  }
}

TEST(ListTest, EqualityIgnoresHowTheListWasBuilt) {
  const List<int> flat = numbers(0, 500);
  List<int> built;
  for (int i = 0; i < 500; ++i) built = built.appended(i);
  EXPECT_EQ(built, flat);
  EXPECT_EQ(hashValue(built), hashValue(flat));
  EXPECT_FALSE(built == flat.replaced(499, -1));
  EXPECT_FALSE(built == flat.removed(0));
  EXPECT_EQ(flat.appended(List<int>()), flat);
  EXPECT_EQ(List<int>().appended(flat), flat);
  EXPECT_EQ(numbers(0, 250).appended(numbers(250, 500)), flat);
}

}  // namespace
}  // namespace quillet

// Long lists of records written on the spare cores: the text must be the one
// writing item by item gives, for every size and split into chunks, and a
// fault must raise the error that writing in order meets first.

#include <record_kit/core/errors.h>
#include <record_kit/core/list.h>
#include <record_kit/json/json_spread_write.h>
#include <record_kit/json/json_write.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace quillet {
namespace {

struct Leaf {
  QString text;
  double x = 0;
  void writeJson(JsonWriter& w) const {
    w.beginObject();
    w.key("text");
    w.value(text);
    w.key("x");
    w.value(x);
    w.endObject();
  }
};

struct Item {
  QString name;
  double value = 0;
  List<Leaf> leaves;
  void writeJson(JsonWriter& w) const {
    w.beginObject();
    w.key("name");
    w.value(name);
    w.key("value");
    w.value(value);
    w.key("leaves");
    json::write(w, leaves);
    w.endObject();
  }
};

// Items of uneven size: unicode and escaped text, empty items, and now and
// then a list long enough to be spread if it stood alone.
List<Item> makeItems(std::size_t count, int padding) {
  const QString texts[] = {QString(), QStringLiteral("plain"), QStringLiteral("é 漢字 🖊"),
                           QStringLiteral("\"q\"\n\t\\"), QString(QChar(0xD800))};
  std::vector<Item> items;
  for (std::size_t i = 0; i < count; ++i) {
    std::vector<Leaf> leaves;
    const std::size_t leafCount = i % 97 == 5 ? 300 : i % 3;
    for (std::size_t l = 0; l < leafCount; ++l) leaves.push_back({texts[(i + l) % 5], double(l) / 7});
    if (i % 11 == 4)
      items.push_back({});
    else
      items.push_back(
          {texts[i % 5] + QString(padding, QChar(u'a' + int(i % 26))), double(i) * 0.5, List<Leaf>(std::move(leaves))});
  }
  return List<Item>(std::move(items));
}

std::string written(const List<Item>& items) {
  std::string out;
  JsonWriter w(out);
  w.beginObject();
  w.key("items");
  json::write(w, items);
  w.endObject();
  return out;
}

std::string writtenSerially(const List<Item>& items) {
  const json::SerialListWriting serial;
  return written(items);
}

// Sets this thread's limits for one scope.
class LimitsScope {
 public:
  explicit LimitsScope(const json::ListSpreadLimits& limits) : before_(json::listSpreadLimits()) {
    json::setListSpreadLimits(limits);
  }
  ~LimitsScope() { json::setListSpreadLimits(before_); }

 private:
  json::ListSpreadLimits before_;
};

TEST(JsonSpreadWriteTest, TextIsTheOneWrittenItemByItem) {
  // Around the default limits: items of about 1 KB, so that the rest after
  // the sample crosses the least size worth spreading near 256 items.
  for (const std::size_t count : {0, 1, 31, 32, 33, 255, 256, 257, 300, 1000, 2500}) {
    const auto items = makeItems(count, 1000);
    EXPECT_EQ(written(items), writtenSerially(items)) << count << " items";
  }
  // Small limits, so that short lists split into chunks of one, a few and many items.
  for (const std::size_t chunkBytes : {1, 100, 1000, 5000, 100000}) {
    for (const std::size_t sampleItems : {0, 1, 5}) {
      const LimitsScope scope({.minItems = 2,
                               .sampleItems = sampleItems,
                               .sampleBytes = std::numeric_limits<std::size_t>::max(),
                               .minSpreadBytes = 0,
                               .chunkBytes = chunkBytes});
      for (const std::size_t count : {1, 2, 3, 7, 64, 301}) {
        const auto items = makeItems(count, int(count % 40));
        EXPECT_EQ(written(items), writtenSerially(items))
            << count << " items, chunks of " << chunkBytes << " bytes, sample of " << sampleItems;
      }
    }
  }
}

TEST(JsonSpreadWriteTest, TheFirstFaultInOrderIsTheOneRaised) {
  const LimitsScope scope({.minItems = 2, .sampleItems = 1, .minSpreadBytes = 0, .chunkBytes = 1});
  const auto items = makeItems(400, 20);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto withNan = [&](std::size_t at, bool inLeaf) {
    Item item = items[at];
    if (inLeaf)
      item.leaves = List<Leaf>({Leaf{QStringLiteral("l"), 1}, Leaf{QStringLiteral("l"), nan}});
    else
      item.value = nan;
    return item;
  };
  // A fault in a later chunk under another key, so that the one reported shows which came first.
  struct Case {
    std::size_t first;
    bool inLeaf;
    std::string message;
  };
  for (const auto& [first, inLeaf, message] : {Case{0, true, R"(Cannot write NaN as JSON for "x")"},
                                               Case{150, false, R"(Cannot write NaN as JSON for "value")"},
                                               Case{151, true, R"(Cannot write NaN as JSON for "x")"}}) {
    const auto faulty = items.replaced(first, withNan(first, inLeaf)).replaced(390, withNan(390, !inLeaf));
    for (const bool serial : {true, false}) {
      try {
        (void)(serial ? writtenSerially(faulty) : written(faulty));
        ADD_FAILURE() << "no error for a fault at " << first;
      } catch (const JsonWriteError& e) {
        EXPECT_EQ(e.what(), message) << "fault at " << first << (serial ? ", serially" : ", spread");
      }
    }
  }
  // The buffers that held the failed chunks serve the next write.
  EXPECT_EQ(written(items), writtenSerially(items));
}

TEST(JsonSpreadWriteTest, WritesFromSeveralThreadsAtOnceKeepTheirOwnText) {
  // Limits are kept per thread: each writer sets its own.
  const json::ListSpreadLimits tight{.minItems = 2, .sampleItems = 1, .minSpreadBytes = 0, .chunkBytes = 2000};
  std::vector<List<Item>> lists;
  std::vector<std::string> expected;
  for (int t = 0; t < 4; ++t) {
    lists.push_back(makeItems(500 + std::size_t(t) * 37, 10 + t * 30));
    expected.push_back(writtenSerially(lists.back()));
  }
  std::vector<std::string> got(lists.size());
  std::vector<std::thread> writers;
  for (std::size_t t = 0; t < lists.size(); ++t) {
    writers.emplace_back([&, t] {
      const LimitsScope scope(tight);
      for (int round = 0; round < 5; ++round) {
        got[t] = written(lists[t]);
        if (got[t] != expected[t]) break;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  for (std::size_t t = 0; t < lists.size(); ++t) EXPECT_EQ(got[t], expected[t]) << "writer " << t;
}

}  // namespace
}  // namespace quillet

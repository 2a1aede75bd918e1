// A large text read on every core must read exactly as it reads whole; any
// text the cutting cannot vouch for is left to the whole read.

#include <record_kit/core/errors.h>
#include <record_kit/json/json_in.h>
#include <record_kit/json/json_read.h>
#include <record_kit/json/json_read_bound.h>
#include <record_kit/json/json_split.h>
#include <record_kit/json/json_split_release.h>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quillet {
namespace {

// {"x":..,"y":[..]} items, enough of them to be worth cutting out.
std::string items(int count, int first = 0) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += (i ? ", " : "") + std::string(R"({"x":)") + std::to_string(first + i) + R"(,"y":[1,2,3,4,5,6,7,8,9]})";
  return text;
}

std::string page(const std::string& content) {
  return R"({"name":"p","layers":[{"id":"a","content":[)" + content + R"(]},7,{"content":[)" + items(20000, 5) +
         R"(]}],"tail":{"content":[1]}})";
}

// What a generated reader does: the last value of each key, lists through readList.
using Layer = std::vector<std::int64_t>;
std::vector<Layer> readLayers(const json::In& root) {
  const auto layers = json::findLast(root, "layers");
  return json::readList<Layer>(*layers, "layers",
                               [](const json::In& layer, std::string_view key) {
                                 if (!layer.isObject()) return Layer{-1};
                                 const auto content = json::findLast(layer, "content");
                                 if (!content) return Layer{};
                                 return json::readList<std::int64_t>(
                                            *content, key,
                                            [](const json::In& item, std::string_view k) {
                                              if (!item.isObject()) json::throwTypeError(item, k, "an object");
                                              return json::readInt(*json::findLast(item, "x"), "x") +
                                                     std::int64_t(json::findLast(item, "y")->arraySize());
                                            })
                                     .vec();
                               })
      .vec();
}

std::vector<Layer> readWhole(const std::string& text) { return readLayers(json::Document::parse(text).root()); }

struct SplitRead {
  std::optional<std::vector<Layer>> layers;  // none when not cut
  bool allRead = false;
};

SplitRead readSplit(const std::string& text, json::SplitBudget budget = {}) {
  std::string buffer = text + std::string(json::Document::kPadding, '\0');
  auto split = json::SplitDocument::parsePadded(std::string_view(buffer).substr(0, text.size()), {"layers", "content"},
                                                std::move(budget));
  if (!split) return {};
  json::SplitDocument::Reading reading(*split);
  SplitRead out;
  out.layers = readLayers(split->root());
  out.allRead = reading.allRead();
  return out;
}

TEST(JsonSplitTest, TheArraysAlongThePathReadAsTheWholeTextReads) {
  const std::string text = page(items(30000));
  const auto split = readSplit(text);
  ASSERT_TRUE(split.layers);
  EXPECT_TRUE(split.allRead);
  EXPECT_EQ(*split.layers, readWhole(text));
  EXPECT_EQ(split.layers->front().size(), 30000u);
  EXPECT_EQ(split.layers->front().back(), 29999 + 9);
}

// The pass that finds the items knows strings: brackets, quotes and
// backslashes inside them, nested values and any white space cut nothing
// in the wrong place.
TEST(JsonSplitTest, ItemsOfStringsAndNestedValuesAreCutWhereTheyEnd) {
  std::string content;
  for (int i = 0; i < 12000; ++i) {
    static const char* const strings[] = {R"("}]{[")", R"("\"},{")", R"("\\")", R"("a\\\"]")", R"("")"};
    content += (i ? ",\n\t " : "") + std::string(R"({ "s" : )") + strings[i % 5] + R"(, "x":)" + std::to_string(i) +
               R"(, "n":{"a":[{"b":"]"}, [], {}]}, "y" : [ 1 , "}" ] })";
  }
  const std::string text = " \r\n" + page(content) + " \n";
  const auto split = readSplit(text);
  ASSERT_TRUE(split.layers);
  EXPECT_TRUE(split.allRead);
  EXPECT_EQ(*split.layers, readWhole(text));
  EXPECT_EQ(split.layers->front().size(), 12000u);
}

TEST(JsonSplitTest, TextsTheCuttingCannotVouchForAreLeftWhole) {
  const std::string small = R"({"layers":[{"content":[)" + items(3) + "]}]}";
  const std::string big = items(30000);
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"no long array", small},
      {"an array root", "[" + big + "]"},
      {"the path missing", R"({"pages":[{"content":[)" + big + "]}]}"},
      {"content of numbers", R"({"layers":[{"content":[)" + std::string(300000, '1').insert(1, ",") + "]}]}"},
      {"two items without a comma", page(items(20000) + " " + items(1))},
      {"malformed outside the arrays", page(items(20000)) + "}"},
      {"a key of the path written with escapes", R"({"layers":[{"con\u0074ent":[)" + big + "]}]}"},
      {"an item cut short", R"({"layers":[{"content":[)" + big + R"(,{"x":[1,"]"})"},
      {"a string cut short", R"({"layers":[{"content":[)" + big + R"(,{"x":"1]}]})"},
  };
  for (const auto& c : cases) EXPECT_FALSE(readSplit(c.text).layers) << c.what;
}

TEST(JsonSplitTest, ARepeatedKeyOrAForgedMarkerNeverGivesOtherItems) {
  // The reader keeps the last "content": the first one's items go unread,
  // which the reading reports, and the caller reads the text whole.
  const std::string repeated =
      R"({"layers":[{"content":[)" + items(20000) + R"(],"content":[)" + items(20000, 100) + "]}]}";
  const auto split = readSplit(repeated);
  ASSERT_TRUE(split.layers);
  EXPECT_FALSE(split.allRead);

  // A marker of the text's own is plain data: the real ones carry a number drawn for the read.
  const std::string forged =
      R"({"layers":[{"content":["\u0001split:0000000000000000:0"]},{"content":[)" + items(20000) + "]}]}";
  EXPECT_THROW(readSplit(forged), JsonTypeError);
  EXPECT_THROW(readWhole(forged), JsonTypeError);
}

TEST(JsonSplitTest, ATextGivenBackWhileReadReadsAsWholeAndKeepsWhatLiesAroundItsItems) {
  const std::string text = page(items(40000));
  std::string buffer = text + std::string(json::Document::kPadding, '\0');
  const std::string_view view = std::string_view(buffer).substr(0, text.size());
  json::ReleasingSplitText releasing;
  auto split = json::SplitDocument::parsePadded(view, {"layers", "content"});
  ASSERT_TRUE(split);
  json::SplitDocument::Reading reading(*split);
  EXPECT_EQ(readLayers(split->root()), readWhole(text));
  EXPECT_TRUE(reading.allRead());
  EXPECT_TRUE(releasing.released());
  // The bytes outside the cut items are as they were: only the items' own pages went.
  const std::size_t first = text.find("[{\"x\"") + 1, last = text.rfind("]}],\"tail\"");
  EXPECT_EQ(view.substr(0, first), std::string_view(text).substr(0, first));
  EXPECT_EQ(view.substr(last), std::string_view(text).substr(last));
}

TEST(JsonSplitTest, AnItemThatFailsFailsTheRead) {
  // The outline only finds where items lie: an item is checked when it is parsed.
  const std::string broken = page(items(20000) + R"(, {"x":1,,"y":[]})");
  EXPECT_THROW(readSplit(broken), JsonSyntaxError);
  EXPECT_THROW(readWhole(broken), JsonSyntaxError);
  const std::string mistyped = page(items(20000) + R"(, {"x":"one","y":[]})");
  EXPECT_THROW(readSplit(mistyped), JsonTypeError);
  EXPECT_THROW(readWhole(mistyped), JsonTypeError);
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

// What a budget was told: the most it held at once, and what it holds now.
struct CountingBudget {
  std::atomic<std::int64_t> held = 0, most = 0;
  std::int64_t refuseAbove = std::numeric_limits<std::int64_t>::max();
  json::SplitBudget budget() {
    return {[this](std::size_t bytes) {
              std::int64_t was = held;
              do {
                if (was + std::int64_t(bytes) > refuseAbove) throw std::length_error("refused");
              } while (!held.compare_exchange_weak(was, was + std::int64_t(bytes)));
              const std::int64_t now = was + std::int64_t(bytes);
              for (std::int64_t before = most; now > before && !most.compare_exchange_weak(before, now);) {
              }
            },
            [this](std::size_t bytes) { held -= std::int64_t(bytes); }};
  }
};

// Items of strokes: {"p":[{"x":..,"y":..},...]} with 40 points each.
std::string strokes(int count) {
  std::string text = R"({"layers":[{"content":[)";
  for (int i = 0; i < count; ++i) {
    text += i ? ",{\"p\":[" : "{\"p\":[";
    for (int p = 0; p < 40; ++p) text += (p ? ",{\"x\":" : "{\"x\":") + std::to_string(i + p) + ",\"y\":1.5}";
    text += "]}";
  }
  return text + "]}]}";
}

using Stroke = std::vector<std::pair<double, double>>;
std::vector<Stroke> readStrokes(const json::In& root) {
  const auto layers = json::findLast(root, "layers");
  std::vector<Stroke> out;
  for (json::ArrayCursor layer(*layers); layer.next();) {
    const auto read = json::readList<Stroke>(*json::findLast(layer.value(), "content"), "content",
                                             [](const json::In& item, std::string_view) {
                                               return json::readList<std::pair<double, double>>(
                                                          *json::findLast(item, "p"), "p",
                                                          [](const json::In& point, std::string_view) {
                                                            return std::pair{
                                                                json::readDouble(*json::findLast(point, "x"), "x"),
                                                                json::readDouble(*json::findLast(point, "y"), "y")};
                                                          })
                                                   .vec();
                                             });
    out.insert(out.end(), read.begin(), read.end());
  }
  return out;
}

// Each item's records are charged before they are read; items that hold
// plain values (points) give back what the bound assumed of their text
// beyond the values themselves; and everything is given back when the
// document goes, after a refusal too.
TEST(JsonSplitTest, TheBudgetIsChargedEachItemAndGivenBackWhatItsPointsDoNotTake) {
  const std::string text = strokes(3000);
  std::string buffer = text + std::string(json::Document::kPadding, '\0');
  const std::string_view padded = std::string_view(buffer).substr(0, text.size());
  CountingBudget counted;
  {
    auto split = json::SplitDocument::parsePadded(padded, {"layers", "content"}, counted.budget());
    ASSERT_TRUE(split);
    json::SplitDocument::Reading reading(*split);
    const std::vector<Stroke> read = readStrokes(split->root());
    EXPECT_TRUE(reading.allRead());
    EXPECT_EQ(read, readStrokes(json::Document::parse(text).root()));
    // The points' lists took 16 bytes a point, not the bound's 224.
    const std::int64_t bound = std::int64_t(json::recordBytesBound(text));
    EXPECT_LT(counted.held, bound / 5);
    EXPECT_GT(counted.held, 3000 * 40 * 16);
  }
  EXPECT_EQ(counted.held, 0);

  CountingBudget tight;
  tight.refuseAbove = std::int64_t(json::recordBytesBound(text)) / 20;
  {
    auto split = json::SplitDocument::parsePadded(padded, {"layers", "content"}, tight.budget());
    ASSERT_TRUE(split);
    json::SplitDocument::Reading reading(*split);
    EXPECT_THROW(readStrokes(split->root()), std::length_error);
  }
  EXPECT_EQ(tight.held, 0);
  EXPECT_LE(tight.most, tight.refuseAbove);
}

}  // namespace
}  // namespace quillet

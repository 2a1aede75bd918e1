// A large text read on every core must read exactly as it reads whole; any
// text the cutting cannot vouch for is left to the whole read.

#include <record_kit/core/errors.h>
#include <record_kit/json/json_in.h>
#include <record_kit/json/json_read.h>
#include <record_kit/json/json_split.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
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

SplitRead readSplit(const std::string& text) {
  std::string buffer = text + std::string(json::Document::kPadding, '\0');
  auto split = json::SplitDocument::parsePadded(std::string_view(buffer).substr(0, text.size()), {"layers", "content"});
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

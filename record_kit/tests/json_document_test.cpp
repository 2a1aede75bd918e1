// Parsed documents share a few parsers per thread, whose buffers grow with
// the texts they read; each text must still read whole and within the limits.

#include <record_kit/core/errors.h>
#include <record_kit/json/json_in.h>
#include <record_kit/json/json_value.h>

#include <gtest/gtest.h>

#include <string>

namespace quillet {
namespace {

std::string numbers(int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) text += (i ? "," : "") + std::to_string(i);
  return text + "]";
}

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonDocumentTest, ReusedParsersReadTextsOfEverySizeAndKeepTheDepthLimit) {
  // Large, small, larger, tiny: each reuses what the last one set up.
  for (int count : {20000, 3, 100000, 1, 50000}) {
    const auto document = json::Document::parse(numbers(count));
    ASSERT_EQ(document.root().arraySize(), std::size_t(count));
    json::ArrayCursor items(document.root());
    int last = -1;
    while (items.next()) last = int(*items.value().int64Value());
    EXPECT_EQ(last, count - 1);
  }
  // Deeper than the readers allow, though within the parser's own default.
  EXPECT_NO_THROW(json::Document::parse(nested(500)));
  EXPECT_THROW(json::Document::parse(nested(600)), JsonSyntaxError);
  EXPECT_THROW(json::Document::parse(numbers(10) + "]"), JsonSyntaxError);
  EXPECT_EQ(json::Document::parse(numbers(2)).root().arraySize(), 2u);
}

TEST(JsonDocumentTest, PaddedTextsAreReadInPlaceWhateverFollowsThem) {
  const std::string text = R"({"a":[1,2.5,"x"]})";
  // The bytes after the text are part of the buffer, not of the text.
  for (const char filler : {'\0', '}', '[', ' ', '"'}) {
    const std::string buffer = text + std::string(json::Document::kPadding, filler);
    const auto document = json::Document::parsePadded(std::string_view(buffer).substr(0, text.size()));
    EXPECT_EQ(document.root().toValue(), JsonValue::parse(text)) << filler;
  }
  // Were the padding read as text, this cut text would be whole.
  const std::string cut = R"({"a":[1,2)";
  const std::string closing = "]}" + std::string(json::Document::kPadding - 2, ' ');
  EXPECT_THROW(json::Document::parsePadded(std::string_view(cut + closing).substr(0, cut.size())), JsonSyntaxError);
}

}  // namespace
}  // namespace quillet

#include <record_kit/core/errors.h>
#include <record_kit/json/json_value.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(JsonValueTest, ObjectsCompareWithoutRegardToKeyOrder) {
  auto a = JsonValue::parse(R"({"a": 1, "b": [1, {"x": null, "y": "s"}]})");
  auto b = JsonValue::parse(R"({"b": [1, {"y": "s", "x": null}], "a": 1})");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  // Arrays keep their order.
  EXPECT_NE(JsonValue::parse("[1, 2]"), JsonValue::parse("[2, 1]"));
}

TEST(JsonValueTest, AnIntegerEqualsTheSameWholeDouble) {
  EXPECT_EQ(JsonValue::parse("5"), JsonValue::parse("5.0"));
  EXPECT_EQ(JsonValue::parse("5").hash(), JsonValue::parse("5.0").hash());
  EXPECT_NE(JsonValue::parse("5"), JsonValue::parse("5.5"));
  EXPECT_NE(JsonValue::parse("1"), JsonValue::parse("true"));
}

TEST(JsonValueTest, WritesBackInItsOwnKeyOrderWithFloatsKept) {
  const char* text = R"({"z":1,"a":5.0,"m":[true,null,"\"q\""],"n":{}})";
  EXPECT_EQ(JsonValue::parse(text).toJsonText(), text);
}

TEST(JsonValueTest, LargeObjectsCompareLikeSmallOnes) {
  std::string a = "{", b = "{";
  for (int i = 0; i < 40; ++i) {
    a += (i ? "," : "") + std::string("\"k") + std::to_string(i) + "\":" + std::to_string(i);
    b += (i ? "," : "") + std::string("\"k") + std::to_string(39 - i) + "\":" + std::to_string(39 - i);
  }
  a += "}";
  b += "}";
  EXPECT_EQ(JsonValue::parse(a), JsonValue::parse(b));
  EXPECT_NE(JsonValue::parse(a), JsonValue::parse(b.substr(0, b.size() - 1) + ",\"extra\":1}"));
}

TEST(JsonValueTest, DuplicateKeysKeepTheLastValue) {
  auto v = JsonValue::parse(R"({"a": 1, "a": 2})");
  ASSERT_EQ(v.toObject().size(), 1u);
  EXPECT_EQ(v.toObject().find("a")->toInteger(), 2);
}

TEST(JsonValueTest, StringFormPrintsStringsBareAndMapsWithColons) {
  EXPECT_EQ(JsonValue::parse(R"({"a": "x", "b": [1.0, null]})").toString(), "{a: x, b: [1.0, null]}");
}

TEST(JsonValueTest, MalformedAndTooDeepInputIsASyntaxError) {
  for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "nul", "\"\\x\""})
    EXPECT_THROW(JsonValue::parse(bad), JsonSyntaxError) << bad;
  EXPECT_THROW(JsonValue::parse(std::string(100000, '[') + std::string(100000, ']')), JsonSyntaxError);
}

}  // namespace
}  // namespace quillet

#include <record_kit/core/errors.h>
#include <record_kit/json/json_value.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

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

// Beyond 2^53 a double stands for one integer only; equal values hash alike
// and equality stays transitive.
TEST(JsonValueTest, LargeIntegersEqualOnlyTheDoubleTheyAre) {
  const JsonValue exact(std::int64_t(9007199254740992));  // 2^53
  const JsonValue next(std::int64_t(9007199254740993));   // 2^53 + 1, no double has it
  const JsonValue asDouble(9007199254740992.0);
  EXPECT_EQ(exact, asDouble);
  EXPECT_EQ(exact.hash(), asDouble.hash());
  EXPECT_NE(next, asDouble);
  EXPECT_NE(asDouble, next);
  const JsonValue lowest(std::numeric_limits<std::int64_t>::min());
  const JsonValue lowestDouble(-9223372036854775808.0);
  EXPECT_EQ(lowest, lowestDouble);
  EXPECT_EQ(lowest.hash(), lowestDouble.hash());
  EXPECT_NE(JsonValue(std::numeric_limits<std::int64_t>::max()), JsonValue(9223372036854775808.0));
  // The same holds through lists and objects.
  EXPECT_NE(JsonValue::parse("[9007199254740993]"), JsonValue::parse("[9007199254740992.0]"));
  EXPECT_EQ(JsonValue::parse("{\"a\":9007199254740992}").hash(), JsonValue::parse("{\"a\":9007199254740992.0}").hash());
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


TEST(JsonValueTest, RepeatedShortStringsReadTheSameOverManyDocuments) {
  // Short keys and values are shared over a thread's reads, through a table
  // that starts over when full: every document, each read after the one
  // before was dropped, still reads its own strings, empty and long ones too.
  for (int round = 0; round < 3; ++round) {
    std::string text = "{";
    for (int i = 0; i < 3000; ++i) {
      const std::string n = std::to_string(round * 3000 + i);
      text += "\"k" + n + "\":{\"tool\":\"pen\",\"v\":\"s" + n + "\",\"e\":\"\",\"long\":\"" +
              std::string(40, 'a') + n + "\"},";
    }
    text.back() = '}';
    const JsonValue value = JsonValue::parse(text);
    ASSERT_EQ(value.toObject().size(), 3000u);
    for (int i = 0; i < 3000; i += 7) {
      const std::string n = std::to_string(round * 3000 + i);
      const JsonValue* member = value.toObject().find(QString::fromStdString("k" + n));
      ASSERT_NE(member, nullptr) << n;
      EXPECT_EQ(member->toObject().find("tool")->toQString(), "pen");
      EXPECT_EQ(member->toObject().find("v")->toQString(), QString::fromStdString("s" + n));
      EXPECT_TRUE(member->toObject().find("e")->toQString().isEmpty());
      EXPECT_EQ(member->toObject().find("long")->toQString(), QString::fromStdString(std::string(40, 'a') + n));
    }
    EXPECT_EQ(value.toJsonText(), text);
  }
}
}  // namespace
}  // namespace quillet

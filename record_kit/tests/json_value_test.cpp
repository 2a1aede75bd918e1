#include <record_kit/core/errors.h>
#include <record_kit/json/compact_json_object.h>
#include <record_kit/json/json_in.h>
#include <record_kit/json/json_value.h>
#include <record_kit/json/json_writer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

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
// An object read into the compact form writes the same bytes as the parsed
// object it stands for, reads back equal to it, and parses only when asked.
TEST(CompactJsonObjectTest, ReadObjectsWriteBackAsTheirParsedValues) {
  const char* cases[] = {
      R"({"xopp:type":"stroke","xopp:attributes":{"tool":"pen","color":"#000000ff","width":"0.8 0.320 0.635"}})",
      R"({"b": 1, "a": 2.0, "c": 5.5, "d": -0.0, "e": 1e2, "f": 9007199254740993})",
      R"({"s": "quote \" slash \\ tab \t nl \n \u0001 \u2028 é 🖊"})",
      R"({"a": [1, [2, {"x": null}], true, false, ""], "o": {}, "n": null})",
      R"({"twice": 1, "other": 2, "twice": 3})",
      R"({"": "empty key", "k": {"deep": {"deeper": [[]]}}})",
  };
  for (const char* input : cases) {
    SCOPED_TRACE(input);
    const auto document = json::Document::parse(input);
    const JsonObject parsed = document.root().toValue().toObject();
    std::string expected;
    JsonWriter(expected).value(JsonValue(parsed));

    const CompactJsonObject compact = CompactJsonObject::read(document.root(), "extra");
    EXPECT_EQ(compact.text(), expected);
    EXPECT_FALSE(compact.parsed());
    std::string written;
    JsonWriter writer(written);
    writer.beginObject();
    writer.key("extra");
    compact.write(writer);
    writer.key("after");
    writer.value(1);
    writer.endObject();
    EXPECT_EQ(written, R"({"extra":)" + expected + R"(,"after":1})");
    // Equal both ways to the object, to a copy, and to the object built in code.
    EXPECT_TRUE(compact == CompactJsonObject(parsed));
    EXPECT_TRUE(CompactJsonObject(parsed) == compact);
    EXPECT_EQ(compact.hash(), CompactJsonObject(parsed).hash());
    EXPECT_EQ(compact.toString(), JsonValue(parsed).toString());
    EXPECT_EQ(compact.object().entries().size(), parsed.size());
    EXPECT_EQ(JsonValue(compact.object()), JsonValue(parsed));
    EXPECT_TRUE(compact.parsed());
    // Read again from what it wrote, it holds the same text.
    const auto again = json::Document::parse(written);
    EXPECT_EQ(CompactJsonObject::read(*again.root().find("extra"), "extra").text(), expected);
  }
  // An empty object keeps no text and writes as one.
  const auto empty = json::Document::parse("{}");
  const CompactJsonObject none = CompactJsonObject::read(empty.root(), "extra");
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(none.text().empty());
  EXPECT_TRUE(none == CompactJsonObject());
  // A value that is no object is a type error naming the key.
  const auto number = json::Document::parse("5");
  EXPECT_THROW(CompactJsonObject::read(number.root(), "extra"), JsonTypeError);
}

TEST(CompactJsonObjectTest, CopiesShareOneTextAndParseItOnceAcrossThreads) {
  const auto document = json::Document::parse(R"({"k": "v", "n": [1, 2, 3]})");
  const CompactJsonObject compact = CompactJsonObject::read(document.root(), "extra");
  std::vector<CompactJsonObject> copies(8, compact);
  CompactJsonObject moved = std::move(copies.back());
  copies.back() = moved;
  std::vector<std::thread> threads;
  std::vector<const JsonObject*> seen(copies.size());
  for (std::size_t i = 0; i < copies.size(); ++i)
    threads.emplace_back([&, i] { seen[i] = &copies[i].object(); });
  for (auto& t : threads) t.join();
  for (const JsonObject* s : seen) EXPECT_EQ(s, seen.front());
  ASSERT_NE(compact.find(QStringLiteral("k")), nullptr);
  EXPECT_EQ(compact.find(QStringLiteral("k"))->toQString(), QStringLiteral("v"));
  EXPECT_EQ(compact.inserted(QStringLiteral("x"), JsonValue(true)).size(), 3u);
}

}  // namespace
}  // namespace quillet

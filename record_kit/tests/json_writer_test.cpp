#include <record_kit/core/errors.h>
#include <record_kit/core/number_text.h>
#include <record_kit/json/json_value.h>
#include <record_kit/json/json_writer.h>

#include <gtest/gtest.h>

#include <limits>

namespace quillet {
namespace {

TEST(NumberTextTest, ShortestFormKeepsADecimalPart) {
  struct Case {
    double value;
    const char* text;
  };
  for (auto [value, text] : {Case{5, "5.0"}, Case{-0.0, "-0.0"}, Case{0.1, "0.1"}, Case{90, "90.0"},
                             Case{1e-7, "1e-7"}, Case{1e300, "1e+300"}, Case{123456.5, "123456.5"},
                             Case{4294967295.0, "4294967295.0"}})
    EXPECT_EQ(formatDouble(value), text);
  for (double v : {0.1, 1.0 / 3, 1e-7, 6.02214076e23, -2.5e-300}) {
    EXPECT_EQ(std::stod(formatDouble(v)), v) << "round trip of " << formatDouble(v);
  }
}

TEST(JsonWriterTest, RefusesNonFiniteNumbersInsteadOfWritingNull) {
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    std::string out;
    JsonWriter w(out);
    w.beginObject();
    w.key("zoom");
    try {
      w.value(bad);
      FAIL() << "wrote " << out;
    } catch (const JsonWriteError& e) {
      EXPECT_NE(std::string(e.what()).find("zoom"), std::string::npos) << e.what();
    }
  }
}

TEST(JsonWriterTest, EscapesControlCharactersAndKeepsLoneSurrogates) {
  std::string out;
  JsonWriter w(out);
  QString text = QStringLiteral("a\"b\\c\n\t\x01 é 😀");
  text += QChar(0xD800);  // a lone high surrogate
  w.value(text);
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\t\\u0001 é 😀\\ud800\"");
}

TEST(JsonWriterTest, PlacesCommasBetweenMembersAndItems) {
  std::string out;
  JsonWriter w(out);
  w.beginObject();
  w.key("a");
  w.beginArray();
  w.value(1);
  w.null();
  w.beginObject();
  w.endObject();
  w.endArray();
  w.key("b");
  w.value(true);
  w.endObject();
  EXPECT_EQ(out, R"({"a":[1,null,{}],"b":true})");
}

}  // namespace
}  // namespace quillet

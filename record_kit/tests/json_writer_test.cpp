/*
 * Checks how doubles become JSON text and how JsonWriter puts values, keys and commas together.
 * The number tests call formatDouble directly, first against fixed texts and then against
 * generalForm, a slower reference built on std::to_chars. The writer tests each bind a JsonWriter
 * to a string, make calls in document order and compare that string, or the error raised, with
 * what is expected.
 */
#include <record_kit/core/errors.h>
#include <record_kit/core/number_text.h>
#include <record_kit/json/json_value.h>
#include <record_kit/json/json_writer.h>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace quillet {
namespace {

TEST(NumberTextTest, ShortestFormKeepsADecimalPart) {
  struct Case {
    double value;
    const char* text;
  };
  for (auto [value, text] : {Case{5, "5.0"}, Case{-0.0, "-0.0"}, Case{0.1, "0.1"}, Case{90, "90.0"}, Case{1e-7, "1e-7"},
                             Case{1e300, "1e+300"}, Case{123456.5, "123456.5"}, Case{4294967295.0, "4294967295.0"}})
    EXPECT_EQ(formatDouble(value), text);
  for (double v : {0.1, 1.0 / 3, 1e-7, 6.02214076e23, -2.5e-300}) {
    EXPECT_EQ(std::stod(formatDouble(v)), v) << "round trip of " << formatDouble(v);
  }
}

// The text of the general path: to_chars' shortest form, with the decimal
// part and the exponent written as formatDouble writes them.
std::string generalForm(double value) {
  char buffer[64];
  // to_chars writes no terminating zero, so the string is built up to the returned end pointer.
  std::string text(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
  const auto e = text.find('e');
  // Without an exponent a whole number gains ".0", so 5 gives "5.0"; a text with an exponent gains
  // none, so 1e5 stays "1e+5".
  if (e == std::string::npos) return text.find('.') == std::string::npos ? text + ".0" : text;
  std::size_t digits = e + 1;
  // The exponent's sign is stepped over, then leading zeros go while at least one digit remains:
  // "1e-07" becomes "1e-7".
  if (text[digits] == '-' || text[digits] == '+') ++digits;
  while (digits + 1 < text.size() && text[digits] == '0') text.erase(digits, 1);
  return text;
}

// formatDouble has a fast path for short decimals; it must write what the general path writes.
TEST(NumberTextTest, ShortDecimalsAreWrittenAsTheGeneralPathWritesThem) {
  // The fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937_64 random(5);
  std::vector<double> values = {
      1e-3,  9.99e-4,  1e15,      999999999999999.0,  1e14,    1e5,    123000.0, 0.001234, 0.5,
      100.0, 1e-3 * 3, 0.1 + 0.2, 4503599627370496.0, 1.0 / 3, 2.0 / 3};
  for (int i = 0; i < 300000; ++i) {
    const int places = int(random() % 8);
    const double scale = std::pow(10.0, places);
    values.push_back(double(std::int64_t(random() % 100000000000ull) - 50000000000) / scale);
    values.push_back(double(random() % 2000000) / scale);
    // The shift leaves 53 bits, which a double holds exactly; ldexp then scales them by 2^-90 to
    // 2^19.
    values.push_back(std::ldexp(double(random() >> 11), int(random() % 110) - 90));
    std::uint64_t bits = random();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    // Random bits can also form NaN or an infinity, which have no JSON number form.
    if (std::isfinite(any)) values.push_back(any);
  }
  for (double v : values) ASSERT_EQ(formatDouble(v), generalForm(v)) << std::hexfloat << v;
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
      // The message must name the key being written, so the caller can find the bad value.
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

// Items written by another writer join the open array as if written here.
TEST(JsonWriterTest, AppendsItemsWrittenElsewhereWithTheirCommas) {
  std::string out;
  JsonWriter w(out);
  w.beginArray();
  w.appendItems("", "k");  // nothing: the next item is still the first
  w.appendItems(R"({"a":1},2)", "a");
  // An empty append after items must not leave a comma behind, or the 3 would follow two.
  w.appendItems("", "k");
  w.value(3);
  w.beginArray();
  w.appendItems("4", "b");
  w.endArray();
  w.endArray();
  EXPECT_EQ(out, R"([{"a":1},2,3,[4]])");
  // The key passed with the last appended items stays current even after both arrays are closed.
  EXPECT_EQ(w.currentKey(), "b");
}

}  // namespace
}  // namespace quillet

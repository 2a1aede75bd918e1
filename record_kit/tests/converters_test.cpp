// The value converters that records read their ids, points, colours, dates
// and bytes through.

#include <record_kit/core/errors.h>
#include <record_kit/json/json_in.h>
#include <record_kit/json/json_read.h>
#include <record_kit/json/json_write.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// The document stays alive only while read runs, so what read returns must not point into it.
template <class Fn>
auto readFrom(const char* text, Fn read) {
  auto document = json::Document::parse(text);
  return read(document.root());
}

template <class T>
std::string written(const T& value) {
  std::string out;
  JsonWriter writer(out);
  json::write(writer, value);
  return out;
}

QPointF point(const char* text) {
  return readFrom(text, [](const json::In& v) { return json::readPoint(v, "p"); });
}

TEST(ConvertersTest, PointsAcceptAnyNumberAndRefuseMissingCoordinates) {
  EXPECT_EQ(point(R"({"x": 1.5, "y": 2.0})"), QPointF(1.5, 2.0));
  // Integer coordinates are points too, not (0, 0).
  EXPECT_EQ(point(R"({"x": 1, "y": 2})"), QPointF(1, 2));
  // A missing coordinate, a null, a string and an array in place of the object are all type
  // errors; none falls back to 0.
  for (const char* bad : {R"({"x": 1.5})", R"({"x": 1.5, "y": null})", R"({"x": "1", "y": 2})", "[1, 2]"})
    EXPECT_THROW(point(bad), JsonTypeError) << bad;
  // Coordinates are written as doubles, hence the ".0" on whole ones.
  EXPECT_EQ(written(QPointF(1, 2)), R"({"x":1.0,"y":2.0})");
  EXPECT_EQ(point(written(QPointF(1, 2)).c_str()), QPointF(1, 2));
}

TEST(ConvertersTest, IntegersDropFractionsAndRangeCheck) {
  auto readInt = [](const char* text) {
    return readFrom(text, [](const json::In& v) { return json::readInt(v, "n"); });
  };
  // Fractions are cut toward zero: -2.9 gives -2, where rounding down would give -3.
  EXPECT_EQ(readInt("2.9"), 2);
  EXPECT_EQ(readInt("-2.9"), -2);
  // The largest int64 must come through exactly, though a double could not hold it.
  EXPECT_EQ(readInt("9223372036854775807"), 9223372036854775807LL);
  // The last of these is 2^63, one past the largest int64, so the bound itself is tested as well
  // as numbers far outside.
  for (const char* bad : {"1e300", "-1e300", "18446744073709551615", "9223372036854775808.0"})
    EXPECT_THROW(readInt(bad), JsonRangeError) << bad;
  EXPECT_THROW(readInt("\"1\""), JsonTypeError);
}

TEST(ConvertersTest, ColoursAreIntegersMaskedTo32Bits) {
  auto color = [](const char* text) {
    return readFrom(text, [](const json::In& v) { return json::readColor(v, "c"); });
  };
  auto number = [](const char* text) {
    return readFrom(text, [](const json::In& v) { return json::readColorNumber(v, "c"); });
  };
  EXPECT_EQ(color("4294967295"), SRGBColor(0xFFFFFFFF));
  // readColor refuses even a whole double, while readColorNumber takes one.
  EXPECT_THROW(color("4294967295.0"), JsonTypeError);
  EXPECT_THROW(color("\"#ffffff\""), JsonTypeError);
  EXPECT_EQ(number("4278190080.0"), SRGBColor(0xFF000000));
  // Only the low 32 bits count: in -1 they are all ones, and in 4294967296, which is 2^32, all
  // zero.
  EXPECT_EQ(number("-1"), SRGBColor(0xFFFFFFFF));
  EXPECT_EQ(number("4294967296"), SRGBColor(0));
  // Written back as the unsigned integer, whatever form it was read from.
  for (const char* text : {"4294967295", "-1", "4294967295.5"}) EXPECT_EQ(written(number(text)), "4294967295") << text;
  // The top bit is set here, and the number must still come out positive.
  EXPECT_EQ(written(SRGBColor(0x80FF0000)), "2164195328");
  EXPECT_EQ(written(std::optional<SRGBColor>()), "null");
}

TEST(ConvertersTest, DatesAreMillisecondsSinceTheEpoch) {
  auto date = [](const char* text) {
    return readFrom(text, [](const json::In& v) { return json::readDateTime(v, "d"); });
  };
  EXPECT_EQ(date("0").toMSecsSinceEpoch(), 0);
  // Times before the epoch are negative counts.
  EXPECT_EQ(written(QDateTime::fromMSecsSinceEpoch(-2, Qt::UTC)), "-2");
  // The last accepted date is 100 million days of 86,400,000 ms after the epoch; one millisecond
  // more is a range error.
  EXPECT_EQ(date("8640000000000000").toMSecsSinceEpoch(), 8640000000000000LL);
  EXPECT_THROW(date("8640000000000001"), JsonRangeError);
  EXPECT_THROW(date("1.5"), JsonTypeError);
}

TEST(ConvertersTest, BytesAreStandardBase64) {
  auto bytes = [](const char* text) {
    return readFrom(text, [](const json::In& v) { return json::readBytes(v, "b"); });
  };
  EXPECT_EQ(written(QByteArray()), "\"\"");
  EXPECT_TRUE(bytes("\"\"").isEmpty());
  // The length is given because the bytes start with a zero, at which a plain C string would end.
  // The four letters stand for 0, 0, 7 and 63, which join into 00 01 FF.
  EXPECT_EQ(bytes("\"AAH/\""), QByteArray("\x00\x01\xff", 3));
  EXPECT_EQ(written(QByteArray("\x00\x01\xff", 3)), "\"AAH/\"");
  EXPECT_THROW(bytes("\"not base64!\""), JsonFormatError);
  EXPECT_EQ(bytes("\"QUI=\""), "AB");
  // Text that the writer would not give back: unpadded, stray bits, URL-safe letters.
  for (const char* text : {"\"QUJ\"", "\"QUJ=\"", "\"QQ\"", "\"QQ=\"", "\"-_8=\"", "\"QUI=QUI=\""})
    EXPECT_THROW(bytes(text), JsonFormatError) << text;
  EXPECT_THROW(bytes("5"), JsonTypeError);
}

TEST(ConvertersTest, IdsComeFromStringsOrAreMadeUp) {
  auto id = [](const char* text) {
    return readFrom(text, [](const json::In& v) { return json::readIdValue(v, "id"); });
  };
  EXPECT_EQ(id("\"abc\""), "abc");
  // A space is a valid id and is kept untrimmed; only the empty string and null get a made-up one.
  EXPECT_EQ(id("\" \""), " ");
  EXPECT_EQ(id("\"\"").size(), 36);
  // Each read makes a new id, so two records without one do not collide.
  EXPECT_NE(id("null"), id("null"));
  // A number is refused rather than turned into text.
  EXPECT_THROW(id("7"), JsonTypeError);
}

}  // namespace
}  // namespace quillet

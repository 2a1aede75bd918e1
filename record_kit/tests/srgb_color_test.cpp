/*
 * Pins a colour's text form to its 32-bit value: the value holds alpha in its top byte while the
 * text puts it last, and what toHexString writes parses back to the same colour.
 */
#include <record_kit/color/srgb_color.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Each digit of a short form is doubled, and missing alpha reads as FF: "#abc" gives 0xFFAABBCC
// and "abcd" gives 0xDDAABBCC.
TEST(SRGBColorTest, ParsesEveryShortAndLongForm) {
  const struct {
    const char* text;
    std::uint32_t value;
  } cases[] = {
      {"#abc", 0xFFAABBCC},    {"abcd", 0xDDAABBCC},    {"  #112233 ", 0xFF112233}, {"11223344", 0x44112233},
      {"#FFFFFF", 0xFFFFFFFF}, {"#ffffff", 0xFFFFFFFF}, {"#ff000080", 0x80FF0000},
  };
  for (const auto& c : cases) EXPECT_EQ(SRGBColor::parse(QString::fromUtf8(c.text)).value(), c.value) << c.text;
}

TEST(SRGBColorTest, RefusesWrongLengthsAndDigits) {
  for (const char* text : {"#12345", "", "#1122334455"}) {
    try {
      SRGBColor::parse(QString::fromUtf8(text));
      ADD_FAILURE() << text;
    } catch (const ColorFormatError& e) {
      EXPECT_STREQ(e.what(), "Invalid color value");
    }
  }
  for (const char* text : {"#12345", "", "#gg0000", "+1234567", "0x123456", "#12 456"}) {
    EXPECT_FALSE(SRGBColor::tryParse(QString::fromUtf8(text))) << text;
  }
}

TEST(SRGBColorTest, HexTextPutsAlphaLast) {
  const SRGBColor red(0x80FF0000);
  EXPECT_EQ(red.toHexString(), "#ff000080");
  EXPECT_EQ(SRGBColor::parse(red.toHexString()), red);
  EXPECT_EQ(red.toHexString({.alpha = false}), "#ff0000");
  EXPECT_EQ(SRGBColor(0xFF00FF00).toHexString({.leadingHash = false}), "00ff00ff");
  // An empty argument keeps its channel while 0 is a real value, so here only alpha changes.
  EXPECT_EQ(SRGBColor(0xFF123456).withValues({}, {}, {}, 0).value(), 0x00123456u);
  EXPECT_EQ(SRGBColor(0xFF123456).withValues(), SRGBColor(0xFF123456));
}

}  // namespace
}  // namespace quillet

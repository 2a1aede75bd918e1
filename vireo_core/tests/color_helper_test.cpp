/*
 * Compares colour conversion, point geometry and enum name lookup with values worked out by hand.
 * The cases lean towards edges: rounding at half a byte, the hue wrapping at 360 degrees, centres
 * away from the origin and names that differ only in case.
 */
#include <vireo_core/color/color_helper.h>
#include <vireo_core/enums/enum_name_helper.h>
#include <vireo_core/geometry/offset_helper.h>

#include <gtest/gtest.h>

#include <numbers>

namespace quillet {
namespace {

TEST(SRGBColorTest, ChannelsBeyondOneByteAreClampedNotSpilled) {
  // An alpha of 300 typed into a panel used to shift into bit 32 and beyond.
  EXPECT_EQ(SRGBColor::from(1, 2, 3, 300).value(), 0xFF010203u);
  EXPECT_EQ(SRGBColor::from(-5, 256, 3).value(), 0xFF00FF03u);
  EXPECT_EQ(SRGBColor(0x80123456).withValues({}, {}, {}, 300).value(), 0xFF123456u);
  EXPECT_EQ(SRGBColor(0x80123456).withValues(1000).value(), 0x80FF3456u);
  EXPECT_EQ(std::hash<SRGBColor>{}(SRGBColor(7)), std::hash<std::uint32_t>{}(7));
}

TEST(ColorHelperTest, ConvertsBothWaysWithoutLoss) {
  const QColor black = ColorHelper::toColor(SRGBColor(0xFF000000));
  EXPECT_DOUBLE_EQ(black.alphaF(), 1.0);
  EXPECT_DOUBLE_EQ(black.redF(), 0.0);
  EXPECT_EQ(ColorHelper::toSRGB(black), SRGBColor(0xFF000000));
  // The four bytes of 0x12345678 all differ, so swapped channels would show. The other values
  // cover both ends of the byte range and its middle.
  for (std::uint32_t v : {0x00000000u, 0x80FF0000u, 0x12345678u, 0xFFFFFFFFu, 0x7F7F7F7Fu, 0x01FE02FDu}) {
    EXPECT_EQ(ColorHelper::toSRGB(ColorHelper::toColor(SRGBColor(v))).value(), v) << std::hex << v;
  }
  // This colour is held as HSV, so toSRGB has to turn it into RGB before reading channels. The
  // omitted alpha counts as opaque.
  EXPECT_EQ(ColorHelper::toSRGB(QColor::fromHsvF(0, 1, 1)), SRGBColor(0xFFFF0000));
}

TEST(ColorHelperTest, DarknessAndHsv) {
  EXPECT_TRUE(ColorHelper::isDark(Qt::black));
  EXPECT_FALSE(ColorHelper::isDark(Qt::white));
  EXPECT_TRUE(ColorHelper::isDark(QColor(0x80, 0x80, 0x80)));  // luminance about 0.22
  EXPECT_EQ(ColorHelper::hsvToSRGB(120, 1, 1), SRGBColor(0xFF00FF00));
  EXPECT_EQ(ColorHelper::hsvToSRGB(360, 1, 1), SRGBColor(0xFFFF0000));
  // With no saturation the hue has no effect, and 0.5 × 255 = 127.5 rounds up to 128, which is
  // 0x80.
  EXPECT_EQ(ColorHelper::hsvToSRGB(0, 0, 0.5), SRGBColor(0xFF808080));
  EXPECT_EQ(ColorHelper::hsvToSRGB(240, 1, 1, 0.5), SRGBColor(0x800000FF));
}

TEST(OffsetHelperTest, RotatesAndScalesAboutACentre) {
  // The cosine of a rounded pi / 2 is not exactly zero, hence the tolerance.
  const QPointF r = OffsetHelper::rotate({1, 0}, {0, 0}, std::numbers::pi / 2);
  EXPECT_NEAR(r.x(), 0, 1e-12);
  EXPECT_NEAR(r.y(), 1, 1e-12);
  // The point lies (1, 0) from its centre; half a turn makes that (-1, 0), which lands on (1, 2).
  const QPointF r2 = OffsetHelper::rotate({3, 2}, {2, 2}, std::numbers::pi);
  EXPECT_NEAR(r2.x(), 1, 1e-12);
  EXPECT_NEAR(r2.y(), 2, 1e-12);
  EXPECT_EQ(OffsetHelper::scaleFromCenter({5, 7}, {1, 1}, 1), QPointF(5, 7));
  EXPECT_EQ(OffsetHelper::scaleFromCenter({5, 7}, {1, 1}, 0), QPointF(1, 1));
  // (5 - 1) × 2 + 1 = 9 and (7 - 1) × 2 + 1 = 13.
  EXPECT_EQ(OffsetHelper::scaleFromCenter({5, 7}, {1, 1}, 2), QPointF(9, 13));
}

enum class Technology { local, webdav };
constexpr std::pair<Technology, const char*> technologyNames[] = {{Technology::local, "local"},
                                                                  {Technology::webdav, "webdav"}};

TEST(EnumNameHelperTest, FindsOnlyExactNames) {
  // Naming the type explicitly lets the array convert to the span parameter, from which it could
  // not be deduced.
  EXPECT_EQ(byNameOrNull<Technology>(technologyNames, u"webdav"), Technology::webdav);
  EXPECT_EQ(byNameOrNull<Technology>(technologyNames, u"WebDAV"), std::nullopt);
  EXPECT_EQ(byNameOrNull<Technology>(technologyNames, u"ftp"), std::nullopt);
}

}  // namespace
}  // namespace quillet

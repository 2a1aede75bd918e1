/*
 * Pins down the pure helper functions around the settings enums: combining and splitting the zoom
 * panel parts, resolving the "system" choices, and converting values to and from their stored
 * names.
 */
#include <application/cubits/settings/settings_enums.h>

#include <gtest/gtest.h>

#include <set>

namespace quillet {
namespace {

TEST(SettingsEnumsTest, ZoomPanelControlsHasOneValuePerCombinationOfParts) {
  EXPECT_EQ(zoomPanelControlsWith(true, false, true), ZoomPanelControls::sliderAndButtons);
  EXPECT_EQ(zoomPanelControlsWith(false, false, false), ZoomPanelControls::none_);
  EXPECT_EQ(zoomPanelControlsWith(true, true, true), ZoomPanelControls::full);
  std::set<int> seen;
  // Counts through the eight on/off combinations, one bit per part. For example, 5 is binary 101
  // and gives (true, false, true), which is sliderAndButtons.
  for (int bits = 0; bits < 8; ++bits) {
    const ZoomPanelControls value = zoomPanelControlsWith(bits & 1, bits & 2, bits & 4);
    EXPECT_EQ(partsOf(value), (ZoomPanelParts{bool(bits & 1), bool(bits & 2), bool(bits & 4)}));
    seen.insert(int(value));
  }
  // Eight distinct values mean that no two combinations share an enum value.
  EXPECT_EQ(seen.size(), 8u);
}

TEST(SettingsEnumsTest, DensityMobileFormAndResolutionFactors) {
  EXPECT_EQ(toVisualDensity(ThemeDensity::standard), (VisualDensity{0, 0}));
  EXPECT_EQ(toVisualDensity(ThemeDensity::maximize), (VisualDensity{-4, -4}));
  // The system density has no value of its own and takes the one passed as second argument.
  EXPECT_EQ(toVisualDensity(ThemeDensity::system, {-2, -2}), (VisualDensity{-2, -2}));
  // The flag counts only for the system theme; mobile and desktop override it.
  EXPECT_FALSE(isMobile(PlatformTheme::system, false));
  EXPECT_TRUE(isMobile(PlatformTheme::system, true));
  EXPECT_TRUE(isMobile(PlatformTheme::mobile, false));
  EXPECT_FALSE(isMobile(PlatformTheme::desktop, true));
  EXPECT_EQ(factorOf(RenderResolution::performance), 1.0);
  EXPECT_EQ(factorOf(RenderResolution::normal), 1.5);
  EXPECT_EQ(factorOf(RenderResolution::high), 2.0);
}

TEST(SettingsEnumsTest, NamesAreTheStoredFormAndTheTextFormIsQualified) {
  EXPECT_EQ(toString(ToolbarSize::normal), QStringLiteral("ToolbarSize.normal"));
  // The C++ names end in an underscore where the plain word cannot be used; the stored name drops
  // it.
  EXPECT_EQ(jsonName(ToolbarPosition::inline_), "inline");
  EXPECT_EQ(jsonName(ZoomPanelControls::none_), "none");
  EXPECT_EQ(bannerVisibilityFromJsonName("onlyOnUpdates"), BannerVisibility::onlyOnUpdates);
  // Matching is case-sensitive, and an unknown name gives no value, so the caller picks the
  // fallback.
  EXPECT_EQ(bannerVisibilityFromJsonName("OnlyOnUpdates"), std::nullopt);
}

}  // namespace
}  // namespace quillet

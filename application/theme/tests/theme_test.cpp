/*
 * Checks how a design name, a brightness, an optional system scheme and the high-contrast flag
 * together decide a theme. The primary colour serves as the witness: the system scheme's blue
 * differs from Classic's 0xC4840D, so it shows which source won.
 */
#include <application/theme/theme.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

ColorScheme systemScheme() {
  ColorScheme s = buildColorScheme({.primary = QColor(0x00, 0x66, 0xff), .secondary = QColor(0x33, 0x33, 0x99)}, false);
  // Set again after the build, so the tests can compare with an exact value whatever the builder
  // derives from the key colour.
  s.primary = QColor(0x00, 0x66, 0xff);
  return s;
}

TEST(ThemeTest, EmptyDesignFollowsTheSystemOnlyWhenItGivesColours) {
  EXPECT_EQ(getThemeData("", false, KitDensity::standard, systemScheme()).scheme.primary, QColor(0x00, 0x66, 0xff));
  EXPECT_EQ(getThemeData("", false).scheme.primary, getThemeData("Classic", false).scheme.primary);
  EXPECT_EQ(getThemeData("Classic", false).scheme.primary, QColor(0xC4, 0x84, 0x0D));
}

TEST(ThemeTest, ClassicAndUnknownNamesIgnoreTheSystemScheme) {
  // The second name matches no predefined scheme. It is not empty either, so it must end at
  // Classic and not at the system's colours.
  for (const char* design : {"Classic", "Midnight Sun of an older version"}) {
    EXPECT_EQ(getThemeData(design, false, KitDensity::standard, systemScheme()).scheme.primary,
              QColor(0xC4, 0x84, 0x0D))
        << design;
  }
}

TEST(ThemeTest, PredefinedSchemesUseTheirColoursForEachBrightness) {
  const PredefinedScheme& ocean = predefinedSchemes().front();
  EXPECT_EQ(designKeyColors(ocean.name, true).primary, ocean.dark.primary);
  EXPECT_EQ(designKeyColors(ocean.name, false).primary, ocean.light.primary);
  EXPECT_TRUE(getThemeData(ocean.name, true).scheme.dark);
  EXPECT_NE(getThemeData(ocean.name, true).scheme.primary, getThemeData(ocean.name, false).scheme.primary);
}

TEST(ThemeTest, HighContrastUsesPureBackgrounds) {
  EXPECT_EQ(getThemeData("Classic", true, KitDensity::standard, std::nullopt, true).scheme.surface,
            QColor(Qt::black));
  EXPECT_EQ(getThemeData("Classic", false, KitDensity::standard, std::nullopt, true).scheme.surface,
            QColor(Qt::white));
  // With a system scheme the surface is set by getThemeData itself and not by the scheme builder,
  // so this path needs its own check.
  EXPECT_EQ(getThemeData("", true, KitDensity::standard, systemScheme(), true).scheme.surface, QColor(Qt::black));
  EXPECT_NE(getThemeData("Classic", true).scheme.surface, QColor(Qt::black));
}

TEST(ThemeTest, ThemeListStartsWithClassicAndFontsFallBack) {
  const QStringList names = getThemes();
  ASSERT_GT(names.size(), 1);
  EXPECT_EQ(names.front(), "Classic");
  // The one extra name is Classic, which is not in predefinedSchemes().
  EXPECT_EQ(names.size(), qsizetype(predefinedSchemes().size() + 1));
  EXPECT_EQ(getThemeData("Forest", false).fontFallbacks, QStringList({"Noto Sans Arabic", "Roboto"}));
}

}  // namespace
}  // namespace quillet

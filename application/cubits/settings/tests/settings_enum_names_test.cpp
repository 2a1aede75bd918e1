/*
 * Checks the display texts of settings values and pointer mappings. The functions under test take
 * an object whose window supplies the text catalogue; with a null object they give the English
 * texts spelled out here. One test installs a German catalogue to show that the object passed in
 * decides the language.
 */
#include <application/cubits/settings/settings_enum_names.h>

#include <application/cubits/settings/input_mapping.h>

#include <application/i18n/app_localizations.h>

#include <QObject>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(SettingsEnumNamesTest, EveryListedValueHasItsDisplayText) {
  const struct {
    QString text;
    const char* expected;
  } cases[] = {
      {getLocalizedName(SimpleToolbarVisibility::temporary, nullptr), "Temporary"},
      {getLocalizedName(OptionsPanelPosition::bottom, nullptr), "Bottom"},
      {getLocalizedName(ToolbarSize::compact, nullptr), "Compact"},
      {getLocalizedName(ToolbarPosition::inline_, nullptr), "Inline"},
      {getLocalizedName(ZoomPosition::bottomLeft, nullptr), "Bottom left"},
      {getLocalizedName(RotationDisplay::whenRotated, nullptr), "When rotated"},
      {getLocalizedName(CameraControlsVisibility::mobile, nullptr), "Temporary on mobile"},
      {getLocalizedName(CameraControlsVisibility::always, nullptr), "Always"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, QString::fromUtf8(c.expected));
}

TEST(SettingsEnumNamesTest, TheWidgetsCatalogueDecides) {
  // The catalogue is installed on the parent but asked for through the child, so the German text
  // proves that the lookup climbs from child to parent.
  QObject window;
  QObject child(&window);
  AppLocalizations::install(window, lookupAppLocalizations(LocaleTag::parse(u"de")));
  // The child finds its window's catalogue.
  EXPECT_EQ(getLocalizedName(ToolbarSize::large, &child), QString::fromUtf8("Groß"));
}

TEST(SettingsEnumNamesTest, InputMappingsDescribeWhatThePointerReaches) {
  EXPECT_EQ(InputMapping(InputMapping::activeTool).getDescription(nullptr), AppLocalizations::of(nullptr).activeTool());
  EXPECT_EQ(InputMapping(InputMapping::handTool).getDescription(nullptr), AppLocalizations::of(nullptr).handTool());
  // Toolbar positions are stored from zero and shown from one, so the stored 5 reads as 6.
  EXPECT_EQ(InputMapping(5).getDescription(nullptr), QStringLiteral("Toolbar Position: 6"));
}

}  // namespace
}  // namespace quillet

/*
 * Runs the cubit's appearance operations and compares up to three things: the live state, the
 * stored record from reread(), and the calls noted in window. These can differ on purpose. A
 * temporary language lives in the state alone, and a title bar change waits for the window's
 * answer before it reaches the record.
 */
#include <application/cubits/settings/tests/settings_cubit_fixture.h>

namespace quillet {
namespace {

using test_support::SettingsCubitTest;
using test_support::TaskProbe;

TEST_F(SettingsCubitTest, ALocaleIsStoredByItsLanguageTag) {
  const std::vector<std::pair<std::optional<LocaleTag>, QString>> cases = {
      {std::nullopt, QString()},
      {LocaleTag::parse(u"pt-BR"), QStringLiteral("pt-BR")},
      {LocaleTag::parse(u"zh-Hant"), QStringLiteral("zh-Hant")},
      {LocaleTag::parse(u"de"), QStringLiteral("de")},
  };
  for (const auto& [locale, tag] : cases) {
    finish(cubit->changeLocale(locale));
    EXPECT_EQ(reread().localeTag(), tag);
  }
}

TEST_F(SettingsCubitTest, ATemporaryLanguageIsShownButNeverStored) {
  given([](const QuilletSettings& s) { return s.withLocaleTag(QStringLiteral("de")); });
  cubit->changeLocaleTemporarily(QStringLiteral("fr"));
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(cubit->state().localeTag(), QStringLiteral("fr"));
  EXPECT_EQ(store->getString(QStringLiteral("locale")), QStringLiteral("de"));

  // Saving another field is where the temporary tag could leak into the store: the state says fr,
  // but de must be written.
  finish(cubit->changeHighContrast(true));
  EXPECT_EQ(cubit->state().localeTag(), QStringLiteral("fr"));
  EXPECT_EQ(reread().localeTag(), QStringLiteral("de")) << "a later save keeps the stored language";
  EXPECT_TRUE(reread().highContrast());

  // A second temporary language still keeps the stored one; a real change ends it.
  cubit->changeLocaleTemporarily(QString());
  // Two temporary tags have been set by now. Had the second one taken fr as the tag to keep, this
  // save would write fr instead of de.
  finish(cubit->changeDesign(QStringLiteral("Ocean")));
  EXPECT_EQ(reread().localeTag(), QStringLiteral("de"));
  finish(cubit->changeLocale(LocaleTag::parse(u"en")));
  finish(cubit->changeDesign(QStringLiteral("Classic")));
  EXPECT_EQ(reread().localeTag(), QStringLiteral("en"));
}

TEST_F(SettingsCubitTest, TheThemeReachesTheWindowBeforeTheRecord) {
  const AppearanceContext darkPlatform{WindowBrightness::dark};
  finish(cubit->changeTheme(ThemeMode::system, darkPlatform));
  finish(cubit->changeTheme(ThemeMode::light, darkPlatform));
  EXPECT_EQ(reread().theme(), ThemeMode::light);
  cubit->setTheme(darkPlatform);
  cubit->setTheme(darkPlatform, ThemeMode::dark);
  EXPECT_EQ(cubit->state().theme(), ThemeMode::light) << "setTheme changes no field";
  // With a dark platform, system gives dark and light gives light. Then setTheme without a mode
  // uses the record's light, and the explicit dark wins over it.
  EXPECT_EQ(window.brightnesses, (std::vector<WindowBrightness>{WindowBrightness::dark, WindowBrightness::light,
                                                                WindowBrightness::light, WindowBrightness::dark}));
}

TEST_F(SettingsCubitTest, TheTitleBarChangesTheRecordOnlyOnceTheWindowHasIt) {
  // The armed answer holds the title bar task until complete() or fail() is called, which leaves
  // time for another change in between.
  window.titleBarAnswer.emplace();
  TaskProbe<void> native(cubit->changeNativeTitleBar(true));
  EXPECT_FALSE(cubit->state().nativeTitleBar());
  // This change lands while the title bar task is still waiting. The task has to build on the
  // state it finds at its end; a copy taken at its start would undo high contrast.
  finish(cubit->changeHighContrast(true));
  window.titleBarAnswer->complete();
  scheduler.runDue();
  ASSERT_TRUE(native.done());
  EXPECT_FALSE(native.failed());
  EXPECT_TRUE(reread().nativeTitleBar());
  EXPECT_TRUE(reread().highContrast()) << "the change made meanwhile stays";

  window.titleBarAnswer.emplace();
  TaskProbe<void> hidden(cubit->changeNativeTitleBar(false));
  window.titleBarAnswer->fail(std::make_exception_ptr(std::runtime_error("no window")));
  EXPECT_TRUE(hidden.failed());
  EXPECT_TRUE(cubit->state().nativeTitleBar());
  // The window was asked both times, also for the call that failed, after which the record stayed
  // at true.
  EXPECT_EQ(window.titleBars, (std::vector<bool>{true, false}));
}

TEST_F(SettingsCubitTest, AppearanceChoicesAreStoredAsGiven) {
  // The name is not checked against known schemes.
  finish(cubit->changeDesign(QStringLiteral("No such scheme")));
  finish(cubit->changeDensity(ThemeDensity::compact));
  finish(cubit->changePlatformTheme(PlatformTheme::mobile));
  const QuilletSettings after = reread();
  EXPECT_EQ(after.design(), QStringLiteral("No such scheme"));
  EXPECT_EQ(after.density(), ThemeDensity::compact);
  EXPECT_EQ(after.platformTheme(), PlatformTheme::mobile);
}

}  // namespace
}  // namespace quillet

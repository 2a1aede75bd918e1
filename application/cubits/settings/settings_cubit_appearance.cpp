/*
 * Changes how the application looks and which language it shows, partly through the window and
 * partly through the settings record. The theme is sent to the window before the record changes,
 * while the title bar style is recorded only after the window's task succeeds. The locale methods
 * keep temporaryLocale_ in step with the record, so that saves write the right language.
 */
#include <application/cubits/settings/settings_cubit.h>

namespace quillet {

QCoro::Task<> SettingsCubit::changeTheme(ThemeMode mode, AppearanceContext context) {
  setTheme(context, mode);
  return change(state().withTheme(mode));
}

void SettingsCubit::setTheme(AppearanceContext context, std::optional<ThemeMode> mode) {
  switch (mode.value_or(state().theme())) {
    case ThemeMode::light: window_.setBrightness(WindowBrightness::light); return;
    case ThemeMode::dark: window_.setBrightness(WindowBrightness::dark); return;
    case ThemeMode::system: window_.setBrightness(context.platformBrightness); return;
  }
}

QCoro::Task<> SettingsCubit::changeNativeTitleBar(bool native) {
  co_await setNativeTitleBar(native);
  // The record current after the wait, so changes made meanwhile stay.
  emitChange(state().withNativeTitleBar(native));
  co_await save();
}

QCoro::Task<> SettingsCubit::setNativeTitleBar(bool native) { return window_.applyNativeTitleBar(native); }

QCoro::Task<> SettingsCubit::changeDesign(QString design) { return change(state().withDesign(std::move(design))); }

QCoro::Task<> SettingsCubit::changeHighContrast(bool highContrast) {
  return change(state().withHighContrast(highContrast));
}

QCoro::Task<> SettingsCubit::changeDensity(ThemeDensity density) { return change(state().withDensity(density)); }

QCoro::Task<> SettingsCubit::changePlatformTheme(PlatformTheme platformTheme) {
  return change(state().withPlatformTheme(platformTheme));
}

QCoro::Task<> SettingsCubit::changeLocale(std::optional<LocaleTag> locale) {
  // Needed when the choice equals the temporary language: with "de" shown over a stored "en",
  // choosing "de" would otherwise still save "en".
  temporaryLocale_.reset();
  return change(state().withLocaleTag(locale ? locale->toTag() : QString()));
}

void SettingsCubit::changeLocaleTemporarily(QString localeTag) {
  // Taken from storedRecord, not state(), which may already hold a temporary language. Going from
  // a stored "en" to "de" and then "fr" temporarily still keeps "en".
  const QString stored = storedRecord().localeTag();
  emitChange(state().withLocaleTag(localeTag));
  temporaryLocale_ = TemporaryLocale{std::move(localeTag), stored};
}

}  // namespace quillet

#include <application/i18n/locale_resolution.h>

#include <application/i18n/app_localizations.h>

namespace quillet {

const QList<LocaleTag>& catalogueLocales() { return AppLocalizations::supportedLocales(); }

LocaleTag resolveAppLocale(QStringView languageSetting, const QList<LocaleTag>& systemLocales) {
  const LocaleTag setting = LocaleTag::parse(languageSetting);
  if (!setting.isEmpty()) {
    if (auto locale = AppLocalizations::variantLocale(setting)) return *locale;
  }
  for (const LocaleTag& system : systemLocales) {
    if (auto locale = AppLocalizations::variantLocale(system)) return *locale;
  }
  // Not the list's first entry: a user we cannot serve reads English.
  return LocaleTag{QStringLiteral("en"), {}, {}};
}

}  // namespace quillet

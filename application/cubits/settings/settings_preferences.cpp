#include <application/cubits/settings/settings_preferences.h>

#include <application/api/preferences/preferences_store.h>
#include <application/cubits/settings/settings_bounds.h>

namespace quillet {

namespace {
// Keys of older versions that decided a fallback until the first save.
const char* const kDroppedLegacyKeys[] = {"zoom_enabled", "show_rotation", "minimal_zoom"};
}  // namespace

QuilletSettings readSettingsFromPrefs(const PreferencesStore& prefs) {
  return boundedSettings(QuilletSettings::fromPreferences(prefs));
}

QCoro::Task<> saveSettingsToPrefs(QuilletSettings settings, PreferencesStore& prefs) {
  PreferenceChanges changes;
  settings.writePreferences(changes);
  for (const char* key : kDroppedLegacyKeys) changes.remove(QString::fromLatin1(key));
  changes.set(QStringLiteral("version"), std::int64_t(0));
  // "color_toolbar_enabled" stays: it is ignored once the new key exists.
  auto commit = prefs.commit(std::move(changes));
  co_await commit;
}

}  // namespace quillet

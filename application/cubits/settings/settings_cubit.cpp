/*
 * Replaces the current settings record and writes the result to the preferences store. A setter
 * derives a new record from state() and hands it to change, which emits it and then starts the
 * save. What gets written comes from storedRecord, which puts the stored language back while a
 * temporary one is shown. The version methods wait for the package information before they look at
 * state().
 */
#include <application/cubits/settings/settings_cubit.h>

#include <application/cubits/settings/package_version.h>
#include <application/cubits/settings/settings_preferences.h>
#include <async_state/core/log_sink.h>

#include <algorithm>
#include <vector>

namespace quillet {

SettingsClosedError::SettingsClosedError() : std::logic_error("The settings holder is closed") {}

// The comparison copies the emitted_ pointer while holder_ is being built, so emitted_ must stay
// declared before holder_.
SettingsCubit::SettingsCubit(QuilletSettings initial, PreferencesStore& prefs, SettingsWindow& window,
                             PackageVersion& package)
    : prefs_(prefs), window_(window), package_(package), holder_(std::move(initial), Equality{emitted_}) {}

void SettingsCubit::emitChange(QuilletSettings next) {
  if (holder_.isClosed()) {
    logLine(LogLevel::Error, QStringLiteral("SettingsCubit: change after close"));
    throw SettingsClosedError();
  }
  // During the first call the flag is still false, so the comparison reports a difference and even
  // a record equal to the initial one goes out. Setting the flag earlier would swallow that
  // emission.
  holder_.emitState(std::move(next));
  *emitted_ = true;
}

// Not a coroutine: the record is emitted before the task is returned, and a closed holder throws
// at the call itself instead of failing the task.
QCoro::Task<> SettingsCubit::change(QuilletSettings next) {
  emitChange(std::move(next));
  return save();
}

QuilletSettings SettingsCubit::storedRecord() {
  if (temporaryLocale_) {
    // With "de" shown over a stored "en", a record tagged "de" is written as "en"; one tagged "fr"
    // ends the temporary language and is written as it is.
    if (state().localeTag() == temporaryLocale_->shown) return state().withLocaleTag(temporaryLocale_->stored);
    // The language was changed for good since (a reset, an import).
    temporaryLocale_.reset();
  }
  return state();
}

QCoro::Task<> SettingsCubit::save() { return saveSettingsToPrefs(storedRecord(), prefs_); }

QCoro::Task<> SettingsCubit::resetSettings(ResetFunction reset) { return change(reset(state(), QuilletSettings())); }

QCoro::Task<> SettingsCubit::resetAllSettings() {
  // Starts from the defaults, so a field survives the reset only if it is copied over here.
  return change(QuilletSettings().withHistory(state().history()).withConnections(state().connections()));
}

QCoro::Task<> SettingsCubit::addFlag(QString flag) {
  // Rebuilt without duplicates, first occurrences keeping their place: a, b, a plus c becomes a,
  // b, c.
  std::vector<QString> flags;
  for (const QString& f : state().flags())
    if (std::find(flags.begin(), flags.end(), f) == flags.end()) flags.push_back(f);
  if (std::find(flags.begin(), flags.end(), flag) == flags.end()) flags.push_back(flag);
  return change(state().withFlags(List<QString>(std::move(flags))));
}

QCoro::Task<> SettingsCubit::removeFlag(QString flag) {
  // Every copy goes: a settings file may have brought the name twice.
  std::vector<QString> flags = state().flags().toVector();
  flags.erase(std::remove(flags.begin(), flags.end(), flag), flags.end());
  return change(state().withFlags(List<QString>(std::move(flags))));
}

QCoro::Task<> SettingsCubit::resetFlags() { return change(state().withFlags({})); }

QCoro::Task<> SettingsCubit::updateLastVersion() {
  const QString version = co_await package_.version();
  // The record current after the wait, so changes made meanwhile stay.
  emitChange(state().withLastVersion(version));
  co_await save();
}

QCoro::Task<bool> SettingsCubit::hasNewerVersion() {
  const QString version = co_await package_.version();
  co_return state().lastVersion() != version;
}

QCoro::Task<> SettingsCubit::changeBannerVisibility(BannerVisibility visibility) {
  return change(state().withBannerVisibility(visibility));
}

QCoro::Task<> SettingsCubit::changeShowVerboseLogs(bool show) { return change(state().withShowVerboseLogs(show)); }

}  // namespace quillet

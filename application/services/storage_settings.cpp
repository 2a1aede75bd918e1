/*
 * Both functions hand resetSettings a callback that derives new settings from the current ones,
 * then await the save it returns.
 */
#include <application/services/storage_settings.h>

#include <application/cubits/settings/settings_cubit.h>

#include <vector>

namespace quillet {

QCoro::Task<> storeLastSynced(SettingsCubit& settings, QString identifier) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  auto saving = settings.resetSettings([identifier, now](const QuilletSettings& current, const QuilletSettings&) {
    // Entries of another kind or identifier are copied unchanged and keep their place; without a
    // match the list comes out the same.
    std::vector<ExternalStorage> connections;
    for (const ExternalStorage& connection : current.connections()) {
      const auto* dav = connection.as<DavRemoteStorage>();
      connections.push_back(dav && dav->identifier() == identifier ? ExternalStorage(dav->withLastSynced(now))
                                                                   : connection);
    }
    return current.withConnections(List<ExternalStorage>(std::move(connections)));
  });
  co_await saving;
}

QCoro::Task<> storeLastBackup(SettingsCubit& settings, QDateTime at) {
  // Stored in UTC: 14:00 at UTC+2 becomes 12:00.
  auto saving = settings.resetSettings(
      [at](const QuilletSettings& current, const QuilletSettings&) { return current.withLastBackup(at.toUTC()); });
  co_await saving;
}

}  // namespace quillet

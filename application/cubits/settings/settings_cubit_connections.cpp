#include <application/cubits/settings/settings_cubit.h>

#include <application/api/credentials/connection_encryption.h>
#include <async_state/async/ready_task.h>
#include <tov_file_system/models/password_storage.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace quillet {

namespace {

constexpr std::chrono::microseconds kShortestBackupInterval = std::chrono::hours(1);

// Drops one trailing "/" and makes the path absolute; nothing else.
QString normalizeCachePath(QString path) {
  if (path.endsWith(u'/')) path.chop(1);
  if (!path.startsWith(u'/')) path.prepend(u'/');
  return path;
}

// A pinned path names a folder of the connection; "." and ".." would let it
// name one outside the documents folder.
void checkCachePath(const QString& path) {
  for (const QString& segment : path.split(u'/')) {
    if (segment == u"." || segment == u"..") {
      throw std::invalid_argument("A cache path may not contain \".\" or \"..\" segments");
    }
  }
}

// The connections with every one of that identifier (of the WebDAV ones
// only, with davOnly) replaced by edit's copy, in the same order.
template <class Edit>
List<ExternalStorage> editConnections(const List<ExternalStorage>& connections, const QString& identifier, bool davOnly,
                                      Edit edit) {
  std::vector<ExternalStorage> next;
  for (const ExternalStorage& connection : connections) {
    const bool matches = connection.identifier() == identifier && (!davOnly || connection.is<DavRemoteStorage>());
    next.push_back(matches ? edit(connection) : connection);
  }
  return List<ExternalStorage>(std::move(next));
}

// The edit of a WebDAV record, for editConnections with davOnly.
template <class Edit>
auto onDav(Edit edit) {
  return
      [edit](const ExternalStorage& connection) { return ExternalStorage(edit(*connection.as<DavRemoteStorage>())); };
}

// The WebDAV connections of that identifier with the path taken out of their
// pinned "documents" paths and, with append, put back last.
List<ExternalStorage> repinned(const List<ExternalStorage>& connections, const QString& identifier, const QString& path,
                               bool append) {
  return editConnections(connections, identifier, true, onDav([&](const DavRemoteStorage& dav) {
                           std::vector<QString> paths;
                           for (const QString& p : dav.getPinnedPaths(QStringLiteral("documents")))
                             if (p != path) paths.push_back(p);
                           if (append) paths.push_back(path);
                           return dav.withPinnedPathsOf(QStringLiteral("documents"), List<QString>(std::move(paths)));
                         }));
}

QString legacyConnectionKey(const QString& identifier) { return QStringLiteral("connections/") + identifier; }

}  // namespace

ConnectionAlreadyExistsError::ConnectionAlreadyExistsError()
    : std::invalid_argument("A connection with this name already exists. Choose another name") {}

QCoro::Task<> SettingsCubit::addRemote(ExternalStorage connection, QString password, PasswordKeeping keeping) {
  // Two records with one identifier would share its caches and passwords.
  if (state().hasRemote(connection.identifier())) throw ConnectionAlreadyExistsError();
  if (connection.is<DavRemoteStorage>()) {
    if (keeping == PasswordKeeping::thisRunOnly) {
      passwordStorage()->keepForThisRun(connection, password);
    } else {
      // Stored first, so a refused password adds nothing.
      co_await passwordStorage()->write(connection, password);
    }
    if (state().hasRemote(connection.identifier())) throw ConnectionAlreadyExistsError();
  }
  std::vector<ExternalStorage> connections = state().connections().toVector();
  connections.push_back(std::move(connection));
  emitChange(state().withConnections(List<ExternalStorage>(std::move(connections))));
  co_await save();
}

QCoro::Task<> SettingsCubit::renameRemote(QString identifier, QString name) {
  const std::optional<ExternalStorage> old = state().getRemote(identifier);
  if (!old) co_return;
  const ExternalStorage renamed = old->withName(name);
  const QString newIdentifier = renamed.identifier();
  if (newIdentifier == identifier) co_return;
  if (state().hasRemote(newIdentifier)) throw ConnectionAlreadyExistsError();

  // New entries first: a failure leaves the connection under its old name
  // with every password where it was.
  std::optional<QString> login;
  if (const auto* dav = old->as<DavRemoteStorage>()) {
    login = co_await passwordStorage()->read(*dav);
    // Without a keyring a stored password could not follow the new name.
    if (!login && passwordStorage()->waitsForPassword(identifier)) {
      throw KeyringUnavailableError(QStringLiteral("the connection keeps its name"));
    }
    if (login && passwordStorage()->isKeptForThisRun(identifier)) {
      passwordStorage()->keepForThisRun(renamed, *login);
    } else if (login) {
      co_await passwordStorage()->write(renamed, *login);
    }
    co_await connectionEncryptionPasswordStorage().move(*dav, *renamed.as<DavRemoteStorage>());
  }
  if (state().hasRemote(newIdentifier)) throw ConnectionAlreadyExistsError();

  const QuilletSettings& current = state();
  const auto renameIn = [&](const QString& role) { return role == identifier ? newIdentifier : role; };
  std::vector<AssetLocation> history;
  for (const AssetLocation& entry : current.history())
    history.push_back(entry.remote() == identifier ? entry.withRemote(newIdentifier) : entry);
  std::vector<FavoriteLocation> favorites;
  for (const FavoriteLocation& favorite : current.favoriteTemplates())
    favorites.push_back(favorite.remote() == identifier ? favorite.withRemote(newIdentifier) : favorite);
  emitChange(current
                 .withConnections(editConnections(current.connections(), identifier, false,
                                                  [&](const ExternalStorage& c) { return c.withName(name); }))
                 .withDefaultRemote(renameIn(current.defaultRemote()))
                 .withBackupRemote(renameIn(current.backupRemote()))
                 .withHistory(List<AssetLocation>(std::move(history)))
                 .withFavoriteTemplates(List<FavoriteLocation>(std::move(favorites))));
  co_await save();
  if (login) co_await passwordStorage()->remove(*old);
}

QCoro::Task<> SettingsCubit::deleteRemote(QString identifier) {
  std::optional<DavRemoteStorage> dav;
  for (const ExternalStorage& connection : state().connections()) {
    if (connection.is<DavRemoteStorage>() && connection.identifier() == identifier) {
      // A copy: the record may be replaced while the store is waited for.
      dav = *connection.as<DavRemoteStorage>();
      break;
    }
  }
  if (dav) {
    // Every entry in the credential store goes before the connection does, so
    // a store that fails leaves the connection in memory and on disk alike.
    // The login password goes too: nothing else would ever remove it.
    co_await passwordStorage()->remove(*dav);
    try {
      co_await connectionEncryptionPasswordStorage().remove(*dav);
      co_await SecureCredentialStore::remove(legacyConnectionKey(identifier));
    } catch (const KeyringUnavailableError&) {
      // Without a keyring nothing of the connection was ever stored there.
    }
  }
  // A local folder has no password, so it needs no credential store.
  // The record current after the waits, so changes made meanwhile stay.
  const QuilletSettings& current = state();
  std::vector<ExternalStorage> connections;
  for (const ExternalStorage& connection : current.connections())
    if (connection.identifier() != identifier) connections.push_back(connection);
  QuilletSettings next = current.withConnections(List<ExternalStorage>(std::move(connections)));
  if (next.defaultRemote() == identifier) next = next.withDefaultRemote(QString());
  if (next.backupRemote() == identifier)
    next = next.withBackupRemote(QString()).withAutomaticBackup(false).withLastBackup(std::nullopt);
  emitChange(std::move(next));
  co_await save();
}

QCoro::Task<> SettingsCubit::setDefaultRemote(QString identifier) {
  return change(state().withDefaultRemote(std::move(identifier)));
}

QCoro::Task<> SettingsCubit::changeConnectionIcon(QString identifier, std::optional<QByteArray> icon) {
  if (!state().hasRemote(identifier)) return readyTask();
  return change(state().withConnections(editConnections(state().connections(), identifier, false,
                                                        [&](const ExternalStorage& c) { return c.withIcon(icon); })));
}

QCoro::Task<> SettingsCubit::enableConnectionEncryption(QString identifier) {
  bool changed = false;
  const auto marked = editConnections(state().connections(), identifier, true, [&](const ExternalStorage& c) {
    if (isConnectionEncryptionEnabled(c)) return c;
    changed = true;
    return c.withExtra(c.extra().inserted(QString::fromLatin1(kConnectionEncryptionEnabledKey), JsonValue(true)));
  });
  if (!changed) return readyTask();
  return change(state().withConnections(marked));
}

QCoro::Task<> SettingsCubit::addCache(QString identifier, QString path) {
  checkCachePath(path);
  return change(state().withConnections(repinned(state().connections(), identifier, normalizeCachePath(path), true)));
}

QCoro::Task<> SettingsCubit::removeCache(QString identifier, QString path) {
  return change(state().withConnections(repinned(state().connections(), identifier, normalizeCachePath(path), false)));
}

QCoro::Task<> SettingsCubit::clearCaches(QString identifier) {
  return change(state().withConnections(
      editConnections(state().connections(), identifier, true,
                      onDav([](const DavRemoteStorage& dav) { return dav.withPinnedPaths({}); }))));
}

QCoro::Task<> SettingsCubit::updateLastSynced(QString identifier) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  return change(state().withConnections(
      editConnections(state().connections(), identifier, true,
                      onDav([&](const DavRemoteStorage& dav) { return dav.withLastSynced(now); }))));
}

QCoro::Task<> SettingsCubit::changeFenrow(QString address) {
  return change(state().withFenrows(List<QString>({std::move(address)})));
}

QCoro::Task<> SettingsCubit::changeSyncMode(SyncMode mode) { return change(state().withSyncMode(mode)); }

QCoro::Task<> SettingsCubit::changeDocumentPath(QString path) {
  return change(state().withDocumentPath(std::move(path)));
}

QCoro::Task<> SettingsCubit::changeBackupRemote(QString identifier) {
  if (!state().getRemote(identifier)) return readyTask();
  return change(state().withBackupRemote(std::move(identifier)).withLastBackup(std::nullopt));
}

QCoro::Task<> SettingsCubit::changeAutomaticBackup(bool enabled) {
  if (enabled && !state().getRemote(state().backupRemote())) return readyTask();
  return change(state().withAutomaticBackup(enabled));
}

QCoro::Task<> SettingsCubit::changeBackupInterval(std::chrono::microseconds interval) {
  if (interval < kShortestBackupInterval) return readyTask();
  return change(state().withBackupIntervalMinutes(std::chrono::duration_cast<std::chrono::minutes>(interval).count()));
}

QCoro::Task<> SettingsCubit::updateLastBackup(QDateTime time) {
  return change(state().withLastBackup(std::move(time)));
}

}  // namespace quillet

/*
 * Lists the unsent changes of a storage connection and deletes a connection together with its
 * local caches. Both coroutines look the connection up by its identifier and build its remote
 * stores anew, and both do nothing for an unknown identifier. The file system is held by reference
 * across the awaits, so it must outlive the tasks.
 */
#include <application/services/connection_removal.h>

#include <application/cubits/settings/settings_cubit.h>
#include <application/services/quillet_file_system.h>
#include <application/services/sync_service.h>
#include <async_state/core/log_sink.h>
#include <tov_file_system/api/directory_file_system.h>
#include <tov_file_system/models/storage_directories.h>
#include <tov_file_system/remote/remote_file_system.h>

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <vector>

namespace quillet {

namespace {

// How the user knows a file of a kind: documents by their path, the others
// under the kind's folder.
QString shownPath(SyncFileSystemType kind, const QString& path) {
  // One leading slash is dropped so that joining with a folder gives no double slash: the template
  // "/a.qlet" becomes "Templates/a.qlet".
  const QString bare = path.startsWith(u'/') ? path.mid(1) : path;
  switch (kind) {
    case SyncFileSystemType::documents: return bare;
    // The path is left out on purpose of the result, so all pending states share one entry once
    // duplicates are dropped.
    case SyncFileSystemType::documentStates: return QString::fromLatin1(StorageKindFolder::kDocumentStates);
    case SyncFileSystemType::templates: return QString::fromLatin1(StorageKindFolder::kTemplates) + u'/' + bare;
    case SyncFileSystemType::packs: return QString::fromLatin1(StorageKindFolder::kPacks) + u'/' + bare;
  }
  return bare;
}

}  // namespace

QCoro::Task<QStringList> pendingConnectionChanges(QuilletFileSystem& fileSystem, QString identifier) {
  const std::optional<ExternalStorage> connection = fileSystem.settings().state().getRemote(identifier);
  QStringList pending;
  if (!connection || !connection->is<DavRemoteStorage>()) co_return pending;
  const RemoteStores stores = buildRemoteStores(fileSystem, *connection);
  for (const auto& entry : stores.remotes) {
    auto listing = entry.second->pendingChanges();
    const QStringList paths = co_await listing;
    for (const QString& path : paths) {
      const QString shown = shownPath(entry.first, path);
      if (!pending.contains(shown)) pending << shown;
    }
  }
  co_return pending;
}

QCoro::Task<> deleteConnectionAndCaches(QuilletFileSystem& fileSystem, SyncService* sync, QString identifier) {
  // This is a copy taken before the deletion, because the cache folder is worked out from it after
  // the settings have lost the entry.
  const std::optional<ExternalStorage> connection = fileSystem.settings().state().getRemote(identifier);
  if (!connection) co_return;
  std::vector<std::shared_ptr<RemoteFileSystem>> remotes;
  std::shared_ptr<void> keep;
  if (connection->is<DavRemoteStorage>()) {
    RemoteStores stores = buildRemoteStores(fileSystem, *connection);
    for (const auto& entry : stores.remotes) remotes.push_back(entry.second);
    if (auto backups = std::dynamic_pointer_cast<RemoteFileSystem>(fileSystem.buildBackupSystem(*connection))) {
      remotes.push_back(backups);
    }
    // The holders move out of the block-local stores and stay alive until the coroutine ends,
    // beyond the closing of the remotes.
    keep = std::make_shared<std::vector<std::shared_ptr<void>>>(std::move(stores.holders));
  }
  // A sync on its way would write into the folder after it went.
  if (sync) {
    if (std::shared_ptr<RemoteSync> running = sync->findSync(identifier)) {
      auto settling = running->settle();
      co_await settling;
    }
  }
  auto deleting = fileSystem.settings().deleteRemote(identifier);
  co_await deleting;
  // Other kinds of connection end here, so no folder of theirs is removed.
  if (!connection->is<DavRemoteStorage>()) co_return;
  // The stores are closed one after another before their folder is deleted beneath them.
  for (const std::shared_ptr<RemoteFileSystem>& remote : remotes) {
    auto closing = remote->close();
    co_await closing;
  }
  const QString folder = connectionDirectory(fileSystem.getQuilletDirectory(), connection);
  // A folder that does not exist counts as removed. A partial removal is just logged: the task
  // still completes normally, and the connection is already gone from the settings.
  if (QFileInfo::exists(folder) && !QDir(folder).removeRecursively()) {
    logLine(LogLevel::Warning, QStringLiteral("Could not remove all of the caches of a deleted connection"), folder);
  } else {
    logLine(LogLevel::Info, QStringLiteral("Removed the caches of the deleted connection ") + identifier);
  }
}

}  // namespace quillet

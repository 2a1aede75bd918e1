/*
 * Keeps the settings entries and view states of a stored document in step with its file. Moving
 * and removing both update the settings first and then go through moveStates, where a missing
 * target means that the states are deleted. moveStates finds the connection of each end, builds a
 * view-state service for it and lets movePathStates do the work; its standard exceptions are
 * logged, so only the settings step can report such a failure to the caller.
 */
#include <application/services/document_references.h>

#include <application/cubits/settings/settings_cubit.h>
#include <application/services/document_state_service.h>
#include <application/services/quillet_file_system.h>
#include <async_state/core/log_sink.h>

#include <exception>

namespace quillet {

namespace {

// The connection a location lies in: none inside for the built-in local
// storage, none at all when its connection is gone (no store to keep states in).
std::optional<std::optional<ExternalStorage>> connectionOf(const QuilletFileSystem& fileSystem,
                                                           const AssetLocation& location) {
  // An absolute location belongs to no connection, so moveStates leaves its states alone.
  if (location.absolute()) return std::nullopt;
  if (location.remote().isEmpty()) return std::optional<ExternalStorage>();
  std::optional<ExternalStorage> connection = fileSystem.settings().state().getRemote(location.remote());
  if (!connection) return std::nullopt;
  return connection;
}

QCoro::Task<> moveStates(QuilletFileSystem& fileSystem, AssetLocation from, std::optional<AssetLocation> to,
                         bool directory) {
  const auto source = connectionOf(fileSystem, from);
  if (!source) co_return;
  try {
    std::unique_ptr<DocumentStateService> states = documentStateServiceFor(fileSystem, *source);
    std::unique_ptr<DocumentStateService> target;
    // A second service is built only when the connection changes. Within one connection target
    // stays null and movePathStates works on a single service, which lets it notice a move onto
    // itself.
    if (to && to->remote() != from.remote()) {
      const auto other = connectionOf(fileSystem, *to);
      if (other) {
        target = documentStateServiceFor(fileSystem, *other);
      } else {
        // The new connection has no store to take the states, so they are deleted from the old one
        // as for a removal.
        to.reset();
      }
    }
    auto moving = states->movePathStates(from, to, directory, target.get());
    co_await moving;
  } catch (const std::exception& error) {
    logLine(LogLevel::Warning, QStringLiteral("The view state of %1 could not follow it").arg(from.identifier()),
            QString::fromUtf8(error.what()));
  }
}

}  // namespace

std::unique_ptr<DocumentStateService> documentStateServiceFor(QuilletFileSystem& fileSystem,
                                                              const std::optional<ExternalStorage>& connection) {
  SettingsCubit& settings = fileSystem.settings();
  // The settings are read through a function, so a running service follows later changes; the
  // cubit must outlive the service. The lock comes from the file system, so that services given
  // the same one take turns.
  return std::make_unique<DocumentStateService>(
      fileSystem.buildDocumentStateSystem(connection),
      [&settings] { return settings.state().documentStatePersistence(); },
      DocumentStateServiceOptions{.remoteStore = connection && connection->is<DavRemoteStorage>(),
                                  .lock = fileSystem.documentStateLock(connection)});
}

QCoro::Task<> moveDocumentReferences(QuilletFileSystem& fileSystem, AssetLocation from, AssetLocation to,
                                     bool directory) {
  auto updating = fileSystem.settings().moveAssetReferences(from, to, directory);
  co_await updating;
  auto moving = moveStates(fileSystem, from, to, directory);
  co_await moving;
}

QCoro::Task<> removeDocumentReferences(QuilletFileSystem& fileSystem, AssetLocation location) {
  auto removing = fileSystem.settings().removeRecentHistory(location);
  co_await removing;
  // Passing true for directory matches the path itself as well as what lies below it, so a single
  // file and a folder are both covered.
  auto forgetting = moveStates(fileSystem, location, std::nullopt, true);
  co_await forgetting;
}

}  // namespace quillet

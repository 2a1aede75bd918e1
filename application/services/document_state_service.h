#pragma once

// Stores and restores the view state of documents (page, cameras, locks,
// tool, panels, layers) in a connection's view-state store, under the
// document's path key and its content key, so that the state is found again
// after a move or for a copy. Applies the persistence settings on both ways
// and keeps the store small after saves. UI thread only.

#include <application/cubits/settings/document_state_persistence_settings.h>
#include <async_state/async/async_mutex.h>
#include <quillet_api/models/state/persisted_document_state.h>
#include <tov_file_system_api/location/asset_location.h>

#include <QDateTime>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

template <class T>
class TypedKeyFileSystem;

struct DocumentStateServiceOptions {
  // The store of a WebDAV connection: never cleaned automatically.
  bool remoteStore = false;
  // UTC now; the system clock when none.
  std::function<QDateTime()> now;
  // What the user is told: a store that cannot be written (once), a stored
  // state that could not be read.
  std::function<void(const QString& message)> tell;
  // Shared by every service over the same store (the open editor's and the
  // settings' manual clean-up), so a clean-up never runs between an
  // editor's read and write; one of its own when none.
  std::shared_ptr<AsyncMutex> lock;
};

class DocumentStateService {
 public:
  using Store = TypedKeyFileSystem<PersistedDocumentState>;
  using SettingsFunction = std::function<DocumentStatePersistenceSettings()>;
  using Clock = std::function<QDateTime()>;

  using Options = DocumentStateServiceOptions;

  DocumentStateService(std::shared_ptr<Store> store, SettingsFunction settings, Options options = {});
  ~DocumentStateService();
  DocumentStateService(const DocumentStateService&) = delete;
  DocumentStateService& operator=(const DocumentStateService&) = delete;

  QCoro::Task<std::optional<PersistedDocumentState>> load(bool contentKnown, std::optional<QString> contentHash,
                                                          std::optional<QString> pathKey);

  struct SaveKeys {
    std::optional<QString> contentKey;
    std::optional<QString> previousContentKey;
    std::optional<QString> previousPathKey;
  };
  QCoro::Task<> save(PersistedDocumentState state, std::optional<QString> pathKey, bool force, SaveKeys keys = {});

  // The states kept under the path keys of the documents at `from` (and
  // below it, for a folder) follow them to the same places below `to`, in
  // the store of `target` (this one when none); without `to` they are
  // removed. The number of states moved or removed. Works whatever the
  // persistence settings say: it keeps what is stored true, it adds nothing.
  QCoro::Task<int> movePathStates(AssetLocation from, std::optional<AssetLocation> to, bool directory,
                                  DocumentStateService* target = nullptr);

  // The number of removed entries. The current document's keys are kept.
  // The limits are at least 1: a count or age of 0 would empty the store.
  QCoro::Task<int> cleanup(std::optional<QString> contentHash = std::nullopt,
                           std::optional<QString> pathKey = std::nullopt);

  bool persistCamera() const;
  // The store could not be opened or written: view states are not kept
  // from then on, and saving them does nothing.
  bool isUnavailable() const { return unavailable_; }
  // An automatic clean-up was started and has not finished.
  bool cleanupPending() const;

  // The stored state with every switched-off category at its default.
  static PersistedDocumentState applySettings(const PersistedDocumentState& stored,
                                              const DocumentStatePersistenceSettings& settings);

 private:
  struct Schedule;
  QCoro::Task<std::optional<PersistedDocumentState>> readOrNull(QString key);
  // The lock, held, over the initialised store; none while the store keeps no states.
  QCoro::Task<std::optional<AsyncMutexLock>> lockedStore();
  struct PlacedState;
  QCoro::Task<std::vector<PlacedState>> readPathStates(AssetLocation at, bool directory);
  // False when this store keeps no states (it could not be written before).
  QCoro::Task<bool> writePathStates(std::vector<PlacedState> states, QString fromPlace, AssetLocation to);
  QCoro::Task<> deleteKeys(QStringList keys);
  QCoro::Task<> updateEntry(std::optional<QString> previous, std::optional<QString> next,
                            const PersistedDocumentState& state, bool force,
                            const DocumentStatePersistenceSettings& settings);
  void scheduleCleanupAfterSave(std::optional<QString> contentHash, std::optional<QString> pathKey);
  QDateTime now() const;
  void markUnavailable(const std::exception& error);
  // Tells the user, once, that view states are not kept.
  void tellUnkept(const std::exception& error);
  // A stored state that could not be read is copied to "<key>.damaged"
  // before anything replaces or deletes it.
  QCoro::Task<> setAside(QString key);

  std::shared_ptr<Store> store_;
  SettingsFunction settings_;
  Options options_;
  std::shared_ptr<AsyncMutex> lock_;
  std::shared_ptr<Schedule> schedule_;
  bool unavailable_ = false;
  bool toldUnkept_ = false;
  QSet<QString> unreadable_;
  // Cleared on destruction; a waiting automatic clean-up then does nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillet

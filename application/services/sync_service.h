#pragma once

// Keeps the WebDAV connections of the settings in step with their servers:
// one RemoteSync per connection drives the remote stores of its four kinds
// (documents, document states, templates, packs), gathers their progress,
// conflicts and file lists into one replayed state and runs full syncs. The
// service syncs at start-up, every 300 seconds and when the network comes
// back, as the setting syncMode allows, and publishes an overview. UI thread only.

#include <application/cubits/settings/settings_enums.h>
#include <async_state/async/shared_task.h>
#include <async_state/core/subscription.h>
#include <async_state/time/scheduler.h>
#include <tov_file_system/models/sync_records.h>
#include <tov_file_system/remote/remote_file_system.h>
#include <tov_file_system/remote/sync_stream.h>
#include <tov_file_system_api/storage/external_storage.h>

#include <QString>
#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

class ConnectivityMonitor;
enum class ConnectivityKind;
class QuilletFileSystem;
class QuilletSettings;

enum class SyncFileSystemType { documents, documentStates, templates, packs };
// "SyncFileSystemType.documents", as the logs name a kind.
QString toString(SyncFileSystemType kind);

enum class SyncStatus { synced, syncing, error };

struct RemoteSyncState {
  ExternalStorage connection;
  std::map<SyncFileSystemType, SyncProgress> progress;
  std::map<SyncFileSystemType, std::vector<SyncFile>> files;
  std::map<SyncFileSystemType, std::vector<SyncConflict>> conflicts;
  bool isSyncing = false;
  std::optional<QString> lastError;

  // files without the roots of the wholly kept kinds ("", "/", ".").
  std::map<SyncFileSystemType, std::vector<SyncFile>> visibleFiles() const;
};

struct SyncOverview {
  SyncStatus status = SyncStatus::synced;
  int unsyncedFiles = 0;
  int cachedFiles = 0;
  bool operator==(const SyncOverview&) const = default;
};

using FullSyncResult = RemoteFileSystem::FullSyncOutcome;
using SyncResults = std::map<SyncFileSystemType, std::optional<FullSyncResult>>;

class RemoteSync : public std::enable_shared_from_this<RemoteSync> {
 public:
  // Created by the service; builds its four stores and reads their files.
  static std::shared_ptr<RemoteSync> create(QuilletFileSystem& fileSystem, ExternalStorage connection,
                                            std::shared_ptr<ConnectivityMonitor> connectivity);
  ~RemoteSync();

  const RemoteSyncState& state() const { return state_; }
  SyncStream<RemoteSyncState>& stateStream() { return stream_; }
  // Each conflict once, when it is first found; not replayed.
  SyncStream<SyncConflict>& newConflictStream() { return newConflicts_; }
  SyncStatus status() const;
  const ExternalStorage& connection() const { return state_.connection; }
  QString identifier() const { return state_.connection.identifier(); }
  bool isDisposed() const { return disposed_; }
  // A sync of this connection runs (callers of sync() would join it).
  bool isSyncRunning() const { return flight_.isRunning(); }

  // While one runs, every call joins it.
  QCoro::Task<SyncResults> sync();
  QCoro::Task<> autoSync(SyncMode mode);
  QCoro::Task<> refreshFiles();
  QCoro::Task<std::vector<SyncFile>> getSyncFiles(SyncFileSystemType kind);
  QCoro::Task<std::optional<FullSyncResult>> syncFileSystem(SyncFileSystemType kind);
  // Throws StorageStateError "No remote system for type: …" for a kind without remote store.
  QCoro::Task<SyncResult> resolveConflict(SyncFileSystemType kind, QString path, ConflictResolution resolution);
  // The kind's WebDAV store; none for a local or switched-off kind.
  std::shared_ptr<RemoteFileSystem> remoteSystem(SyncFileSystemType kind) const;
  void setOnlineStatus(bool online);
  // A new record of the same connection that needs no new stores (its sync time, say).
  void updateConnection(ExternalStorage connection);

  // Ends the subscriptions; a running sync is not interrupted.
  void dispose();

 private:
  RemoteSync(QuilletFileSystem& fileSystem, ExternalStorage connection,
             std::shared_ptr<ConnectivityMonitor> connectivity);
  void subscribe();
  void emit(RemoteSyncState next);
  static QCoro::Task<SyncResults> performSync(std::shared_ptr<RemoteSync> self);

  QuilletFileSystem& fileSystem_;
  std::shared_ptr<ConnectivityMonitor> connectivity_;
  RemoteSyncState state_;
  SyncStream<RemoteSyncState> stream_{true};
  SyncStream<SyncConflict> newConflicts_{false};
  std::map<SyncFileSystemType, std::shared_ptr<RemoteFileSystem>> remotes_;
  // The typed stores the remote ones stand under; kept so they live as long.
  std::vector<std::shared_ptr<void>> stores_;
  std::vector<Subscription> subscriptions_;
  SharedTask<SyncResults> flight_{[this] { return performSync(shared_from_this()); }};
  bool disposed_ = false;
};

class SyncService {
 public:
  static constexpr Duration kInterval = std::chrono::seconds(300);

  SyncService(QuilletFileSystem& fileSystem, Scheduler& scheduler, std::shared_ptr<ConnectivityMonitor> connectivity);
  ~SyncService();
  SyncService(const SyncService&) = delete;
  SyncService& operator=(const SyncService&) = delete;

  SyncStream<SyncOverview>& overviewStream() { return overview_; }
  // Every connection's new conflicts, each once, for telling the user.
  SyncStream<SyncConflict>& conflictStream() { return conflicts_; }
  const std::vector<std::shared_ptr<RemoteSync>>& syncs() const { return order_; }
  // Creates the sync (with an automatic sync) when there is none yet; none
  // when the settings hold no such connection.
  std::shared_ptr<RemoteSync> getSync(const QString& identifier);
  QCoro::Task<> syncRemote(QString identifier);
  // Every connection, one after the other.
  QCoro::Task<> sync();
  void dispose();
  // No sync runs and no automatic pass is under way: until the timer, the
  // network or a caller asks, no sync starts.
  bool isIdle() const;

 private:
  void loadSettings(const QuilletSettings& settings);
  std::shared_ptr<RemoteSync> createSync(const QString& identifier, bool autoSync);
  void removeSync(const QString& identifier);
  void refreshStatus();
  void onConnectivityChanged(const std::vector<ConnectivityKind>& kinds);
  void armTimer();
  static QCoro::Task<> autoSyncAll(SyncService* self, std::shared_ptr<bool> alive);

  QuilletFileSystem& fileSystem_;
  Scheduler& scheduler_;
  std::shared_ptr<ConnectivityMonitor> connectivity_;
  std::map<QString, std::shared_ptr<RemoteSync>> syncs_;
  std::vector<std::shared_ptr<RemoteSync>> order_;
  std::map<QString, Subscription> stateSubscriptions_;
  SyncStream<SyncOverview> overview_{true, SyncOverview{}};
  SyncStream<SyncConflict> conflicts_{false};
  std::map<QString, Subscription> conflictSubscriptions_;
  Subscription settingsSubscription_;
  Subscription connectivitySubscription_;
  Timer timer_;
  bool online_ = true;
  bool autoSyncRunning_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillet

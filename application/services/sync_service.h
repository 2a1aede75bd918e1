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

// conflict: everything is synced but what waits for the user's choice.
enum class SyncStatus { synced, syncing, error, conflict };

struct RemoteSyncState {
  ExternalStorage connection;
  std::map<SyncFileSystemType, SyncProgress> progress;
  std::map<SyncFileSystemType, std::vector<SyncFile>> files;
  std::map<SyncFileSystemType, std::vector<SyncConflict>> conflicts;
  bool isSyncing = false;
  std::optional<QString> lastError;

  // files without the roots of the wholly kept kinds ("", "/", "."), and
  // each open conflict of a path the list lacks (a note opened without
  // being kept offline), so that every conflict is shown.
  std::map<SyncFileSystemType, std::vector<SyncFile>> visibleFiles() const;
  bool inConflict(SyncFileSystemType kind, const QString& path) const;
  // A file's status as the user is told it: a file with an open conflict is
  // in conflict, whatever its times say.
  FileSyncStatus statusOf(SyncFileSystemType kind, const SyncFile& file) const;
  bool needsSync(SyncFileSystemType kind, const SyncFile& file) const;
  int openConflicts() const;
};

struct SyncOverview {
  SyncStatus status = SyncStatus::synced;
  int unsyncedFiles = 0;
  int cachedFiles = 0;
  bool operator==(const SyncOverview&) const = default;
};

// The WebDAV stores of a connection's four synchronised kinds (the kinds it
// switched off have none), with the typed stores they stand under, which
// must live as long.
struct RemoteStores {
  std::map<SyncFileSystemType, std::shared_ptr<RemoteFileSystem>> remotes;
  std::vector<std::shared_ptr<void>> holders;
};
RemoteStores buildRemoteStores(QuilletFileSystem& fileSystem, const ExternalStorage& connection);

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
  // Once a sync on its way and a refresh of the file list have ended.
  QCoro::Task<> settle();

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
  // The open conflicts as the stores hold them now.
  void takeConflicts(RemoteSyncState& next) const;
  // The file list again once a run of a queue has ended, unless a sync or
  // a refresh is on its way already.
  void refreshAfterQueue();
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
  bool refreshing_ = false;
  // The replayed latest event of each store comes at once on listening.
  bool listening_ = false;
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
  // The sync of that connection, if it exists; never creates one.
  std::shared_ptr<RemoteSync> findSync(const QString& identifier) const;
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

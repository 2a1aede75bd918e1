#pragma once

// The directory file system of a remote connection. Every write lands in a
// local cache first and reaches the server through a queue of operations
// that a sync loop works off in the background; reads come from the cache
// when it holds the asset, from the server otherwise, and from the cache
// again when the server cannot be reached.
//
// Beside the cache folder the store keeps its journal ("<cache>.sync.json"):
// the queue, so that a restart resumes it, and per file what the last sync
// saw on both sides, so that the sync status never depends on comparing
// clocks of two machines and never downloads over an unsynced local change.

#include <async_state/async/async_mutex.h>
#include <async_state/async/task_scope.h>
#include <async_state/time/scheduler.h>
#include <tov_file_system/api/directory_file_system.h>
#include <tov_file_system/api/file_system_errors.h>
#include <tov_file_system/models/sync_records.h>
#include <tov_file_system/remote/sync_stream.h>

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

class AtomicFile;

// What the server says about one path.
struct RemoteMetadata {
  bool isDirectory = false;
  std::optional<QDateTime> lastModified;
  std::optional<QDateTime> created;
  std::optional<std::int64_t> size;
  std::optional<QString> etag;
};

// When an upload may replace what the server holds.
struct UploadCondition {
  enum class Kind {
    // Whatever is there (the user chose this version).
    always,
    // Only the version this device last synced, or nothing.
    unchanged,
    // Only when nothing is there yet.
    absent,
  };
  Kind kind = Kind::always;
  std::optional<SyncedVersion> known;
};

// What a delete may remove from the server.
struct DeleteCondition {
  // Whatever is there (the user chose to delete it).
  bool always = false;
  // What this device last synced at or below the path, by path: only these
  // versions go; anything else (another device's change) stays.
  QHash<QString, SyncedVersion> known;
};

// Takes a download piece by piece; throws to stop it.
using DownloadSink = std::function<void(const char* data, qint64 size)>;

// What a download asks of the server, and how much of its answer it takes.
struct DownloadOptions {
  // Only another version than the one of this entity tag: the server's
  // "not modified" throws NotModifiedException.
  std::optional<QString> ifNoneMatch;
  // The size a listing gave: the body may be larger by a margin only (a
  // small change made since), never by what a hostile server sends.
  std::optional<std::int64_t> listedSize;
};

// The most a download of a file whose listing gave listedSize may take: that
// size and a margin, within the cap of any file's content.
std::int64_t downloadLimit(std::optional<std::int64_t> listedSize, std::int64_t cap);

// What opening a cached file found on the server.
enum class FreshOpen {
  // The cache holds the server's version (or changes of this device on it).
  current,
  // The server's newer version replaced the cached copy.
  downloaded,
  // The server could not be reached: the cached copy, if any, as it is.
  offline,
  // Both this device and the server changed it: the cached copy stays, and
  // the conflict waits for the user.
  conflict,
  // The server does not hold it.
  missing,
};

struct FreshOpenResult {
  FreshOpen outcome = FreshOpen::current;
  // Why the server could not be asked, for offline.
  std::optional<QString> error;
};

// Why a cached file may not be dropped: a change of it has not reached the
// server yet, or it is in conflict.
class PendingChangesError : public FileSystemError {
 public:
  PendingChangesError(const QString& path, bool conflict)
      : FileSystemError(conflict ? QStringLiteral("The file is in conflict with the server's version")
                                 : QStringLiteral("The file has changes that are not on the server yet"),
                        path),
        conflict_(conflict) {}
  bool isConflict() const { return conflict_; }

 private:
  bool conflict_;
};

class RemoteFileSystem : public DirectoryFileSystem {
 public:
  RemoteFileSystem(FileSystemConfig config, DirectoryDefault createDefault, std::shared_ptr<Scheduler> scheduler);
  ~RemoteFileSystem() override;

  virtual const DavRemoteStorage& remoteStorage() const = 0;
  std::optional<ExternalStorage> storage() const override { return ExternalStorage(remoteStorage()); }

  // --- remote primitives ---

  // The remote file or folder (with its direct children), or none when it
  // does not exist. Throws NotModifiedException when the cached time and size
  // describe the remote file, NetworkException when the exchange fails.
  virtual QCoro::Task<Snapshot> fetchRemoteAsset(QString path, std::optional<QDateTime> modified,
                                                 std::optional<std::int64_t> size, bool readData) = 0;
  virtual QCoro::Task<std::optional<RemoteMetadata>> getRemoteMetadata(QString path) = 0;
  // The content of a remote file handed to sink as it arrives, never more
  // than downloadLimit of the listed size; gives what the answer says of the
  // version (its ETag, time and size), or none when the file does not exist.
  virtual QCoro::Task<std::optional<RemoteMetadata>> downloadRemoteFile(QString path, DownloadSink sink,
                                                                        DownloadOptions options = {}) = 0;
  // Uploads the bytes; throws RemoteConflictException when the condition
  // does not hold. Gives the version the upload made, or none when the
  // server cannot vouch that what it holds now is these bytes.
  virtual QCoro::Task<std::optional<RemoteMetadata>> uploadFile(QString path, QByteArray data,
                                                                UploadCondition condition) = 0;
  // Never replaces anything: throws RemoteDestinationTakenException when the
  // destination exists, RemoteMissingException when the source does not.
  virtual QCoro::Task<> moveRemoteAsset(QString from, QString to) = 0;
  // Deletes what the condition allows; throws RemoteConflictException when
  // something else is there, which then stays.
  virtual QCoro::Task<> deleteRemoteAsset(QString path, DeleteCondition condition) = 0;
  virtual QCoro::Task<> createRemoteDirectory(QString path) = 0;

  QCoro::Task<std::optional<QDateTime>> getRemoteFileModified(QString path);

  // --- the cache ---

  // Writes the bytes into the cache; throws when a folder stands there.
  QCoro::Task<> cacheContent(QString path, QByteArray data, std::optional<QDateTime> modified = std::nullopt);
  // The same with the content made by write, into the cached file as it is made.
  QCoro::Task<> cacheContentStreamed(QString path, StreamWriter write,
                                     std::optional<QDateTime> modified = std::nullopt);
  QCoro::Task<Snapshot> getCachedContent(QString path, bool includeDirectories = false, bool readData = true);
  QCoro::Task<std::optional<QDateTime>> getCachedFileModified(QString path);
  // Drops the cached copy of a file (a path the user unpinned). A copy that
  // holds the only version of a change is never dropped: that throws
  // PendingChangesError and keeps it.
  QCoro::Task<> deleteCachedContent(QString path);
  QCoro::Task<> uploadCachedContent(QString path);
  // The files at or below the path whose cached copy holds a change the
  // server does not have yet, or that are in conflict: what dropping the
  // cache there would lose. In path order.
  QCoro::Task<QStringList> pendingChanges(QString path = QStringLiteral("/"));
  // Brings the cached copy of a file up to the server's version before it is
  // opened: one conditional request (the entity tag of the last sync), and
  // the newer version streamed in unless this device changed the file too,
  // which makes a conflict and keeps the local copy. Never throws for an
  // unreachable server: that is offline.
  QCoro::Task<FreshOpenResult> refreshForOpen(QString path);

  // --- the directory file system ---

  QCoro::Task<Snapshot> readAsset(QString path, ReadOptions options = {}) override;
  QCoro::Task<> updateFile(QString path, QByteArray data, WriteOptions options = {}) override;
  // Streams into the cache, from which the upload reads as for updateFile.
  QCoro::Task<> updateFileStreamed(QString path, StreamWriter write, WriteOptions options = {}) override;
  QCoro::Task<> deleteAsset(QString path) override;
  QCoro::Task<Snapshot> moveAsset(QString from, QString to) override;
  QCoro::Task<Directory> createDirectory(QString path, WriteOptions options = {}) override;

  // --- sync control ---

  bool isOnline() const { return online_; }
  bool isSyncing() const { return syncing_; }
  void setOnlineStatus(bool online);
  SyncStream<SyncEvent>& eventStream() { return events_; }
  SyncStream<SyncProgress>& progressStream() { return progress_; }
  SyncStream<SyncConflict>& conflictStream() { return conflicts_; }
  List<QString> getPinnedPaths() const;
  // The queue as it stands (operations given up stay until a newer update).
  std::vector<SyncOperation> queuedOperations() const;
  const QHash<QString, SyncConflict>& openConflicts() const { return openConflicts_; }
  // Loads the journal and resumes the queue it holds.
  QCoro::Task<> resumeQueue();
  // Waits for running work; afterwards nothing starts any more.
  QCoro::Task<> close();

  // --- sync status, full sync and conflicts ---

  QCoro::Task<SyncFile> getSyncFile(QString path);
  QCoro::Task<std::vector<SyncFile>> getAllSyncFiles();
  QCoro::Task<std::vector<SyncResult>> syncPath(QString path);
  struct FullSyncOutcome {
    std::vector<SyncResult> results;
    QDateTime startedAt;
    QDateTime finishedAt;
    int successCount() const;
    int failureCount() const;
    int uploadedCount() const;
    int downloadedCount() const;
    QString describe() const;
  };
  QCoro::Task<FullSyncOutcome> fullSync();
  QCoro::Task<SyncResult> resolveConflict(QString path, ConflictResolution resolution);

  // The path of a conflict copy at the given local time, named after the
  // device whose version it holds, so that every device tells the two apart:
  // "/plans/roof (conflict 2025-03-04T05-06-07.890 from laptop).txt".
  static QString conflictPath(const QString& path, const QDateTime& time, const QString& device = {});
  // This device's name in conflict copies: its host name, of letters,
  // digits, "-", "_" and "." only; empty when it has none.
  static QString deviceName();

 protected:
  QDateTime now() const;
  QCoro::Task<QString> journalPath();
  // Records what a sync left on both sides.
  QCoro::Task<> recordSynced(QString path, std::optional<RemoteMetadata> remote);
  // The temporary file beside the path's cache entry that a download of it
  // goes into; throws when a folder stands there.
  QCoro::Task<std::shared_ptr<AtomicFile>> downloadTarget(QString path);
  // What a read does with a complete download of the server's version: it
  // becomes the cached copy when none stands there (recorded as synced, so
  // that a save of it is no conflict), and its bytes are given.
  QCoro::Task<QByteArray> takeDownload(QString path, std::shared_ptr<AtomicFile> download, RemoteMetadata version);

 private:
  struct QueueEntry {
    std::uint64_t id;
    SyncOperation operation;
  };
  struct FullSyncState {
    QStringList knownPaths;
    QSet<QString> known;
    QSet<QString> visited;
    int completed = 0;
    int failed = 0;

    void add(const QString& path) {
      if (known.contains(path)) return;
      known.insert(path);
      knownPaths.append(path);
    }
  };

  // Queues (or with forceSync sends) the upload of a freshly cached file.
  QCoro::Task<> afterCaching(QString path, WriteOptions options);
  QCoro::Task<> ensureJournal();
  QCoro::Task<> saveJournal();
  QCoro::Task<> prepareCacheRoot();
  // The cache entry of a file to be written, the cache root made; throws
  // when a folder stands there.
  QCoro::Task<QString> cacheFileTarget(QString path);
  // The cache entry of a normalised path, once the journal is loaded.
  QCoro::Task<QString> journalledCacheEntry(QString path);
  QCoro::Task<> addToQueue(SyncOperation operation);
  void startSyncLoop();
  QCoro::Task<> triggerSync();
  QueueEntry* nextOperation();
  QueueEntry* entryById(std::uint64_t id);
  QCoro::Task<> executeOperation(SyncOperation operation);
  QCoro::Task<> uploadFromCache(QString path, UploadCondition::Kind kind);
  // The upload itself, once the path's gate is held.
  QCoro::Task<> uploadGated(QString path, UploadCondition::Kind kind);
  UploadCondition conditionFor(const QString& path, UploadCondition::Kind kind) const;
  void retargetQueue(const QString& from, const QString& to);
  bool everSynced(const QString& path) const;
  void publish(SyncEvent event) { events_.add(event); }
  void publishProgress(std::optional<QString> currentFile = std::nullopt, bool running = true);
  void republishProgress();
  // The sync view of a path with what the server said of it.
  struct SyncView {
    SyncFile file;
    std::optional<RemoteMetadata> remote;
  };
  QCoro::Task<SyncView> syncViewOf(QString path);
  QCoro::Task<std::vector<SyncResult>> syncOnePath(QString path);
  // What the server says of its file when it holds the cached file's bytes
  // exactly; none when it holds others. listed bounds what is read.
  QCoro::Task<std::optional<RemoteMetadata>> remoteIfSame(QString path, std::optional<std::int64_t> listedSize);
  // A queued move or delete will change the path on the server, or a queued
  // upload send it: a full sync leaves it to the queue rather than undo or
  // repeat it.
  bool awaitsQueue(const QString& path) const;
  // Whether the cached file (absolute) of the path holds a change the server
  // does not have: queued for it, never synced, or changed since the last sync.
  bool hasLocalChange(const QString& path, const QString& absolute) const;
  // The conflict reported for a file: after the user's choice, if one came.
  static SyncResult conflictResult(const QString& path);
  QCoro::Task<> recordConflict(QString path, std::optional<QDateTime> remoteModified,
                               std::optional<QString> keptAs = std::nullopt);
  QCoro::Task<SyncResult> carryOut(SyncConflict conflict, ConflictResolution resolution);
  QCoro::Task<SyncResult> carryOutKeptCopy(SyncConflict conflict, ConflictResolution resolution);
  // Downloads the other version of a conflict unless a save came meanwhile.
  QCoro::Task<SyncResult> downloadUnlessSaved(SyncConflict conflict, std::optional<QDateTime> expectedLocal,
                                              SyncAction action);
  enum class Download { replaced, localChanged, gone, notModified };
  // Downloads the remote file into its cache entry unless the local file
  // has changed from expectedLocal (its time, none for no file) meanwhile;
  // seen is what the server said of it before, and its size bounds the
  // download. With ifNoneMatch, the server's "not modified" is notModified.
  QCoro::Task<Download> downloadToCache(QString path, std::optional<QDateTime> expectedLocal, RemoteMetadata seen,
                                        std::optional<QString> ifNoneMatch = std::nullopt);
  // A rename onto a name another device took: ours becomes a conflict copy.
  QCoro::Task<> keepMovedAsCopy(SyncOperation move);
  // A rename whose source the server no longer holds: what was renamed goes up anew.
  QCoro::Task<> uploadMovedAsNew(QString to);
  // Removes the records at or below the path and gives them.
  QHash<QString, SyncedVersion> takeRecords(const QString& path);
  // A conflict copy's path for now that the cache does not hold yet.
  QCoro::Task<QString> freeConflictPath(QString path);
  // Moves the records at or below from to to.
  void rebaseRecords(const QString& from, const QString& to);
  // The same with the queued operations.
  void rebaseAll(const QString& from, const QString& to);

  std::shared_ptr<Scheduler> scheduler_;
  QDateTime clockOrigin_;
  TaskScope scope_;
  bool journalLoaded_ = false;
  std::vector<QueueEntry> queue_;
  std::uint64_t nextEntryId_ = 1;
  QHash<QString, SyncedVersion> syncedFiles_;
  bool syncing_ = false;
  bool online_ = true;
  Timer retryTimer_;
  SyncStream<SyncEvent> events_{true};
  SyncStream<SyncProgress> progress_{true, SyncProgress(SyncProgress::Fields{})};
  SyncStream<SyncConflict> conflicts_{false};
  QHash<QString, SyncConflict> openConflicts_;
  // The paths being uploaded, one upload of each at a time.
  QHash<QString, std::shared_ptr<AsyncMutex>> uploadGates_;
  std::unique_ptr<FullSyncState> fullSync_;
};

}  // namespace quillet

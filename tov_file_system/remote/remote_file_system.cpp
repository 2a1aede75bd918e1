/*
 * Keeps a local cache folder in step with a remote store that subclasses reach through calls such
 * as fetchRemoteAsset and uploadFile. Saves, deletes, moves and new folders change the cache first
 * and then, unless a sync is forced, become queue entries that triggerSync carries out one at a
 * time. Reads answer from the cache when it holds the file and otherwise ask the server. The queue
 * and the versions last synced live in memory and are written together to a journal, so
 * ensureJournal has to run before anything that saves it. The members have no lock: code that
 * checks and then changes them relies on not suspending in between.
 */
#include <tov_file_system/remote/remote_file_system.h>

#include <async_state/async/detach.h>
#include <async_state/core/failure.h>
#include <async_state/core/log_sink.h>
#include <tov_file_system/api/atomic_write.h>
#include <tov_file_system/remote/network_exception.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>

namespace quillet {
namespace {

// True for the folder itself and for anything under it. The added slash keeps siblings apart: /a/b
// is below /a, while /ab is not. The root is tested on its own because it already ends in a slash.
bool isAtOrBelow(const QString& path, const QString& folder) {
  return path == folder || folder == u"/" || path.startsWith(folder + u'/');
}

// Expects a path that isAtOrBelow accepts for the old folder, since it only cuts off that many
// characters. Moving /a to /b turns /a/x.txt into /b/x.txt.
QString rebase(const QString& path, const QString& from, const QString& to) {
  return path == from ? to : to + path.mid(from.size());
}

// Pairs what the server reported with the time of the cached file. Without remote metadata the
// three remote fields stay empty, so the record says nothing about the server's side.
SyncedVersion versionOf(const std::optional<RemoteMetadata>& remote, std::optional<QDateTime> local) {
  return SyncedVersion({.etag = remote ? remote->etag : std::nullopt,
                        .remoteModified = remote ? remote->lastModified : std::nullopt,
                        .localModified = std::move(local),
                        .remoteSize = remote ? remote->size : std::nullopt});
}

// Makes missing parents as well, and leaves a folder that is already there as it is.
void makeFolder(const QString& path) {
  if (!QFileInfo(path).isDir() && !QDir().mkpath(path))
    throw FileSystemError(QStringLiteral("Could not create the folder"), path);
}

// Takes absolute paths to act on and a separate path to name in the error, so that messages speak
// of the asset and not of its place on disk.
void renameCached(const QString& from, const QString& to, const QString& path) {
  // QFile::rename refuses to replace an existing file, so a taken name shows up here as a failure
  // and not as lost data.
  const bool renamed = QFileInfo(from).isDir() ? QDir().rename(from, to) : QFile::rename(from, to);
  if (!renamed) throw FileSystemError(QStringLiteral("Could not move the cached asset"), path);
}

}  // namespace

// Worked out once and kept for the life of the program. freeConflictPath puts it into file names,
// hence the narrow set of characters: a host called "my pc.local" gives "mypc.local".
QString RemoteFileSystem::deviceName() {
  static const QString name = [] {
    QString kept;
    for (const QChar c : QSysInfo::machineHostName()) {
      if (c.isLetterOrNumber() && c.unicode() < 128) kept += c;
      else if (c == u'-' || c == u'_' || c == u'.') kept += c;
    }
    // Cut to 32 characters to keep conflict names short. The result is empty when the host name
    // has none of the accepted characters.
    return kept.left(32);
  }();
  return name;
}

// Gives the largest body a download may have, from the size in the listing. An unknown or negative
// size leaves just the cap.
std::int64_t downloadLimit(std::optional<std::int64_t> listedSize, std::int64_t cap) {
  if (!listedSize || *listedSize < 0) return cap;
  // A small change made between the listing and the download still comes
  // in; a body far beyond what was listed does not.
  const std::int64_t margin = (std::int64_t(1) << 20) + *listedSize / 16;
  // A file listed at 16 MiB gets a margin of 1 MiB plus 1 MiB, so up to 18 MiB are let in; an
  // empty one may still grow to 1 MiB. The cap wins when it is smaller.
  return std::min(cap, *listedSize + margin);
}

// The origin is the wall time less what the scheduler's clock shows at this moment. With the
// scheduler at 5 s, the origin lies 5 s back, and 2 s later now() adds 7 s to it, which is the
// wall time at construction plus 2 s.
RemoteFileSystem::RemoteFileSystem(FileSystemConfig config, DirectoryDefault createDefault,
                                   std::shared_ptr<Scheduler> scheduler)
    : DirectoryFileSystem(std::move(config), std::move(createDefault)),
      scheduler_(std::move(scheduler)),
      clockOrigin_(QDateTime::currentDateTime().addMSecs(-scheduler_->now().count())),
      scope_(QStringLiteral("remote file system")) {}

RemoteFileSystem::~RemoteFileSystem() = default;

// Follows the scheduler's clock and does not read the system clock again, so queue times and retry
// times share one source with the retry timer.
QDateTime RemoteFileSystem::now() const { return clockOrigin_.addMSecs(scheduler_->now().count()); }

List<QString> RemoteFileSystem::getPinnedPaths() const { return remoteStorage().getPinnedPaths(config().pathKey); }

// Copies the operations out, so the caller's list does not change when the queue moves on.
std::vector<SyncOperation> RemoteFileSystem::queuedOperations() const {
  std::vector<SyncOperation> out;
  for (const QueueEntry& entry : queue_) out.push_back(entry.operation);
  return out;
}

// The timer is cancelled first so that it cannot ask for another run while the scope closes. Once
// the scope is closed, startSyncLoop does nothing.
QCoro::Task<> RemoteFileSystem::close() {
  retryTimer_.cancel();
  auto closing = scope_.close();
  co_await closing;
}

// --- journal ----------------------------------------------------------------

QCoro::Task<QString> RemoteFileSystem::journalPath() {
  // The suffix is added to the folder's own name, so a cache in /data/cache has its journal in
  // /data/cache.sync.json. Lying beside the folder, it is not met by the walks over cached files.
  auto asking = getDirectory();
  const QString directory = co_await asking;
  co_return upath::normalize(directory) + QStringLiteral(".sync.json");
}

// Fills the queue and the sync records from disk, once per object. saveJournal writes whatever is
// in memory, so a save made before this ran would replace the stored queue with an almost empty
// one.
QCoro::Task<> RemoteFileSystem::ensureJournal() {
  if (journalLoaded_) co_return;
  auto locating = journalPath();
  const QString file = co_await locating;
  // Asked again because another caller may have loaded the journal while this one waited for the
  // path. From here to the end nothing suspends, so the entries cannot be added twice.
  if (journalLoaded_) co_return;
  journalLoaded_ = true;
  if (!QFileInfo(file).isFile()) co_return;
  try {
    const SyncJournal journal = SyncJournal::fromJsonText(readWholeFile(file).toStdString());
    // Entries get fresh ids on each load: an id only tells entries apart within one run and is not
    // part of the journal.
    for (const SyncOperation& operation : journal.operations()) {
      // An attempt cut off by the end of the last run counts as not made.
      SyncOperation op = operation.status() == SyncOperationStatus::inProgress
                             ? operation.withStatus(SyncOperationStatus::pending)
                             : operation;
      queue_.push_back({nextEntryId_++, op});
    }
    for (const auto& [path, version] : journal.files()) syncedFiles_.insert(path, version);
  } catch (...) {
    // An unreadable journal loses the queue but never the cache: the next
    // full sync compares both sides again, and unknown differences become
    // conflicts rather than overwrites. The file is kept for inspection.
    logLine(LogLevel::Warning, QStringLiteral("Could not read the sync journal; it is set aside"),
            describeException(std::current_exception()));
    // QFile::rename does not overwrite, so a file set aside earlier has to go before this one can
    // take its name.
    QFile::remove(file + QStringLiteral(".unreadable"));
    QFile::rename(file, file + QStringLiteral(".unreadable"));
  }
}

// Writes queue and records as one file, replaced in one step, so the two cannot disagree on disk.
// Callers change memory first and save once, as deleteAsset does when it takes records and queues
// the delete.
QCoro::Task<> RemoteFileSystem::saveJournal() {
  std::vector<SyncOperation> operations;
  for (const QueueEntry& entry : queue_) operations.push_back(entry.operation);
  std::vector<std::pair<QString, SyncedVersion>> files;
  for (auto it = syncedFiles_.cbegin(); it != syncedFiles_.cend(); ++it) files.emplace_back(it.key(), it.value());
  // Sorted by path so that the order in the file does not depend on how the container happens to
  // iterate.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const SyncJournal journal(
      {.operations = List<SyncOperation>(std::move(operations)), .files = Map<SyncedVersion>(std::move(files))});
  auto locating = journalPath();
  const QString file = co_await locating;
  writeFileAtomically(file, QByteArray::fromStdString(journal.toJsonText()));
}

// States that cache and server now hold the same content. Call it only when that is so and the
// journal is loaded: the file's present time becomes the mark against which hasLocalChange finds
// later edits.
QCoro::Task<> RemoteFileSystem::recordSynced(QString path, std::optional<RemoteMetadata> remote) {
  const QString p = normalizePath(path);
  auto asking = getCachedFileModified(p);
  const std::optional<QDateTime> local = co_await asking;
  syncedFiles_.insert(p, versionOf(remote, local));
  auto saving = saveJournal();
  co_await saving;
}

// A folder counts as synced as soon as one record lies at or below it, which is why the whole set
// is searched instead of looking up a single key.
bool RemoteFileSystem::everSynced(const QString& path) const {
  for (auto it = syncedFiles_.cbegin(); it != syncedFiles_.cend(); ++it) {
    if (isAtOrBelow(it.key(), path)) return true;
  }
  return false;
}

// --- cache ------------------------------------------------------------------

QCoro::Task<> RemoteFileSystem::prepareCacheRoot() {
  auto asking = getDirectory();
  const QString root = co_await asking;
  const QFileInfo info(root);
  // A file or link in the folder's place would block it. For a link to a folder only the link is
  // removed, not what it points to.
  if (info.isFile() || info.isSymLink()) QFile::remove(root);
  makeFolder(root);
}

// The buffer is captured by value, so the writer has its own hold on the data while the cache path
// is being resolved.
QCoro::Task<> RemoteFileSystem::cacheContent(QString path, QByteArray data, std::optional<QDateTime> modified) {
  auto caching = cacheContentStreamed(
      std::move(path), [data](QIODevice& out) { out.write(data); }, modified);
  co_await caching;
}

// Gives the absolute place for a file about to be written, with the cache root made beforehand. A
// folder already cached under that name is an error and not something to replace.
QCoro::Task<QString> RemoteFileSystem::cacheFileTarget(QString path) {
  auto preparing = prepareCacheRoot();
  co_await preparing;
  auto resolving = getAbsolutePath(normalizePath(path));
  const QString absolute = co_await resolving;
  if (QFileInfo(absolute).isDir()) {
    throw FileSystemError(QStringLiteral("Cannot write a file where the cache holds a folder"), path);
  }
  co_return absolute;
}

// Expects a normalized path. The journal comes first so that callers can use the queue and records
// directly after the await.
QCoro::Task<QString> RemoteFileSystem::journalledCacheEntry(QString path) {
  auto loading = ensureJournal();
  co_await loading;
  auto resolving = getAbsolutePath(path);
  QString absolute = co_await resolving;
  co_return absolute;
}

// Replaces the cached file in one step, so a reader finds the old content or the new, not half of
// each. It neither records nor queues anything; that is left to the caller.
QCoro::Task<> RemoteFileSystem::cacheContentStreamed(QString path, StreamWriter write,
                                                     std::optional<QDateTime> modified) {
  auto targeting = cacheFileTarget(path);
  const QString absolute = co_await targeting;
  writeFileAtomically(absolute, write);
  // Set after the content, since writing would give the file a new time. The file is opened for
  // reading and writing because opening it for writing alone would truncate it. If this step fails
  // the new content is already in place.
  if (modified) {
    QFile file(absolute);
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(*modified, QFileDevice::FileModificationTime)) {
      throw FileSystemError(QStringLiteral("Could not set the time of the cached file"), path);
    }
  }
}

// Hands out the file a download is written to. Nothing appears in the cache until takeDownload
// commits it.
QCoro::Task<std::shared_ptr<AtomicFile>> RemoteFileSystem::downloadTarget(QString path) {
  auto targeting = cacheFileTarget(path);
  const QString absolute = co_await targeting;
  co_return std::make_shared<AtomicFile>(absolute);
}

// Turns a finished download into the cached copy and its sync record, or merely returns its bytes
// when the cache has gained a file meanwhile.
QCoro::Task<QByteArray> RemoteFileSystem::takeDownload(QString path, std::shared_ptr<AtomicFile> download,
                                                       RemoteMetadata version) {
  const QString p = normalizePath(path);
  auto resolving = getAbsolutePath(p);
  const QString absolute = co_await resolving;
  auto loading = ensureJournal();
  co_await loading;
  // Both waits come before this test, so no other coroutine on this thread can save a file between
  // the test and the commit below and have it overwritten.
  if (QFileInfo::exists(absolute)) {
    // The cache holds a copy of its own (perhaps with changes of this
    // device): the download is only handed on.
    co_return download->readAll();
  }
  // The listed size may be out of date; the record has to hold the size of what really arrived.
  // The time is given to the commit before recordSynced reads the file's time back.
  version.size = download->size();
  download->commit(version.lastModified);
  auto recording = recordSynced(p, version);
  co_await recording;
  co_return readWholeFile(absolute);
}

// Empty when nothing is cached, and also for a folder unless folders are asked for. File data is
// loaded only on request, so a look at size and time stays cheap.
QCoro::Task<RemoteFileSystem::Snapshot> RemoteFileSystem::getCachedContent(QString path, bool includeDirectories,
                                                                           bool readData) {
  const QString p = normalizePath(path);
  auto resolving = getAbsolutePath(p);
  const QString absolute = co_await resolving;
  const QFileInfo info(absolute);
  if (info.isFile()) {
    std::optional<QByteArray> data;
    if (readData) data = readWholeFile(absolute);
    co_return Entity(File({.location = locationOf(p),
                           .lastModified = info.lastModified(),
                           .size = std::int64_t(info.size()),
                           .data = std::move(data)}));
  }
  if (!info.isDir() || !includeDirectories) co_return std::nullopt;
  // Lists one level only, hidden entries included. The children carry just their location, without
  // size, time or data.
  std::vector<Entity> children;
  QDirIterator it(absolute, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
  while (it.hasNext()) {
    it.next();
    const QFileInfo child = it.fileInfo();
    // The root already ends in its slash, so a child of it is /x.txt and not //x.txt.
    const QString childAt = p == u"/" ? u'/' + child.fileName() : p + u'/' + child.fileName();
    if (child.isDir()) {
      children.push_back(Directory({.location = locationOf(childAt)}));
    } else if (child.isFile()) {
      children.push_back(File({.location = locationOf(childAt)}));
    }
  }
  co_return Entity(Directory({.location = locationOf(p), .assets = List<Entity>(std::move(children))}));
}

QCoro::Task<std::optional<QDateTime>> RemoteFileSystem::getCachedFileModified(QString path) {
  auto resolving = getAbsolutePath(normalizePath(path));
  const QString absolute = co_await resolving;
  const QFileInfo info(absolute);
  if (info.isFile()) co_return info.lastModified();
  // A folder's own time says nothing about its content being current, so the time of the last sync
  // stands in for it.
  if (info.isDir()) co_return remoteStorage().lastSynced();
  co_return std::nullopt;
}

// Drops a cached file to be fetched again later, and does not delete it on the server. A folder or
// a missing file is left without an error.
QCoro::Task<> RemoteFileSystem::deleteCachedContent(QString path) {
  const QString p = normalizePath(path);
  auto resolving = getAbsolutePath(p);
  const QString absolute = co_await resolving;
  if (!QFileInfo(absolute).isFile()) co_return;
  auto loading = ensureJournal();
  co_await loading;
  // The copy may be the only one of an edit: it goes only once the server
  // holds what it holds.
  if (openConflicts_.contains(p)) throw PendingChangesError(p, true);
  if (hasLocalChange(p, absolute)) throw PendingChangesError(p, false);
  if (!QFile::remove(absolute)) throw FileSystemError(QStringLiteral("Could not delete the cached file"), path);
  // A record describes a cached copy, so it goes with the file. Left behind, it would make
  // everSynced and conditionFor speak for content no longer here.
  syncedFiles_.remove(p);
  auto saving = saveJournal();
  co_await saving;
}

// Decides whether the server may lack something the cached file holds. Every queued operation that
// names the path counts, even one that was given up.
bool RemoteFileSystem::hasLocalChange(const QString& path, const QString& absolute) const {
  for (const QueueEntry& entry : queue_) {
    const SyncOperation& op = entry.operation;
    if (op.path() == path || op.destination() == path) return true;
  }
  const auto record = syncedFiles_.constFind(path);
  // Without a record nothing shows that the server has this file, so it is taken as changed.
  if (record == syncedFiles_.constEnd()) return true;
  // Any difference counts, not only a later time: a record of 10:00 and a file restored with the
  // time 09:58 also make a change. A record without a local time differs from every file.
  return record->localModified() != QFileInfo(absolute).lastModified();
}

// Gathers paths from three sources: cached files that differ from their record, queued operations,
// and open conflicts. A set is used because one edit can show up in more than one of them.
QCoro::Task<QStringList> RemoteFileSystem::pendingChanges(QString path) {
  const QString p = normalizePath(path);
  auto resolving = journalledCacheEntry(p);
  const QString absolute = co_await resolving;
  QSet<QString> pending;
  const QFileInfo info(absolute);
  if (info.isFile() && hasLocalChange(p, absolute)) pending.insert(p);
  if (info.isDir()) {
    QDirIterator it(absolute, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      // Turns the place on disk back into a path of this file system. With /a cached in /cache/a,
      // the file /cache/a/b.txt leaves /b.txt, which becomes /a/b.txt; at the root the rest is the
      // path already.
      const QString below = file.mid(absolute.size());
      const QString at = normalizePath(p == u"/" ? below : p + below);
      if (hasLocalChange(at, file)) pending.insert(at);
    }
  }
  // Changes that no cached file holds: deletes, renames, new folders.
  for (const QueueEntry& entry : queue_) {
    const SyncOperation& op = entry.operation;
    if (isAtOrBelow(op.path(), p)) pending.insert(op.path());
    if (op.destination() && isAtOrBelow(*op.destination(), p)) pending.insert(*op.destination());
  }
  for (auto it = openConflicts_.cbegin(); it != openConflicts_.cend(); ++it) {
    if (isAtOrBelow(it.key(), p)) pending.insert(it.key());
  }
  QStringList sorted(pending.begin(), pending.end());
  sorted.sort();
  co_return sorted;
}

// Sends one asset at once, without the queue. For a folder only the folder itself is created on
// the server; what it contains is not uploaded.
QCoro::Task<> RemoteFileSystem::uploadCachedContent(QString path) {
  auto reading = getCachedContent(path, true, true);
  const Snapshot cached = co_await reading;
  if (!cached) throw FileSystemError(QStringLiteral("No cached content to upload"), path);
  if (cached->isDirectory()) {
    auto creating = createRemoteDirectory(path);
    co_await creating;
    co_return;
  }
  if (!cached->asFile()->data()) throw FileSystemError(QStringLiteral("No cached file data to upload"), path);
  // The data read above only shows that there is something to send. uploadGated reads the file
  // again when its turn comes, so a save made while waiting is included.
  auto uploading = uploadFromCache(normalizePath(path), UploadCondition::Kind::unchanged);
  co_await uploading;
}

// Turns the kind asked for into a condition the server can check. Without a record this device
// knows no version, so the upload demands that nothing is there yet; with one, the server must
// still hold the version recorded.
UploadCondition RemoteFileSystem::conditionFor(const QString& path, UploadCondition::Kind kind) const {
  if (kind == UploadCondition::Kind::always) return {};
  const auto it = syncedFiles_.constFind(path);
  if (it == syncedFiles_.constEnd()) return {.kind = UploadCondition::Kind::absent};
  return {.kind = UploadCondition::Kind::unchanged, .known = it.value()};
}

// Expects a normalized path, since the path is the key of the gate.
QCoro::Task<> RemoteFileSystem::uploadFromCache(QString path, UploadCondition::Kind kind) {
  // One upload of a path at a time, each under the condition the one before
  // left: a save sent at once while the full sync or the queue sends the
  // same file would otherwise meet the other's version and take the two
  // for a conflict (or find the path locked).
  std::shared_ptr<AsyncMutex>& slot = uploadGates_[path];
  if (!slot) slot = std::make_shared<AsyncMutex>();
  // An own share of the gate is needed across the waits: the reference above points into the map,
  // and another upload may add or remove entries meanwhile.
  const std::shared_ptr<AsyncMutex> gate = slot;
  auto locking = gate->lock();
  AsyncMutexLock held = co_await locking;
  // The failure is carried past the clean-up, so the gate is released and forgotten in the same
  // way after success and error.
  std::exception_ptr failure;
  try {
    auto uploading = uploadGated(path, kind);
    co_await uploading;
  } catch (...) {
    failure = std::current_exception();
  }
  held.unlock();
  // The gate is dropped only when nobody holds it or waits for it. Otherwise the next upload would
  // make a second gate for the same path and run beside the one still waiting.
  if (!gate->isLocked() && gate->waiting() == 0) uploadGates_.remove(path);
  if (failure) std::rethrow_exception(failure);
}

// Runs while the gate is held. The condition is built here and not by the caller, so it sees the
// record that the previous upload of this path left.
QCoro::Task<> RemoteFileSystem::uploadGated(QString path, UploadCondition::Kind kind) {
  auto resolving = getAbsolutePath(path);
  const QString absolute = co_await resolving;
  // A file deleted or moved after its upload was queued leaves nothing to send. Returning quietly
  // lets the queue drop the entry; the delete or move has its own.
  if (!QFileInfo(absolute).isFile()) co_return;
  const QByteArray data = readWholeFile(absolute);
  // Taken before the upload starts. If the file is read with the time 10:00:00 and saved again at
  // 10:00:03 during the upload, the record says 10:00:00 and hasLocalChange reports the newer
  // save.
  const QDateTime localAtRead = QFileInfo(absolute).lastModified();
  auto uploading = uploadFile(path, data, conditionFor(path, kind));
  const std::optional<RemoteMetadata> remote = co_await uploading;
  // A write during the upload leaves the file newer than what went up, so
  // the record keeps the time read and the next sync uploads again. When
  // the server cannot vouch that it holds what went up, the record knows
  // neither side, so that the next sync makes the two a conflict instead of
  // taking either for the other.
  syncedFiles_.insert(path, remote ? versionOf(remote, localAtRead) : SyncedVersion(SyncedVersion::Fields{}));
  auto saving = saveJournal();
  co_await saving;
}

// --- reads ------------------------------------------------------------------

QCoro::Task<RemoteFileSystem::Snapshot> RemoteFileSystem::readAsset(QString path, ReadOptions options) {
  const QString p = normalizePath(path);
  // Folders are left out at first, so a folder in the cache does not hide what the server has; it
  // is used only when the server gives no answer of its own.
  auto readingCache = getCachedContent(p, false, options.readData);
  const Snapshot cached = co_await readingCache;
  if (cached && !options.forceRemote) co_return cached;
  std::exception_ptr recorded;
  bool fallBack = false;
  // A normal read gives up at once when offline. A forced one still tries, and its success is what
  // can set the status back to online.
  if (!online_ && !options.forceRemote) {
    recorded = std::make_exception_ptr(NetworkException(QStringLiteral("Offline"), NetworkErrorType::connection));
    fallBack = true;
  }
  if (!fallBack) {
    std::optional<QDateTime> modified;
    std::optional<std::int64_t> size;
    // Reached with a cached file only on a forced read. Its time and size let the fetch report
    // "not modified" instead of sending the content again.
    if (cached && cached->asFile()) {
      const File& file = *cached->asFile();
      size =
          file.size() ? *file.size() : (file.data() ? std::optional<std::int64_t>(file.data()->size()) : std::nullopt);
      modified = file.lastModified();
      if (!modified) {
        auto asking = getCachedFileModified(p);
        modified = co_await asking;
      }
    }
    try {
      auto fetching = fetchRemoteAsset(p, modified, size, options.readData);
      Snapshot remote = co_await fetching;
      setOnlineStatus(true);
      if (remote) co_return remote;
    } catch (const NotModifiedException&) {
      setOnlineStatus(true);
      if (cached) co_return cached;
    } catch (const NetworkException&) {
      setOnlineStatus(false);
      recorded = std::current_exception();
    }
  }
  // Read afresh because the cache may have changed during the fetch, and now with folders allowed.
  auto rereading = getCachedContent(p, true, options.readData);
  Snapshot again = co_await rereading;
  if (again) {
    // A forced read still returns the cached entry when the server answered but had nothing; only
    // a recorded network failure is thrown here.
    if (options.forceRemote && recorded) std::rethrow_exception(recorded);
    co_return again;
  }
  if (recorded) std::rethrow_exception(recorded);
  co_return std::nullopt;
}

// Empty both when the server has no such asset and when it gives no time for it.
QCoro::Task<std::optional<QDateTime>> RemoteFileSystem::getRemoteFileModified(QString path) {
  auto asking = getRemoteMetadata(path);
  const std::optional<RemoteMetadata> metadata = co_await asking;
  if (!metadata) co_return std::nullopt;
  co_return metadata->lastModified;
}

// --- writes -----------------------------------------------------------------

QCoro::Task<> RemoteFileSystem::updateFile(QString path, QByteArray data, WriteOptions options) {
  const QString p = normalizePath(path);
  auto loading = ensureJournal();
  co_await loading;
  auto caching = cacheContent(p, data);
  co_await caching;
  auto following = afterCaching(p, options);
  co_await following;
}

// Takes the same steps as updateFile, for content that a writer produces piece by piece and that
// need not be held in memory.
QCoro::Task<> RemoteFileSystem::updateFileStreamed(QString path, StreamWriter write, WriteOptions options) {
  const QString p = normalizePath(path);
  auto loading = ensureJournal();
  co_await loading;
  auto caching = cacheContentStreamed(p, std::move(write));
  co_await caching;
  auto following = afterCaching(p, options);
  co_await following;
}

// With a forced sync the caller waits for the upload and receives its exception, and nothing is
// queued. Otherwise the call returns once the journal holds the new entry, and the upload follows
// in the background.
QCoro::Task<> RemoteFileSystem::afterCaching(QString path, WriteOptions options) {
  if (options.forceSync) {
    auto uploading = uploadFromCache(path, UploadCondition::Kind::unchanged);
    co_await uploading;
    co_return;
  }
  auto queuing = addToQueue(SyncOperation({.type = SyncOperationType::update, .path = path, .createdAt = now()}));
  co_await queuing;
}

// Removes the cached copy and then queues the delete together with the versions known here. If the
// local removal fails, nothing is queued and the server is not touched.
QCoro::Task<> RemoteFileSystem::deleteAsset(QString path) {
  const QString p = normalizePath(path);
  auto resolving = journalledCacheEntry(p);
  const QString absolute = co_await resolving;
  const QFileInfo info(absolute);
  if (info.isDir() && p != u"/") {
    // The whole subtree goes: a folder left behind would keep serving
    // deleted files from the cache.
    if (!QDir(absolute).removeRecursively()) throw FileSystemError(QStringLiteral("Could not delete the folder"), p);
  } else if (info.isFile() && !QFile::remove(absolute)) {
    throw FileSystemError(QStringLiteral("Could not delete the cached file"), p);
  }
  // The delete may remove from the server only the versions synced here.
  const QHash<QString, SyncedVersion> taken = takeRecords(p);
  // Deleting /a with records for /a/x.txt and /a/y.txt gives the operation both versions. They
  // have to travel with it, because the records themselves are gone from here on.
  std::vector<std::pair<QString, SyncedVersion>> known(taken.keyValueBegin(), taken.keyValueEnd());
  std::sort(known.begin(), known.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto queuing = addToQueue(SyncOperation({.type = SyncOperationType::delete_,
                                           .path = p,
                                           .createdAt = now(),
                                           .known = Map<SyncedVersion>(std::move(known))}));
  co_await queuing;
}

// Used by moveAsset for uploads that wait under the old name. A running one is skipped: it works
// on its own copy of the operation, so a new path would not reach it.
void RemoteFileSystem::retargetQueue(const QString& from, const QString& to) {
  const QDateTime stamp = now();
  for (QueueEntry& entry : queue_) {
    SyncOperation& op = entry.operation;
    if (op.type() != SyncOperationType::update || op.status() == SyncOperationStatus::inProgress) continue;
    if (!isAtOrBelow(op.path(), from)) continue;
    // The upload follows its file, and runs after the move so that the
    // server's copy is moved before the new content replaces it.
    op = op.withPath(rebase(op.path(), from, to)).withCreatedAt(stamp.addMSecs(1));
  }
}

// Renames in the cache first and then brings records and queue in line. The source need not be
// cached: when only records of it exist, the server is still asked to move it.
QCoro::Task<RemoteFileSystem::Snapshot> RemoteFileSystem::moveAsset(QString from, QString to) {
  const QString f = normalizePath(from);
  const QString t = normalizePath(to);
  auto loading = ensureJournal();
  co_await loading;
  if (f == t) {
    auto getting = getAsset(f);
    Snapshot same = co_await getting;
    co_return same;
  }
  auto resolvingFrom = getAbsolutePath(f);
  const QString absoluteFrom = co_await resolvingFrom;
  auto resolvingTo = getAbsolutePath(t);
  const QString absoluteTo = co_await resolvingTo;
  if (QFileInfo::exists(absoluteFrom)) {
    // A rename does not create folders, so the parent of the destination has to exist beforehand.
    makeFolder(QFileInfo(absoluteTo).absolutePath());
    if (QFileInfo::exists(absoluteTo)) throw FileSystemError(QStringLiteral("Destination already exists"), t);
    renameCached(absoluteFrom, absoluteTo, f);
  }
  // Asked before the next line, which moves the records to the new name and would make the answer
  // false.
  const bool onServer = everSynced(f);
  // A rename leaves the file's time as it was, so the records still match under the new name and
  // the move alone does not count as an edit.
  rebaseRecords(f, t);
  // Read before retargetQueue reads the clock. If the move is stamped 1000, the uploads get 1001
  // or later, and nextOperation takes the earlier of two with equal priority.
  const QDateTime stamp = now();
  retargetQueue(f, t);
  if (onServer) {
    auto queuing =
        addToQueue(SyncOperation({.type = SyncOperationType::move, .path = f, .destination = t, .createdAt = stamp}));
    co_await queuing;
  } else {
    // Never on the server: the retargeted uploads are all it needs.
    auto saving = saveJournal();
    co_await saving;
    startSyncLoop();
  }
  auto getting = getAsset(t);
  Snapshot entry = co_await getting;
  co_return entry;
}

// The cached folder is made first in both cases; an existing one is no error. A forced sync then
// waits for the server, otherwise the creation is queued.
QCoro::Task<RemoteFileSystem::Directory> RemoteFileSystem::createDirectory(QString path, WriteOptions options) {
  const QString p = normalizePath(path);
  auto preparing = prepareCacheRoot();
  co_await preparing;
  auto resolving = getAbsolutePath(p);
  const QString absolute = co_await resolving;
  makeFolder(absolute);
  if (options.forceSync) {
    auto creating = createRemoteDirectory(p);
    co_await creating;
  } else {
    auto loading = ensureJournal();
    co_await loading;
    auto queuing = addToQueue(SyncOperation({.type = SyncOperationType::createDir, .path = p, .createdAt = now()}));
    co_await queuing;
  }
  co_return Directory({.location = locationOf(p)});
}

// --- the queue --------------------------------------------------------------

QCoro::Task<> RemoteFileSystem::addToQueue(SyncOperation operation) {
  if (operation.type() == SyncOperationType::update) {
    // An upload sends the file as it is when it runs, so one waiting entry per path is enough. A
    // running one stays, since it may have read older content: three saves during an upload leave
    // that one and a single successor. The new entry starts with a fresh count of attempts, also
    // after an earlier one was given up.
    std::erase_if(queue_, [&](const QueueEntry& entry) {
      return entry.operation.type() == SyncOperationType::update && entry.operation.path() == operation.path() &&
             entry.operation.status() != SyncOperationStatus::inProgress;
    });
  }
  queue_.push_back({nextEntryId_++, std::move(operation)});
  auto saving = saveJournal();
  co_await saving;
  startSyncLoop();
}

// Picks up what the last run left in the journal, without waiting for a new change to start the
// loop.
QCoro::Task<> RemoteFileSystem::resumeQueue() {
  auto loading = ensureJournal();
  co_await loading;
  startSyncLoop();
}

// May be called at any time and as often as needed. While a run is active the new one ends at
// once, and the active run finds new entries because it searches the queue again after each
// operation.
void RemoteFileSystem::startSyncLoop() {
  if (scope_.isClosed()) return;
  scope_.spawn(triggerSync(), QStringLiteral("Syncing the queue"));
}

// True when the queue is going to deal with this path by itself. Deletes and moves reach down: a
// queued delete of /a covers /a/b.txt, but one of /a/b.txt does not cover /a.
bool RemoteFileSystem::awaitsQueue(const QString& path) const {
  for (const QueueEntry& entry : queue_) {
    const SyncOperation& op = entry.operation;
    if (op.type() == SyncOperationType::delete_ && isAtOrBelow(path, op.path())) return true;
    // A queued upload sends the file up under its own condition; a second
    // upload beside it would meet the first one's version and take the two
    // for a conflict (or find the path locked).
    if (op.type() == SyncOperationType::update && op.path() == path &&
        op.status() != SyncOperationStatus::permanentlyFailed)
      return true;
    // Creating a folder does not block its files. For a move both ends count, because the old name
    // and the new one are unsettled until it has run.
    if (op.type() != SyncOperationType::move) continue;
    if (isAtOrBelow(path, op.path()) || (op.destination() && isAtOrBelow(path, *op.destination()))) return true;
  }
  return false;
}

// Needed after each wait, because adding or erasing entries can move them in memory and leave an
// old pointer dangling. Null means the entry is no longer queued.
RemoteFileSystem::QueueEntry* RemoteFileSystem::entryById(std::uint64_t id) {
  for (QueueEntry& entry : queue_) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

// Looks at pending entries and failed ones whose retry time has come. High priority goes first,
// then the older entry: of two equals stamped 1000 and 1001 the first wins, but a high one stamped
// 2000 runs before both. The pointer holds only until the queue changes.
RemoteFileSystem::QueueEntry* RemoteFileSystem::nextOperation() {
  const QDateTime at = now();
  QueueEntry* best = nullptr;
  for (QueueEntry& entry : queue_) {
    const SyncOperation& op = entry.operation;
    const bool eligible = op.status() == SyncOperationStatus::pending || op.shouldRetryNow(at);
    if (!eligible) continue;
    if (!best) {
      best = &entry;
      continue;
    }
    const SyncOperation& b = best->operation;
    const bool higher = op.priority() == SyncPriority::high && b.priority() != SyncPriority::high;
    const bool samePriority = op.priority() == b.priority();
    if (higher || (samePriority && op.createdAt() < b.createdAt())) best = &entry;
  }
  return best;
}

QCoro::Task<> RemoteFileSystem::triggerSync() {
  // No wait lies between this test and setting the flag below, so two runs cannot both pass it.
  if (syncing_ || !online_ || !nextOperation()) co_return;
  // The waits below are wrapped in guarded with this token. It raises OwnerGone when the file
  // system has gone, and the code must then leave without touching a member.
  const LifetimeToken alive = scope_.token();
  syncing_ = true;
  publish(SyncEvent({.type = SyncEventType::started}));
  try {
    while (true) {
      // Chosen anew in each round, since the queue and the online status may both have changed
      // during the last operation.
      QueueEntry* next = online_ ? nextOperation() : nullptr;
      if (!next) break;
      const std::uint64_t id = next->id;
      // The mark protects the entry while it runs: addToQueue does not replace it, retargetQueue
      // does not rename it, and nextOperation does not pick it again.
      next->operation = next->operation.withStatus(SyncOperationStatus::inProgress).withLastAttempt(now());
      // A copy, so that events and later steps do not depend on where the entry lies in the queue.
      const SyncOperation running = next->operation;
      publish(SyncEvent({.type = SyncEventType::fileStarted, .path = running.path(), .operation = running}));
      std::exception_ptr error;
      try {
        auto executing = guarded(alive, executeOperation(running));
        // This handler has to stand before the general one, which would otherwise treat the lost
        // owner as a failed sync and go on to use the queue.
        co_await executing;
      } catch (const OwnerGone&) {
        throw;
      } catch (...) {
        error = std::current_exception();
      }
      // Looked up by id because the operation may have added entries, as keepMovedAsCopy does.
      QueueEntry* entry = entryById(id);
      if (!error) {
        // Turns the pointer into an iterator by its distance from the start of the queue. This
        // holds because nothing has changed the queue since the lookup.
        if (entry) queue_.erase(queue_.begin() + (entry - queue_.data()));
        const SyncOperation done = running.withStatus(SyncOperationStatus::completed);
        auto saving = guarded(alive, saveJournal());
        co_await saving;
        publish(SyncEvent({.type = SyncEventType::fileCompleted, .path = done.path(), .operation = done}));
        continue;
      }
      const QString text = describeException(error);
      bool conflict = false;
      // Thrown again just to tell a conflict from other errors. Only a flag is set here, because a
      // coroutine cannot wait inside a handler.
      try {
        std::rethrow_exception(error);
      } catch (const RemoteConflictException&) {
        conflict = true;
      } catch (...) {
      }
      if (conflict) {
        // Retrying cannot help: the user decides between the versions. The
        // local version stays in the cache until then.
        if (entry) queue_.erase(queue_.begin() + (entry - queue_.data()));
        auto recording = guarded(alive, recordConflict(running.path(), std::nullopt));
        co_await recording;
        auto saving = guarded(alive, saveJournal());
        co_await saving;
        publish(SyncEvent({.type = SyncEventType::fileFailed,
                           .path = running.path(),
                           .message = SyncMessage({.type = SyncMessageType::syncFailed, .error = text}),
                           .operation = running}));
        continue;
      }
      // Counts this attempt too, so the first failure gives 1. When the count reaches the maximum
      // the status becomes final, and nextOperation no longer counts the entry as pending.
      const int attempts = running.retryCount() + 1;
      const SyncOperation failed =
          running.withRetryCount(attempts).withLastAttempt(now()).withLastError(text).withStatus(
              attempts < SyncOperation::kMaxAttempts ? SyncOperationStatus::failed
                                                     : SyncOperationStatus::permanentlyFailed);
      if (entry) entry->operation = failed;
      auto saving = guarded(alive, saveJournal());
      co_await saving;
      publish(SyncEvent({.type = SyncEventType::fileFailed,
                         .path = failed.path(),
                         .message = SyncMessage({.type = SyncMessageType::syncFailed, .error = text}),
                         .operation = failed}));
      logLine(LogLevel::Debug,
              QStringLiteral("Error syncing %1 (attempt %2): %3").arg(failed.path()).arg(attempts).arg(text));
      if (failed.status() == SyncOperationStatus::permanentlyFailed) {
        // Given up: the change stays in the cache and the queue shows it.
        logLine(LogLevel::Warning,
                QStringLiteral("Gave up syncing %1 after %2 attempts").arg(failed.path()).arg(attempts), text);
        continue;
      }
      // With nothing left to run, the loop ends and the timer starts a new one after this
      // operation's delay. Waiting here instead would keep the syncing flag set and make other
      // calls to startSyncLoop end at once.
      if (!nextOperation()) {
        retryTimer_ =
            scheduler_->start(std::chrono::duration_cast<Duration>(failed.retryDelay()), [this] { startSyncLoop(); });
        break;
      }
    }
  } catch (const OwnerGone&) {
    throw;
  } catch (...) {
    // Reached for instance when the journal cannot be saved. Were the flag left set, no later run
    // could start; the event closes the one sent at the start.
    syncing_ = false;
    publish(SyncEvent({.type = SyncEventType::completed}));
    throw;
  }
  syncing_ = false;
  publish(SyncEvent({.type = SyncEventType::completed}));
}

// Returning normally makes triggerSync drop the entry, and throwing makes it a conflict or a
// failed attempt. So a branch that solves a problem by queueing other operations has to return.
QCoro::Task<> RemoteFileSystem::executeOperation(SyncOperation operation) {
  switch (operation.type()) {
    case SyncOperationType::update: {
      auto uploading = uploadFromCache(operation.path(), UploadCondition::Kind::unchanged);
      co_await uploading;
      break;
    }
    case SyncOperationType::delete_: {
      // Passes on the versions saved when the asset was deleted, not present records, so the
      // server can keep a file that another device changed since.
      DeleteCondition condition;
      for (const auto& [path, version] : operation.known()) condition.known.insert(path, version);
      auto deleting = deleteRemoteAsset(operation.path(), std::move(condition));
      co_await deleting;
      break;
    }
    case SyncOperationType::move: {
      if (!operation.destination()) break;
      // The outcome is noted in flags because the follow-up steps have to wait, which is not
      // allowed inside a handler. Other exceptions pass through to the retry logic.
      bool taken = false;
      bool missing = false;
      try {
        auto moving = moveRemoteAsset(operation.path(), *operation.destination());
        co_await moving;
      } catch (const RemoteDestinationTakenException&) {
        taken = true;
      } catch (const RemoteMissingException&) {
        missing = true;
      }
      if (taken) {
        auto keeping = keepMovedAsCopy(operation);
        co_await keeping;
      } else if (missing) {
        auto uploading = uploadMovedAsNew(*operation.destination());
        co_await uploading;
      }
      break;
    }
    case SyncOperationType::createDir: {
      auto creating = createRemoteDirectory(operation.path());
      co_await creating;
      break;
    }
  }
}

// All records are taken out before the first goes back in, so the walk does not meet its own
// insertions. With /a moved to /b, the record of /a/x.txt ends up under /b/x.txt.
void RemoteFileSystem::rebaseRecords(const QString& from, const QString& to) {
  QHash<QString, SyncedVersion> moved = takeRecords(from);
  for (auto it = moved.cbegin(); it != moved.cend(); ++it) syncedFiles_.insert(rebase(it.key(), from, to), it.value());
}

// Removes and returns the records of a path and all below it. The change is in memory only until
// the caller saves the journal.
QHash<QString, SyncedVersion> RemoteFileSystem::takeRecords(const QString& path) {
  QHash<QString, SyncedVersion> taken;
  for (auto it = syncedFiles_.begin(); it != syncedFiles_.end();) {
    if (isAtOrBelow(it.key(), path)) {
      taken.insert(it.key(), it.value());
      it = syncedFiles_.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

// Goes further than retargetQueue: it renames operations of each type and status, destinations
// included, and leaves their times alone, so their order in the queue stays the same.
void RemoteFileSystem::rebaseAll(const QString& from, const QString& to) {
  rebaseRecords(from, to);
  for (QueueEntry& entry : queue_) {
    SyncOperation& op = entry.operation;
    if (isAtOrBelow(op.path(), from)) op = op.withPath(rebase(op.path(), from, to));
    if (op.destination() && isAtOrBelow(*op.destination(), from)) {
      op = op.withDestination(rebase(*op.destination(), from, to));
    }
  }
}

// Moves the time on by a millisecond until the name is unused. Only the cache is searched; a file
// of that name on the server is met when the queued move runs.
QCoro::Task<QString> RemoteFileSystem::freeConflictPath(QString path) {
  QDateTime time = now();
  while (true) {
    const QString copy = conflictPath(path, time, deviceName());
    auto resolving = getAbsolutePath(copy);
    const QString absolute = co_await resolving;
    if (!QFileInfo::exists(absolute)) co_return copy;
    time = time.addMSecs(1);
  }
}

// Called when the server already has a file at the destination of a move. The operation must have
// a destination, which executeOperation checks. All names are resolved before anything is changed.
QCoro::Task<> RemoteFileSystem::keepMovedAsCopy(SyncOperation move) {
  const QString from = move.path();
  const QString to = *move.destination();
  auto naming = freeConflictPath(to);
  const QString copy = co_await naming;
  auto resolvingTo = getAbsolutePath(to);
  const QString absoluteTo = co_await resolvingTo;
  auto resolvingCopy = getAbsolutePath(copy);
  const QString absoluteCopy = co_await resolvingCopy;
  // The renamed file keeps its new name as a conflict copy, here and then
  // on the server, and the name goes to the other device's file.
  if (QFileInfo::exists(absoluteTo)) renameCached(absoluteTo, absoluteCopy, to);
  // What was queued for the renamed file was meant for ours, not theirs.
  rebaseAll(to, copy);
  logLine(LogLevel::Warning, QStringLiteral("Another device took the name of a renamed file; it is kept as %1").arg(copy),
          to);
  // In the old move's place, so that it runs before the queued changes of the copy.
  auto queuing = addToQueue(SyncOperation({.type = SyncOperationType::move,
                                           .path = from,
                                           .destination = copy,
                                           .createdAt = move.createdAt(),
                                           .priority = move.priority()}));
  // The new move still starts at the old name, because the server's copy never left it. With the
  // old move stamped 1000 and a later edit 1001, the move keeps 1000 and runs first.
  co_await queuing;
  auto recording = recordConflict(to, std::nullopt, copy);
  co_await recording;
}

// Called when the server no longer has the source of a move. Unless the destination shows that the
// move was already done, the cached files are queued as new uploads.
QCoro::Task<> RemoteFileSystem::uploadMovedAsNew(QString to) {
  auto asking = getRemoteMetadata(to);
  const std::optional<RemoteMetadata> there = co_await asking;
  // Looked up after the wait, since an iterator found earlier could have become invalid meanwhile.
  const auto record = syncedFiles_.constFind(to);
  if (there && (there->isDirectory || (record != syncedFiles_.constEnd() &&
                                        record->describesRemote(there->etag, there->lastModified, there->size)))) {
    // An earlier attempt moved it and its answer was lost.
    co_return;
  }
  // These versions belong to files the server has lost. Without them conditionFor asks that the
  // path be absent, so the uploads cannot replace something another device put there.
  takeRecords(to);
  auto resolving = getAbsolutePath(to);
  const QString absolute = co_await resolving;
  // Collected in full before anything is queued, because addToQueue waits and the folder could
  // change under the iterator. For a single file the walk below finds nothing and the list has
  // just that one.
  QStringList files;
  if (QFileInfo(absolute).isFile()) files.append(to);
  QDirIterator it(absolute, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) files.append(normalizePath(to + it.next().mid(absolute.size())));
  for (const QString& file : files) {
    auto queuing = addToQueue(SyncOperation({.type = SyncOperationType::update, .path = file, .createdAt = now()}));
    co_await queuing;
  }
}

// Reports only real changes of status, so repeated failures while offline send no further events.
void RemoteFileSystem::setOnlineStatus(bool online) {
  if (online == online_) return;
  online_ = online;
  if (online) {
    publish(SyncEvent(
        {.type = SyncEventType::connectivityChanged, .message = SyncMessage({.type = SyncMessageType::backOnline})}));
    // Work queued while offline has no other trigger at this point. Going offline needs no
    // counterpart, because the loop checks the status before each operation.
    startSyncLoop();
  } else {
    publish(SyncEvent(
        {.type = SyncEventType::connectivityChanged, .message = SyncMessage({.type = SyncMessageType::offline})}));
  }
}

}  // namespace quillet

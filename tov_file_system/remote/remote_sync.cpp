// Comparing the cache with the server: the status of one path, the sync of a
// path and everything below it, the full sync of the pinned paths, and
// conflicts with their resolution.

#include <tov_file_system/remote/remote_file_system.h>

#include <async_state/core/failure.h>
#include <tov_file_system/api/atomic_write.h>
#include <tov_file_system/remote/network_exception.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace quillet {

// Counts results, not files touched: a path in sync, or one left to the queue, gives a successful
// result with no action, while a conflict gives an unsuccessful one. Five results, of which one
// was uploaded, one downloaded, two in sync and one in conflict, make 4 successes, 1 failure, 1
// upload and 1 download.
int RemoteFileSystem::FullSyncOutcome::successCount() const {
  return int(std::count_if(results.begin(), results.end(), [](const SyncResult& r) { return r.success(); }));
}
int RemoteFileSystem::FullSyncOutcome::failureCount() const { return int(results.size()) - successCount(); }
int RemoteFileSystem::FullSyncOutcome::uploadedCount() const {
  return int(std::count_if(results.begin(), results.end(),
                           [](const SyncResult& r) { return r.success() && r.action() == SyncAction::uploaded; }));
}
// A folder made here because the server has it, and a deletion on the server carried over to the
// cache, also end with the downloaded action, so the number may be higher than that of the files
// whose bytes came down.
int RemoteFileSystem::FullSyncOutcome::downloadedCount() const {
  return int(std::count_if(results.begin(), results.end(),
                           [](const SyncResult& r) { return r.success() && r.action() == SyncAction::downloaded; }));
}
// The duration is in whole seconds, and secsTo gives 0 while either time is unset, so a finished
// outcome needs both startedAt and finishedAt.
QString RemoteFileSystem::FullSyncOutcome::describe() const {
  return QStringLiteral("FullSyncResult(success: %1, failed: %2, uploaded: %3, downloaded: %4, duration: %5s)")
      .arg(successCount())
      .arg(failureCount())
      .arg(uploadedCount())
      .arg(downloadedCount())
      .arg(startedAt.secsTo(finishedAt));
}

QString RemoteFileSystem::conflictPath(const QString& path, const QDateTime& time, const QString& device) {
  const qsizetype slash = path.lastIndexOf(u'/');
  const qsizetype dot = path.lastIndexOf(u'.');
  // A dot starts an extension only when it comes after the first character of the last name.
  // "/plans/.env" has its slash at 6 and its dot at 7, and 7 > 7 fails, so the mark goes after the
  // whole name; in "/a.b/roof" the dot lies before the slash and counts as little. Of
  // "roof.tar.gz" only ".gz" is split off.
  const bool hasExtension = dot > slash + 1;
  const QString stem = hasExtension ? path.left(dot) : path;
  const QString extension = hasExtension ? path.mid(dot) : QString();
  // Hyphens stand where a time would have colons, which Windows does not allow in file names. The
  // milliseconds keep copies made within one second apart.
  QString stamp = time.toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss.zzz"));
  const QString from = device.isEmpty() ? QString() : QStringLiteral(" from ") + device;
  return stem + QStringLiteral(" (conflict ") + stamp + from + u')' + extension;
}

// Outside a full sync there are no counters, so total, completed and failed are sent as 0; only
// the number of open conflicts is meaningful then.
void RemoteFileSystem::publishProgress(std::optional<QString> currentFile, bool running) {
  const int total = fullSync_ ? int(fullSync_->knownPaths.size()) : 0;
  progress_.add(SyncProgress({.totalFiles = total,
                              .completedFiles = fullSync_ ? fullSync_->completed : 0,
                              .currentFile = std::move(currentFile),
                              .isRunning = running,
                              .failedFiles = fullSync_ ? fullSync_->failed : 0,
                              .openConflicts = int(openConflicts_.size())}));
}

// Changes nothing but the conflict count of the last progress sent. Going through publishProgress
// instead would reset the file name and report a running sync, even when a conflict is recorded or
// resolved with no full sync under way.
void RemoteFileSystem::republishProgress() {
  const SyncProgress latest = progress_.latest() ? *progress_.latest() : SyncProgress(SyncProgress::Fields{});
  progress_.add(latest.withOpenConflicts(int(openConflicts_.size())));
}

QCoro::Task<RemoteFileSystem::SyncView> RemoteFileSystem::syncViewOf(QString path) {
  const QString p = normalizePath(path);
  auto loading = ensureJournal();
  co_await loading;
  // The local time is read before the server is asked. A save during the request then leaves this
  // time older than the file's, which is how downloadToCache and the deletion in syncOnePath
  // notice that the file has changed since the view was made.
  auto local = getCachedFileModified(p);
  const std::optional<QDateTime> localModified = co_await local;
  auto remote = getRemoteMetadata(p);
  std::optional<RemoteMetadata> metadata = co_await remote;
  auto resolving = getAbsolutePath(p);
  const QString absolute = co_await resolving;
  // Looked up after the last suspension of this method: while it waits, other work may change
  // syncedFiles_, and an iterator taken earlier might no longer be valid.
  const auto synced = syncedFiles_.constFind(p);
  SyncFile file(
      {.isDirectory = QFileInfo(absolute).isDir(),
       .remote = remoteName(),
       .path = p,
       .localModified = localModified,
       .lastSynced = remoteStorage().lastSynced(),
       // A folder the server gives no time still exists.
       .remoteModified = metadata ? (metadata->lastModified
                                         ? metadata->lastModified
                                         : (metadata->isDirectory ? std::optional<QDateTime>(now()) : std::nullopt))
                                  : std::nullopt,
       .remoteEtag = metadata ? metadata->etag : std::nullopt,
       .remoteSize = metadata && !metadata->isDirectory ? metadata->size : std::nullopt,
       .synced = synced == syncedFiles_.constEnd() ? std::nullopt : std::optional<SyncedVersion>(synced.value())});
  co_return SyncView{std::move(file), std::move(metadata)};
}

QCoro::Task<SyncFile> RemoteFileSystem::getSyncFile(QString path) {
  auto viewing = syncViewOf(std::move(path));
  SyncView view = co_await viewing;
  co_return std::move(view.file);
}

// Walks the pinned paths and what lies below them with a list of its own rather than by recursion.
// Each asset found costs a question to the server through getSyncFile, one after the other, and an
// error from any of them ends the walk.
QCoro::Task<std::vector<SyncFile>> RemoteFileSystem::getAllSyncFiles() {
  std::vector<SyncFile> files;
  QSet<QString> visited;
  QStringList pending;
  for (const QString& pinned : getPinnedPaths()) pending.append(pinned);
  // Depth first, in order: children go to the front.
  while (!pending.isEmpty()) {
    const QString p = normalizePath(pending.takeFirst());
    // A path may be pinned itself and also lie below a pinned folder; it is reported once, at the
    // place where it is met first.
    if (visited.contains(p)) continue;
    visited.insert(p);
    auto getting = getAsset(p, FetchOptions{.listLevel = 0, .readData = false});
    const Snapshot asset = co_await getting;
    if (!asset) continue;
    auto asking = getSyncFile(asset->location().path());
    files.push_back(co_await asking);
    if (const Directory* folder = asset->asDirectory()) {
      QStringList children;
      for (const Entity& child : folder->assets()) children.append(child.location().path());
      // With "/b" still pending, a folder "/a" holding "/a/1" and "/a/2" makes the list "/a/1",
      // "/a/2", "/b", so a folder's content directly follows the folder.
      pending = children + pending;
    }
  }
  co_return files;
}

// expectedLocal is the file time the caller based its decision on, none for no cached file. Only
// replaced means that the cache holds the server's version afterwards; with every other outcome,
// and when something throws before the commit, the cached file has not been touched by this call.
QCoro::Task<RemoteFileSystem::Download> RemoteFileSystem::downloadToCache(QString path,
                                                                         std::optional<QDateTime> expectedLocal,
                                                                         RemoteMetadata seen,
                                                                         std::optional<QString> ifNoneMatch) {
  const QString p = normalizePath(path);
  auto targeting = downloadTarget(p);
  // The bytes go to a file of their own as they arrive; only once they are
  // all there do they replace the cached file, and only when that is still
  // the version the decision to download was made on.
  const std::shared_ptr<AtomicFile> target = co_await targeting;
  auto resolving = getAbsolutePath(p);
  const QString absolute = co_await resolving;
  // The sink holds the counter and the target by shared pointer, so both live as long as any copy
  // of the sink, and the count can still be read here once the download is over.
  auto written = std::make_shared<std::int64_t>(0);
  std::optional<RemoteMetadata> got;
  try {
    auto downloading = downloadRemoteFile(
        p,
        [target, written](const char* data, qint64 size) {
          target->write(data, size);
          *written += size;
        },
        DownloadOptions{.ifNoneMatch = std::move(ifNoneMatch), .listedSize = seen.size});
    got = co_await downloading;
  } catch (const NotModifiedException&) {
    co_return Download::notModified;
  }
  if (!got) co_return Download::gone;
  // The version the listing named comes whole or not at all: a server that
  // sends other bytes under its tag has not sent that version.
  if (seen.etag && got->etag && SyncedVersion::sameEtag(*seen.etag, *got->etag) && seen.size &&
      *seen.size != *written) {
    // 1200 bytes listed and 1000 received under the same tag end here, before the commit. Under a
    // different tag the file changed after the listing, the listed size says nothing about these
    // bytes, and the check does not apply.
    throw FileSystemError(QStringLiteral("The download does not have the size the server listed"), p,
                          QStringLiteral("%1 bytes listed, %2 received").arg(*seen.size).arg(*written));
  }
  // From this look at the cached file to the commit there must be no co_await. A suspension in
  // between would let a save run after the comparison, and the commit would then overwrite it.
  const QFileInfo info(absolute);
  const std::optional<QDateTime> local = info.isFile() ? std::optional<QDateTime>(info.lastModified()) : std::nullopt;
  if (info.isDir()) co_return Download::localChanged;
  if (local != expectedLocal) {
    // Another download of the same version (a read of the file meanwhile)
    // may have put it there: that is no change of this device's.
    const auto record = syncedFiles_.constFind(p);
    // Three things must agree: the file's present time is the one in the record, the record
    // describes the version just received, and its size is the number of bytes counted here. If
    // one fails, the file counts as a change of this device.
    const bool sameVersion = local && record != syncedFiles_.constEnd() && record->localModified() == local &&
                             record->describesRemote(got->etag, got->lastModified, std::optional<std::int64_t>(*written));
    co_return sameVersion ? Download::replaced : Download::localChanged;
  }
  // The answer's own tag and time describe the bytes best; what the listing
  // said before serves where the answer says nothing.
  const RemoteMetadata version = got->etag ? *got : seen;
  const std::optional<QDateTime> modified = version.lastModified ? version.lastModified : seen.lastModified;
  target->commit(modified);
  // Recorded only after the commit: if the commit throws, the journal does not claim a version
  // that the cache never received. The size is the count of bytes written, not the listed one.
  auto recording = recordSynced(p, RemoteMetadata{.lastModified = modified, .size = *written, .etag = version.etag});
  co_await recording;
  co_return Download::replaced;
}

namespace {

// Stops a comparison at the first byte that differs.
struct ContentDiffers : std::exception {};

}  // namespace

// Compares piece by piece while the download arrives, so neither file is held in memory whole and
// a difference ends the transfer early. None means other bytes or no remote file; a failed
// exchange is thrown on, so that callers do not mistake it for a difference.
QCoro::Task<std::optional<RemoteMetadata>> RemoteFileSystem::remoteIfSame(QString path,
                                                                          std::optional<std::int64_t> listedSize) {
  auto resolving = getAbsolutePath(path);
  const QString absolute = co_await resolving;
  auto local = std::make_shared<QFile>(absolute);
  if (!local->open(QIODevice::ReadOnly)) throw FileSystemError(QStringLiteral("Could not read the cached file"), path);
  try {
    auto downloading = downloadRemoteFile(
        path,
        [local](const char* data, qint64 size) {
          const QByteArray mine = local->read(size);
          // A cached file shorter than the remote one gives a short read here, so the size is
          // checked before memcmp, which would otherwise read past the bytes there are.
          if (mine.size() != size || std::memcmp(mine.constData(), data, std::size_t(size)) != 0)
            throw ContentDiffers();
        },
        DownloadOptions{.listedSize = listedSize});
    std::optional<RemoteMetadata> got = co_await downloading;
    // The remote file may be just the beginning of the cached one: with 500 bytes here and 300
    // equal ones there, no piece differs, but 200 bytes are left unread. Two empty files send no
    // piece and are at the end at once, so they count as the same.
    if (!got || !local->atEnd()) co_return std::nullopt;
    co_return got;
  } catch (const ContentDiffers&) {
    co_return std::nullopt;
  }
}

// A copy changed or never synced here is only compared with the server; otherwise the server's
// version may be downloaded. Only a NetworkException becomes the offline outcome, while other
// errors, such as a cached file that cannot be read, reach the caller.
QCoro::Task<FreshOpenResult> RemoteFileSystem::refreshForOpen(QString path) {
  const QString p = normalizePath(path);
  auto resolving = journalledCacheEntry(p);
  const QString absolute = co_await resolving;
  const QFileInfo info(absolute);
  if (info.isDir()) co_return FreshOpenResult{};
  const std::optional<QDateTime> local = info.isFile() ? std::optional<QDateTime>(info.lastModified()) : std::nullopt;
  const auto found = syncedFiles_.constFind(p);
  // Copied out of the hash, since the record is used again after several suspensions during which
  // syncedFiles_ may change.
  const std::optional<SyncedVersion> record =
      found == syncedFiles_.constEnd() ? std::nullopt : std::optional<SyncedVersion>(found.value());
  const bool unchangedHere = local && record && !hasLocalChange(p, absolute);
  try {
    if (local && !unchangedHere) {
      // Changed here, or never synced here: the server's version is only
      // compared, never downloaded over this one.
      auto asking = getRemoteMetadata(p);
      const std::optional<RemoteMetadata> there = co_await asking;
      setOnlineStatus(true);
      if (!there || there->isDirectory) co_return FreshOpenResult{FreshOpen::missing};
      // The last synced version decides. If that had tag A and the server still has A, only this
      // device changed the file and there is no conflict; if the server has B by now, both did.
      if (record && record->describesRemote(there->etag, there->lastModified, there->size)) {
        // The server holds what the change was made on: it goes up with the queue.
        co_return FreshOpenResult{};
      }
      // Bytes are compared only when there is no record. With one that no longer describes the
      // server's version, a change on both sides is already established and the conflict follows
      // directly.
      if (!record) {
        auto comparing = remoteIfSame(p, there->size);
        const std::optional<RemoteMetadata> same = co_await comparing;
        if (same) {
          auto recording = recordSynced(
              p, RemoteMetadata{.lastModified = there->lastModified, .size = there->size, .etag = same->etag});
          co_await recording;
          co_return FreshOpenResult{};
        }
      }
      auto recording = recordConflict(p, there->lastModified);
      co_await recording;
      co_return FreshOpenResult{FreshOpen::conflict};
    }
    RemoteMetadata seen;
    std::optional<QString> tag;
    if (record) {
      // One request when the server gives tags: the body comes only when
      // its version is another.
      tag = record->etag();
      // The size is left out because the record knows only the old version's. Passed on as the
      // listed size it would bound the new body, and a file that has grown a lot since could not
      // be downloaded.
      seen = RemoteMetadata{.lastModified = record->remoteModified(), .size = std::nullopt, .etag = record->etag()};
      if (!tag) {
        // Without a tag no conditional request is possible, so the version is asked for first and
        // compared with the record, and the body is fetched in a second request only when it is
        // another.
        auto asking = getRemoteMetadata(p);
        const std::optional<RemoteMetadata> there = co_await asking;
        if (!there || there->isDirectory) co_return FreshOpenResult{FreshOpen::missing};
        if (record->describesRemote(there->etag, there->lastModified, there->size)) {
          setOnlineStatus(true);
          co_return FreshOpenResult{};
        }
        seen = *there;
      }
    }
    auto downloading = downloadToCache(p, local, seen, tag);
    const Download outcome = co_await downloading;
    setOnlineStatus(true);
    switch (outcome) {
      case Download::replaced: co_return FreshOpenResult{FreshOpen::downloaded};
      case Download::notModified: co_return FreshOpenResult{};
      case Download::gone: co_return FreshOpenResult{FreshOpen::missing};
      case Download::localChanged: break;
    }
    // Saved here while the server's version came: both stay.
    auto recording = recordConflict(p, std::nullopt);
    co_await recording;
    co_return FreshOpenResult{FreshOpen::conflict};
  } catch (const NetworkException& e) {
    setOnlineStatus(false);
    co_return FreshOpenResult{FreshOpen::offline, e.message()};
  }
}

// Marked as unsuccessful so that an unresolved conflict shows up among the failures of a full
// sync, although neither version has been lost.
SyncResult RemoteFileSystem::conflictResult(const QString& path) {
  return SyncResult({.path = path,
                     .action = SyncAction::none_,
                     .success = false,
                     .error = QStringLiteral("Changed on this device and on the server; both versions are kept "
                                             "until one is chosen")});
}

// Settles the path itself first, then gathers its children if it is a folder and hands each to
// syncPath, which comes back here. Most failures while settling the path become results; an error
// in asking for its status or in listing its children is thrown to the caller instead.
QCoro::Task<std::vector<SyncResult>> RemoteFileSystem::syncOnePath(QString path) {
  // Checked before the server is asked, which saves the request, and again below, because that
  // request takes time in which the queue may change.
  if (awaitsQueue(normalizePath(path))) {
    co_return std::vector<SyncResult>{
        SyncResult({.path = normalizePath(path), .action = SyncAction::none_, .success = true})};
  }
  auto asking = syncViewOf(path);
  const SyncView view = co_await asking;
  const SyncFile& file = view.file;
  const QString p = file.path();
  std::vector<SyncResult> results;
  // A save may have queued it while the listing was read.
  if (awaitsQueue(p)) {
    results.push_back(SyncResult({.path = p, .action = SyncAction::none_, .success = true}));
    co_return results;
  }
  bool isFolder = file.isDirectory();
  Snapshot remoteListing;
  bool readRemote = false;
  std::optional<FileSyncStatus> status = file.status();
  const bool unknownOnBoth = !file.synced() && !file.isDirectory() && file.localModified() && view.remote &&
                             !view.remote->isDirectory;
  if (unknownOnBoth && (status == FileSyncStatus::synced || status == FileSyncStatus::conflict)) {
    // Both sides hold a file no sync here has seen (made on two devices, or
    // a journal lost): times cannot tell whether it is the same file, its
    // bytes can.
    try {
      auto comparing = remoteIfSame(p, view.remote->size);
      const std::optional<RemoteMetadata> same = co_await comparing;
      status = same ? FileSyncStatus::synced : FileSyncStatus::conflict;
      if (same) {
        // Recording the match gives later syncs a version to compare with, so the bytes need not
        // be read again as long as the record stands.
        auto recording = recordSynced(p, RemoteMetadata{.lastModified = view.remote->lastModified,
                                                        .size = view.remote->size,
                                                        .etag = same->etag ? same->etag : view.remote->etag});
        co_await recording;
      }
    } catch (...) {
      // With no status the switch falls to the offline case, which adds a result only when a
      // status is set. The failure pushed here thus stays the only result for the path.
      status.reset();
      results.push_back(SyncResult({.path = p,
                                    .action = SyncAction::none_,
                                    .success = false,
                                    .error = describeException(std::current_exception())}));
    }
  }
  switch (status.value_or(FileSyncStatus::offline)) {
    case FileSyncStatus::localLatest: {
      // C++ does not allow co_await inside a catch handler, so the handler only sets this flag and
      // the conflict is recorded after it.
      bool conflicted = false;
      try {
        auto uploading = uploadCachedContent(p);
        co_await uploading;
        results.push_back(SyncResult({.path = p, .action = SyncAction::uploaded, .success = true}));
      } catch (const RemoteConflictException&) {
        // Another device wrote the file since: the user chooses.
        conflicted = true;
      } catch (...) {
        results.push_back(SyncResult({.path = p,
                                      .action = SyncAction::uploaded,
                                      .success = false,
                                      .error = describeException(std::current_exception())}));
      }
      if (conflicted) {
        auto recording = recordConflict(p, file.remoteModified());
        co_await recording;
        results.push_back(conflictResult(p));
      }
      break;
    }
    case FileSyncStatus::remoteLatest: {
      bool changedHere = false;
      try {
        if (!view.remote) {
          // Deleted there, and unchanged here since: it goes here too,
          // unless a save came meanwhile, which the next sync sends up. The
          // listing may be older than an upload that landed since: the
          // server is asked once more before the copy here goes.
          auto asking = getRemoteMetadata(p);
          const std::optional<RemoteMetadata> there = co_await asking;
          if (there) {
            results.push_back(SyncResult({.path = p, .action = SyncAction::none_, .success = true}));
            break;
          }
          auto resolving = getAbsolutePath(p);
          const QString absolute = co_await resolving;
          const QFileInfo info(absolute);
          // The copy goes only if its time is still the one from the view. A save made since then
          // has another time, so both the file and its record stay.
          if (info.isFile() && info.lastModified() == file.localModified()) {
            if (!QFile::remove(absolute)) throw FileSystemError(QStringLiteral("Could not delete the cached file"), p);
            // The record goes together with the file. Left behind, it would describe a version
            // that neither side holds any more.
            syncedFiles_.remove(p);
            auto saving = saveJournal();
            co_await saving;
          }
          results.push_back(SyncResult({.path = p, .action = SyncAction::downloaded, .success = true}));
        } else if (view.remote->isDirectory) {
          // The listing is fetched before the local folder is made, so a failed request leaves no
          // empty folder behind. It is kept for the children below, which spares a second request.
          auto reading = fetchRemoteAsset(p, std::nullopt, std::nullopt, false);
          remoteListing = co_await reading;
          readRemote = true;
          auto creating = getAbsolutePath(p);
          const QString absolute = co_await creating;
          QDir().mkpath(absolute);
          isFolder = true;
          results.push_back(SyncResult({.path = p, .action = SyncAction::downloaded, .success = true}));
        } else {
          // The status says the local side did not change since the last
          // sync (or the file is not cached); the download replaces it only
          // if that still holds once the bytes are here.
          auto downloading = downloadToCache(p, file.localModified(),
                                             RemoteMetadata{.lastModified = file.remoteModified(),
                                                            .size = file.remoteSize(),
                                                            .etag = file.remoteEtag()});
          const Download outcome = co_await downloading;
          changedHere = outcome == Download::localChanged;
          if (!changedHere) {
            results.push_back(SyncResult({.path = p, .action = SyncAction::downloaded, .success = true}));
          }
        }
      } catch (...) {
        // A failure drops the listing, so the children are not gathered from it. If the path is
        // already a folder in the cache, the walk below goes on and asks for a listing again while
        // online.
        readRemote = false;
        remoteListing.reset();
        results.push_back(SyncResult({.path = p,
                                      .action = SyncAction::downloaded,
                                      .success = false,
                                      .error = describeException(std::current_exception())}));
      }
      if (changedHere) {
        // Saved here while the other version came: both stay, and the user chooses.
        auto recording = recordConflict(p, file.remoteModified());
        co_await recording;
        results.push_back(conflictResult(p));
      }
      break;
    }
    case FileSyncStatus::synced:
      results.push_back(SyncResult({.path = p, .action = SyncAction::none_, .success = true}));
      break;
    case FileSyncStatus::conflict:
      if (fullSync_) {
        // Open until the user chooses: the sync did not bring the two together.
        auto recording = recordConflict(p, file.remoteModified());
        co_await recording;
        results.push_back(conflictResult(p));
      } else {
        results.push_back(SyncResult({.path = p, .action = SyncAction::none_, .success = true}));
      }
      break;
    case FileSyncStatus::offline:
      if (status) results.push_back(SyncResult({.path = p, .action = SyncAction::none_, .success = false}));
      break;
  }
  // Counts this path's own results only, before the children's are added below. Each child has
  // counted its own in its own call, so adding them here too would count them twice.
  if (fullSync_) {
    for (const SyncResult& r : results) fullSync_->failed += r.success() ? 0 : 1;
  }
  if (!isFolder) co_return results;
  QStringList children;
  QSet<QString> seen;
  // Joins the listings without duplicates in the order they are read: "a" and "b" on the server
  // and "b" and "c" in the cache give "a", "b", "c" when the server's listing comes first.
  const auto gather = [&](const Snapshot& listing) {
    if (!listing || !listing->asDirectory()) return;
    for (const Entity& child : listing->asDirectory()->assets()) {
      const QString c = normalizePath(child.location().path());
      if (!seen.contains(c)) {
        seen.insert(c);
        children.append(c);
      }
    }
  };
  if (readRemote) gather(remoteListing);
  // The cache itself, so that what exists only here is synced too.
  auto gettingCached = getCachedContent(p, true, false);
  const Snapshot cachedListing = co_await gettingCached;
  gather(cachedListing);
  if (!readRemote && online_) {
    auto reading = readAsset(p, ReadOptions{.readData = false, .forceRemote = true});
    const Snapshot listing = co_await reading;
    gather(listing);
  }
  if (fullSync_) {
    // The children are added to the total before the first one starts, so the total grows as
    // folders are opened: a single pinned folder with four files counts 1 at first and 5 from here
    // on.
    for (const QString& c : children) fullSync_->add(c);
    publishProgress(p);
  }
  for (const QString& c : children) {
    auto syncing = syncPath(c);
    std::vector<SyncResult> inner = co_await syncing;
    results.insert(results.end(), inner.begin(), inner.end());
  }
  co_return results;
}

// The presence of fullSync_ selects the mode. Without it this merely passes on to syncOnePath;
// with it each path is visited once, counted and announced.
QCoro::Task<std::vector<SyncResult>> RemoteFileSystem::syncPath(QString path) {
  if (!fullSync_) {
    auto syncing = syncOnePath(path);
    std::vector<SyncResult> results = co_await syncing;
    co_return results;
  }
  const QString p = normalizePath(path);
  // Gives no results for a path already visited, so a file pinned itself and also below a pinned
  // folder appears once in the outcome. The mark is set before the work starts, so a second call
  // during it returns here too.
  if (fullSync_->visited.contains(p)) co_return {};
  fullSync_->visited.insert(p);
  fullSync_->add(p);
  publishProgress(p);
  // The division cannot be by zero, since the path was added just above. A folder completes after
  // its children, so in a folder with four files the first starts at 0/5 and the second at 1/5.
  publish(SyncEvent({.type = SyncEventType::fileStarted,
                     .path = p,
                     .progress = double(fullSync_->completed) / double(fullSync_->knownPaths.size())}));
  std::exception_ptr error;
  std::vector<SyncResult> results;
  try {
    auto syncing = syncOnePath(p);
    results = co_await syncing;
  } catch (...) {
    error = std::current_exception();
  }
  // Asked again because the state may be gone after the suspension. A path that threw is counted
  // as completed as well, and only then is its error passed on.
  if (fullSync_) {
    ++fullSync_->completed;
    publishProgress(p);
  }
  if (error) std::rethrow_exception(error);
  co_return results;
}

QCoro::Task<RemoteFileSystem::FullSyncOutcome> RemoteFileSystem::fullSync() {
  FullSyncOutcome outcome;
  outcome.startedAt = now();
  auto loading = ensureJournal();
  co_await loading;
  QStringList pinned;
  for (const QString& path : getPinnedPaths()) {
    const QString p = normalizePath(path);
    if (!pinned.contains(p)) pinned.append(p);
  }
  // Must exist before the first syncPath, which takes its counting mode from it. The pinned paths
  // are added up front, so the first progress already shows them in the total.
  fullSync_ = std::make_unique<FullSyncState>();
  for (const QString& p : pinned) fullSync_->add(p);
  // The paths this sync visits have their conflicts found anew; one found
  // elsewhere (a note saved without being kept offline) stays open until
  // the user chooses, since nothing else would find it again.
  for (auto it = openConflicts_.begin(); it != openConflicts_.end();) {
    // The added slash keeps names apart: pinning "/plans" covers "/plans/roof.txt" but not
    // "/plans2/roof.txt". The root needs its own test, since with a slash added it would become
    // "//", which no normal path starts with.
    const bool visited = std::any_of(pinned.begin(), pinned.end(), [&](const QString& p) {
      return it.key() == p || p == u"/" || it.key().startsWith(p + u'/');
    });
    it = visited ? openConflicts_.erase(it) : std::next(it);
  }
  publish(SyncEvent({.type = SyncEventType::started}));
  publishProgress();
  for (const QString& p : pinned) {
    try {
      auto syncing = syncPath(p);
      std::vector<SyncResult> results = co_await syncing;
      outcome.results.insert(outcome.results.end(), results.begin(), results.end());
    } catch (...) {
      // One pinned path that throws becomes a failed result and the next one still gets its turn.
      // It is counted here because the error passed by the counting in syncOnePath.
      outcome.results.push_back(SyncResult({.path = p,
                                            .action = SyncAction::none_,
                                            .success = false,
                                            .error = describeException(std::current_exception())}));
      ++fullSync_->failed;
      publishProgress(p);
    }
  }
  // Sent while the state still exists, so the last progress carries the final totals; after the
  // reset they would all be 0.
  publishProgress(std::nullopt, false);
  fullSync_.reset();
  publish(SyncEvent({.type = SyncEventType::completed}));
  outcome.finishedAt = now();
  co_return FullSyncOutcome(outcome);
}

// Keeps one conflict per path: a newer one replaces the older, including the name of its kept
// copy. When the caller does not know the remote time, the server is asked for it.
QCoro::Task<> RemoteFileSystem::recordConflict(QString path, std::optional<QDateTime> remoteModified,
                                               std::optional<QString> keptAs) {
  const QString p = normalizePath(path);
  if (!remoteModified) {
    auto asking = getRemoteFileModified(p);
    remoteModified = co_await asking;
  }
  const SyncConflict conflict({.path = p, .remoteModified = remoteModified, .keptAs = std::move(keptAs)});
  // Stored before it is announced, so a listener that calls resolveConflict at once finds it.
  openConflicts_.insert(p, conflict);
  conflicts_.add(conflict);
  republishProgress();
}

QCoro::Task<SyncResult> RemoteFileSystem::resolveConflict(QString path, ConflictResolution resolution) {
  const QString p = normalizePath(path);
  const auto it = openConflicts_.constFind(p);
  if (it == openConflicts_.constEnd()) co_return SyncResult({.path = p, .action = SyncAction::none_, .success = false});
  // Copied before the removal, which makes the iterator invalid. The removal comes before the
  // work, because downloadUnlessSaved may open the conflict again, and removing it afterwards
  // would lose that.
  const SyncConflict conflict = it.value();
  openConflicts_.remove(p);
  auto carrying = conflict.keptAs() ? carryOutKeptCopy(conflict, resolution) : carryOut(conflict, resolution);
  const SyncResult result = co_await carrying;
  republishProgress();
  co_return result;
}

QCoro::Task<SyncResult> RemoteFileSystem::carryOut(SyncConflict conflict, ConflictResolution resolution) {
  const QString path = conflict.path();
  auto stating = getCachedFileModified(path);
  std::optional<QDateTime> local = co_await stating;
  auto resolving = getAbsolutePath(path);
  const QString absolute = co_await resolving;
  // From here on a set time means that a regular file is cached, and none means that there is no
  // local version to upload or to protect.
  if (!QFileInfo(absolute).isFile()) local.reset();
  // This lambda is no coroutine: it copies its values into the parameters of downloadUnlessSaved
  // and returns that task, which therefore does not depend on the lambda staying alive.
  const auto download = [this, conflict](std::optional<QDateTime> expectedLocal, SyncAction action) {
    return downloadUnlessSaved(conflict, expectedLocal, action);
  };
  switch (resolution) {
    case ConflictResolution::keepLocal: {
      if (!local) {
        // Deleted here: keeping the local side deletes the other version too.
        auto deleting = deleteRemoteAsset(path, DeleteCondition{.always = true});
        co_await deleting;
        syncedFiles_.remove(path);
        auto saving = saveJournal();
        co_await saving;
        co_return SyncResult({.path = path, .action = SyncAction::uploaded, .success = true});
      }
      auto uploading = uploadFromCache(path, UploadCondition::Kind::always);
      co_await uploading;
      co_return SyncResult({.path = path, .action = SyncAction::uploaded, .success = true});
    }
    case ConflictResolution::keepRemote: {
      auto downloading = download(local, SyncAction::downloaded);
      const SyncResult result = co_await downloading;
      co_return result;
    }
    case ConflictResolution::keepBoth: {
      auto naming = freeConflictPath(path);
      const QString copy = co_await naming;
      auto reading = getCachedContent(path, false, true);
      const Snapshot cached = co_await reading;
      if (cached && cached->asFile() && cached->asFile()->data()) {
        // The copy is written and queued before the remote version replaces
        // the local one, so the local version is never only in memory.
        auto caching = cacheContent(copy, *cached->asFile()->data());
        co_await caching;
        auto queuing = addToQueue(SyncOperation(
            {.type = SyncOperationType::update, .path = copy, .createdAt = now(), .priority = SyncPriority::high}));
        co_await queuing;
        // The download now expects exactly the version that was copied. A save made after the copy
        // was read has another time, so it is kept as a conflict instead of being replaced without
        // a copy.
        local = cached->asFile()->lastModified();
      }
      auto downloading = download(local, SyncAction::merged);
      const SyncResult result = co_await downloading;
      co_return result.success() ? result.withKeptAs(copy) : result;
    }
    // Touches neither side. resolveConflict has already taken the conflict off the open ones, so
    // it appears again only when something records it anew.
    case ConflictResolution::skip: break;
  }
  co_return SyncResult({.path = path, .action = SyncAction::none_, .success = true});
}

QCoro::Task<SyncResult> RemoteFileSystem::downloadUnlessSaved(SyncConflict conflict,
                                                              std::optional<QDateTime> expectedLocal,
                                                              SyncAction action) {
  const QString path = conflict.path();
  // Only the time is known from the conflict, not a tag or size, so the download is unconditional,
  // its size is not checked against a listing, and only the general cap bounds it.
  auto downloading = downloadToCache(path, expectedLocal, RemoteMetadata{.lastModified = conflict.remoteModified()});
  const Download outcome = co_await downloading;
  if (outcome != Download::localChanged) co_return SyncResult({.path = path, .action = action, .success = true});
  // Saved here while the other version came: the save is newer than the
  // choice, so it stays, and so does the conflict.
  auto recording = recordConflict(path, conflict.remoteModified());
  co_await recording;
  co_return SyncResult({.path = path,
                        .action = SyncAction::none_,
                        .success = false,
                        .error = QStringLiteral("The file changed here while the other version was downloaded")});
}

QCoro::Task<SyncResult> RemoteFileSystem::carryOutKeptCopy(SyncConflict conflict, ConflictResolution resolution) {
  // Both versions are already kept, each under a name of its own: keeping
  // the local one gives it back the name, keeping the remote one drops the copy.
  const QString path = conflict.path();
  // Requires a conflict with a kept copy; resolveConflict calls this method only when keptAs is
  // set.
  const QString copy = *conflict.keptAs();
  switch (resolution) {
    case ConflictResolution::keepLocal: {
      auto reading = getCachedContent(copy, false, true);
      const Snapshot cached = co_await reading;
      if (!cached || !cached->asFile() || !cached->asFile()->data()) {
        co_return SyncResult({.path = path,
                              .action = SyncAction::none_,
                              .success = false,
                              .error = QStringLiteral("Only a file kept as a copy can take the name back")});
      }
      // The order protects the local version: it is cached under the old name, then uploaded over
      // whatever the server holds, and only then is the copy deleted. If the upload throws, the
      // copy is still there.
      auto caching = cacheContent(path, *cached->asFile()->data());
      co_await caching;
      auto uploading = uploadFromCache(path, UploadCondition::Kind::always);
      co_await uploading;
      auto deleting = deleteAsset(copy);
      co_await deleting;
      co_return SyncResult({.path = path, .action = SyncAction::uploaded, .success = true});
    }
    case ConflictResolution::keepRemote: {
      // Nothing is downloaded here, since the path already belongs to the server's version; only
      // the copy has to go.
      auto deleting = deleteAsset(copy);
      co_await deleting;
      co_return SyncResult({.path = path, .action = SyncAction::downloaded, .success = true});
    }
    case ConflictResolution::keepBoth:
      co_return SyncResult({.path = path, .action = SyncAction::merged, .success = true});
    case ConflictResolution::skip: break;
  }
  co_return SyncResult({.path = path, .action = SyncAction::none_, .success = true});
}

}  // namespace quillet

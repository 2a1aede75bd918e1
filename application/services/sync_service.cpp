/*
 * Keeps one sync object per WebDAV connection in the settings and sums up their states in a single
 * overview. Settings changes go through loadSettings, which creates, replaces or removes syncs; a
 * sync wraps the remote stores of its connection and turns their progress, conflict and queue
 * streams into copies of one state. A full pass walks the four kinds in order, lists the files
 * again and then takes the open conflicts from the stores. Passes start from a timer, from the
 * return of connectivity, from a newly created sync or from a direct call. Coroutines hold a
 * shared pointer or the alive flag, because a settings change can remove a sync while they wait.
 */
#include <application/services/sync_service.h>

#include <application/cubits/settings/settings_cubit.h>
#include <application/services/connectivity_monitor.h>
#include <application/services/quillet_file_system.h>
#include <async_state/async/detach.h>
#include <async_state/core/failure.h>
#include <async_state/core/log_sink.h>
#include <quillet_api/models/document/note_file.h>
#include <tov_file_system/models/password_storage.h>
#include <quillet_api/models/state/persisted_document_state.h>
#include <application/services/typed_file_systems.h>

#include <algorithm>
#include <exception>

namespace quillet {

namespace {

// The order in which performSync and refreshFiles walk the kinds; a kind left out here would be
// neither synced nor listed by them.
constexpr SyncFileSystemType kKinds[] = {SyncFileSystemType::documents, SyncFileSystemType::documentStates,
                                         SyncFileSystemType::templates, SyncFileSystemType::packs};

// Key stores keep their remote one level deeper than the document store: typed store, then key
// directory, then remote. Null when either cast fails, and buildRemoteStores then leaves the kind
// out.
template <class Store>
std::shared_ptr<RemoteFileSystem> remoteUnderKeys(const std::shared_ptr<Store>& store) {
  auto keys = std::dynamic_pointer_cast<KeyDirectoryFileSystem>(store->fileSystem());
  if (!keys) return nullptr;
  return std::dynamic_pointer_cast<RemoteFileSystem>(keys->directory());
}

bool isRootPath(const QString& path) {
  return path.isEmpty() || path == QStringLiteral("/") || path == QStringLiteral(".");
}

// Whether a new record of a connection must replace its sync: another
// server, user, certificate, paths or pinned paths. A new sync time does not:
// every successful sync writes one, and the sync and its stores must stay
// the only ones over the connection's cache.
bool shouldRecreateSync(const ExternalStorage& before, const ExternalStorage& after) {
  // The new record comes from the WebDAV list of loadSettings, so an old record of another type
  // leaves nothing to compare and the sync is replaced.
  if (!before.is<DavRemoteStorage>()) return true;
  return storageRecordNeedsRebuild(before, after);
}

}  // namespace

// Used in log lines and in the error text of resolveConflict. The switch has no default, so
// compilers that check enum switches can point at a kind added later; the empty string covers a
// value outside the enumerators.
QString toString(SyncFileSystemType kind) {
  switch (kind) {
    case SyncFileSystemType::documents: return QStringLiteral("SyncFileSystemType.documents");
    case SyncFileSystemType::documentStates: return QStringLiteral("SyncFileSystemType.documentStates");
    case SyncFileSystemType::templates: return QStringLiteral("SyncFileSystemType.templates");
    case SyncFileSystemType::packs: return QStringLiteral("SyncFileSystemType.packs");
  }
  return QString();
}

// The listed files plus a row for each conflict whose path is not listed. With templates listed as
// "/" and "/a" and a conflict at "/b", the result is "/a" and "/b": the root entry is dropped for
// every kind but documents.
std::map<SyncFileSystemType, std::vector<SyncFile>> RemoteSyncState::visibleFiles() const {
  std::map<SyncFileSystemType, std::vector<SyncFile>> visible;
  for (const auto& entry : files) {
    std::vector<SyncFile> kept;
    for (const SyncFile& file : entry.second) {
      if (entry.first != SyncFileSystemType::documents && isRootPath(file.path())) continue;
      kept.push_back(file);
    }
    visible.emplace(entry.first, std::move(kept));
  }
  for (const auto& entry : conflicts) {
    // Creates the kind when it has conflicts but no file list yet.
    std::vector<SyncFile>& kept = visible[entry.first];
    for (const SyncConflict& conflict : entry.second) {
      // Looks through the growing list, so two conflicts with the same path add one row.
      const bool listed = std::any_of(kept.begin(), kept.end(),
                                      [&](const SyncFile& file) { return file.path() == conflict.path(); });
      if (listed) continue;
      // This row carries no local time. needsSync still counts it, because statusOf looks at the
      // conflict list before the file's own status.
      kept.push_back(SyncFile({.remote = connection.identifier(),
                               .path = conflict.path(),
                               .lastSynced = connection.is<DavRemoteStorage>()
                                                 ? connection.as<DavRemoteStorage>()->lastSynced()
                                                 : std::nullopt,
                               .remoteModified = conflict.remoteModified()}));
    }
  }
  return visible;
}

// Paths are compared exactly as the stores give them, without normalising a leading "/".
bool RemoteSyncState::inConflict(SyncFileSystemType kind, const QString& path) const {
  const auto found = conflicts.find(kind);
  if (found == conflicts.end()) return false;
  return std::any_of(found->second.begin(), found->second.end(),
                     [&](const SyncConflict& conflict) { return conflict.path() == path; });
}

// An open conflict outranks the status the file works out from its own times.
FileSyncStatus RemoteSyncState::statusOf(SyncFileSystemType kind, const SyncFile& file) const {
  return inConflict(kind, file.path()) ? FileSyncStatus::conflict : file.status();
}

bool RemoteSyncState::needsSync(SyncFileSystemType kind, const SyncFile& file) const {
  const FileSyncStatus status = statusOf(kind, file);
  return status == FileSyncStatus::localLatest || status == FileSyncStatus::remoteLatest ||
         status == FileSyncStatus::conflict;
}

int RemoteSyncState::openConflicts() const {
  int count = 0;
  for (const auto& entry : conflicts) count += int(entry.second.size());
  return count;
}

// --- RemoteSync --------------------------------------------------------------

RemoteStores buildRemoteStores(QuilletFileSystem& fileSystem, const ExternalStorage& connection) {
  // The document store's file system is itself the remote, while the other three are reached
  // through remoteUnderKeys. The holders keep the typed stores alive for as long as the sync uses
  // the remotes inside them. A kind without a remote is missing from the map, which remoteSystem
  // reports as null.
  RemoteStores built;
  auto documents = fileSystem.buildDocumentSystem(connection);
  auto states = fileSystem.buildDocumentStateSystem(connection);
  auto templates = fileSystem.buildTemplateSystem(connection);
  auto packs = fileSystem.buildPackSystem(connection);
  built.holders = {documents, states, templates, packs};
  if (auto remote = std::dynamic_pointer_cast<RemoteFileSystem>(documents->fileSystem())) {
    built.remotes.emplace(SyncFileSystemType::documents, remote);
  }
  if (auto remote = remoteUnderKeys(states)) built.remotes.emplace(SyncFileSystemType::documentStates, remote);
  if (auto remote = remoteUnderKeys(templates)) built.remotes.emplace(SyncFileSystemType::templates, remote);
  if (auto remote = remoteUnderKeys(packs)) built.remotes.emplace(SyncFileSystemType::packs, remote);
  return built;
}

// Only builds the stores and the first state. Listening and listing wait for create, since
// refreshFiles calls shared_from_this, which needs a shared pointer that already owns the object.
RemoteSync::RemoteSync(QuilletFileSystem& fileSystem, ExternalStorage connection,
                       std::shared_ptr<ConnectivityMonitor> connectivity)
    : fileSystem_(fileSystem), connectivity_(std::move(connectivity)), state_{.connection = connection} {
  RemoteStores built = buildRemoteStores(fileSystem_, connection);
  stores_ = std::move(built.holders);
  remotes_ = std::move(built.remotes);
}

std::shared_ptr<RemoteSync> RemoteSync::create(QuilletFileSystem& fileSystem, ExternalStorage connection,
                                               std::shared_ptr<ConnectivityMonitor> connectivity) {
  std::shared_ptr<RemoteSync> sync(new RemoteSync(fileSystem, std::move(connection), std::move(connectivity)));
  sync->emit(sync->state_);
  sync->subscribe();
  // The task is not awaited: it starts at once and holds its own shared pointer. A kind that
  // cannot be listed is caught and logged inside, so no listing error is lost with the dropped
  // task.
  sync->refreshFiles();
  return sync;
}

RemoteSync::~RemoteSync() { dispose(); }

// The listeners capture a bare this, so dispose must clear the subscriptions before the object
// goes; the destructor sees to that.
void RemoteSync::subscribe() {
  for (const auto& entry : remotes_) {
    const SyncFileSystemType kind = entry.first;
    subscriptions_.push_back(entry.second->progressStream().listen([this, kind](const SyncProgress& progress) {
      RemoteSyncState next = state_;
      next.progress.insert_or_assign(kind, progress);
      bool running = progress.isRunning();
      if (!running) {
        // The sync counts as running while any kind is. When documents finish but packs still
        // report progress, isSyncing stays true.
        for (const auto& other : next.progress) running = running || (other.first != kind && other.second.isRunning());
      }
      next.isSyncing = running;
      next.lastError.reset();
      emit(std::move(next));
    }));
    subscriptions_.push_back(entry.second->conflictStream().listen([this, kind](const SyncConflict& conflict) {
      auto& listed = state_.conflicts[kind];
      const bool known =
          std::any_of(listed.begin(), listed.end(), [&](const SyncConflict& c) { return c.path() == conflict.path(); });
      // A path already open for this kind is not announced again, so newConflicts_ reports a
      // conflict once while it stays in the list.
      if (known) return;
      RemoteSyncState next = state_;
      next.conflicts[kind].push_back(conflict);
      next.lastError.reset();
      emit(std::move(next));
      if (!disposed_) newConflicts_.add(conflict);
    }));
    // What a save sent up (or could not) shows in the file list once the queue has run.
    subscriptions_.push_back(entry.second->eventStream().listen([this](const SyncEvent& event) {
      // The flag is set after the loop, so an event that arrives while listeners are still being
      // attached starts no refresh.
      if (listening_ && event.type() == SyncEventType::completed) refreshAfterQueue();
    }));
  }
  listening_ = true;
}

void RemoteSync::refreshAfterQueue() {
  // A running full sync needs no extra refresh, since performSync lists the files itself at the
  // end. A refresh already under way is not doubled.
  if (disposed_ || refreshing_ || flight_.isRunning()) return;
  refreshing_ = true;
  // The lambda captures nothing and takes the pointer as a parameter: the parameter is copied into
  // the coroutine's frame, whereas captures would die with the temporary lambda at the first
  // suspension.
  detach(
      [](std::shared_ptr<RemoteSync> self) -> QCoro::Task<> {
        auto refreshing = self->refreshFiles();
        try {
          co_await refreshing;
        } catch (...) {
          // Cleared on failure as well, otherwise one error would block all later refreshes from
          // the queue.
          self->refreshing_ = false;
          throw;
        }
        self->refreshing_ = false;
      }(shared_from_this()),
      QStringLiteral("Refresh the sync state after the queue ran"));
}

// Replaces the conflict lists with what the stores hold open now, which also drops those settled
// meanwhile. Sorting by path keeps the order steady whatever order a store returns. The caller
// still has to emit the state.
void RemoteSync::takeConflicts(RemoteSyncState& next) const {
  next.conflicts.clear();
  for (const auto& entry : remotes_) {
    std::vector<SyncConflict>& listed = next.conflicts[entry.first];
    for (const SyncConflict& conflict : entry.second->openConflicts()) listed.push_back(conflict);
    std::sort(listed.begin(), listed.end(),
              [](const SyncConflict& a, const SyncConflict& b) { return a.path() < b.path(); });
  }
}

// After dispose the state is still stored but no longer sent, so a coroutine that finishes late
// disturbs no listener.
void RemoteSync::emit(RemoteSyncState next) {
  state_ = std::move(next);
  if (!disposed_) stream_.add(state_);
}

// The first match wins: an error hides a running sync, and a running sync hides open conflicts.
// performSync clears the last error when it starts, so a new run shows as syncing.
SyncStatus RemoteSync::status() const {
  if (state_.lastError) return SyncStatus::error;
  if (state_.isSyncing) return SyncStatus::syncing;
  if (state_.openConflicts() > 0) return SyncStatus::conflict;
  return SyncStatus::synced;
}

std::shared_ptr<RemoteFileSystem> RemoteSync::remoteSystem(SyncFileSystemType kind) const {
  const auto found = remotes_.find(kind);
  return found == remotes_.end() ? nullptr : found->second;
}

void RemoteSync::setOnlineStatus(bool online) {
  for (const auto& entry : remotes_) entry.second->setOnlineStatus(online);
}

// Sends nothing on the state stream; loadSettings calls refreshStatus once all records are in
// place.
void RemoteSync::updateConnection(ExternalStorage connection) {
  RemoteSyncState next = state_;
  next.connection = std::move(connection);
  state_ = std::move(next);
}

// Does not break off a running sync. performSync sees the flag before its next kind and
// refreshFiles before its next listing.
void RemoteSync::dispose() {
  if (disposed_) return;
  disposed_ = true;
  subscriptions_.clear();
}

QCoro::Task<SyncResults> RemoteSync::sync() { return flight_.run(); }

QCoro::Task<> RemoteSync::settle() {
  auto self = shared_from_this();
  // A loop and not a single wait, because another run may have begun by the time this coroutine
  // resumes.
  while (self->flight_.isRunning()) {
    auto joining = self->flight_.run();
    co_await joining;
  }
}

// Gives one result per kind; an empty one means the kind failed, has no remote or was skipped
// after dispose. The shared pointer parameter keeps the sync alive to the end even when the
// service has already removed it.
QCoro::Task<SyncResults> RemoteSync::performSync(std::shared_ptr<RemoteSync> self) {
  const QString identifier = self->identifier();
  logLine(LogLevel::Info, QStringLiteral("Syncing remote: ") + identifier);
  RemoteSyncState starting = self->state_;
  starting.isSyncing = true;
  starting.lastError.reset();
  self->emit(std::move(starting));
  SyncResults results;
  std::optional<QString> failure;
  for (const SyncFileSystemType kind : kKinds) {
    // A connection removed or replaced meanwhile starts nothing more: its
    // folders may have moved or gone, and its sync time is not the new record's.
    if (self->disposed_) {
      results.insert_or_assign(kind, std::nullopt);
      continue;
    }
    // Caught per kind, so that a failure in documents does not keep templates or packs from
    // syncing.
    try {
      auto syncing = self->syncFileSystem(kind);
      std::optional<FullSyncResult> result = co_await syncing;
      results.insert_or_assign(kind, std::move(result));
    } catch (...) {
      const QString text = describeException(std::current_exception());
      logLine(LogLevel::Error, QStringLiteral("Failed to sync %1 for %2").arg(toString(kind), identifier), text);
      results.insert_or_assign(kind, std::nullopt);
      // The first failure is the one shown. If documents fail with "A" and packs with "B",
      // lastError becomes "A" and both are in the log.
      if (!failure) failure = text;
    }
  }
  // Must come before the failure is stored, because refreshFiles clears lastError.
  auto refreshing = self->refreshFiles();
  co_await refreshing;
  if (self->disposed_) co_return results;
  // Read again after the waits: progress, conflicts and file lists have been emitted since the
  // starting state was copied, and reusing that copy would undo them.
  RemoteSyncState done = self->state_;
  done.isSyncing = false;
  done.lastError = failure;
  // A full sync finds the conflicts anew: those it found are the open ones.
  self->takeConflicts(done);
  self->emit(std::move(done));
  // The sync time is written only when no kind threw. A kind without a remote gives an empty
  // result but no failure, so it does not hold the time back.
  if (!failure) {
    if (self->state_.connection.is<DavRemoteStorage>()) {
      auto storing = self->fileSystem_.settings().updateLastSynced(identifier);
      co_await storing;
    }
    logLine(LogLevel::Info, QStringLiteral("Sync completed for remote: ") + identifier);
  } else {
    logLine(LogLevel::Warning, QStringLiteral("Sync completed with errors for remote: ") + identifier);
  }
  co_return results;
}

// Runs a full sync only if the mode allows it, some kind has a pinned path and no password is
// being waited for. Otherwise it ends quietly and leaves the state as it was.
QCoro::Task<> RemoteSync::autoSync(SyncMode mode) {
  if (mode == SyncMode::manual) co_return;
  const bool pinned = std::any_of(remotes_.begin(), remotes_.end(),
                                  [](const auto& entry) { return !entry.second->getPinnedPaths().empty(); });
  if (!pinned) co_return;
  // Without a monitor the connection type is unknown, and noMobile syncs like any other automatic
  // mode.
  if (mode == SyncMode::noMobile && connectivity_) {
    const auto kinds = connectivity_->current();
    // One mobile entry is enough to skip, even when another kind of connection is listed beside
    // it.
    if (std::find(kinds.begin(), kinds.end(), ConnectivityKind::mobile) != kinds.end()) {
      logLine(LogLevel::Info, QStringLiteral("Skipping auto-sync on mobile for: ") + identifier());
      co_return;
    }
  }
  // Without a keyring the password comes from the user for each run: a sync
  // before it would only be refused by the server.
  const auto remote = remotes_.empty() ? nullptr : remotes_.begin()->second;
  // All remotes here belong to one connection, so the first one's password storage is asked for
  // all of them. A storage of another type skips the check.
  if (auto* passwords = remote ? dynamic_cast<ConnectionPasswordStorage*>(remote->config().passwordStorage.get())
                               : nullptr) {
    auto self = shared_from_this();
    auto reading = passwords->read(state_.connection);
    // The password itself is not used here; the read has to finish before waitsForPassword is
    // asked.
    co_await reading;
    if (passwords->waitsForPassword(self->identifier())) {
      logLine(LogLevel::Info, QStringLiteral("Waiting for the password of this run for: ") + self->identifier());
      co_return;
    }
  }
  auto syncing = sync();
  co_await syncing;
}

// Errors from initialising or listing pass to the caller; refreshFiles turns them into an empty
// list for the kind.
QCoro::Task<std::vector<SyncFile>> RemoteSync::getSyncFiles(SyncFileSystemType kind) {
  auto remote = remoteSystem(kind);
  if (!remote) co_return std::vector<SyncFile>();
  auto initializing = remote->initialize();
  co_await initializing;
  auto listing = remote->getAllSyncFiles();
  std::vector<SyncFile> files = co_await listing;
  co_return files;
}

// A missing remote is logged and gives an empty result, while a failing one throws. performSync
// counts only the second as a failed sync.
QCoro::Task<std::optional<FullSyncResult>> RemoteSync::syncFileSystem(SyncFileSystemType kind) {
  auto remote = remoteSystem(kind);
  if (!remote) {
    logLine(LogLevel::Warning, QStringLiteral("No remote system for type: ") + toString(kind));
    co_return std::nullopt;
  }
  auto initializing = remote->initialize();
  co_await initializing;
  auto syncing = remote->fullSync();
  FullSyncResult result = co_await syncing;
  co_return result;
}

// Collects all kinds first and emits once, so listeners see no half-filled list. A kind that fails
// gets an empty list in place of its old one, and a sync disposed between two kinds keeps its old
// files.
QCoro::Task<> RemoteSync::refreshFiles() {
  auto self = shared_from_this();
  std::map<SyncFileSystemType, std::vector<SyncFile>> files;
  // One kind after the other: the lists are short and each store serialises its own work.
  for (const SyncFileSystemType kind : kKinds) {
    if (self->disposed_) co_return;
    try {
      auto listing = self->getSyncFiles(kind);
      std::vector<SyncFile> listed = co_await listing;
      files.insert_or_assign(kind, std::move(listed));
    } catch (...) {
      logLine(LogLevel::Warning, QStringLiteral("Failed to get sync files for ") + toString(kind),
              describeException(std::current_exception()));
      files.insert_or_assign(kind, std::vector<SyncFile>());
    }
  }
  // Copied after the waits, so conflicts and progress that arrived during the listing survive.
  RemoteSyncState next = self->state_;
  next.files = std::move(files);
  next.lastError.reset();
  self->emit(std::move(next));
}

// Throws StorageStateError when the kind has no remote. If the store fails to resolve, the
// exception leaves before the state is touched and the conflict stays listed.
QCoro::Task<SyncResult> RemoteSync::resolveConflict(SyncFileSystemType kind, QString path,
                                                    ConflictResolution resolution) {
  auto remote = remoteSystem(kind);
  if (!remote) throw StorageStateError(QStringLiteral("No remote system for type: ") + toString(kind));
  auto self = shared_from_this();
  auto resolving = remote->resolveConflict(path, resolution);
  SyncResult result = co_await resolving;
  RemoteSyncState next = self->state_;
  // A save that came meanwhile keeps the conflict open: the stores say.
  self->takeConflicts(next);
  next.lastError.reset();
  self->emit(std::move(next));
  // The file list shows the file's state after the choice.
  auto refreshing = self->refreshFiles();
  co_await refreshing;
  co_return result;
}

// --- SyncService -------------------------------------------------------------

SyncService::SyncService(QuilletFileSystem& fileSystem, Scheduler& scheduler,
                         std::shared_ptr<ConnectivityMonitor> connectivity)
    : fileSystem_(fileSystem), scheduler_(scheduler), connectivity_(std::move(connectivity)) {
  settingsSubscription_ = fileSystem_.settings().subscribe([this](const QuilletSettings& s) { loadSettings(s); });
  // Loads the settings as they stand. Loading the same records twice is harmless to the set of
  // syncs, since those already present are only updated.
  loadSettings(fileSystem_.settings().state());
  if (connectivity_) {
    connectivitySubscription_ =
        connectivity_->listen([this](const std::vector<ConnectivityKind>& kinds) { onConnectivityChanged(kinds); });
  }
  armTimer();
}

SyncService::~SyncService() { dispose(); }

// Each firing arms the next one before it starts a pass, so the interval counts from firing to
// firing. If the previous pass still runs, autoSyncRunning_ makes the new one return at once.
void SyncService::armTimer() {
  timer_ = scheduler_.start(kInterval, [this] {
    armTimer();
    autoSyncAll(this, alive_);
  });
}

void SyncService::dispose() {
  // The flag is shared with a waiting autoSyncAll, which checks it before it touches the service
  // again.
  if (!*alive_) return;
  *alive_ = false;
  timer_.cancel();
  for (const auto& sync : order_) sync->dispose();
  syncs_.clear();
  order_.clear();
  stateSubscriptions_.clear();
  conflictSubscriptions_.clear();
  settingsSubscription_.cancel();
  connectivitySubscription_.cancel();
}

// Brings the syncs in line with the WebDAV connections. With A and B in the settings and syncs for
// B and C, C is removed, A is created and B is updated, or replaced if its record needs new
// stores.
void SyncService::loadSettings(const QuilletSettings& settings) {
  if (!*alive_) return;
  std::vector<DavRemoteStorage> remotes;
  for (const ExternalStorage& connection : settings.connections()) {
    if (const auto* dav = connection.as<DavRemoteStorage>()) remotes.push_back(*dav);
  }
  const auto wanted = [&](const QString& identifier) {
    return std::any_of(remotes.begin(), remotes.end(),
                       [&](const DavRemoteStorage& r) { return r.identifier() == identifier; });
  };
  // Collected first, because removeSync erases from the map this loop walks.
  std::vector<QString> gone;
  for (const auto& entry : syncs_) {
    if (!wanted(entry.first)) gone.push_back(entry.first);
  }
  for (const QString& identifier : gone) removeSync(identifier);
  for (const DavRemoteStorage& remote : remotes) {
    if (!syncs_.count(remote.identifier())) createSync(remote.identifier(), true);
  }
  for (const DavRemoteStorage& remote : remotes) {
    const auto found = syncs_.find(remote.identifier());
    // createSync may have found no such connection and added nothing.
    if (found == syncs_.end()) continue;
    if (shouldRecreateSync(found->second->connection(), remote)) {
      removeSync(remote.identifier());
      // A replaced sync starts no automatic run of its own; the next timer or connectivity pass
      // picks it up.
      createSync(remote.identifier(), false);
    } else {
      found->second->updateConnection(remote);
    }
  }
  // Needed even if no sync emitted anything: removals and updateConnection send no state.
  refreshStatus();
}

// Looks the record up in the current settings and returns null when the identifier is unknown. The
// sync goes into both syncs_, for lookup, and order_, for passes and counts; removeSync has to
// take it out of both.
std::shared_ptr<RemoteSync> SyncService::createSync(const QString& identifier, bool autoSync) {
  const auto connection = fileSystem_.settings().state().getRemote(identifier);
  if (!connection) {
    logLine(LogLevel::Warning, QStringLiteral("Remote storage not found: ") + identifier);
    return nullptr;
  }
  logLine(LogLevel::Info, QStringLiteral("Creating sync for remote: ") + identifier);
  auto sync = RemoteSync::create(fileSystem_, *connection, connectivity_);
  stateSubscriptions_.insert_or_assign(identifier,
                                       sync->stateStream().listen([this](const RemoteSyncState&) { refreshStatus(); }));
  conflictSubscriptions_.insert_or_assign(
      identifier, sync->newConflictStream().listen([this](const SyncConflict& conflict) { conflicts_.add(conflict); }));
  syncs_.insert_or_assign(identifier, sync);
  order_.push_back(sync);
  if (autoSync) {
    const SyncMode mode = fileSystem_.settings().state().syncMode();
    // The run goes on after this call returns, and a failure in it is only logged.
    guardAsync(QStringLiteral("Auto-sync ") + identifier, sync->autoSync(mode), FailurePolicy::LogOnly);
  }
  return sync;
}

void SyncService::removeSync(const QString& identifier) {
  const auto found = syncs_.find(identifier);
  if (found == syncs_.end()) return;
  // This copy keeps the sync alive after both containers let go of it, so dispose can still be
  // called. Its subscriptions go first, so the service hears nothing more from it.
  auto sync = found->second;
  syncs_.erase(found);
  stateSubscriptions_.erase(identifier);
  conflictSubscriptions_.erase(identifier);
  order_.erase(std::remove(order_.begin(), order_.end(), sync), order_.end());
  sync->dispose();
}

// One pass over all syncs with the same ranking as RemoteSync::status: a sync in conflict beside
// one still running gives syncing. Three visible files, one in conflict and one newer on the
// server, add 3 to cachedFiles and 2 to unsyncedFiles. Without syncs the status is synced with no
// files.
void SyncService::refreshStatus() {
  if (!*alive_) return;
  SyncOverview overview;
  bool error = false;
  bool syncing = false;
  bool conflict = false;
  for (const auto& sync : order_) {
    error = error || sync->status() == SyncStatus::error;
    syncing = syncing || sync->status() == SyncStatus::syncing;
    conflict = conflict || sync->status() == SyncStatus::conflict;
    const RemoteSyncState& state = sync->state();
    for (const auto& entry : state.visibleFiles()) {
      for (const SyncFile& file : entry.second) {
        ++overview.cachedFiles;
        if (state.needsSync(entry.first, file)) ++overview.unsyncedFiles;
      }
    }
  }
  overview.status = error     ? SyncStatus::error
                    : syncing ? SyncStatus::syncing
                    : conflict ? SyncStatus::conflict
                               : SyncStatus::synced;
  overview_.add(overview);
}

bool SyncService::isIdle() const {
  // The flag covers the moments within a pass when no sync runs, such as while autoSync reads a
  // password.
  return !autoSyncRunning_ &&
         std::none_of(order_.begin(), order_.end(), [](const auto& sync) { return sync->isSyncRunning(); });
}

// Creates a missing sync, which also starts its automatic run; findSync only looks. Null when the
// settings have no such connection.
std::shared_ptr<RemoteSync> SyncService::getSync(const QString& identifier) {
  const auto found = syncs_.find(identifier);
  if (found != syncs_.end()) return found->second;
  return createSync(identifier, true);
}

std::shared_ptr<RemoteSync> SyncService::findSync(const QString& identifier) const {
  const auto found = syncs_.find(identifier);
  return found == syncs_.end() ? nullptr : found->second;
}

QCoro::Task<> SyncService::syncRemote(QString identifier) {
  auto sync = getSync(identifier);
  if (!sync) co_return;
  auto syncing = sync->sync();
  co_await syncing;
}

QCoro::Task<> SyncService::sync() {
  logLine(LogLevel::Info, QStringLiteral("Syncing all remotes"));
  // A copy, because a settings change during a wait can alter order_; its shared pointers also
  // keep removed syncs alive until the loop is through.
  const auto snapshot = order_;
  for (const auto& remote : snapshot) {
    auto syncing = remote->sync();
    co_await syncing;
  }
}

QCoro::Task<> SyncService::autoSyncAll(SyncService* self, std::shared_ptr<bool> alive) {
  // The alive flag is tested first, since self may only be used while it is true.
  if (!*alive || !self->online_ || self->autoSyncRunning_) co_return;
  self->autoSyncRunning_ = true;
  const SyncMode mode = self->fileSystem_.settings().state().syncMode();
  const auto snapshot = self->order_;
  for (const auto& remote : snapshot) {
    // Returns without resetting autoSyncRunning_, because the service may be gone by now.
    if (!*alive) co_return;
    if (remote->isDisposed()) continue;
    try {
      auto syncing = remote->autoSync(mode);
      co_await syncing;
    } catch (...) {
      logLine(LogLevel::Warning, QStringLiteral("Failed to auto-sync ") + remote->identifier(),
              describeException(std::current_exception()));
    }
  }
  if (*alive) self->autoSyncRunning_ = false;
}

void SyncService::onConnectivityChanged(const std::vector<ConnectivityKind>& kinds) {
  if (!*alive_) return;
  const bool online = isOnline(kinds);
  const bool wasOnline = online_;
  online_ = online;
  for (const auto& sync : order_) sync->setOnlineStatus(online);
  // Only the step from offline to online starts a pass; a change between two online kinds does
  // not. The syncs have been told the new status by then, so the pass does not meet stores still
  // marked offline.
  if (!wasOnline && online) autoSyncAll(this, alive_);
}

}  // namespace quillet

/*
 * Stores the view state of documents under a path key, a content key or both, and finds it again
 * by either. load tries the path before the content, save moves entries from their previous keys
 * to the new ones, and movePathStates carries them along when files move. Work on the store is
 * done under lock_, and each method reads the settings only after it has the lock. A save may
 * start an automatic clean-up, which shares the store, lock and schedule and can therefore outlive
 * the service. Unreadable entries met by load are remembered in unreadable_ so that a later save
 * copies them aside first.
 */
#include <application/services/document_state_service.h>

#include <async_state/async/detach.h>
#include <async_state/core/log_sink.h>
#include <quillet_api/models/state/document_state_keys.h>
#include <record_kit/core/errors.h>
#include <tov_file_system/api/file_system_errors.h>
#include <application/services/typed_file_systems.h>
#include <tov_file_system/api/key_file_system.h>
#include <tov_file_system/remote/network_exception.h>
#include <tov_file_system/remote/remote_file_system.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

namespace quillet {

namespace {

// One hour in milliseconds, measured from the end of the last successful automatic clean-up: after
// 59 minutes a save starts none, after 60 it may.
constexpr qint64 kCleanupIntervalMs = 3600 * 1000;

bool allOn(const DocumentStatePersistenceSettings& s) {
  return s.page() && s.camera() && s.locks() && s.tool() && s.navigator() && s.layers() && s.areas() &&
         s.autoThumbnail();
}

// T with every switched-off category taken from the stored state.
PersistedDocumentState mergeDisabled(const PersistedDocumentState& next, const PersistedDocumentState& stored,
                                     const DocumentStatePersistenceSettings& s) {
  // A save replaces the whole entry, so without this step switching a category off would wipe what
  // was stored for it earlier.
  PersistedDocumentState out = next;
  if (!s.page()) out = out.withPageName(stored.pageName());
  if (!s.camera()) out = out.withCamera(stored.camera()).withPageCameras(stored.pageCameras());
  if (!s.locks()) out = out.withLocks(stored.locks());
  if (!s.tool()) out = out.withSelectedTool(stored.selectedTool());
  if (!s.navigator()) out = out.withNavigator(stored.navigator());
  if (!s.layers()) out = out.withLayers(stored.layers());
  if (!s.areas()) out = out.withAreaNavigator(stored.areaNavigator());
  if (!s.autoThumbnail()) out = out.withAutoThumbnail(stored.autoThumbnail());
  return out;
}

// Gives none for a missing, unparsable or unreadable entry alike, so one bad entry does not stop a
// load or a clean-up. Only a parse failure is recorded in unreadable, since only there are bytes
// left that are worth keeping aside.
QCoro::Task<std::optional<PersistedDocumentState>> readKey(std::shared_ptr<DocumentStateService::Store> store,
                                                           QString key, QSet<QString>* unreadable = nullptr) {
  try {
    auto reading = store->getFile(key);
    co_return co_await reading;
  } catch (const JsonReadError&) {
    logLine(LogLevel::Warning, QStringLiteral("Failed to parse document state at ") + key);
    if (unreadable) unreadable->insert(key);
  } catch (const FileSystemError&) {
    logLine(LogLevel::Warning, QStringLiteral("Failed to read document state at ") + key);
  }
  co_return std::nullopt;
}

// Over a WebDAV store the state goes straight into its cache and upload
// queue: the folder checks of the key store would ask the server.
QCoro::Task<> writeEntry(std::shared_ptr<DocumentStateService::Store> store, QString key,
                         PersistedDocumentState state) {
  if (const auto keys = std::dynamic_pointer_cast<KeyDirectoryFileSystem>(store->fileSystem())) {
    if (const auto remote = std::dynamic_pointer_cast<RemoteFileSystem>(keys->directory())) {
      auto writing = remote->updateFile(key, encodePersistedDocumentState(state));
      co_await writing;
      co_return;
    }
  }
  auto writing = store->updateFile(key, state);
  co_await writing;
}

// Folder stores list their keys as paths with a leading "/"; the keys the
// editor protects have none, and a mismatch would delete the open document's state.
QString bareKey(const QString& key) { return key.startsWith(QLatin1Char('/')) ? key.mid(1) : key; }

// Deletes by age first and then by number, and returns how many entries went. The caller must hold
// the store's lock. Entries that cannot be read are left in place and do not count towards the
// limit.
QCoro::Task<int> runCleanup(std::shared_ptr<DocumentStateService::Store> store,
                            DocumentStatePersistenceSettings settings, QDateTime now,
                            std::optional<QString> contentHash, std::optional<QString> pathKey) {
  auto initializing = store->initialize();
  co_await initializing;
  auto listing = store->getKeys();
  const QStringList keys = co_await listing;
  QStringList protectedKeys;
  if (contentHash) protectedKeys << bareKey(documentStateContentKey(*contentHash));
  if (pathKey) protectedKeys << bareKey(*pathKey);

  std::vector<std::pair<QString, PersistedDocumentState>> entries;
  for (const QString& key : keys) {
    auto reading = readKey(store, key);
    std::optional<PersistedDocumentState> state = co_await reading;
    if (state) entries.emplace_back(key, std::move(*state));
  }

  int removed = 0;
  // A setting of zero or less counts as one day, so a bad value cannot make the cutoff reach now
  // or the future.
  const QDateTime cutoff = now.addDays(-std::max<std::int64_t>(1, settings.maxAgeDays()));
  std::vector<std::pair<QString, QDateTime>> kept;
  for (const auto& entry : entries) {
    // Protected entries skip both passes and take no place in the limit: with a limit of 100 and
    // two protected entries, 102 may remain.
    if (protectedKeys.contains(bareKey(entry.first))) continue;
    const std::optional<QDateTime>& updated = entry.second.updatedAt();
    if (updated && *updated < cutoff) {
      auto deleting = store->deleteFile(entry.first);
      co_await deleting;
      ++removed;
    } else {
      // An entry without a time is not removed for its age, but the epoch sorts it as the oldest,
      // so it goes first when there are too many.
      kept.emplace_back(entry.first, updated ? *updated : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    }
  }
  const std::size_t limit = static_cast<std::size_t>(std::max<std::int64_t>(1, settings.maxEntries()));
  if (kept.size() > limit) {
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    // After the sort the oldest stand in front: with 103 kept and a limit of 100, the entries 0 to
    // 2 are deleted.
    const std::size_t excess = kept.size() - limit;
    for (std::size_t i = 0; i < excess; ++i) {
      auto deleting = store->deleteFile(kept[i].first);
      co_await deleting;
      ++removed;
    }
  }
  co_return removed;
}

}  // namespace

// Shared with a running automatic clean-up, which may outlive the service.
struct DocumentStateService::Schedule {
  // Set as soon as a clean-up is queued and cleared only when it ends, so it also covers the wait
  // for the lock, when running is still false.
  bool pending = false;
  bool running = false;
  std::optional<QDateTime> lastCleanup;
};

// Without a lock in the options the service makes its own, which orders only its own work.
// Services over the same store must be given the same lock.
DocumentStateService::DocumentStateService(std::shared_ptr<Store> store, SettingsFunction settings, Options options)
    : store_(std::move(store)),
      settings_(std::move(settings)),
      options_(std::move(options)),
      lock_(options_.lock ? options_.lock : std::make_shared<AsyncMutex>()),
      schedule_(std::make_shared<Schedule>()) {
  if (!options_.now) options_.now = [] { return QDateTime::currentDateTimeUtc(); };
}

// Tells a clean-up still waiting for the lock not to start; one that has already started runs to
// its end on what it shares.
DocumentStateService::~DocumentStateService() { *alive_ = false; }

QDateTime DocumentStateService::now() const { return options_.now(); }

bool DocumentStateService::persistCamera() const {
  const DocumentStatePersistenceSettings s = settings_();
  return s.enabled() && s.camera();
}

bool DocumentStateService::cleanupPending() const { return schedule_->pending; }

// The loading counterpart of mergeDisabled: a switched-off category is returned with its default
// instead of its stored value. The entry in the store is not changed.
PersistedDocumentState DocumentStateService::applySettings(const PersistedDocumentState& stored,
                                                           const DocumentStatePersistenceSettings& s) {
  PersistedDocumentState out = stored;
  if (!s.page()) out = out.withPageName(std::nullopt);
  if (!s.camera()) {
    out = out.withCamera(PersistedCameraState()).withPageCameras({});
  } else {
    std::vector<std::pair<QString, PersistedCameraState>> cameras;
    // The current camera is filed under its page together with the other pages' cameras: page A
    // with camera 1 and a stored B with camera 2 give A and B in one map. The name comes from
    // stored and not from out, so this also works when the page category is off.
    if (stored.pageName()) cameras.emplace_back(*stored.pageName(), stored.camera());
    for (const auto& entry : stored.pageCameras()) cameras.push_back(entry);
    out = out.withPageCameras(Map<PersistedCameraState>(std::move(cameras)));
  }
  // The locks fall back to defaults taken from the settings, unlike the other categories, which
  // fall back to empty or false values.
  if (!s.locks()) out = out.withLocks(s.defaultLocks());
  if (!s.tool()) out = out.withSelectedTool(PersistedToolSelection());
  if (!s.navigator()) out = out.withNavigator(PersistedNavigatorState());
  if (!s.layers()) out = out.withLayers(PersistedLayerState());
  if (!s.areas()) out = out.withAreaNavigator(PersistedAreaNavigatorState());
  if (!s.autoThumbnail()) out = out.withAutoThumbnail(false);
  return out;
}

QCoro::Task<std::optional<PersistedDocumentState>> DocumentStateService::readOrNull(QString key) {
  return readKey(store_, std::move(key), &unreadable_);
}

// From here on load, save and the moving of states return early for the life of this service, as
// nothing here clears the flag. The log line and the message are therefore given once.
void DocumentStateService::markUnavailable(const std::exception& error) {
  if (unavailable_) return;
  unavailable_ = true;
  logLine(LogLevel::Warning, QStringLiteral("View states cannot be kept in this store"),
          QString::fromUtf8(error.what()));
  tellUnkept(error);
}

void DocumentStateService::tellUnkept(const std::exception& error) {
  // Shared by a store that cannot be used and a single failed write, so the user hears of only one
  // of them.
  if (toldUnkept_) return;
  toldUnkept_ = true;
  if (options_.tell) {
    options_.tell(QStringLiteral("The view of this note (its page, camera and tool) will not be kept: %1")
                      .arg(QString::fromUtf8(error.what())));
  }
}

// Copies the raw bytes of an entry that could not be parsed to its key plus ".damaged", going
// below the typed store, which would fail on them again. It has to run before the key is
// overwritten or deleted. Keys not in unreadable_ return at once without touching the store.
QCoro::Task<> DocumentStateService::setAside(QString key) {
  if (!unreadable_.remove(key)) co_return;
  auto reading = store_->fileSystem()->getFile(key);
  const std::optional<QByteArray> bytes = co_await reading;
  if (!bytes) co_return;
  auto writing = store_->fileSystem()->updateFile(key + QStringLiteral(".damaged"), *bytes);
  co_await writing;
  logLine(LogLevel::Warning, QStringLiteral("A document state that could not be read was kept aside"),
          key + QStringLiteral(".damaged"));
}

QCoro::Task<std::optional<PersistedDocumentState>> DocumentStateService::load(bool contentKnown,
                                                                              std::optional<QString> contentHash,
                                                                              std::optional<QString> pathKey) {
  // A hash is used only when the caller says that the content is known; with no path key either,
  // there is nothing to look up and the lock is not taken.
  const bool byContent = contentKnown && contentHash;
  if (!pathKey && !byContent) co_return std::nullopt;
  auto locking = lock_->lock();
  AsyncMutexLock held = co_await locking;
  const DocumentStatePersistenceSettings settings = settings_();
  if (!settings.enabled() || unavailable_) co_return std::nullopt;
  // The set grows only for a key not yet in it, so loading the same damaged entry again does not
  // repeat the message. If the path entry is damaged but the content entry is found, load returns
  // before the message.
  const std::size_t unreadableBefore = unreadable_.size();
  try {
    auto initializing = store_->initialize();
    co_await initializing;
    if (pathKey) {
      auto reading = readOrNull(*pathKey);
      if (std::optional<PersistedDocumentState> found = co_await reading) co_return applySettings(*found, settings);
    }
    if (byContent) {
      auto reading = readOrNull(documentStateContentKey(*contentHash));
      if (std::optional<PersistedDocumentState> found = co_await reading) co_return applySettings(*found, settings);
    }
  } catch (const NetworkException&) {
    logLine(LogLevel::Warning, QStringLiteral("Failed to load document state"));
  } catch (const FileSystemError& error) {
    // A folder that cannot be made (a read-only data folder) still lets the note open.
    markUnavailable(error);
  }
  if (std::size_t(unreadable_.size()) > unreadableBefore && options_.tell) {
    options_.tell(
        QStringLiteral("The remembered view of this note could not be read; it opens with the default view and the old "
                       "one is kept aside."));
  }
  co_return std::nullopt;
}

// Brings one entry from its previous key to its next one; save calls it once for the path and once
// for the content. No next key means delete, equal keys without force mean nothing to do, and no
// previous key means a plain write. Going from a to b, both are set aside if damaged, b is written
// and then a is deleted. The caller holds the lock.
QCoro::Task<> DocumentStateService::updateEntry(std::optional<QString> previous, std::optional<QString> next,
                                                const PersistedDocumentState& state, bool force,
                                                const DocumentStatePersistenceSettings& settings) {
  if (!previous && !next) co_return;
  if (previous == next && !force) co_return;
  if (!next) {
    auto settingAside = setAside(*previous);
    co_await settingAside;
    auto deleting = store_->deleteFile(*previous);
    co_await deleting;
    co_return;
  }
  PersistedDocumentState written = state;
  auto settingAside = setAside(*next);
  co_await settingAside;
  if (previous && *previous != *next) {
    auto settingAsidePrevious = setAside(*previous);
    co_await settingAsidePrevious;
  }
  if (!allOn(settings)) {
    // The values of switched-off categories still lie under the previous key when the entry moves,
    // so they are read from there before it is deleted.
    auto reading = readKey(store_, previous ? *previous : *next);
    if (std::optional<PersistedDocumentState> stored = co_await reading) {
      written = mergeDisabled(state, *stored, settings);
    }
  }
  auto writing = writeEntry(store_, *next, written);
  co_await writing;
  // The old entry goes only after the new one is written, so a failed write leaves it in place.
  if (previous && *previous != *next) {
    auto deleting = store_->deleteFile(*previous);
    co_await deleting;
  }
}

// Returns without an error when no key is given, when saving is switched off or when the store is
// marked unavailable. A write that fails is passed on to the caller.
QCoro::Task<> DocumentStateService::save(PersistedDocumentState state, std::optional<QString> pathKey, bool force,
                                         SaveKeys keys) {
  if (!pathKey && !keys.contentKey && !keys.previousContentKey && !keys.previousPathKey) co_return;
  auto locking = lock_->lock();
  AsyncMutexLock held = co_await locking;
  const DocumentStatePersistenceSettings settings = settings_();
  if (!settings.enabled() || unavailable_) co_return;
  try {
    auto initializing = store_->initialize();
    co_await initializing;
  } catch (const NetworkException&) {
    // A WebDAV store writes into its cache and queues the upload; an
    // offline editor still keeps its view state.
    if (!options_.remoteStore) throw;
  } catch (const FileSystemError& error) {
    // A folder that cannot be made keeps no view state; the document's own
    // save goes on without it.
    markUnavailable(error);
    co_return;
  }
  try {
    auto paths = updateEntry(keys.previousPathKey, pathKey, state, force, settings);
    co_await paths;
    auto contents = updateEntry(keys.previousContentKey, keys.contentKey, state, force, settings);
    co_await contents;
  } catch (const FileSystemError& error) {
    // An entry that cannot be written now may be later: the caller tries
    // again, and the user hears of it once.
    tellUnkept(error);
    throw;
  }
  // The clean-up needs the same lock, so it is released here and not at the end of the coroutine.
  // The hash and path of the saved state go along to protect its entries from being deleted.
  held.unlock();
  scheduleCleanupAfterSave(state.contentHash(), state.pathKey());
}

// A stored state with the key it was read from, which is needed to delete it, and the place that
// key names, which is needed to work out its new key.
struct DocumentStateService::PlacedState {
  QString key;
  QString place;
  PersistedDocumentState state;
};

// Hands the held lock to the caller, who must keep the result alive for as long as it uses the
// store. None means that the store is unavailable; an error while initializing is thrown.
QCoro::Task<std::optional<AsyncMutexLock>> DocumentStateService::lockedStore() {
  auto locking = lock_->lock();
  AsyncMutexLock held = co_await locking;
  if (unavailable_) co_return std::nullopt;
  auto initializing = store_->initialize();
  co_await initializing;
  co_return std::move(held);
}

QCoro::Task<std::vector<DocumentStateService::PlacedState>> DocumentStateService::readPathStates(AssetLocation at,
                                                                                                 bool directory) {
  std::vector<PlacedState> found;
  auto opening = lockedStore();
  const std::optional<AsyncMutexLock> held = co_await opening;
  if (!held) co_return found;
  const QString place = documentStatePlace(at, options_.remoteStore);
  QStringList keys{documentStatePathKeyOfPlace(place)};
  if (directory) {
    // A folder's documents each have a key of their own, found by the place it names.
    auto listing = store_->getKeys();
    const QStringList stored = co_await listing;
    keys.clear();
    for (const QString& key : stored) {
      const std::optional<QString> named = documentStatePlaceOfKey(key);
      // The added slash keeps neighbours out: for the place notes, notes/a matches but notes2/a
      // does not.
      if (named && (*named == place || named->startsWith(place + u'/'))) keys << bareKey(key);
    }
  }
  for (const QString& key : keys) {
    auto reading = readKey(store_, key);
    // An entry that cannot be read is left out of the result, so movePathStates neither moves nor
    // deletes it.
    if (std::optional<PersistedDocumentState> state = co_await reading)
      found.push_back({key, documentStatePlaceOfKey(key).value_or(place), std::move(*state)});
  }
  co_return found;
}

QCoro::Task<bool> DocumentStateService::writePathStates(std::vector<PlacedState> states, QString fromPlace,
                                                        AssetLocation to) {
  auto opening = lockedStore();
  const std::optional<AsyncMutexLock> held = co_await opening;
  if (!held) co_return false;
  const QString toPlace = documentStatePlace(to, options_.remoteStore);
  for (const PlacedState& placed : states) {
    // Swaps the leading part of the place: with fromPlace a/b and toPlace x, the state at a/b/c
    // goes to x/c, and the one at a/b itself goes to x.
    const QString place = toPlace + placed.place.mid(fromPlace.size());
    auto writing = writeEntry(store_, documentStatePathKeyOfPlace(place), placed.state);
    co_await writing;
  }
  co_return true;
}

QCoro::Task<> DocumentStateService::deleteKeys(QStringList keys) {
  auto locking = lock_->lock();
  AsyncMutexLock held = co_await locking;
  for (const QString& key : keys) {
    auto deleting = store_->deleteFile(key);
    co_await deleting;
  }
}

// Reads, writes and deletes in three steps that each take and release a lock of their own, so the
// locks of the source and the target are not held together. Without a new location the states are
// only deleted. Returns the number of states moved or deleted, and 0 when none were found, the
// target keeps none or both places are the same.
QCoro::Task<int> DocumentStateService::movePathStates(AssetLocation from, std::optional<AssetLocation> to,
                                                      bool directory, DocumentStateService* target) {
  DocumentStateService& into = target ? *target : *this;
  auto reading = readPathStates(from, directory);
  std::vector<PlacedState> states = co_await reading;
  if (states.empty()) co_return 0;
  QStringList old;
  for (const PlacedState& placed : states) old << placed.key;
  // Written where they go before they leave, so a failed write (or a store
  // that keeps nothing) loses none.
  if (to) {
    // The old place is worked out with this service's own store kind, since into may be of the
    // other kind and applies its own to the new location.
    auto writing = into.writePathStates(states, documentStatePlace(from, options_.remoteStore), *to);
    if (!co_await writing) co_return 0;
    // A move onto itself keeps what it wrote.
    if (&into == this &&
        documentStatePlace(*to, options_.remoteStore) == documentStatePlace(from, options_.remoteStore))
      co_return 0;
  }
  auto deleting = deleteKeys(old);
  co_await deleting;
  co_return int(states.size());
}

// Runs on request whatever the schedule says, also for a remote store, and leaves the time of the
// last automatic clean-up as it was.
QCoro::Task<int> DocumentStateService::cleanup(std::optional<QString> contentHash, std::optional<QString> pathKey) {
  auto locking = lock_->lock();
  AsyncMutexLock held = co_await locking;
  auto cleaning = runCleanup(store_, settings_(), now(), std::move(contentHash), std::move(pathKey));
  co_return co_await cleaning;
}

namespace {

// Holds only what it shares, so the service may go while it waits.
QCoro::Task<> cleanupAfterSave(std::shared_ptr<DocumentStateService::Store> store,
                               DocumentStateService::SettingsFunction settings, DocumentStateService::Clock clock,
                               std::shared_ptr<AsyncMutex> lock, std::shared_ptr<bool> alive,
                               std::function<void(bool running, std::optional<QDateTime> finished)> mark,
                               std::optional<QString> contentHash, std::optional<QString> pathKey) {
  auto locking = lock->lock();
  AsyncMutexLock held = co_await locking;
  // Checked after the wait, because the service may have gone in the meantime; from here on only
  // shared or copied values are used.
  if (!*alive) co_return;
  mark(true, std::nullopt);
  try {
    auto cleaning = runCleanup(store, settings(), clock(), std::move(contentHash), std::move(pathKey));
    co_await cleaning;
  } catch (...) {
    // Clears the flags without a finishing time, so a failed clean-up does not start the hour and
    // the next save may try again.
    mark(false, std::nullopt);
    throw;
  }
  mark(false, clock());
}

}  // namespace

void DocumentStateService::scheduleCleanupAfterSave(std::optional<QString> contentHash,
                                                    std::optional<QString> pathKey) {
  Schedule& schedule = *schedule_;
  if (options_.remoteStore || schedule.pending || schedule.running) return;
  if (schedule.lastCleanup && schedule.lastCleanup->msecsTo(now()) < kCleanupIntervalMs) return;
  // Set before the task is started, so further saves do not queue a second clean-up while the
  // first waits for the lock.
  schedule.pending = true;
  std::shared_ptr<Schedule> shared = schedule_;
  // Holds the schedule by shared pointer and not the service, so it can still be called after the
  // service is gone.
  auto mark = [shared](bool running, std::optional<QDateTime> finished) {
    shared->running = running;
    if (finished) shared->lastCleanup = finished;
    if (!running) shared->pending = false;
  };
  detach(cleanupAfterSave(store_, settings_, options_.now, lock_, alive_, std::move(mark), std::move(contentHash),
                          std::move(pathKey)),
         QStringLiteral("Cleaning up document states"));
}

}  // namespace quillet

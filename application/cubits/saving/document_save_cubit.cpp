/*
 * Saves the open document and shows the progress and outcome in the cubit's state. A save request
 * first checks whether anything needs writing and may wait out the autosave delay; it then spawns
 * a write that takes the lock, plans the target, and sends whole bytes to a remote store or
 * streams into a local one. The result or the exception returns to the caller through a completer.
 * State can change at each wait, so closing, pending delays and the saved state are checked again
 * after them.
 */
#include <application/cubits/saving/document_save_cubit.h>

#include <application/bloc/collaboration_channel.h>
#include <application/cubits/saving/digesting_device.h>
#include <application/cubits/saving/save_plan.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/services/quillet_file_system.h>
#include <async_state/async/detach.h>
#include <async_state/core/failure.h>
#include <async_state/core/log_sink.h>
#include <async_state/time/scheduler.h>
#include <async_state/workers/workers.h>
#include <quillet_api/helpers/asset_file_type.h>
#include <quillet_api/helpers/note_transfer.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/document/note_file.h>
#include <quillet_api/models/state/document_state_keys.h>
#include <application/services/typed_file_systems.h>
#include <tov_file_system/remote/network_exception.h>
#include <tov_file_system_api/names/file_names.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <tuple>
#include <utility>

namespace quillet {

namespace {

// The result of a save that put nothing into storage.
AssetLocation emptyLocation() { return AssetLocation({.path = QString()}); }

// A WebDAV store writes into its cache and queues the upload; the server is
// needed only when the queue runs, so an offline save still keeps the edits.
QCoro::Task<> initializeSaveStore(std::shared_ptr<QuilletFileSystem::DocumentSystem> store, bool remote) {
  try {
    auto initializing = store->initialize();
    co_await initializing;
  } catch (const NetworkException&) {
    // For a remote store just the network failure is swallowed; other exceptions pass through and
    // fail the save.
    if (!remote) throw;
  }
}

// Through the store's values: its creation hook encrypts new files for a
// connection that asks for it. The location written to.
QCoro::Task<AssetLocation> writeRemoteDocument(std::shared_ptr<QuilletFileSystem::DocumentSystem> store, SavePlan plan,
                                               NoteFile file, NoteData data) {
  // The created file's own location is returned, as the store settles it; an update returns the
  // planned target unchanged.
  switch (plan.write) {
    case SavePlan::Write::createNew: {
      auto creating = store->createFileWithName(std::move(file), data.name(), plan.newFile);
      co_return (co_await creating).location();
    }
    case SavePlan::Write::createAt: {
      auto creating = store->createFile(plan.target.path(), std::move(file));
      co_return (co_await creating).location();
    }
    // A remote store has no separate way to write in place, so this is treated as an update.
    case SavePlan::Write::inPlace:
    case SavePlan::Write::update: break;
  }
  auto writing = store->updateFile(plan.target.path(), std::move(file));
  co_await writing;
  co_return plan.target;
}

// Into a local file the document goes as it is made, on the store's worker,
// and its content key comes from the bytes as they pass (the creation hook
// changes nothing for local stores). The location written to and the key.
QCoro::Task<std::pair<AssetLocation, QString>> writeLocalDocumentStreamed(
    std::shared_ptr<QuilletFileSystem::DocumentSystem> store, SavePlan plan, NoteData data) {
  // Shared between this coroutine and the writer, which fills it on the store's worker. It may be
  // read once the awaited write has ended.
  auto digest = std::make_shared<QString>();
  // The document and the form are captured by value, so the writer does not depend on this
  // coroutine's variables.
  StreamWriter write = [data, textForm = plan.textForm, digest](QIODevice& out) {
    DigestingDevice digesting(out);
    if (textForm) {
      // The text form is built whole and then written; the other form is exported piece by piece.
      digesting.write(toFile(data, true).data());
    } else {
      data.exportTo(digesting);
    }
    *digest = digesting.digest();
  };
  AssetLocation target = plan.target;
  switch (plan.write) {
    case SavePlan::Write::inPlace: {
      auto writing = store->saveAbsoluteStreamed(target.path(), std::move(write));
      co_await writing;
      break;
    }
    case SavePlan::Write::createNew: {
      auto creating =
          store->createFileStreamed(store->convertNameToFileSystem(data.name(), plan.newFile), std::move(write));
      target = (co_await creating).location();
      break;
    }
    case SavePlan::Write::createAt: {
      auto creating = store->createFileStreamed(target.path(), std::move(write));
      target = (co_await creating).location();
      break;
    }
    case SavePlan::Write::update: {
      auto writing = store->updateFileStreamed(target.path(), std::move(write));
      co_await writing;
      break;
    }
  }
  co_return std::pair{target, *digest};
}

}  // namespace

SaveConnectionError::SaveConnectionError(const QString& identifier)
    : std::logic_error(QStringLiteral("Storage connection \"%1\" is unavailable").arg(identifier).toStdString()) {}

// The file system may be null; a save that gets as far as writing then throws.
DocumentSaveCubit::DocumentSaveCubit(SettingsCubit& settings, std::shared_ptr<QuilletFileSystem> fileSystem,
                                     Scheduler& scheduler, Workers& workers, DocumentSaveState initial,
                                     std::optional<QString> initialDirectory)
    : settings_(settings),
      fileSystem_(std::move(fileSystem)),
      scheduler_(scheduler),
      workers_(workers),
      initialDirectory_(std::move(initialDirectory)),
      holder_(std::move(initial)) {}

// Applies the fields that are set to one copy and emits once, so listeners see no half-made state.
// With keepRead, a document in absoluteRead stays there even if the change says unsaved, while its
// location is still updated.
void DocumentSaveCubit::setSaveState(StateChange change) {
  DocumentSaveState next = state();
  if (change.saved && !(change.keepRead && next.saved() == SaveState::absoluteRead)) {
    next = next.withSaved(*change.saved);
  }
  if (change.location) next = next.withLocation(*change.location);
  if (change.isCreating) next = next.withIsCreating(*change.isCreating);
  holder_.emitState(std::move(next));
}

// The holder closes first, so saves woken below find the cubit closed and write nothing.
void DocumentSaveCubit::close() {
  holder_.close();
  // Taken out of the member before any waiter resumes, so the loop does not run over a list that
  // others can change.
  std::list<Delay> waiting = std::move(delays_);
  delays_.clear();
  for (Delay& delay : waiting) {
    // The timer must be cancelled before its waiter is released: its callback would erase the
    // entry from a list that no longer holds it.
    delay.timer.cancel();
    delay.ended.complete();
  }
}

QCoro::Task<> DocumentSaveCubit::waitForDelay(Duration delay) {
  // List iterators stay valid while other delays come and go, so the timer's callback can hold
  // this one.
  const auto entry = delays_.emplace(delays_.end());
  // A copy, because the entry is erased before the wait below ends.
  const Completer<> ended = entry->ended;
  entry->timer = scheduler_.start(delay, [this, entry] {
    // Copied out before the erase destroys the entry, and completed last, once the list is in
    // order again.
    Completer<> done = entry->ended;
    delays_.erase(entry);
    done.complete();
  });
  auto waiting = ended.wait();
  co_await waiting;
}

void DocumentSaveCubit::setDelayed(bool delayed) { holder_.emitState(state().withIsSaveDelayed(delayed)); }

void DocumentSaveCubit::changeFullScreen(bool fullScreen) { holder_.emitState(state().withFullScreen(fullScreen)); }

// The first rule that fits decides. The setting switched off beats everything, and a collaboration
// session then allows autosave even for a document without a file.
bool DocumentSaveCubit::hasAutosave(const CollaborationChannel* collaboration) const {
  const QuilletSettings& settings = settings_.state();
  if (!settings.autosave()) return false;
  if (collaboration && collaboration->inSession()) return true;
  const DocumentSaveState& current = state();
  if (current.embedding() && !current.embedding()->save()) return true;
  const AssetLocation& location = current.location();
  if (location.absolute() || current.saved() == SaveState::absoluteRead) {
    // A document in absoluteRead whose location is not absolute never autosaves; an absolute one
    // does if it is a document location.
    if (!(location.absolute() && isDocumentLocation(location))) return false;
  }
  // An empty path passes: the document has no file yet, and a save can create one.
  if (!location.path().isEmpty() && !isDocumentLocation(location)) return false;
  if (location.remote().isEmpty()) return true;
  // Without this connection a save would throw, so autosave is not offered.
  return settings.getRemote(location.remote()).has_value();
}

// A new location, a name or force always asks for a write. The saving state does not count as
// nothing to write, so a request during a running save goes on to the lock and is judged again
// there.
bool DocumentSaveCubit::nothingToWrite(const SaveOptions& options) const {
  const SaveState saved = state().saved();
  return !options.location && !options.name && !options.force &&
         (saved == SaveState::saved || saved == SaveState::absoluteRead);
}

// The hash is taken from the very bytes that get written, so the two cannot drift apart.
EncodedDocument DocumentSaveCubit::toFileWithContentHash(const NoteData& data, bool textForm) {
  const NoteFile file = toFile(data, textForm);
  return EncodedDocument{file.data(), documentStateContentHash(file.data())};
}

QCoro::Task<AssetLocation> DocumentSaveCubit::save(DocumentSource document, const CollaborationChannel* collaboration,
                                                   SaveSessionStore* session, SaveOptions options) {
  // Even with no file to write, the session store gets its chance to save.
  if (nothingToWrite(options)) {
    if (session) {
      auto storing = session->saveNow();
      co_await storing;
    }
    co_return state().location();
  }
  // A joined document is the host's: nothing writes it on its own or over
  // a file of this machine; a save the user asks for keeps a new copy of it
  // here (the caller says so).
  if (collaboration && collaboration->isClient() &&
      (options.isAutosave || !state().location().path().isEmpty()))
    co_return emptyLocation();
  // One waiting autosave is enough: the document is fetched through its source when the write
  // begins, so it includes edits made during the wait.
  if (options.isAutosave && state().isSaveDelayed()) co_return state().location();
  if (options.isAutosave && (settings_.state().delayedAutosave() || options.editInProgress)) {
    setDelayed(true);
    // An edit in progress waits at least a second: a setting of 0 gives 1, a setting of 5 stays 5.
    // Without such an edit, 0 means no added wait and negative values are raised to 0.
    const std::int64_t seconds =
        std::max<std::int64_t>(options.editInProgress ? 1 : 0, settings_.state().autosaveDelaySeconds());
    auto waiting = waitForDelay(std::chrono::seconds(seconds));
    co_await waiting;
    // A save that started writing meanwhile cleared the flag and took these edits along.
    if (isClosed() || !state().isSaveDelayed()) co_return state().location();
  }
  // The holder owns the write: closing it waits for the write to end, so
  // none resumes after its holder, the settings or the stores are gone.
  Completer<AssetLocation> done;
  saves_.spawn(write(std::move(document), session, std::move(options), done), QStringLiteral("save"));
  auto waiting = done.wait();
  co_return co_await waiting;
}

// Exceptions go to the waiting caller through the completer and do not leave this task. The lock
// is held until the save has ended, so writes run one after another.
QCoro::Task<> DocumentSaveCubit::write(DocumentSource document, SaveSessionStore* session, SaveOptions options,
                                       Completer<AssetLocation> done) {
  try {
    auto locking = lock_.lock();
    AsyncMutexLock held = co_await locking;
    auto saving = saveLocked(std::move(document), session, std::move(options));
    done.complete(co_await saving);
  } catch (...) {
    done.fail(std::current_exception());
  }
}

QCoro::Task<AssetLocation> DocumentSaveCubit::saveLocked(DocumentSource source, SaveSessionStore* session,
                                                         SaveOptions options) {
  // Asked again under the lock, since the save before this one may have done the work: of two
  // requests queued on an unsaved document, the second ends here unless new edits came in.
  if (nothingToWrite(options)) {
    if (session) {
      auto storing = session->saveNow();
      co_await storing;
    }
    co_return state().location();
  }
  // Read now because the state becomes saving below; the plan and the failure report both need the
  // earlier answer.
  const bool wasRead = state().saved() == SaveState::absoluteRead;
  // saving cannot be current here: only a save under the lock sets it.
  const SaveState before = state().saved();

  // A requested location decides the store, otherwise the current one does. An empty remote means
  // local, and an unknown one throws before the state is touched.
  const QString remote = (options.location ? *options.location : state().location()).remote();
  std::optional<ExternalStorage> connection = settings_.state().getRemote(remote);
  if (!remote.isEmpty() && !connection) throw SaveConnectionError(remote);
  const SavePlan plan = planSave({.current = state().location(),
                                  .requested = options.location,
                                  .wasRead = wasRead,
                                  .connection = connection,
                                  .initialDirectory = initialDirectory_});
  AssetLocation target = plan.target;
  // Runs before the document is fetched, so whatever it settles is part of what gets written.
  if (beforeWrite_) {
    auto settling = beforeWrite_();
    co_await settling;
    if (isClosed()) co_return target;
  }
  // Fetched here and not when the save was asked for, to write the latest edits. A missing
  // document or file system throws while the state is still as it was.
  const DocumentStatePtr document = source ? source() : nullptr;
  if (!document || !fileSystem_) throw std::logic_error("The document has no file system");
  const std::shared_ptr<QuilletFileSystem::DocumentSystem> store = fileSystem_->buildDocumentSystem(connection);
  if (isClosed()) co_return target;

  setSaveState({.saved = SaveState::saving});
  // Tells an autosave still in its delay to give up. Nothing is awaited between fetching the
  // document and this line, so no edit can fall between the two.
  setDelayed(false);

  // Tells a failed write from a failure after the bytes were stored.
  bool written = false;
  std::exception_ptr failure;
  try {
    auto reading = document->saveData(&workers_);
    std::optional<NoteData> data = co_await reading;
    // The new name goes into the copy being written.
    if (data && options.name) data = data->setName(options.name);
    if (isClosed()) co_return target;
    if (!data || state().embedding()) {
      // Nothing reached storage: the document keeps the state it had (an
      // embedded one reaches its host another way and stays unsaved here).
      if (state().saved() == SaveState::saving) setSaveState({.saved = before});
      co_return emptyLocation();
    }

    EncodedDocument encoded;
    if (plan.remote) {
      // A remote store sends bytes, so it gets them whole, made in a worker.
      auto encoding =
          workers_.run([copy = *data, textForm = plan.textForm] { return toFileWithContentHash(copy, textForm); });
      encoded = co_await encoding;
    }

    auto initializing = initializeSaveStore(store, plan.remote);
    co_await initializing;
    if (plan.remote) {
      auto writing = writeRemoteDocument(store, plan, NoteFile(encoded.bytes), *data);
      target = co_await writing;
    } else {
      auto writing = writeLocalDocumentStreamed(store, plan, *data);
      // Here the content key comes from the stream, and the encoded bytes stay empty.
      std::tie(target, encoded.contentHash) = co_await writing;
    }
    // Set before reporting, which can throw too, for instance from the session store.
    written = true;
    fileSystem_->reportDocumentWritten();
    auto reporting = reportSaved(target, plan.remote, encoded.contentHash, session);
    co_await reporting;
    co_return target;
  } catch (...) {
    failure = std::current_exception();
  }
  // A read document goes back to absoluteRead if the write failed, but becomes unsaved if the
  // failure came after it. The exception is passed on even when the cubit has closed.
  if (!isClosed()) reportFailure(failure, wasRead && !written);
  std::rethrow_exception(failure);
}

QCoro::Task<> DocumentSaveCubit::reportSaved(AssetLocation target, bool remote, QString contentHash,
                                             SaveSessionStore* session) {
  if (isClosed()) co_return;
  // The new location is shown at once, while the state is still saving; saved follows after the
  // session store has finished.
  setSaveState({.location = target});
  // Not waited for, so the save does not depend on how long the recent list takes.
  detach(settings_.addRecentHistory(target), QStringLiteral("Adding a recent file"));
  if (session) {
    auto storing = session->saveNow(documentStatePathKeyOrNull(target, remote), contentHash);
    co_await storing;
  }
  if (isClosed()) co_return;
  // An edit during the write has replaced saving with another state, such as unsaved, and that
  // must stay, as the file lacks the edit. If it is still saving, it becomes saved.
  const SaveState now = state().saved();
  setSaveState({.saved = now == SaveState::saving ? SaveState::saved : now, .location = target});
  // Clears the message of an earlier failed save.
  holder_.emitState(state().withFailure(std::nullopt));
}

void DocumentSaveCubit::reportFailure(const std::exception_ptr& failure, bool stillRead) {
  setSaveState({.saved = stillRead ? SaveState::absoluteRead : SaveState::unsaved});
  holder_.emitState(state().withFailure(describeException(failure)));
  // Logs the text read back from the state, so it must follow the line that sets it.
  logLine(LogLevel::Error, QStringLiteral("Saving the document failed"), *state().failure());
}

// Waits for spawned writes; a save still in its autosave delay has not been spawned and is not
// waited for.
QCoro::Task<> DocumentSaveCubit::idle() {
  auto waiting = saves_.waitIdle();
  co_await waiting;
}

}  // namespace quillet

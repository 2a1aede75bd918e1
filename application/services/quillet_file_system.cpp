/*
 * Builds and caches the stores for documents, templates, packs, view states and backups by kind
 * and connection, and runs the pack and document operations on top of them. A build method looks
 * up the connection's identifier in the map of its kind and creates the store on a miss. The hooks
 * inside the stores share a Context, through which they read the settings at the time of the call.
 * onSettings compares each new settings state with the last one and drops the stores whose record
 * changed, so the next build call makes new ones. The free functions at the end load and rename
 * documents through such a store.
 */
#include <application/services/quillet_file_system.h>

#include <application/services/document_references.h>
#include <application/services/pack_writes.h>

#include <application/cubits/settings/settings_cubit.h>
#include <application/models/document_defaults.h>
#include <application/api/credentials/connection_encryption.h>
#include <application/api/save/template_file_name.h>
#include <quillet_api/converter/note_data_migrator.h>
#include <quillet_api/helpers/pack_items.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_file.h>
#include <quillet_api/archive/zip_archive.h>
#include <quillet_api/models/pack/pack_asset_location.h>
#include <quillet_api/models/pack/pack_item.h>
#include <quillet_api/models/state/persisted_document_state.h>
#include <quillet_api/models/text/text_style_sheet.h>
#include <quillet_api/models/pack/color_palette.h>
#include <record_kit/core/errors.h>
#include <tov_file_system/api/mock_file_system.h>
#include <tov_file_system/api/mock_key_file_system.h>
#include <application/services/typed_file_systems.h>
#include <tov_file_system/models/password_storage.h>
#include <tov_file_system/models/storage_directories.h>
#include <tov_file_system_api/location/universal_path.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace quillet {

// Explicit instantiation generates all ordinary members of these templates here, so each of them
// must compile for its type even if nobody calls it.
template class GeneralDirectoryFileSystem<NoteFile>;
template class TypedDirectoryFileSystem<NoteFile>;
template class GeneralKeyFileSystem<NoteData>;
template class TypedKeyFileSystem<NoteData>;
template class GeneralKeyFileSystem<PersistedDocumentState>;
template class TypedKeyFileSystem<PersistedDocumentState>;

namespace {

const QString kDisabled = QStringLiteral("This storage directory is disabled");

// Takes the text by value so that the coroutine frame owns it, whatever happens to the caller's
// string before the task is awaited.
QCoro::Task<QString> readyText(QString text) { co_return text; }

// A kind that the connection switched off: lists and reads nothing, refuses every write.
class DisabledDocumentFileSystem final : public QuilletFileSystem::DocumentSystem {
 public:
  // Reads go to an empty mock store, so listing works and finds nothing. The overrides below
  // replace the writing calls.
  explicit DisabledDocumentFileSystem(FileSystemConfig config)
      : QuilletFileSystem::DocumentSystem(config, disabledCodec(), std::make_shared<MockFileSystem>(config)) {}

  // These bodies contain no co_await or co_return, so they are plain functions: the error leaves
  // the call itself and not the returned task. A caller that wants to catch it must have the call
  // inside its try block, not just the co_await.
  QCoro::Task<> updateFile(QString, NoteFile, WriteOptions = {}) override { throw StorageStateError(kDisabled); }
  QCoro::Task<File> createFile(QString, NoteFile) override { throw StorageStateError(kDisabled); }
  QCoro::Task<Directory> createDirectory(QString, WriteOptions = {}) override { throw StorageStateError(kDisabled); }
  QCoro::Task<Snapshot> moveAsset(QString, QString) override { throw StorageStateError(kDisabled); }
  QCoro::Task<> saveAbsolute(QString, QByteArray) override { throw StorageStateError(kDisabled); }
  QCoro::Task<> updateFileStreamed(QString, StreamWriter, WriteOptions = {}) override {
    throw StorageStateError(kDisabled);
  }
  QCoro::Task<> saveAbsoluteStreamed(QString, StreamWriter) override { throw StorageStateError(kDisabled); }
  QCoro::Task<File> createFileStreamed(QString, StreamWriter) override { throw StorageStateError(kDisabled); }

 private:
  static TypedCodec<NoteFile> disabledCodec() {
    // Encoding throws as well, so a write that reaches the codec by another path is refused with
    // the same error.
    return {.onEncode = [](const NoteFile&) -> QByteArray { throw StorageStateError(kDisabled); },
            .onDecode = decodeNoteFile,
            .onCreate = {}};
  }
};

// The counterpart for the stores addressed by key, used for templates and packs.
class DisabledKeyFileSystem final : public QuilletFileSystem::NoteDataSystem {
 public:
  explicit DisabledKeyFileSystem(FileSystemConfig config)
      : QuilletFileSystem::NoteDataSystem(config, disabledCodec(), std::make_shared<MockKeyFileSystem>(config)) {}

  QCoro::Task<> updateFile(QString, NoteData) override { throw StorageStateError(kDisabled); }
  QCoro::Task<QString> createFile(QString, NoteData) override { throw StorageStateError(kDisabled); }
  QCoro::Task<> deleteFile(QString) override { throw StorageStateError(kDisabled); }
  QCoro::Task<> saveAbsolute(QString, QByteArray) override { throw StorageStateError(kDisabled); }

 private:
  static TypedCodec<NoteData> disabledCodec() {
    return {.onEncode = [](const NoteData&) -> QByteArray { throw StorageStateError(kDisabled); },
            .onDecode = decodeNoteData,
            .onCreate = {}};
  }
};

// Whether the connection switched the kind off: an empty entry, not an absent one.
bool isDisabled(const std::optional<ExternalStorage>& connection, const QString& pathKey) {
  // Local storage has no record and so cannot be switched off here. For a connection, paths with
  // "packs" set to an empty string disable packs, while paths without "packs" leave them on.
  if (!connection) return false;
  const QString* entry = connection->paths().find(pathKey);
  return entry && entry->isEmpty();
}

// Templates, packs and view states are kept offline whole.
std::optional<ExternalStorage> cacheAllStorage(const std::optional<ExternalStorage>& connection,
                                               const QString& pathKey) {
  // Only a DAV record has pinned paths to change; any other record, or none, is passed through.
  // Pinning "/" for the path key covers the whole folder of that kind.
  if (!connection || !connection->is<DavRemoteStorage>()) return connection;
  return ExternalStorage(connection->as<DavRemoteStorage>()->withPinnedPathsOf(pathKey, List<QString>({"/"})));
}

// Erasing gives up the cache's share of the store. Whoever still holds the shared pointer keeps a
// working store, while the next build call creates a second one beside it.
template <class Store>
void dropEntry(std::map<QString, std::shared_ptr<Store>>& cache, const std::optional<ExternalStorage>& connection) {
  cache.erase(QuilletFileSystem::cacheKey(connection));
}

// The pointer leads into the given list, so it must not be used after that list is gone. Null
// means that no record has this identifier.
const ExternalStorage* findByIdentifier(const List<ExternalStorage>& list, const QString& identifier) {
  for (const ExternalStorage& storage : list)
    if (storage.identifier() == identifier) return &storage;
  return nullptr;
}

}  // namespace

// What the stores' hooks read: the settings holder (which outlives every
// store) and the directory options. Shared by the hooks, so a store that a
// user keeps past the file system never reaches into a destroyed one.
struct QuilletFileSystem::Context {
  SettingsCubit* settings;
  Options options;

  // The override directory wins over everything, then the stored document path if usePrefs is set,
  // then a folder below the platform's documents. Empty values count as unset in both cases. With
  // platform documents at C:\Users\me, the result is C:/Users/me/Tovari/Quillet, with forward
  // slashes throughout.
  QString dataDirectory(bool usePrefs) const {
    if (options.overrideDirectory && !options.overrideDirectory->isEmpty()) {
      return QDir::fromNativeSeparators(*options.overrideDirectory);
    }
    if (usePrefs) {
      const QString stored = settings->state().documentPath();
      if (!stored.isEmpty()) return stored;
    }
    QString documents = options.platformDocuments();
    documents.replace(u'\\', u'/');
    return documents + QStringLiteral("/Tovari/Quillet");
  }

  // Resolves the user's name pattern with the current time. A blank pattern becomes {date}, and a
  // pattern that cannot be parsed or that yields an empty name falls back to the plain date name,
  // so a bad setting never stops a document from being created.
  QString unnamedDocumentName() const {
    QString pattern = settings->state().defaultFileName().trimmed();
    if (pattern.isEmpty()) pattern = QStringLiteral("{date}");
    QString name;
    try {
      name = resolveTemplateFileName(pattern, QDateTime::currentDateTime());
    } catch (const JsonFormatError&) {
      return FileSystemConfig::unnamedDate();
    }
    return name.isEmpty() ? FileSystemConfig::unnamedDate() : name;
  }

  // The connection's current record, else the given one: the creation hooks
  // read the encryption mark as it is now.
  std::optional<ExternalStorage> currentRecord(const QString& key,
                                               const std::optional<ExternalStorage>& fallback) const {
    // The empty key belongs to local storage, which has no connection record and therefore no
    // encryption mark.
    if (key.isEmpty()) return std::nullopt;
    if (const ExternalStorage* found = findByIdentifier(settings->state().connections(), key)) return *found;
    return fallback;
  }
};

// Tells whether a store built from the first record would be wrong for the second. Everything a
// store is built from has to be compared here: a field left out would keep an outdated store in
// the cache after that field changes.
bool storageRecordNeedsRebuild(const ExternalStorage& before, const ExternalStorage& after) {
  if (before.typeValue() != after.typeValue()) return true;
  if (!(before.paths() == after.paths())) return true;
  const DavRemoteStorage* a = before.as<DavRemoteStorage>();
  const DavRemoteStorage* b = after.as<DavRemoteStorage>();
  // Unless both records are DAV there is nothing more to compare, so equal type and paths keep the
  // store.
  if (!a || !b) return false;
  return a->url() != b->url() || a->username() != b->username() || a->certificateSha1() != b->certificateSha1() ||
         !(a->pinnedPaths() == b->pinnedPaths());
}

// Local storage is cached under the empty string and a connection under its identifier. The
// stores' hooks use the same key to find the current record.
QString QuilletFileSystem::cacheKey(const std::optional<ExternalStorage>& connection) {
  return connection ? connection->identifier() : QString();
}

QuilletFileSystem::QuilletFileSystem(SettingsCubit& settings, Options options) : settings_(settings) {
  // Missing options are filled in before they move into the Context, which is const from then on.
  // The configs come after it because makeConfig reads context_.
  if (!options.passwordStorage) options.passwordStorage = passwordStorage();
  if (!options.platformDocuments) {
    options.platformDocuments = [] { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); };
  }
  context_ = std::make_shared<const Context>(Context{&settings, std::move(options)});
  const auto date = [] { return FileSystemConfig::unnamedDate(); };
  documentsConfig_ = makeConfig(QStringLiteral("documents"), StorageKindFolder::kDocuments, std::nullopt,
                                [context = context_] { return context->unnamedDocumentName(); });
  templatesConfig_ =
      makeConfig(QStringLiteral("templates"), StorageKindFolder::kTemplates, QStringLiteral("defaultTemplate"), date);
  packsConfig_ = makeConfig(QStringLiteral("packs"), StorageKindFolder::kPacks, QStringLiteral("defaultPack"), date);
  documentStatesConfig_ =
      makeConfig(QStringLiteral("documentstates"), StorageKindFolder::kDocumentStates, std::nullopt, date);
  backupsConfig_ = makeConfig(QStringLiteral("backups"), StorageKindFolder::kBackups, std::nullopt, date);
  // onSettings dereferences lastSettings_, so the snapshot has to exist before the subscription
  // that calls onSettings.
  lastSettings_ = std::make_unique<QuilletSettings>(settings_.state());
  subscription_ = settings_.subscribe([this](const QuilletSettings& next) { onSettings(next); });
}

QuilletFileSystem::~QuilletFileSystem() { dispose(); }

FileSystemConfig QuilletFileSystem::makeConfig(const QString& variant, const QString& folder,
                                               std::optional<QString> defaultFileName,
                                               std::function<QString()> unnamed) const {
  FileSystemConfig config;
  config.passwordStorage = context_->options.passwordStorage;
  config.getUnnamedName = std::move(unnamed);
  config.variant = variant;
  // The variant is also the key into a connection's paths. The names given in the constructor,
  // such as "templates", are therefore the ones that isDisabled and the path overrides look up,
  // and changing one would detach it from the stored records.
  config.pathKey = variant;
  config.defaultFileName = std::move(defaultFileName);
  // Computed before the task starts: the task must not refer to this lambda.
  config.getDirectory = [context = context_, folder](std::optional<ExternalStorage> connection) {
    return readyText(storageKindDirectory(context->dataDirectory(true), connection, folder));
  };
  return config;
}

QString QuilletFileSystem::getQuilletDirectory(bool usePrefs) const { return context_->dataDirectory(usePrefs); }

QString QuilletFileSystem::getQuilletDocumentsDirectory(const std::optional<ExternalStorage>& connection) const {
  return storageKindDirectory(getQuilletDirectory(), connection, StorageKindFolder::kDocuments);
}

QString QuilletFileSystem::unnamedDocumentName() const { return context_->unnamedDocumentName(); }

std::shared_ptr<QuilletFileSystem::DocumentSystem> QuilletFileSystem::buildDocumentSystem(
    const std::optional<ExternalStorage>& connection) {
  // Checked before the cache, so a kind that is switched off gets a refusing store even if an
  // older one is still cached. The refusing store is not cached itself, and each call returns a
  // new one.
  if (isDisabled(connection, documentsConfig_.pathKey)) {
    return std::make_shared<DisabledDocumentFileSystem>(documentsConfig_);
  }
  const QString key = cacheKey(connection);
  if (auto found = documentSystems_.find(key); found != documentSystems_.end()) return found->second;
  TypedCodec<NoteFile> codec{
      .onEncode = [](const NoteFile& file) { return file.data(); },
      .onDecode = decodeNoteFile,
      .onCreate = [context = context_, key, connection](const NoteFile& file) -> std::optional<NoteFile> {
        return addConnectionPasswordToNoteFile(context->currentRecord(key, connection), file);
      }};
  auto store = DocumentSystem::build(documentsConfig_, std::move(codec), {}, connection, context_->options.workers);
  documentSystems_.emplace(key, store);
  return store;
}

// Shared by templates and packs, which differ in their config and cache. Config and cache must
// belong together, since the cache key names the connection but not the kind.
std::shared_ptr<QuilletFileSystem::NoteDataSystem> QuilletFileSystem::buildNoteDataSystem(
    const FileSystemConfig& config, Cache<NoteDataSystem>& cache, const std::optional<ExternalStorage>& connection) {
  if (isDisabled(connection, config.pathKey)) return std::make_shared<DisabledKeyFileSystem>(config);
  const QString key = cacheKey(connection);
  if (auto found = cache.find(key); found != cache.end()) return found->second;
  TypedCodec<NoteData> codec{
      .onEncode = encodeNoteData,
      .onDecode =
          [context = context_, key, connection](const QByteArray& bytes) {
            return decodeConnectionNoteData(context->currentRecord(key, connection), bytes);
          },
      .onCreate = [context = context_, key, connection](const NoteData& data) -> std::optional<NoteData> {
        return addConnectionPasswordToNoteData(context->currentRecord(key, connection), data);
      }};
  auto store = NoteDataSystem::build(config, std::move(codec), cacheAllStorage(connection, config.pathKey));
  cache.emplace(key, store);
  return store;
}

std::shared_ptr<QuilletFileSystem::NoteDataSystem> QuilletFileSystem::buildTemplateSystem(
    const std::optional<ExternalStorage>& connection) {
  return buildNoteDataSystem(templatesConfig_, templateSystems_, connection);
}

std::shared_ptr<QuilletFileSystem::NoteDataSystem> QuilletFileSystem::buildPackSystem(
    const std::optional<ExternalStorage>& connection) {
  return buildNoteDataSystem(packsConfig_, packSystems_, connection);
}

std::shared_ptr<QuilletFileSystem::DocumentStateSystem> QuilletFileSystem::buildDocumentStateSystem(
    const std::optional<ExternalStorage>& connection) {
  // The key comes from the caller's connection, not from the record adjusted below, so that
  // removeCachedDocumentStateSystem finds the entry. There is no check for a switched-off kind: an
  // empty folder entry is replaced by the default folder like an absent one.
  const QString key = cacheKey(connection);
  if (auto found = documentStateSystems_.find(key); found != documentStateSystems_.end()) return found->second;
  TypedCodec<PersistedDocumentState> codec{
      .onEncode = encodePersistedDocumentState, .onDecode = decodePersistedDocumentState, .onCreate = {}};
  // A record without its own document-state folder would put the states in
  // the connection's base, over its documents, templates and packs, where a
  // second sync and the states' cleanup would reach them: they get a folder
  // of their own, as backups do.
  std::optional<ExternalStorage> record = connection;
  if (record) {
    const QString* folder = record->paths().find(documentStatesConfig_.pathKey);
    if (!folder || folder->isEmpty())
      record = record->withPaths(
          record->paths().inserted(documentStatesConfig_.pathKey, QString::fromLatin1(StorageKindFolder::kDocumentStates)));
  }
  auto store = DocumentStateSystem::build(documentStatesConfig_, std::move(codec),
                                          cacheAllStorage(record, documentStatesConfig_.pathKey));
  documentStateSystems_.emplace(key, store);
  return store;
}

// The state is a running count of writes. Listeners hear that something was written but not what,
// so the number is dropped before they are called.
Subscription QuilletFileSystem::onDocumentWritten(std::function<void()> listener) {
  return writes_.subscribe([listener = std::move(listener)](const std::uint64_t&) { listener(); });
}

void QuilletFileSystem::reportDocumentWritten() { writes_.emitState(writes_.state() + 1); }

// Hands out one mutex per connection, created at the first request. removeCachedFileSystem leaves
// these mutexes alone, so work on a store that was dropped and work on its successor still exclude
// each other.
std::shared_ptr<AsyncMutex> QuilletFileSystem::documentStateLock(const std::optional<ExternalStorage>& connection) {
  std::shared_ptr<AsyncMutex>& lock = documentStateLocks_[cacheKey(connection)];
  if (!lock) lock = std::make_shared<AsyncMutex>();
  return lock;
}

std::shared_ptr<QuilletFileSystem::BackupSystem> QuilletFileSystem::buildBackupSystem(
    const ExternalStorage& connection) {
  const QString key = cacheKey(connection);
  if (auto found = backupSystems_.find(key); found != backupSystems_.end()) return found->second;
  // Backups always go to the "Backups" folder of the connection's base, whatever its record says.
  const ExternalStorage record =
      connection.withPaths(connection.paths().inserted(backupsConfig_.pathKey, QStringLiteral("Backups")));
  auto store = DirectoryFileSystem::fromPlatform(
      backupsConfig_, record, PlatformOptions{.useIsolates = true, .workers = context_->options.workers});
  backupSystems_.emplace(key, store);
  return store;
}

std::shared_ptr<QuilletFileSystem::DocumentSystem> QuilletFileSystem::buildDefaultDocumentSystem() {
  return buildDocumentSystem(settings_.state().getDefaultRemote());
}
std::shared_ptr<QuilletFileSystem::NoteDataSystem> QuilletFileSystem::buildDefaultTemplateSystem() {
  return buildTemplateSystem(settings_.state().getDefaultRemote());
}
std::shared_ptr<QuilletFileSystem::NoteDataSystem> QuilletFileSystem::buildDefaultPackSystem() {
  return buildPackSystem(settings_.state().getDefaultRemote());
}

// Local storage comes first with an empty identifier, followed by the connections in the order of
// the settings. A connection with documents switched off is still listed, with a store that
// refuses writes.
std::vector<std::pair<QString, std::shared_ptr<QuilletFileSystem::DocumentSystem>>>
QuilletFileSystem::buildAllDocumentSystems() {
  std::vector<std::pair<QString, std::shared_ptr<DocumentSystem>>> all;
  all.emplace_back(QString(), buildDocumentSystem());
  for (const ExternalStorage& connection : settings_.state().connections()) {
    all.emplace_back(connection.identifier(), buildDocumentSystem(connection));
  }
  return all;
}

void QuilletFileSystem::removeCachedDocumentSystem(const std::optional<ExternalStorage>& c) {
  dropEntry(documentSystems_, c);
}
void QuilletFileSystem::removeCachedTemplateSystem(const std::optional<ExternalStorage>& c) {
  dropEntry(templateSystems_, c);
}
void QuilletFileSystem::removeCachedPackSystem(const std::optional<ExternalStorage>& c) { dropEntry(packSystems_, c); }
void QuilletFileSystem::removeCachedDocumentStateSystem(const std::optional<ExternalStorage>& c) {
  dropEntry(documentStateSystems_, c);
}
void QuilletFileSystem::removeCachedBackupSystem(const std::optional<ExternalStorage>& c) {
  dropEntry(backupSystems_, c);
}
void QuilletFileSystem::removeCachedFileSystem(const std::optional<ExternalStorage>& c) {
  removeCachedDocumentSystem(c);
  removeCachedTemplateSystem(c);
  removeCachedPackSystem(c);
  removeCachedDocumentStateSystem(c);
  removeCachedBackupSystem(c);
}

void QuilletFileSystem::onSettings(const QuilletSettings& next) {
  if (disposed_) return;
  // A copy, because lastSettings_ is overwritten at the end while the lists taken below refer into
  // this object.
  const QuilletSettings previous = *lastSettings_;
  if (previous == next) return;
  const List<ExternalStorage>& before = previous.connections();
  const List<ExternalStorage>& after = next.connections();
  std::vector<ExternalStorage> vanished;
  for (const ExternalStorage& old : before) {
    const ExternalStorage* now = findByIdentifier(after, old.identifier());
    // A store stays while what it is built from stays: a new sync time or
    // icon must not leave a second store with its own queue over one cache.
    if (now && !storageRecordNeedsRebuild(old, *now)) continue;
    removeCachedFileSystem(old);
    if (!now) vanished.push_back(old);
  }
  // A renamed connection keeps its cached files: its folder follows the new
  // identifier when that one has no folder yet.
  const QString data = getQuilletDirectory();
  // A rename shows up as one identifier gone and another one new, with records that are equal once
  // the names are blanked. If "Work" becomes "Office" and nothing else changes, the folder of
  // "Work" moves to that of "Office". If the address changed in the same step, the records differ
  // and the folder stays.
  for (const ExternalStorage& old : vanished) {
    for (const ExternalStorage& now : after) {
      if (findByIdentifier(before, now.identifier())) continue;
      if (!(old.withName(QString()) == now.withName(QString()))) continue;
      const QString from = connectionDirectory(data, old);
      const QString to = connectionDirectory(data, now);
      // An existing target is never overwritten or merged. The break below ends the search at the
      // first matching record, so a folder is moved at most once.
      if (from != to && QFileInfo(from).isDir() && !QFileInfo::exists(to)) QDir().rename(from, to);
      break;
    }
  }
  // No connection means the local stores under the empty key, whose directory follows the document
  // path.
  if (previous.documentPath() != next.documentPath()) removeCachedFileSystem(std::nullopt);
  *lastSettings_ = next;
}

// Runs once, from the destructor or earlier by hand. The subscription ends before the caches are
// emptied, and the flag also stops a late onSettings. Stores held elsewhere live on with their
// shared Context.
void QuilletFileSystem::dispose() {
  if (disposed_) return;
  disposed_ = true;
  subscription_ = Subscription();
  documentSystems_.clear();
  templateSystems_.clear();
  packSystems_.clear();
  documentStateSystems_.clear();
  backupSystems_.clear();
}

// Returns the core pack first and then the user packs in the order the store lists them. The core
// entry is always there: either the stored copy or an empty pack, both with the built-in pack as
// parent.
QCoro::Task<std::vector<QuilletFileSystem::PackEntry>> QuilletFileSystem::getCoreAndUserPacks(
    std::optional<ExternalStorage> connection) {
  auto loading = DocumentDefaults::getCorePack();
  const NoteData core = co_await loading;
  auto store = buildPackSystem(connection);
  auto initializing = store->initialize();
  co_await initializing;
  auto listing = store->getFiles();
  const auto files = co_await listing;
  const auto parent = std::make_shared<const NoteData>(core);
  std::optional<PackEntry> coreEntry;
  std::vector<PackEntry> user;
  for (const auto& file : files) {
    const QString key = withoutLeadingSlash(file.location().path());
    // A file whose content did not load is left out. If that happens to the stored core pack, the
    // fallback below takes its place.
    if (!file.data()) continue;
    if (key == QStringLiteral("Core.qlet")) {
      // The stored copy, completed by the built-in pack for what it lacks.
      coreEntry.emplace(key, NoteData(file.data()->archive(), ArchiveState(), parent));
      continue;
    }
    user.emplace_back(key, *file.data());
  }
  if (!coreEntry) {
    NoteData empty(ZipArchive::empty(), ArchiveState(), parent);
    // The metadata is copied into the empty pack itself, so that it has a name of its own and not
    // just a parent with one.
    if (auto metadata = core.getMetadata()) empty = empty.setMetadata(*metadata);
    coreEntry.emplace(QStringLiteral("Core.qlet"), empty);
  }
  std::vector<PackEntry> all;
  all.reserve(user.size() + 1);
  all.push_back(std::move(*coreEntry));
  for (auto& entry : user) all.push_back(std::move(entry));
  co_return all;
}

namespace {

// Gives no value for an empty list, so a pack without such items yields nothing instead of reading
// past the end.
template <class T>
std::optional<NamedItem<T>> firstOf(std::vector<NamedItem<T>> items) {
  if (items.empty()) return std::nullopt;
  return items.front();
}

}  // namespace

QCoro::Task<std::optional<PackItem<TextStyleSheet>>> QuilletFileSystem::findDefaultStyleSheet(
    std::optional<ExternalStorage> connection) {
  return findPack<TextStyleSheet>([](const NoteData& pack) { return firstOf(getNamedStyles(pack)); },
                                  std::move(connection));
}

QCoro::Task<std::optional<PackItem<ColorPalette>>> QuilletFileSystem::findDefaultPalette() {
  return findPack<ColorPalette>([](const NoteData& pack) { return firstOf(getNamedPalettes(pack)); });
}

// Picks the file name from the given name, then the pack's metadata, then "pack", skipping blank
// ones. The extension test is case-sensitive: "Inks" becomes "Inks.qlet" and "Inks.qlet" stays as
// it is. The caller must go on with the returned key, which is the one the store reports.
QCoro::Task<QString> QuilletFileSystem::createPack(NoteData pack, std::optional<ExternalStorage> connection,
                                                   std::optional<QString> name) {
  QString fileName = name && !name->trimmed().isEmpty() ? *name : QString();
  if (fileName.isEmpty()) {
    const auto metadata = pack.getMetadata();
    fileName = metadata && !metadata->name().trimmed().isEmpty() ? metadata->name() : QStringLiteral("pack");
  }
  if (!fileName.endsWith(QStringLiteral(".qlet"))) fileName += QStringLiteral(".qlet");
  auto store = buildPackSystem(connection);
  auto initializing = store->initialize();
  co_await initializing;
  auto creating = store->createFile(fileName, std::move(pack));
  QString key = co_await creating;
  co_return key;
}

QCoro::Task<> QuilletFileSystem::updatePack(PackAssetLocation location, NoteData pack,
                                            std::optional<ExternalStorage> connection) {
  // writePackLatest queues by store object and key. Two quick updates of one pack meet in the same
  // queue because buildPackSystem returns the same cached store for both; with separate stores the
  // older pack could land last.
  auto writing = writePackLatest(buildPackSystem(connection), location.namespace_(), std::move(pack));
  co_await writing;
}

// The bytes are wrapped and not opened, so a document can be listed or copied without its
// password. loadDocument below does the opening.
NoteFile decodeNoteFile(const QByteArray& bytes) { return NoteFile(bytes); }

QByteArray encodeNoteData(const NoteData& data) { return data.exportAsBytes(); }

void encodeNoteDataTo(const NoteData& data, QIODevice& out) { data.exportTo(out); }

NoteData decodeNoteData(const QByteArray& bytes) { return noteDataMigrator(bytes); }

// Prefers the name in the metadata and falls back to the key. "/art/Inks.qlet" gives "Inks": the
// part after the last slash, less the five characters of the extension. Without a slash
// lastIndexOf returns -1, so the part starts at 0 and the whole key is used.
QString getPackDisplayName(const NoteDisplay& pack, const QString& key) {
  if (const auto metadata = pack.getMetadata()) {
    const QString name = metadata->name().trimmed();
    if (!name.isEmpty()) return name;
  }
  QString last = key.mid(key.lastIndexOf(u'/') + 1);
  if (last.endsWith(QStringLiteral(".qlet"))) last.chop(5);
  return last;
}

}  // namespace quillet

namespace quillet {

namespace {

std::optional<NoteData> loadDocument(const std::optional<NoteFile>& file) {
  if (!file) return std::nullopt;
  // Without a connection an encrypted file has no password and does not load.
  std::optional<NoteData> document = loadConnectionNoteFile(std::nullopt, *file);
  // Content without metadata is not accepted as a document, so callers get either a usable
  // document or none.
  if (!document || !document->getMetadata()) return std::nullopt;
  return document;
}

}  // namespace

// Reads the file again first, since the entry may come from an older listing, and uses the entry's
// own data if that brings no document. The store and the entry are taken by value because the
// coroutine needs them after its first suspension.
QCoro::Task<std::optional<NoteData>> loadFileSystemNoteData(std::shared_ptr<QuilletFileSystem::DocumentSystem> store,
                                                            FileSystemEntity<NoteFile> entry) {
  std::optional<NoteData> document;
  try {
    auto reading = store->getAsset(entry.location().path(), FetchOptions{.listLevel = 0, .readData = true});
    const auto fresh = co_await reading;
    if (fresh && fresh->asFile()) document = loadDocument(fresh->asFile()->data());
  } catch (...) {
    document.reset();
  }
  if (document) co_return document;
  if (const auto* file = entry.asFile()) co_return loadDocument(file->data());
  co_return std::nullopt;
}

// Renames a file or directory within its parent and then updates the references to it. The new
// name is given without extension: a file keeps its old one, so "Plan" for notes/Draft.qlet asks
// for Plan.qlet in notes. Directories get no suffix.
QCoro::Task<std::optional<FileSystemEntity<NoteFile>>> renameDocumentAsset(
    std::shared_ptr<QuilletFileSystem::DocumentSystem> store, QuilletFileSystem& fileSystem,
    FileSystemEntity<NoteFile> entry, QString newName) {
  const AssetLocation from = entry.location();
  const bool directory = entry.isDirectory();
  std::optional<QString> suffix;
  if (!directory && !from.fileExtension().isEmpty()) suffix = u'.' + from.fileExtension();
  const QString parent = from.parent();
  const QString wanted =
      store->convertNameToFileSystem(newName, FileNameOptions{.directory = parent, .suffix = suffix});
  // Compared in normalized form, so a mere difference in spelling of the path counts as unchanged.
  // Nothing is moved and no free name is looked up in that case.
  if (GeneralFileSystem::normalizePath(wanted) == GeneralFileSystem::normalizePath(from.path())) co_return entry;
  auto finding = store->findAvailableName(wanted);
  const QString free = co_await finding;
  auto moving = store->moveAsset(from.path(), free);
  auto moved = co_await moving;
  // Without a moved entry the references stay as they are, since they must not point to a place
  // that was never filled.
  if (!moved) co_return std::nullopt;
  // Uses the location that the move returned, because the free name can differ from the wanted
  // one. It runs after the move, so if it throws, the file already has its new name.
  auto updating = moveDocumentReferences(fileSystem, from, moved->location(), directory);
  co_await updating;
  co_return moved;
}

}  // namespace quillet

/*
 * Puts together one open document and takes it down again. Opening reads the stored file, migrates
 * its content and passes the result to build; creating enters build directly with content already
 * at hand. There the remembered view state is looked up first, because it decides which page is
 * read and where the camera starts. Camera, session, controller and bloc are then made in that
 * order, each on top of the ones before, and the bloc's first load ends the opening. Closing
 * starts at the bloc and ends with the camera.
 */
#include <application/cubits/editor_document.h>

#include <application/bloc/document_bloc.h>
#include <application/bloc/stored_page.h>
#include <application/cubits/editor_controller.h>
#include <application/cubits/editor_renderer.h>
#include <application/cubits/editor_session.h>
#include <application/cubits/saving/document_save_cubit.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/cubits/transform_cubit.h>
#include <application/renderers/asset_service.h>
#include <application/services/document_state_service.h>
#include <application/services/font_service.h>
#include <application/services/quillet_file_system.h>
#include <async_state/time/timer_scheduler.h>
#include <async_state/workers/pool_workers.h>
#include <quillet_api/archive/archive_source.h>
#include <quillet_api/converter/note_data_migrator.h>
#include <quillet_api/helpers/asset_file_type.h>
#include <quillet_api/models/document/note_file.h>
#include <quillet_api/models/state/document_state_keys.h>
#include <application/services/typed_file_systems.h>

#include <stdexcept>

namespace quillet {

namespace {

// Built at first use and kept until the process ends, so it outlives the controllers, which hold
// only a reference to it. Documents opened without a scheduler of their own share it.
Scheduler& processScheduler() {
  static TimerScheduler scheduler;
  return scheduler;
}

Workers& processWorkers() {
  static PoolWorkers workers;
  return workers;
}

// An empty remote means no connection and gives nullopt. A remote that is named but not in the
// settings throws instead, since nullopt would send the document to the store used without a
// connection.
std::optional<ExternalStorage> connectionOf(SettingsCubit& settings, const AssetLocation& location) {
  if (location.remote().isEmpty()) return std::nullopt;
  std::optional<ExternalStorage> connection = settings.state().getRemote(location.remote());
  if (!connection) throw SaveConnectionError(location.remote());
  return connection;
}

std::runtime_error unreadable(const AssetLocation& location) {
  return std::runtime_error(QStringLiteral("The document \"%1\" could not be read").arg(location.path()).toStdString());
}

}  // namespace

EditorDocument::~EditorDocument() = default;

// The file system and the options are taken by value and so live in the coroutine's frame across
// every wait; the settings are a reference and must outlive the whole opening.
QCoro::Task<std::unique_ptr<EditorDocument>> EditorDocument::open(SettingsCubit& settings,
                                                                  std::shared_ptr<QuilletFileSystem> fileSystem,
                                                                  EditorDocumentOptions options) {
  const AssetLocation location = options.location;
  const std::optional<ExternalStorage> connection = connectionOf(settings, location);
  const std::shared_ptr<QuilletFileSystem::DocumentSystem> store = fileSystem->buildDocumentSystem(connection);
  auto initializing = store->initialize();
  co_await initializing;
  // A large stored document is read where it lies, not whole.
  std::optional<NoteFile> stored;
  if (location.absolute()) {
    stored = NoteFile::readWhereItLies(location.path());
  } else {
    // A store may have no local file for the path. Then nothing is set here and the asset is
    // fetched through the store further down.
    auto finding = store->localFile(location.path());
    const std::optional<QString> local = co_await finding;
    if (local) stored = NoteFile::readWhereItLies(*local);
  }
  // Reached when reading in place gave nothing: the bytes are now loaded whole, and only a failure
  // here ends the opening.
  if (!stored && location.absolute()) {
    auto loading = store->loadAbsolute(location.path());
    const std::optional<QByteArray> loaded = co_await loading;
    if (!loaded) throw unreadable(location);
    stored = NoteFile(*loaded);
  } else if (!stored) {
    auto getting = store->getAsset(location.path(), {.listLevel = 0});
    const auto entry = co_await getting;
    const auto* file = entry ? entry->asFile() : nullptr;
    // A missing entry, an entry that is not a file and a file without data all end in the same
    // error.
    if (!file || !file->data()) throw unreadable(location);
    stored = *file->data();
  }
  NoteData data = noteDataMigrator(stored->source());
  // Build tells an outside file by this flag alone, so an absolute location sets it even when the
  // caller did not; a flag already set stays.
  options.absolute = options.absolute || location.absolute();
  // The hash is taken from the source as stored, not from the migrated data, so a migration does
  // not alter what the view state is looked up by.
  auto building = build(settings, std::move(fileSystem), std::move(data), documentStateContentHash(*stored->source()),
                        std::move(options));
  co_return co_await building;
}

QCoro::Task<std::unique_ptr<EditorDocument>> EditorDocument::create(SettingsCubit& settings,
                                                                    std::shared_ptr<QuilletFileSystem> fileSystem,
                                                                    NoteData data, EditorDocumentOptions options) {
  // Without stored bytes there is no content hash, which leaves at most the path key to find a
  // view state.
  auto building = build(settings, std::move(fileSystem), std::move(data), std::nullopt, std::move(options));
  co_return co_await building;
}

QCoro::Task<std::unique_ptr<EditorDocument>> EditorDocument::build(SettingsCubit& settings,
                                                                   std::shared_ptr<QuilletFileSystem> fileSystem,
                                                                   NoteData data, std::optional<QString> contentHash,
                                                                   EditorDocumentOptions options) {
  Scheduler& scheduler = options.scheduler ? *options.scheduler : processScheduler();
  Workers& workers = options.workers ? *options.workers : processWorkers();
  if (options.fonts) {
    // Never fails: a font that cannot be registered leaves its text to a fallback.
    auto registering = options.fonts->loadFonts(data);
    co_await registering;
  }
  // Looked up here as well because create does not pass through open: an unknown remote has to
  // fail for it too.
  const AssetLocation location = options.location;
  const std::optional<ExternalStorage> connection = connectionOf(settings, location);
  const bool remoteStorage = connection && connection->is<DavRemoteStorage>();

  // Only a foreign file outside the connections is read, not written: a
  // document there is saved in place.
  const std::optional<AssetFileType> type = fileType(location);
  // An absolute note or text note gives false, any other absolute file true. A type that is not
  // recognised is nullopt, which differs from both, so it counts as foreign as well.
  const bool absoluteRead = options.absolute && type != AssetFileType::note && type != AssetFileType::textNote;

  std::unique_ptr<EditorDocument> document(new EditorDocument());
  document->stateService_ = std::make_unique<DocumentStateService>(
      fileSystem->buildDocumentStateSystem(connection),
      [&settings] { return settings.state().documentStatePersistence(); },
      DocumentStateServiceOptions{
          .remoteStore = remoteStorage, .tell = options.tell, .lock = fileSystem->documentStateLock(connection)});
  // An embedded editor keeps no view state of its own: its host owns the view.
  if (options.embedding) contentHash.reset();
  // With an embedding both keys are now empty, so the load below has nothing to look up by.
  const std::optional<QString> pathKey =
      options.embedding ? std::nullopt : documentStatePathKeyOrNull(location, remoteStorage);
  auto loading = document->stateService_->load(contentHash.has_value(), contentHash, pathKey);
  const std::optional<PersistedDocumentState> stored = co_await loading;

  // The stored page when it still exists, else the first one.
  const QStringList pages = data.getPages(true);
  // With pages A and B, a stored B opens B, while a stored C that is gone opens A. A document
  // without pages keeps the empty name.
  QString pageName = pages.isEmpty() ? QString() : pages.first();
  if (stored && stored->pageName() && pages.contains(*stored->pageName())) pageName = *stored->pageName();
  // A page that cannot be read opens as an empty stand-in that takes no
  // edits; its stored entry stays as it is. Read in a worker: a large page
  // takes seconds, while the window shows that the note is loading.
  auto reading = workers.run([data, pageName] { return readStoredPage(data, pageName); });
  StoredPage storedPage = co_await reading;
  if (storedPage.readError) logUnreadablePage(pageName, *storedPage.readError);
  const DocumentPage page = storedPage.page;
  const PersistedDocumentState initial = EditorSessionCubit::buildInitial(
      data, {.stored = stored,
             .pageName = pageName,
             .page = &page,
             .pathKey = pathKey,
             .contentHash = contentHash,
             .defaultLocks = settings.state().documentStatePersistence().defaultLocks(),
             .defaultAutoThumbnail = options.defaultAutoThumbnail});

  const PersistedCameraState& camera = initial.camera();
  document->camera_ = std::make_unique<TransformCubit>(options.pixelRatio);
  // Placed before the session and the controller receive the camera, so both start from the
  // restored view.
  document->camera_->teleport(QPointF(camera.positionX(), camera.positionY()), camera.zoom(), camera.rotation());
  document->session_ =
      std::make_unique<EditorSessionCubit>(initial, *document->stateService_, *document->camera_, scheduler);
  // Shared ownership is required, as the controller keeps itself alive through a running autosave.
  // The session goes in as a plain pointer and has to outlive it. The file system is copied here
  // because the bloc takes the last reference below.
  document->controller_ =
      std::make_shared<EditorController>(settings, *document->camera_, scheduler, workers,
                                         EditorController::Options{.absolute = absoluteRead,
                                                                   .session = document->session_.get(),
                                                                   .embedding = options.embedding,
                                                                   .initialDirectory = options.initialDirectory,
                                                                   .collaboration = options.collaboration,
                                                                   .fileSystem = fileSystem});

  const PersistedLayerState& layers = initial.layers();
  const auto& hidden = layers.invisibleLayers();
  // The data is moved away here, so anything that reads it must come earlier. An empty current
  // layer is passed on as none.
  DocumentBloc::Opening opening{
      .data = std::move(data),
      .pageName = initial.pageName(),
      .page = page,
      .pageReadError = std::move(storedPage.readError),
      .currentLayer = layers.currentLayer().isEmpty() ? std::nullopt : std::optional(layers.currentLayer()),
      .currentCollection = layers.currentCollection(),
      .invisibleLayers = QSet<QString>(hidden.begin(), hidden.end())};
  document->bloc_ = std::make_unique<DocumentBloc>(std::move(fileSystem), document->controller_->ports(), nullptr,
                                                   location, options.assets ? options.assets : std::make_shared<AssetService>(), std::move(opening),
                                                   DocumentBloc::Options{.scheduler = &scheduler, .workers = &workers});
  // The bloc needs the controller's ports to be built, and the controller needs the finished bloc,
  // hence this second step. It comes before the load, during which the controller may already ask
  // for the active document.
  document->controller_->attach(*document->bloc_);
  RendererCubit& renderers = document->controller_->rendererCubit();
  renderers.setLoadProgress(options.loadProgress);
  auto starting = document->bloc_->load();
  co_await starting;
  // Progress is reported for the first load only; later ones no longer call back to whoever opened
  // the document.
  renderers.setLoadProgress({});
  co_return document;
}

// Once closing has begun this gives nullopt without reaching the bloc.
QCoro::Task<std::optional<AssetLocation>> EditorDocument::save(bool force) {
  if (closed_) co_return std::nullopt;
  auto saving = bloc_->save(force);
  co_return co_await saving;
}

QCoro::Task<> EditorDocument::close() {
  if (closed_) co_return;
  // Set before the first wait, so a second close during the first returns at once, without waiting
  // for it to finish.
  closed_ = true;
  auto closingBloc = bloc_->close();
  co_await closingBloc;
  // A write still running finishes before the view state is stored last.
  auto idle = controller_->saveCubit().idle();
  co_await idle;
  auto closingSession = session_->close();
  co_await closingSession;
  // Last, because the session works on this camera until its own close is done.
  camera_->close();
}

}  // namespace quillet

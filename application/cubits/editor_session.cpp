/*
 * Holds the editing state remembered for one open document and writes it through the document
 * state service. A starting state is reconciled with the pages and layers that still exist; after
 * that the setters and the followed camera pass through one change step, which emits the new state
 * and marks it dirty. Saving stamps that state and puts it in a single waiting slot, which one
 * drain loop empties, so writes never overlap and a newer request replaces one not yet started.
 * Closing flushes what is dirty before it drops the camera subscription and closes the holder.
 */
#include <application/cubits/editor_session.h>

#include <application/cubits/transform_cubit.h>
#include <application/services/document_state_service.h>
#include <async_state/async/detach.h>
#include <async_state/core/failure.h>
#include <async_state/core/log_sink.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>
#include <quillet_api/models/state/document_state_keys.h>
#include <quillet_api/models/tool/tool.h>

#include <QDateTime>
#include <QStringList>

#include <chrono>
#include <exception>
#include <vector>

namespace quillet {

namespace {

constexpr Duration kThumbnailSaveDelay{250};

PersistedCameraState persistedOf(const CameraTransform& camera) {
  return PersistedCameraState({.positionX = camera.position.x(),
                               .positionY = camera.position.y(),
                               .zoom = camera.size,
                               .rotation = camera.rotation});
}

std::optional<QString> contentKeyOf(const std::optional<QString>& hash) {
  if (!hash) return std::nullopt;
  return documentStateContentKey(*hash);
}

}  // namespace

PersistedDocumentState EditorSessionCubit::defaultState(const PersistentLockState& locks) {
  return PersistedDocumentState({.locks = locks});
}

// Stored values win over the defaults, but a page, layer or page camera is taken over only if the
// document still has it. Tool, navigator and lock settings come unchecked from the stored state,
// or from the defaults when nothing was stored.
PersistedDocumentState EditorSessionCubit::buildInitial(const NoteData& data, const Initial& initial) {
  const QStringList pages = data.getPages(true);
  QStringList layers;
  if (initial.page)
    for (const auto& layer : initial.page->layers())
      if (layer.id()) layers.push_back(*layer.id());
  const std::optional<PersistedDocumentState>& stored = initial.stored;
  const PersistedDocumentState base = stored ? *stored : defaultState(initial.defaultLocks);

  const std::optional<QString> storedPage = stored ? stored->pageName() : std::nullopt;
  const QString pageName = storedPage && pages.contains(*storedPage) ? *storedPage : initial.pageName;

  // With the stored layer gone, the last layer of the page becomes current. The result is an empty
  // string when there is no page, no layer, or that last layer has no id.
  QString currentLayer;
  const QString storedLayer = stored ? stored->layers().currentLayer() : QString();
  if (!storedLayer.isEmpty() && layers.contains(storedLayer)) {
    currentLayer = storedLayer;
  } else if (initial.page && !initial.page->layers().empty()) {
    currentLayer = initial.page->layers().back().id().value_or(QString());
  }
  std::vector<QString> hidden;
  if (stored)
    for (const QString& id : stored->layers().invisibleLayers())
      if (layers.contains(id)) hidden.push_back(id);

  // The camera stored outside the map belongs to the stored page, so it serves only when that page
  // is opened. If page A was stored at zoom 2 and is gone, page B opens with its own entry or the
  // default camera, not with A's zoom.
  PersistedCameraState camera;
  if (stored) {
    if (const PersistedCameraState* entry = stored->pageCameras().find(pageName)) {
      camera = *entry;
    } else if (storedPage == pageName) {
      camera = stored->camera();
    }
  }
  std::vector<std::pair<QString, PersistedCameraState>> cameras;
  if (stored) {
    if (storedPage && pages.contains(*storedPage)) cameras.emplace_back(*storedPage, stored->camera());
    for (const auto& entry : stored->pageCameras())
      if (pages.contains(entry.first)) cameras.push_back(entry);
  }

  // The update time is carried over as it was, because opening a document is not a write; saveNow
  // sets a new one.
  return base.withPathKey(initial.pathKey)
      .withContentHash(initial.contentHash)
      .withPageName(pageName)
      .withCamera(camera)
      .withPageCameras(Map<PersistedCameraState>(std::move(cameras)))
      .withLayers(PersistedLayerState({.currentLayer = currentLayer,
                                       .currentCollection = stored ? stored->layers().currentCollection() : QString(),
                                       .invisibleLayers = List<QString>(std::move(hidden))}))
      .withAutoThumbnail(stored ? stored->autoThumbnail() : initial.defaultAutoThumbnail)
      .withUpdatedAt(stored ? stored->updatedAt() : std::nullopt);
}

// A null key or hash keeps the one already in the initial state, and an empty clock falls back to
// the current UTC time.
EditorSessionCubit::EditorSessionCubit(PersistedDocumentState initial, DocumentStateService& service,
                                       TransformCubit& camera, Scheduler& scheduler, std::optional<QString> pathKey,
                                       std::optional<QString> contentHash, std::function<QDateTime()> now)
    : service_(service),
      camera_(camera),
      scheduler_(scheduler),
      now_(now ? std::move(now) : [] { return QDateTime::currentDateTimeUtc(); }),
      holder_(initial.withPathKey(pathKey ? pathKey : initial.pathKey())
                  .withContentHash(contentHash ? contentHash : initial.contentHash())) {
  cameraSubscription_ = camera_.subscribe([this](const CameraTransform& next) { followCamera(next); });
}

EditorSessionCubit::~EditorSessionCubit() { *alive_ = false; }

// An equal state is neither emitted nor marked dirty, so setting a value to what it already is
// causes no write.
void EditorSessionCubit::change(PersistedDocumentState next) {
  if (next == state()) return;
  holder_.emitState(std::move(next));
  dirty_ = true;
}

// Records the camera as the current one and, when a page is known, under that page's name too.
// Besides serving the subscription it is called before page switches, renames and saves, so these
// work with the latest position.
void EditorSessionCubit::followCamera(const CameraTransform& camera) {
  // An older notification: the camera has moved on since.
  if (!(camera == camera_.state())) return;
  const PersistedCameraState persisted = persistedOf(camera);
  if (persisted == state().camera()) return;
  PersistedDocumentState next = state().withCamera(persisted);
  if (const auto& page = state().pageName())
    next = next.withPageCameras(state().pageCameras().inserted(*page, persisted));
  change(std::move(next));
}

void EditorSessionCubit::updatePage(const QString& pageName) {
  if (state().pageName() == pageName) return;
  // The old page's last position must be recorded while its name is still current; after the
  // switch it would be filed under the new page.
  followCamera(camera_.state());
  // Stays at the default camera when the service does not persist cameras or the page has no entry
  // yet.
  PersistedCameraState camera;
  if (service_.persistCamera())
    if (const PersistedCameraState* entry = state().pageCameras().find(pageName)) camera = *entry;
  Map<PersistedCameraState> cameras = state().pageCameras();
  if (const auto& old = state().pageName()) cameras = cameras.inserted(*old, state().camera());
  change(state().withPageName(pageName).withCamera(camera).withPageCameras(std::move(cameras)));
  // Its notification finds the camera already recorded.
  camera_.teleport(QPointF(camera.positionX(), camera.positionY()), camera.zoom(), camera.rotation());
}

void EditorSessionCubit::updateSelectedTool(const Tool& tool, int index) {
  change(state().withSelectedTool(PersistedToolSelection({.toolId = tool.id(), .toolIndex = index})));
}

// The id is tried first, since tools may have moved: with b stored at index 2 and the tools now a,
// b, c, the result is 1. Without a match the stored index is used if it is still in range,
// otherwise 0, which is also the answer for an empty list, so callers must check before indexing.
int EditorSessionCubit::resolveToolIndex(const DocumentInfo& info) const {
  const PersistedToolSelection& selected = state().selectedTool();
  const auto& tools = info.tools();
  if (const auto& id = selected.toolId()) {
    for (std::size_t i = 0; i < tools.size(); ++i)
      if (tools[i].id() == id) return int(i);
  }
  if (const auto index = selected.toolIndex(); index && *index >= 0 && std::size_t(*index) < tools.size())
    return int(*index);
  return 0;
}

// An argument left null keeps its present value; an empty string or empty set is a value and
// replaces it.
void EditorSessionCubit::updateLayer(std::optional<QString> currentCollection, std::optional<QString> currentLayer,
                                     std::optional<QSet<QString>> invisibleLayers) {
  PersistedLayerState layers = state().layers();
  if (currentCollection) layers = layers.withCurrentCollection(*currentCollection);
  if (currentLayer) layers = layers.withCurrentLayer(*currentLayer);
  if (invisibleLayers) {
    QStringList ids(invisibleLayers->begin(), invisibleLayers->end());
    // A set has no order; a sorted list keeps equal sets equal.
    ids.sort();
    layers = layers.withInvisibleLayers(List<QString>(std::vector<QString>(ids.begin(), ids.end())));
  }
  change(state().withLayers(layers));
}

void EditorSessionCubit::updateNavigator(std::optional<bool> enabled, std::optional<NavigatorPage> page) {
  PersistedNavigatorState navigator = state().navigator();
  if (enabled) navigator = navigator.withEnabled(*enabled);
  if (page) navigator = navigator.withPage(navigatorPageName(*page));
  change(state().withNavigator(navigator));
}

void EditorSessionCubit::updateLocks(const PersistentLockState& locks) { change(state().withLocks(locks)); }

void EditorSessionCubit::updateAreaNavigator(std::optional<bool> ask, std::optional<bool> create,
                                             std::optional<bool> exact) {
  PersistedAreaNavigatorState areas = state().areaNavigator();
  if (ask) areas = areas.withAsk(*ask);
  if (create) areas = areas.withCreate(*create);
  if (exact) areas = areas.withExact(*exact);
  change(state().withAreaNavigator(areas));
}

// Schedules its own save, where the other setters only mark the state dirty. The early return also
// keeps an unchanged value from restarting the delay.
void EditorSessionCubit::updateAutoThumbnail(bool value) {
  if (state().autoThumbnail() == value) return;
  change(state().withAutoThumbnail(value));
  scheduleSave();
}

// Forgets only the page's remembered camera; the current page name and camera stay, even if they
// belong to that page.
void EditorSessionCubit::removePage(const QString& pageName) {
  change(state().withPageCameras(state().pageCameras().removed(pageName)));
}

void EditorSessionCubit::renamePages(const QMap<QString, QString>& renames) {
  followCamera(camera_.state());
  PersistedDocumentState next = state();
  if (const auto& page = next.pageName(); page && renames.contains(*page))
    next = next.withPageName(renames.value(*page));
  std::vector<std::pair<QString, PersistedCameraState>> cameras;
  // Each name is looked up once in the full map, so a swap works: with A to B and B to A, both
  // cameras change places. Pages that are not renamed keep their name.
  for (const auto& entry : next.pageCameras())
    cameras.emplace_back(renames.value(entry.first, entry.first), entry.second);
  change(next.withPageCameras(Map<PersistedCameraState>(std::move(cameras))));
}

void EditorSessionCubit::scheduleSave() {
  // Restarting the delay lets a burst of calls end in one save.
  scheduled_.cancel();
  std::weak_ptr<bool> alive = alive_;
  scheduled_ = scheduler_.start(kThumbnailSaveDelay, [this, alive] {
    if (alive.expired()) return;
    detach(saveNow(), QStringLiteral("Saving the document state"));
  });
}

NavigatorPage EditorSessionCubit::navigatorPage() const { return navigatorPageFromName(state().navigator().page()); }

// A write already handed to the service no longer counts here; close waits for that one.
bool EditorSessionCubit::hasPendingSave() const { return dirty_ || waiting_.has_value() || scheduled_.isActive(); }

// Final for this session: saveNow returns at once from here on, even if later changes mark the
// state dirty. A write already running is not stopped.
void EditorSessionCubit::discard() {
  discarded_ = true;
  scheduled_.cancel();
  waiting_.reset();
  dirty_ = false;
}

QCoro::Task<> EditorSessionCubit::saveNow(std::optional<QString> pathKey, std::optional<QString> contentHash) {
  if (discarded_) co_return;
  followCamera(camera_.state());
  const bool wasDirty = dirty_;
  scheduled_.cancel();
  // A null argument means the key stays as it is. A new key alone is enough to write a clean
  // state, but does not force the write.
  const bool keysChanged =
      (pathKey && pathKey != state().pathKey()) || (contentHash && contentHash != state().contentHash());
  if (!keysChanged && !wasDirty) co_return;
  const PersistedDocumentState previous = state();
  PersistedDocumentState next = previous.withPathKey(pathKey ? pathKey : previous.pathKey())
                                    .withContentHash(contentHash ? contentHash : previous.contentHash())
                                    .withUpdatedAt(now_());
  dirty_ = false;
  holder_.emitState(next);
  // The request about to be replaced may have carried real changes, so its force flag passes on to
  // the new one.
  const bool force = wasDirty || (waiting_ && waiting_->force);
  // If two saves arrive during a write, the second takes the slot of the first, and the drain then
  // writes just the newer state.
  waiting_ = Request{.force = force, .previous = previous, .next = std::move(next)};
  if (!running_) {
    running_.emplace();
    // Copied before the drain starts, because a drain that finishes without suspending has already
    // reset the member when detach returns.
    Completer<> done = *running_;
    detach(drain(), QStringLiteral("Saving the document state"));
    auto waiting = done.wait();
    co_await waiting;
    co_return;
  }
  // A drain is already running and will pick up the new request; its completer finishes only when
  // the slot is empty, so this caller waits for its own state too.
  auto waiting = running_->wait();
  co_await waiting;
}

QCoro::Task<> EditorSessionCubit::drain() {
  // A copy of the flag outlives the session, so it can still be read after a write during which
  // the session was destroyed.
  const std::shared_ptr<bool> alive = alive_;
  std::exception_ptr failure;
  try {
    while (waiting_) {
      const Request request = std::move(*waiting_);
      // Emptied before the write is awaited, so a request found here afterwards is one that
      // arrived meanwhile.
      waiting_.reset();
      auto saving = service_.save(request.next, request.next.pathKey(), request.force,
                                  {.contentKey = contentKeyOf(request.next.contentHash()),
                                   .previousContentKey = contentKeyOf(request.previous.contentHash()),
                                   .previousPathKey = request.previous.pathKey()});
      co_await saving;
      if (!*alive) co_return;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return;
  Completer<> done = *running_;
  // Reset before the waiters are told, so one that saves again at once starts a new drain instead
  // of waiting on a finished one.
  running_.reset();
  if (!failure) {
    done.complete();
    co_return;
  }
  // The state was handed over as written; it was not, so the next save or
  // the close writes it again.
  dirty_ = true;
  logLine(LogLevel::Error, QStringLiteral("Error saving document state"), describeException(failure));
  done.fail(failure);
}

QCoro::Task<> EditorSessionCubit::close() {
  if (isClosed()) co_return;
  scheduled_.cancel();
  try {
    if (!discarded_ && (dirty_ || waiting_)) {
      auto saving = saveNow();
      co_await saving;
    } else if (running_) {
      // Nothing is left to write, or the state was discarded, but a write under way is still
      // waited for.
      auto waiting = running_->wait();
      co_await waiting;
    }
  } catch (...) {
    // Logged by the writer; the holder closes all the same.
  }
  // Dropped first, so a later camera move cannot emit into a closed holder.
  cameraSubscription_ = Subscription();
  holder_.close();
}

}  // namespace quillet

/*
 * Tracks which renderers of the current page are in view and publishes an immutable viewport when
 * the page or the view changes. Page changes run as coroutines that work out the visible
 * renderers, hand a new viewport to setViewport, and then tell the renderers through
 * updateOnVisible or enter. Camera moves arrive through a timer at updateVisibleElements, which
 * ends by asking for a delayed bake. The spatial index is a cache of the viewport's renderer list,
 * so a change of that list has to extend the index or drop it. The runtime can go away during a
 * co_await, which is why several coroutines copy alive_ beforehand and test it before touching
 * members again.
 */
#include <application/cubits/editor_renderer.h>

#include <application/cubits/renderer_spatial_index.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/cubits/transform_cubit.h>
#include <application/renderers/elements/placeholder_renderer.h>
#include <application/renderers/renderer.h>
#include <async_state/async/detach.h>
#include <async_state/core/failure.h>
#include <async_state/core/log_sink.h>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

namespace quillet {

namespace {
// Renderers made (or set up) between two looks at the window's events while
// a large page loads: some tens of milliseconds of work.
constexpr std::size_t kLoadStep = 20000;
}  // namespace

namespace {

using namespace std::chrono_literals;
using ViewportRenderers = CameraViewport::Renderers;
using RendererList = std::vector<std::shared_ptr<RendererBase>>;

// Wait between a camera change and the look for renderers that entered or left the view.
constexpr Duration kVisibleUpdateDelay = 16ms;
// Debounce time of the bake runner: requests that follow one another closely end in one bake.
constexpr Duration kDelayedBake = 100ms;

// Zero is a valid size; NaN, infinite and negative sides are not.
bool validSize(QSizeF size) {
  return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() >= 0 && size.height() >= 0;
}

// Sorted because QHash has no fixed order, so that equal states give equal text.
QString statesText(const RendererStates& states) {
  QStringList parts;
  for (auto it = states.begin(); it != states.end(); ++it) parts << it.key() + ": RendererState.hidden";
  parts.sort();
  return "{" + parts.join(", ") + "}";
}

}  // namespace

// The temporary states go in second: insert replaces the value of a key already there, which is
// how they win.
RendererStates RendererRuntimeState::allRendererStates() const {
  RendererStates all = rendererStates;
  for (auto it = temporaryRendererStates.begin(); it != temporaryRendererStates.end(); ++it)
    all.insert(it.key(), it.value());
  return all;
}

QString RendererRuntimeState::toString() const {
  return QStringLiteral("RendererRuntimeState(cameraViewport: %1, rendererStates: %2, temporaryRendererStates: %3)")
      .arg(cameraViewport->toString(), statesText(rendererStates), statesText(temporaryRendererStates));
}

// The position is taken before the push, so it is the index the new item gets. A renderer already
// in the set fails the emplace and is not added twice.
void RendererCubit::ShownSet::add(const std::shared_ptr<RendererBase>& r) {
  if (members_.emplace(r.get(), items_.size()).second) items_.push_back(r);
}

// The last member takes the place of the removed one: no scan of the set.
void RendererCubit::ShownSet::remove(const RendererBase* r) {
  // Order is not kept. With items [a, b, c, d], removing b finds position 1, moves d there,
  // records 1 for d and drops the last slot, leaving [a, d, c].
  const auto found = members_.find(r);
  if (found == members_.end()) return;
  const std::size_t at = found->second;
  members_.erase(found);
  // Skipped when the removed item is itself the last one; otherwise the lines below would write
  // its erased key back into members_.
  if (at + 1 != items_.size()) {
    items_[at] = std::move(items_.back());
    members_[items_[at].get()] = at;
  }
  items_.pop_back();
}

void RendererCubit::ShownSet::reserve(std::size_t count) {
  items_.reserve(count);
  members_.reserve(count);
}

void RendererCubit::ShownSet::clear() {
  items_.clear();
  members_.clear();
}

// No host is known yet: until bindController runs, hostGone() is true, and steps that need the
// camera or the document return early or do without it.
RendererCubit::RendererCubit(Scheduler& scheduler, ResolutionSource resolution, RendererRuntimeState initial)
    : scheduler_(scheduler),
      resolution_(std::move(resolution)),
      holder_(std::move(initial)),
      bakeRunner_(scheduler, kDelayedBake, CoalesceMode::Debounce, QStringLiteral("Delayed bake")) {}

// The settings are read at each call, not once here, so a changed resolution counts from the next
// viewport rectangle on.
RendererCubit::RendererCubit(Scheduler& scheduler, const SettingsCubit& settings, RendererRuntimeState initial)
    : RendererCubit(
          scheduler, [&settings] { return settings.state().renderResolution(); }, std::move(initial)) {}

// Coroutines still suspended hold their own reference to the flag. Once it is false they return
// without touching this object.
RendererCubit::~RendererCubit() {
  *alive_ = false;
  stopTiles();
  bakeRunner_.dispose();
}

// The number passed along is a mere counter, so the listener is called without it.
Subscription RendererCubit::subscribeRepaint(std::function<void()> listener) {
  return repaint_.subscribe([listener = std::move(listener)](std::uint64_t) { listener(); });
}

// Without a resolution source the factor of the performance setting applies.
double RendererCubit::multiplier() const {
  return factorOf(resolution_ ? resolution_() : RenderResolution::performance);
}

// True before a host is bound, after close or disposeRuntime, and once the host reports itself
// disposed.
bool RendererCubit::hostGone() const { return !host_ || host_->isDisposed(); }

// Listeners hear of the state first, then the host, and the old images go last. The shared pointer
// to the previous viewport keeps it alive through all three steps.
void RendererCubit::emitState(RendererRuntimeState next) {
  const auto previous = state().cameraViewport;
  holder_.emitState(std::move(next));
  if (hostGone()) return;
  const auto& current = state().cameraViewport;
  // Compared by pointer: a change of renderer states alone carries the same viewport along, so the
  // host is not told and no image is disposed.
  if (current == previous) return;
  host_->viewportUpdated(*current);
  // Images the new viewport no longer holds go now, not when the last frame
  // that painted them lets go.
  previous->disposeImages(current.get());
}

void RendererCubit::bindController(RendererRuntimeHost& host) {
  host_ = &host;
  // The subscription captures this, so disposeRuntime and close reset it along with the timer it
  // starts.
  cameraSubscription_ = host.transformCubit().subscribe([this](const CameraTransform&) {
    visibleUpdateTimer_ = scheduler_.start(kVisibleUpdateDelay, [this] {
      if (hostGone()) return;
      detach(updateVisibleElements(), QStringLiteral("Visible renderer update"));
    });
  });
}

// Each call makes a new viewport object, so emitState sees a change even when the contents are
// equal. References obtained from viewport() before this call may dangle after it.
void RendererCubit::setViewport(CameraViewport viewport) {
  RendererRuntimeState next = state();
  next.cameraViewport = std::make_shared<const CameraViewport>(std::move(viewport));
  emitState(std::move(next));
}

void RendererCubit::setRendererStates(std::optional<RendererStates> rendererStates,
                                      std::optional<RendererStates> temporaryRendererStates) {
  // An absent argument leaves that map as it is; an empty map clears it.
  RendererRuntimeState next = state();
  if (rendererStates) next.rendererStates = std::move(*rendererStates);
  if (temporaryRendererStates) next.temporaryRendererStates = std::move(*temporaryRendererStates);
  // The holder treats no two states as equal, so this test is what keeps an unchanged request from
  // reaching the listeners.
  if (next.rendererStates == state().rendererStates && next.temporaryRendererStates == state().temporaryRendererStates)
    return;
  emitState(std::move(next));
}

// An id counts as changed when it was added, removed or given another value. From {a} to {a, b}
// the first loop finds nothing and the second looks up b alone. Without baked images the answer is
// false at once.
bool RendererCubit::rendererStateChangesAffectBaked(const RendererStates& before, const RendererStates& after) {
  if (!viewport().isBaked()) return false;
  auto bakedWithId = [this](const QString& id) {
    // index() has to come first, since building it also fills indexedUnbaked_. A renderer in the
    // index but not in that set is a baked one.
    for (const auto& r : index().withId(id))
      if (!indexedUnbaked_.contains(r.get())) return true;
    return false;
  };
  // Looked up by id: the cost is that of the change, not of the page.
  for (auto it = before.begin(); it != before.end(); ++it)
    if ((!after.contains(it.key()) || after.value(it.key()) != it.value()) && bakedWithId(it.key())) return true;
  // Ids in both maps were compared by the first loop, so just the new ones are left.
  for (auto it = after.begin(); it != after.end(); ++it)
    if (!before.contains(it.key()) && bakedWithId(it.key())) return true;
  return false;
}

// Baked renderers come before unbaked ones: baked [a, b] and unbaked [c] give [a, b, c]. The index
// and the comparisons of lists rely on this order. When the viewport is not baked, the unbaked
// list is the whole page.
ViewportRenderers RendererCubit::renderers() const {
  const CameraViewport& current = viewport();
  if (!current.isBaked() || current.bakedElements.empty()) return current.unbakedElements;
  if (current.unbakedElements.empty()) return current.bakedElements;
  RendererList all = current.bakedElements.toVector();
  all.insert(all.end(), current.unbakedElements.begin(), current.unbakedElements.end());
  return ViewportRenderers(std::move(all));
}

// Compares identity and order, not content: the same renderers in another order count as a
// different list. Shared storage answers without a scan.
bool RendererCubit::sameRendererList(const ViewportRenderers& a, const ViewportRenderers& b) {
  if (a.sharesWith(b)) return true;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The three members belong together. An empty indexedRenderers_ is what makes index() build them
// again at the next query.
void RendererCubit::invalidateSpatialIndex() {
  spatialIndex_.reset();
  indexedRenderers_.reset();
  indexedUnbaked_.clear();
}

// Keeps the grid when the page's renderers are the same in the same order, as when unbaked ones
// merely became baked. Then just the set of unbaked ones is filled anew; any other list drops the
// index.
void RendererCubit::retainSpatialIndex(const ViewportRenderers& list, const ViewportRenderers& unbaked) {
  if (!indexedRenderers_ || !sameRendererList(*indexedRenderers_, list)) {
    invalidateSpatialIndex();
    return;
  }
  indexedUnbaked_.clear();
  for (const auto& r : unbaked) indexedUnbaked_.insert(r.get());
}

// Built at the first query after an invalidation, so several changes in a row cost one build. The
// reference holds until the index is next invalidated.
const RendererSpatialIndex& RendererCubit::index() {
  if (!indexedRenderers_) {
    indexedRenderers_ = renderers();
    indexedUnbaked_.clear();
    for (const auto& r : viewport().unbakedElements) indexedUnbaked_.insert(r.get());
    spatialIndex_ = std::make_unique<RendererSpatialIndex>(*indexedRenderers_);
  }
  return *spatialIndex_;
}

ViewportRenderers RendererCubit::visibleRenderers(const QRectF& rect) { return index().query(rect); }

// Tests each renderer of the list instead of asking the index, so it also works for a list that is
// not in the viewport yet.
ViewportRenderers RendererCubit::visibleIn(const ViewportRenderers& list, const QRectF& rect) const {
  RendererList visible;
  for (const auto& r : list)
    if (r->isVisible(rect)) visible.push_back(r);
  // Chunked: the next strokes append to it.
  return ViewportRenderers::chunked(std::move(visible));
}

// Works in view pixels relative to the camera position: the visible area is rounded outwards to
// whole pixels, grown to the size the resolution asks for, then turned back into document units.
QRectF RendererCubit::getViewportRect(const TransformCubit& camera, std::optional<QSizeF> viewportSize) const {
  const CameraViewport& current = viewport();
  // The size given wins, then the size stored in the viewport, then the viewport's real size.
  QSizeF size = viewportSize ? *viewportSize : current.viewportSize ? *current.viewportSize : current.toRealSize();
  // A size that is not a size (NaN, infinite, negative) shows nothing.
  if (!validSize(size)) size = QSizeF(0, 0);
  const CameraTransform& t = camera.state();
  const double m = multiplier();
  const QRectF screen(QPointF(), size);
  QRectF rect = t.localToGlobalRect(screen);
  // While the camera glides, the area at its position less the friction's begin offset is joined
  // in, so that both ends of the movement are covered.
  if (t.friction) {
    CameraTransform before = t;
    before.position = t.position - t.friction->beginOffset;
    rect = rect.united(before.localToGlobalRect(screen));
  }
  double left = std::floor((rect.left() - t.position.x()) * t.size);
  double top = std::floor((rect.top() - t.position.y()) * t.size);
  double right = std::ceil((rect.right() - t.position.x()) * t.size);
  double bottom = std::ceil((rect.bottom() - t.position.y()) * t.size);
  // Shares the missing length between both sides. From 0 to 1000 with a target of 1500, 500 is
  // missing and the range becomes -250 to 1250. An odd 501 splits into 250 and 251, so the target
  // is still met exactly. A range already long enough, for example through friction, stays as it
  // is.
  auto grow = [](double& low, double& high, double target) {
    const double missing = std::max(target - (high - low), 0.0);
    low -= std::floor(missing / 2);
    high += std::ceil(missing / 2);
  };
  grow(left, right, std::ceil(size.width() * m));
  grow(top, bottom, std::ceil(size.height() * m));
  return QRectF(QPointF(left / t.size, top / t.size) + t.position,
                QPointF(right / t.size, bottom / t.size) + t.position);
}

// A transform passed in wins over the live camera; without a host the default transform is used.
CameraTransform RendererCubit::transformFor(const std::optional<CameraTransform>& renderTransform) const {
  if (renderTransform) return *renderTransform;
  return host_ ? host_->transformCubit().state() : CameraTransform{};
}

// Compares the viewport with the shown set and tells the difference: with {a, b} shown and {b, c}
// visible, c enters, a leaves and b hears nothing. Parameters are taken by value because the
// coroutine may outlive the caller's viewport.
QCoro::Task<> RendererCubit::updateOnVisible(CameraViewport viewport, RuntimeDocument document,
                                             std::optional<CameraTransform> renderTransform) {
  // The same renderers as shown (a bake of what is in view already): no set
  // of them is built. The visible list holds each renderer once.
  if (viewport.visibleElements.size() == shown_.items().size() &&
      std::all_of(viewport.visibleElements.begin(), viewport.visibleElements.end(),
                  [this](const auto& r) { return shown_.contains(r.get()); }))
    co_return;
  RendererList entering, leaving;
  for (const auto& r : viewport.visibleElements)
    if (!shown_.contains(r.get())) entering.push_back(r);
  // Nothing shown yet (a page's first bake): nothing leaves, and no set of
  // the whole page is built to say so.
  if (shown_.size() > 0) {
    std::unordered_set<const RendererBase*> visible;
    for (const auto& r : viewport.visibleElements) visible.insert(r.get());
    for (const auto& r : shown_.items())
      if (!visible.contains(r.get())) leaving.push_back(r);
  }
  if (entering.empty() && leaving.empty()) co_return;
  const CameraTransform transform = transformFor(renderTransform);
  // Taken out before the wait below, so the shown set no longer names them while the new ones
  // load.
  for (const auto& r : leaving) shown_.remove(r.get());
  if (!entering.empty()) {
    auto entered = enter(std::move(document), std::move(entering), transform);
    if (!co_await entered) co_return;
  }
  // Told after the entering ones are ready; when enter reports that the runtime went, this is not
  // reached.
  for (const auto& r : leaving) hideRenderer(r);
}

// While other threads paint, the call is put off to releaseDeferred, since the renderer's data may
// be in use there.
void RendererCubit::hideRenderer(const std::shared_ptr<RendererBase>& r) {
  if (paintingOffThread_)
    deferredHidden_.push_back(r);
  else
    r->onHidden();
}

void RendererCubit::disposeRenderer(const std::shared_ptr<RendererBase>& r) {
  if (paintingOffThread_)
    deferredDisposed_.push_back(r);
  else
    r->dispose();
}

// The lists are moved out first, so that anything queued during these calls does not disturb the
// loops.
void RendererCubit::releaseDeferred() {
  auto hidden = std::move(deferredHidden_);
  auto disposed = std::move(deferredDisposed_);
  deferredHidden_.clear();
  deferredDisposed_.clear();
  // One that came back into view meanwhile keeps what it made.
  for (const auto& r : hidden)
    if (!shown_.contains(r.get())) r->onHidden();
  // Disposal follows hiding, so a renderer in both lists still gets onHidden before dispose.
  for (const auto& r : disposed) r->dispose();
}

// Starts onVisible for all the renderers, then waits for them one by one; QCoro tasks begin
// running when called, so their loading overlaps. Renderers join the shown set together, after the
// last has finished, and those that failed stay out.
QCoro::Task<bool> RendererCubit::enter(RuntimeDocument document, RendererList entering, CameraTransform transform) {
  logLine(LogLevel::Verbose, QStringLiteral("Updating visible elements: %1 new").arg(entering.size()));
  std::vector<QCoro::Task<>> calls;
  std::vector<std::size_t> called;
  std::vector<bool> succeeded(entering.size(), true);
  for (std::size_t i = 0; i < entering.size(); ++i) {
    // Renderers that do not follow the view get no call, yet still count as shown because
    // succeeded starts out true.
    if (!entering[i]->followsView()) continue;
    // Maps calls back to renderers: if the second of three does not follow the view, called is [0,
    // 2] and the call at index 1 belongs to renderer 2.
    called.push_back(i);
    calls.push_back(entering[i]->onVisible(document.data, document.assets, transform));
  }
  const auto alive = alive_;
  for (std::size_t k = 0; k < calls.size(); ++k) {
    const std::size_t i = called[k];
    try {
      auto& call = calls[k];
      co_await call;
    } catch (...) {
      // One failure does not stop the others: the loop goes on to the next call.
      succeeded[i] = false;
      // Left out of the shown set, so the next update tries it again.
      logLine(LogLevel::Error, QStringLiteral("Failed to initialize visible renderer ") + entering[i]->id(),
              describeException(std::current_exception()));
    }
  }
  // The flag is tested first, as the other two tests read members of this object.
  if (!*alive || hostGone() || isClosed()) co_return false;
  shown_.reserve(shown_.size() + entering.size());
  for (std::size_t i = 0; i < entering.size(); ++i)
    if (succeeded[i]) shown_.add(entering[i]);
  // Counted up so that the holder has a new value to announce; listeners can now paint what has
  // loaded.
  repaint_.emitState(repaint_.state() + 1);
  co_return true;
}

QCoro::Task<> RendererCubit::updateVisibleElements() {
  if (hostGone()) co_return;
  const QRectF rect = getViewportRect(host_->transformCubit());
  const ViewportRenderers visible = visibleRenderers(rect);
  // The query above has made sure of the index, so indexedUnbaked_ matches the current viewport
  // here.
  RendererList visibleUnbakedList;
  for (const auto& r : visible)
    if (indexedUnbaked_.contains(r.get())) visibleUnbakedList.push_back(r);
  const ViewportRenderers visibleUnbaked(std::move(visibleUnbakedList));
  const CameraViewport& current = viewport();
  // Camera moves that change neither list end here, without a new viewport and without a bake.
  if (sameRendererList(visible, current.visibleElements) &&
      sameRendererList(visibleUnbaked, current.visibleUnbakedElements))
    co_return;
  // The page's renderer list stays the same, so the index remains valid. current refers into the
  // old viewport and must not be read after this line.
  setViewport(current.withUnbaked(current.unbakedElements, visible, visibleUnbaked));
  const auto document = host_->activeDocument();
  if (!document) co_return;
  const auto alive = alive_;
  {
    auto pending = updateOnVisible(viewport(), *document);
    co_await pending;
  }
  if (!*alive || hostGone() || isClosed()) co_return;
  // Detached, so this update does not wait for the bake; the runner merges the requests of a
  // continuing move.
  detach(delayedBake(*document), QStringLiteral("Delayed bake"));
}

// Rebuilds the renderer list from the document in phases: match elements with existing renderers,
// dispose the unmatched ones, set up the new ones, set up the backgrounds, then publish the
// viewport. The old viewport stays in place until all the setups are done.
QCoro::Task<> RendererCubit::loadElements(RuntimeDocument document) {
  invalidateSpatialIndex();
  struct Entry {
    PadElement element;
    std::optional<QString> layer;
  };
  std::vector<Entry> entries;
  for (const auto& layer : document.page.layers()) {
    // A layer without an id cannot be named in invisibleLayers, so it is always loaded.
    if (layer.id() && document.invisibleLayers.contains(*layer.id())) continue;
    for (const auto& element : layer.content()) entries.push_back({element, layer.id()});
  }

  // The renderers of the page by layer, then by element id, so that the
  // renderer of an unchanged element is found without a scan of the page.
  struct Candidate {
    std::shared_ptr<RendererBase> renderer;
    bool reused = false;
  };
  std::vector<Candidate> old;
  QHash<QString, QHash<QString, std::vector<std::size_t>>> byLayer;
  // Key for a missing layer, kept apart from real layer ids.
  const QString noLayer = QStringLiteral("\x01");
  for (const auto& r : renderers()) {
    const auto& source = r->sourceElement();
    old.push_back({r});
    // A renderer without a source element is not entered here, so it can never be matched and is
    // disposed below.
    if (source) byLayer[r->layer().value_or(noLayer)][source->id().value_or(QString())].push_back(old.size() - 1);
  }
  RendererList result;
  // Positions in result of the renderers that still need a setup.
  std::vector<std::size_t> fresh;
  result.reserve(entries.size());
  // A large page takes seconds to make and set up: the window shows how
  // far it is, and its events run between the steps.
  const auto alive = alive_;
  // Each element counts twice, once for being made and once for being set up. With 30000 elements
  // there are 60000 steps: the first loop reports 20000 / 60000, about 0.33, and, if all are new,
  // the second reports 50000 / 60000, about 0.83.
  const std::size_t steps = 2 * entries.size();
  const bool stepwise = loadProgress_ && steps > 2 * kLoadStep;
  // Zero is left out, since it too is a multiple of the step.
  const auto step = [stepwise](std::size_t done) { return stepwise && done % kLoadStep == 0 && done > 0; };
  for (const auto& entry : entries) {
    if (step(result.size())) {
      loadProgress_(double(result.size()) / double(steps));
      // A sleep of zero returns to the event loop, so anything may have happened by the time this
      // resumes, including the end of this object.
      co_await QCoro::sleepFor(std::chrono::milliseconds(0));
      if (!*alive || isClosed()) {
        // Disposal goes through members of this object, so it is done just when the object still
        // exists.
        if (*alive)
          for (const auto& r : result) disposeRenderer(r);
        co_return;
      }
    }
    std::shared_ptr<RendererBase> reused;
    auto layer = byLayer.find(entry.layer.value_or(noLayer));
    if (layer != byLayer.end()) {
      auto bucket = layer->find(entry.element.id().value_or(QString()));
      if (bucket != layer->end()) {
        for (auto index : *bucket) {
          Candidate& candidate = old[index];
          // An element that kept its id but changed in content gets a new renderer. The reused
          // flag gives two equal elements a renderer each: the second skips the candidate taken by
          // the first.
          if (candidate.reused || !(*candidate.renderer->sourceElement() == entry.element)) continue;
          candidate.reused = true;
          reused = candidate.renderer;
          break;
        }
      }
    }
    if (!reused) {
      // Recorded before the push, so it is the index the placeholder is about to get.
      fresh.push_back(result.size());
      reused = PlaceholderRenderer::create(entry.element, entry.layer);
    }
    result.push_back(std::move(reused));
  }
  for (auto& candidate : old) {
    if (candidate.reused) continue;
    // Must leave the shown set before disposal; otherwise the next updateOnVisible would find it
    // there and call onHidden on a disposed renderer.
    shown_.remove(candidate.renderer.get());
    disposeRenderer(candidate.renderer);
  }

  // A renderer that fails to set up is replaced by a placeholder, so one bad
  // element never fails the page.
  std::vector<QCoro::Task<std::shared_ptr<RendererBase>>> setups;
  setups.reserve(fresh.size());
  for (auto index : fresh) {
    if (step(setups.size())) {
      loadProgress_(double(entries.size() + setups.size()) / double(steps));
      co_await QCoro::sleepFor(std::chrono::milliseconds(0));
      // Those started are waited for; no more are.
      if (!*alive || isClosed()) break;
    }
    // Started here and awaited in the loop below, so the setups overlap.
    setups.push_back(PlaceholderRenderer::setupOrReplace(result[index], document.data, document.assets, document.page));
  }
  // Runs over setups rather than fresh, because an early break leaves fewer setups than fresh
  // entries. Entry i of one belongs to entry i of the other.
  for (std::size_t i = 0; i < setups.size(); ++i) {
    auto& setup = setups[i];
    result[fresh[i]] = co_await setup;
  }
  if (stepwise && (!*alive || isClosed())) {
    if (*alive)
      for (const auto& r : result) disposeRenderer(r);
    co_return;
  }

  RendererList backgrounds;
  std::vector<QCoro::Task<>> backgroundSetups;
  for (const auto& background : document.page.backgrounds()) {
    // Backgrounds are not matched with the old ones: each load makes them anew.
    backgrounds.push_back(RendererBase::fromInstance(background));
    backgroundSetups.push_back(backgrounds.back()->setup(document.data, document.assets, document.page));
  }
  std::vector<bool> backgroundReady(backgrounds.size(), true);
  for (std::size_t i = 0; i < backgroundSetups.size(); ++i) {
    try {
      auto& setup = backgroundSetups[i];
      co_await setup;
    } catch (...) {
      // A background that fails is left out altogether; it gets no placeholder.
      backgroundReady[i] = false;
      logLine(LogLevel::Error, QStringLiteral("Failed to set up a page background"),
              describeException(std::current_exception()));
    }
  }
  RendererList readyBackgrounds;
  for (std::size_t i = 0; i < backgrounds.size(); ++i)
    if (backgroundReady[i]) readyBackgrounds.push_back(backgrounds[i]);
  // The old ones are disposed once their replacements have finished setting up.
  for (const auto& background : viewport().backgrounds) background->dispose();

  // A tree of blocks: the page's first stroke appends to it without a copy of it.
  const ViewportRenderers elements = ViewportRenderers::chunked(std::move(result));
  // Without a host there is no camera, so all the elements count as visible.
  const QRectF rect = host_ ? getViewportRect(host_->transformCubit()) : QRectF();
  const ViewportRenderers visible = host_ ? visibleIn(elements, rect) : elements;
  CameraViewport::UnbakeOptions options;
  options.unbakedElements = elements;
  options.visibleElements = visible;
  // Painted live, a dense page would hold up every frame until its bake,
  // which paints it on the workers and shows it as it goes.
  if (workers_ && visible.size() > kMostPaintedLive) options.visibleUnbakedElements = ViewportRenderers();
  options.backgrounds = ViewportRenderers(std::move(readyBackgrounds));
  setViewport(viewport().unbake(options));
  {
    auto pending = updateOnVisible(viewport(), document);
    co_await pending;
  }
}

// Appends to the lists and the grid: the cost is that of the added
// renderers, not of the page.
QCoro::Task<> RendererCubit::addUnbaked(RuntimeDocument document, ViewportRenderers added) {
  if (added.empty()) co_return;
  // Grid, list and unbaked set grow together, so the index stays usable without a rebuild. When
  // there is no index yet, the next query builds one.
  if (spatialIndex_ && indexedRenderers_) {
    spatialIndex_->append(added);
    indexedRenderers_ = indexedRenderers_->appended(added);
    for (const auto& r : added) indexedUnbaked_.insert(r.get());
  } else {
    invalidateSpatialIndex();
  }
  const QRectF rect = host_ ? getViewportRect(host_->transformCubit()) : QRectF();
  const ViewportRenderers newVisible = visibleIn(added, rect);
  RendererList entering;
  for (const auto& r : newVisible)
    if (!shown_.contains(r.get())) entering.push_back(r);
  // Strokes drawn over a baked page go into its image at once, where they
  // land: they show with the pen's release and no bake follows to change
  // what is shown.
  if (canPaintAdded(document, added)) {
    // Holding the pointer lets the code below tell whether another viewport was set while it
    // waited.
    const auto start = state().cameraViewport;
    bool ready = true;
    if (!entering.empty()) {
      // The renderers load before they are painted into the image, as that picture is not made
      // again afterwards.
      auto entered = enter(document, std::move(entering), transformFor(std::nullopt));
      ready = co_await entered;
    }
    if (!ready || hostGone()) co_return;
    // Both conditions are tested again, because a bake or another change may have come in during
    // the wait.
    if (state().cameraViewport == start && canPaintAdded(document, added)) {
      paintAdded(document, added, newVisible);
      co_return;
    }
    // The viewport went on meanwhile: the renderers are painted live until the next bake.
    const CameraViewport& current = viewport();
    setViewport(current.withUnbaked(current.unbakedElements.appended(added),
                                    current.visibleElements.appended(newVisible),
                                    current.visibleUnbakedElements.appended(newVisible)));
    co_return;
  }
  // On this path the viewport lists the renderers before they have loaded; enter asks for another
  // repaint once they are ready.
  const CameraViewport& current = viewport();
  setViewport(current.withUnbaked(current.unbakedElements.appended(added),
                                  current.visibleElements.appended(newVisible),
                                  current.visibleUnbakedElements.appended(newVisible)));
  // Nothing new in view: the renderers are on the page and will be told when the camera reaches
  // them.
  if (entering.empty()) co_return;
  auto entered = enter(std::move(document), std::move(entering), transformFor(std::nullopt));
  co_await entered;
}

// Paints the page live again. Without a list of its own, visibility is worked out from the baked
// and unbaked renderers together.
QCoro::Task<> RendererCubit::unbake(RuntimeDocument document, std::optional<ViewportRenderers> backgrounds,
                                    std::optional<ViewportRenderers> unbakedElements) {
  invalidateSpatialIndex();
  const ViewportRenderers list = unbakedElements ? *unbakedElements : renderers();
  const QRectF rect = host_ ? getViewportRect(host_->transformCubit()) : QRectF();
  CameraViewport::UnbakeOptions options;
  // Passed on as given, empty or not; the list above serves just to find the visible ones.
  options.unbakedElements = unbakedElements;
  options.visibleElements = visibleIn(list, rect);
  options.backgrounds = backgrounds;
  setViewport(viewport().unbake(options));
  {
    auto pending = updateOnVisible(viewport(), document);
    co_await pending;
  }
}

QCoro::Task<> RendererCubit::replaceUnbaked(RuntimeDocument document, ViewportRenderers list) {
  invalidateSpatialIndex();
  const QRectF rect = host_ ? getViewportRect(host_->transformCubit()) : QRectF();
  const ViewportRenderers visible = visibleIn(list, rect);
  // The visible list is passed twice: as visible, and as visible and unbaked, since none of the
  // new list is baked yet.
  setViewport(viewport().replaceUnbaked(list, visible, visible));
  {
    auto pending = updateOnVisible(viewport(), document);
    co_await pending;
  }
}

// Returns before the renderers have been told, as the work is detached; failures do not reach the
// caller.
void RendererCubit::layerVisibilityChanged(DocumentLoadSuccessPtr state) {
  if (hostGone() || !state) return;
  detach(unbake(RuntimeDocument::of(std::move(state))), QStringLiteral("Unbaking the viewport"));
}

// Unlike a visibility change this is awaited, so the caller resumes after the bake has finished.
QCoro::Task<> RendererCubit::currentLayerChanged(DocumentLoadSuccessPtr state) {
  if (hostGone() || !state) co_return;
  auto baking = bake(RuntimeDocument::of(std::move(state)), {.reset = true, .resetAllLayers = true});
  co_await baking;
}

void RendererCubit::invalidateRenderers(const ViewportRenderers& list) {
  // They are not told that they are hidden. The next updateOnVisible with them in view treats them
  // as entering and, if they follow the view, calls onVisible again.
  for (const auto& r : list) shown_.remove(r.get());
}

// First cuts off what could start new work, then waits for what is running, and disposes the
// renderers last. Disposing them sooner would pull them away from a bake still painting them.
QCoro::Task<> RendererCubit::disposeRuntime() {
  cameraSubscription_ = Subscription();
  visibleUpdateTimer_.cancel();
  rebakeTimer_.cancel();
  stateRepaintTimer_.cancel();
  // Coroutines that resume from here on see hostGone() and return.
  host_ = nullptr;
  stopTiles();
  bakeRunner_.cancel();
  co_await bakeRunner_.disposeAndWait();
  // A bake that is not run by the runner may still hold the lock.
  { auto lock = co_await bakeLock_.lock(); }
  // Cleared before the disposal, so the set does not keep pointers to disposed renderers.
  shown_.clear();
  invalidateSpatialIndex();
  viewport().disposeImages();
  // The viewport still holds its lists at this point; renderers() gives baked and unbaked ones
  // alike.
  for (const auto& r : renderers()) r->dispose();
  for (const auto& r : viewport().backgrounds) r->dispose();
}

// Ends the runtime without waiting and without disposing renderers, which disposeRuntime does.
// Closing the holder turns isClosed() true, the sign on which loading and entering coroutines
// stop.
void RendererCubit::close() {
  stopTiles();
  cameraSubscription_ = Subscription();
  visibleUpdateTimer_.cancel();
  rebakeTimer_.cancel();
  stateRepaintTimer_.cancel();
  host_ = nullptr;
  repaint_.close();
  holder_.close();
}

}  // namespace quillet

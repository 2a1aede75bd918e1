// The renderer runtime's changes that mend the images shown where they
// land: a removal, a replaced list and changed renderer states paint again
// only the part of the page they touch, over the pixels already there.

#include <application/cubits/editor_renderer.h>

#include <application/cubits/bake_plan.h>
#include <application/cubits/renderer_spatial_index.h>
#include <application/cubits/transform_cubit.h>
#include <application/renderers/banded_view_painter.h>
#include <application/renderers/renderer.h>
#include <application/renderers/view_painter.h>
#include <async_state/async/detach.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillet {

namespace {

using namespace std::chrono_literals;
using ViewportRenderers = CameraViewport::Renderers;
using RendererList = std::vector<std::shared_ptr<RendererBase>>;
using RendererSet = std::unordered_set<const RendererBase*>;

// A frame: the states' repaints come no closer together.
constexpr Duration kFrame = 16ms;
// A damage over more of the image than this is baked whole instead.
constexpr double kMostDamaged = 0.5;
// Renderers compared one by one below this many, looked up above.
constexpr std::size_t kFew = 8;

bool finite(const QRectF& r) {
  return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) && std::isfinite(r.bottom());
}

RendererSet setOf(const ViewportRenderers& list) {
  RendererSet set;
  set.reserve(list.size());
  for (const auto& r : list) set.insert(r.get());
  return set;
}

// Membership among a change's renderers: compared when few, looked up when many.
class RendererMatch {
 public:
  explicit RendererMatch(const RendererList& renderers) {
    for (const auto& r : renderers) few_.push_back(r.get());
    if (few_.size() > kFew) many_ = RendererSet(few_.begin(), few_.end());
  }
  bool operator()(const RendererBase* r) const {
    if (few_.size() > kFew) return many_.contains(r);
    return std::find(few_.begin(), few_.end(), r) != few_.end();
  }

 private:
  std::vector<const RendererBase*> few_;
  RendererSet many_;
};

// The list without the entries at those positions (in any order).
ViewportRenderers removedAt(ViewportRenderers list, std::vector<std::size_t> at) {
  if (at.empty()) return list;
  std::sort(at.begin(), at.end(), std::greater<>());
  // A few taken off a large list share the rest of its blocks; many, and it
  // is made anew in one pass.
  if (at.size() * 64 < list.size()) {
    for (std::size_t i : at) list = list.removed(i);
    return list;
  }
  RendererList kept;
  kept.reserve(list.size() - at.size());
  std::size_t i = 0;
  auto next = at.rbegin();
  for (const auto& r : list) {
    if (next != at.rend() && *next == i) {
      ++next;
    } else {
      kept.push_back(r);
    }
    ++i;
  }
  return ViewportRenderers::chunked(std::move(kept));
}

// The list without the members of `gone`, looked for from its end until
// `expected` of them are found (through all of it when fewer are in it).
ViewportRenderers withoutFromEnd(const ViewportRenderers& list, const RendererMatch& gone, std::size_t expected) {
  std::vector<std::size_t> at;
  for (auto it = list.end(); it != list.begin() && at.size() < expected;) {
    --it;
    if (gone(it->get())) at.push_back(std::size_t(it - list.begin()));
  }
  return removedAt(list, std::move(at));
}

// The pixel rectangles of the image under the damage, a little wider for
// antialiased edges, those that overlap merged into one; none when a
// rectangle is not finite.
std::optional<std::vector<QRect>> patchesOf(const std::vector<QRectF>& damage, const CameraTransform& bakeCamera,
                                            double pixelRatio, const QRect& bounds) {
  std::vector<QRect> patches;
  for (const QRectF& d : damage) {
    if (!finite(d)) return std::nullopt;
    const QRectF local = bakeCamera.globalToLocalRect(d.normalized());
    const QRect pixels =
        QRectF(local.topLeft() * pixelRatio, local.size() * pixelRatio).toAlignedRect().adjusted(-2, -2, 2, 2) & bounds;
    if (pixels.isEmpty()) continue;
    QRect merged = pixels;
    // Each patch is painted once: one that meets another becomes their union.
    for (bool grew = true; grew;) {
      grew = false;
      for (auto it = patches.begin(); it != patches.end(); ++it) {
        if (!it->intersects(merged)) continue;
        merged = merged.united(*it);
        patches.erase(it);
        grew = true;
        break;
      }
    }
    patches.push_back(merged);
  }
  return patches;
}

// The camera the viewport's images were baked at.
CameraTransform bakeCameraOf(const CameraViewport& v) {
  CameraTransform camera;
  camera.position = v.toOffset();
  camera.size = v.scale;
  return camera;
}

// A painter of some of the baked renderers into the viewport's images: no
// background, no images of its own, outlines let go after the paint.
ViewPainter bakedPartView(const RuntimeDocument& document, const CameraViewport& v) {
  ViewPainter view;
  view.page = document.page;
  view.renderBackground = false;
  view.renderBakedImage = false;
  view.renderLayerImages = false;
  view.keepPaths = false;
  view.transform = bakeCameraOf(v);
  view.invisibleLayers = v.invisibleLayers;
  return view;
}

// Paints the renderers into the pixels of the image, replacing what was there.
void paintPatch(QImage& image, const QRect& pixels, double pixelRatio, const CameraViewport& v, QSizeF logicalSize,
                const RuntimeDocument& document, RendererList renderers) {
  QImage tile(pixels.size(), QImage::Format_ARGB32_Premultiplied);
  if (tile.isNull()) return;
  tile.fill(Qt::transparent);
  if (!renderers.empty()) {
    ViewPainter view = bakedPartView(document, v);
    CameraViewport only;
    only.rendererStates = v.rendererStates;
    only.visibleUnbakedElements = ViewportRenderers(std::move(renderers));
    view.cameraViewport = std::make_shared<const CameraViewport>(std::move(only));
    // On the spare cores too when many: a swipe across a dense page paints
    // thousands at every frame. Whole pixels, so the strokes land on the
    // pixels a bake of the whole image gives them.
    paintViewInto(tile, pixelRatio, view, logicalSize, nullptr, pixels.topLeft());
  }
  QPainter into(&image);
  into.setCompositionMode(QPainter::CompositionMode_Source);
  into.drawImage(pixels.topLeft(), tile);
}

}  // namespace

bool RendererCubit::repaintDamage(const CameraViewport& v, const RuntimeDocument& document,
                                  const std::vector<QRectF>& damage, const RendererSet& unbaked) {
  if (!v.isBaked() || !v.image || v.image->isNull() || paintingOffThread_) return false;
  const CameraTransform bakeCamera = bakeCameraOf(v);
  const double pixelRatio = v.pixelRatio;
  const QRect bounds = v.image->rect();
  const auto patches = patchesOf(damage, bakeCamera, pixelRatio, bounds);
  if (!patches) return false;
  double area = 0;
  for (const QRect& p : *patches) area += double(p.width()) * p.height();
  if (area > kMostDamaged * double(bounds.width()) * bounds.height()) return false;

  struct Patch {
    QRect pixels;
    RendererList main, below, above;
  };
  const LayerSides sides = layerSides(document.page, document.currentLayer);
  std::vector<Patch> work;
  for (const QRect& pixels : *patches) {
    // The part of the page whose renderers reach these pixels.
    const QRectF reach = bakeCamera.localToGlobalRect(QRectF((pixels.left() - 1) / pixelRatio,
                                                             (pixels.top() - 1) / pixelRatio,
                                                             (pixels.width() + 2) / pixelRatio,
                                                             (pixels.height() + 2) / pixelRatio));
    Patch patch{pixels, {}, {}, {}};
    for (const auto& r : visibleRenderers(reach)) {
      if (unbaked.contains(r.get())) continue;
      const std::optional<QString>& layer = r->layer();
      if (layer == document.currentLayer)
        patch.main.push_back(r);
      else if (layer && sides.below.contains(*layer))
        patch.below.push_back(r);
      else if (layer && sides.above.contains(*layer))
        patch.above.push_back(r);
    }
    // A layer image that was never made is made by a bake.
    if ((!patch.below.empty() && !v.belowLayerImage) || (!patch.above.empty() && !v.aboveLayerImage)) return false;
    work.push_back(std::move(patch));
  }
  const QSizeF logicalSize = v.toSize();
  for (Patch& patch : work) {
    paintPatch(*v.image, patch.pixels, pixelRatio, v, logicalSize, document, std::move(patch.main));
    for (auto [image, renderers] : {std::pair{&v.belowLayerImage, &patch.below}, std::pair{&v.aboveLayerImage, &patch.above}})
      if (*image && !(*image)->isNull() && (*image)->size() == bounds.size())
        paintPatch(**image, patch.pixels, pixelRatio, v, logicalSize, document, std::move(*renderers));
  }
  return true;
}

bool RendererCubit::removeRenderers(const RuntimeDocument& document, const QSet<QString>& ids) {
  if (ids.isEmpty() || hostGone()) return false;
  const CameraViewport& current = viewport();
  // Found through the index, by id; their places in the lists looked for
  // from the ends, where the recent renderers are: an undo takes off what
  // was added last, and costs that, not the page.
  RendererList gone;
  std::vector<QRectF> damage;
  for (const QString& id : ids) {
    const RendererList found = index().withId(id);
    if (found.empty()) return false;
    for (const auto& r : found) {
      const std::optional<QRectF> reach = r->expandedRect();
      // A renderer that reaches everywhere is baked again with the page.
      if (!reach) return false;
      gone.push_back(r);
    }
  }
  const RendererMatch leaving(gone);
  std::vector<std::size_t> inUnbaked, inBaked;
  auto placesOf = [&leaving](const ViewportRenderers& list, std::vector<std::size_t>& at, std::size_t expected) {
    for (auto it = list.end(); it != list.begin() && at.size() < expected;) {
      --it;
      if (leaving(it->get())) at.push_back(std::size_t(it - list.begin()));
    }
  };
  placesOf(current.unbakedElements, inUnbaked, gone.size());
  // An unbaked viewport's baked list is not its renderers'.
  if (current.isBaked()) placesOf(current.bakedElements, inBaked, gone.size() - inUnbaked.size());
  if (inUnbaked.size() + inBaked.size() != gone.size()) return false;
  if (!inBaked.empty()) {
    const RendererSet live = setOf(current.unbakedElements);
    for (const auto& r : gone) {
      // Painted live, or left out of the images already (an eraser's,
      // hidden while it swept): its going changes no pixel of them.
      if (live.contains(r.get())) continue;
      const auto state = current.rendererStates.constFind(r->id());
      if (state == current.rendererStates.constEnd() || *state != RendererState::hidden)
        damage.push_back(*r->expandedRect());
    }
  }

  CameraViewport next = current;
  next.bakedElements = removedAt(current.bakedElements, inBaked);
  next.unbakedElements = removedAt(current.unbakedElements, inUnbaked);
  next.visibleElements = withoutFromEnd(current.visibleElements, leaving, gone.size());
  next.visibleUnbakedElements = withoutFromEnd(current.visibleUnbakedElements, leaving, inUnbaked.size());
  // The index leaves them out of its answers instead of being built again.
  RendererSet taken;
  for (const auto& r : gone) {
    taken.insert(r.get());
    indexedUnbaked_.erase(r.get());
  }
  spatialIndex_->remove(taken);
  // Those painted live only leave the lists; the images are mended where
  // baked ones were.
  if (!damage.empty() && !repaintDamage(next, document, damage, setOf(next.unbakedElements))) {
    invalidateSpatialIndex();
    return false;
  }
  setViewport(std::move(next));
  indexedRenderers_ = renderers();
  for (const auto& r : gone) {
    if (shown_.contains(r.get())) {
      shown_.remove(r.get());
      hideRenderer(r);
    }
    disposeRenderer(r);
  }
  return true;
}

QCoro::Task<bool> RendererCubit::replaceBaked(RuntimeDocument document, ViewportRenderers list, RendererList gone,
                                              RendererList fresh, std::vector<QRectF> damage) {
  const auto start = state().cameraViewport;
  if (hostGone() || !start->isBaked() || !start->image || start->image->isNull() || paintingOffThread_) co_return false;
  const QRectF rect = getViewportRect(host_->transformCubit());
  RendererList entering;
  for (const auto& r : fresh)
    if (r->isVisible(rect) && !shown_.contains(r.get())) entering.push_back(r);
  if (!entering.empty()) {
    auto entered = enter(document, std::move(entering), transformFor(std::nullopt));
    if (!co_await entered) co_return false;
  }
  // Changed meanwhile: the caller replaces the list and bakes.
  if (hostGone() || state().cameraViewport != start) co_return false;

  // What was painted live stays so; the rest, the fresh ones among it, is baked.
  const RendererSet wasUnbaked = setOf(start->unbakedElements);
  RendererList baked, unbaked, visible, visibleUnbaked;
  baked.reserve(list.size());
  for (const auto& r : list) {
    const bool live = wasUnbaked.contains(r.get());
    (live ? unbaked : baked).push_back(r);
    if (!r->isVisible(rect)) continue;
    visible.push_back(r);
    if (live) visibleUnbaked.push_back(r);
  }
  CameraViewport next = *start;
  next.bakedElements = ViewportRenderers::chunked(baked);
  next.unbakedElements = ViewportRenderers::chunked(unbaked);
  next.visibleElements = ViewportRenderers::chunked(std::move(visible));
  next.visibleUnbakedElements = ViewportRenderers::chunked(std::move(visibleUnbaked));
  // The index of the new list, in the order renderers() gives it.
  RendererList all = std::move(baked);
  all.insert(all.end(), unbaked.begin(), unbaked.end());
  indexedRenderers_ = ViewportRenderers::chunked(std::move(all));
  spatialIndex_ = std::make_unique<RendererSpatialIndex>(*indexedRenderers_);
  indexedUnbaked_ = setOf(next.unbakedElements);
  if (!repaintDamage(next, document, damage, indexedUnbaked_)) {
    invalidateSpatialIndex();
    co_return false;
  }
  setViewport(std::move(next));
  forget(gone);
  co_return true;
}

bool RendererCubit::canPaintAdded(const RuntimeDocument& document, const ViewportRenderers& added) const {
  const CameraViewport& v = viewport();
  // Over renderers still painted live they would lie under them.
  if (!v.isBaked() || !v.image || v.image->isNull() || paintingOffThread_ || !v.unbakedElements.empty()) return false;
  return std::all_of(added.begin(), added.end(), [&document](const auto& r) {
    const std::optional<QString>* combined = r->combineId();
    return r->layer() == document.currentLayer && r->expandedRect() && !(combined && *combined);
  });
}

void RendererCubit::paintAdded(const RuntimeDocument& document, const ViewportRenderers& added,
                               const ViewportRenderers& visible) {
  const CameraViewport& current = viewport();
  std::vector<RendererBase*> painted;
  for (const auto& r : visible) painted.push_back(r.get());
  if (!painted.empty()) {
    QPainter painter(current.image.get());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(current.pixelRatio, current.pixelRatio);
    ViewPainter view = bakedPartView(document, current);
    CameraViewport states;
    states.rendererStates = current.rendererStates;
    view.cameraViewport = std::make_shared<const CameraViewport>(std::move(states));
    view.someRenderers = std::make_shared<const std::vector<RendererBase*>>(std::move(painted));
    view.paint(painter, current.toSize());
  }
  CameraViewport next = current;
  next.bakedElements = current.bakedElements.appended(added);
  next.visibleElements = current.visibleElements.appended(visible);
  // The index knows them as unbaked until now.
  for (const auto& r : added) indexedUnbaked_.erase(r.get());
  setViewport(std::move(next));
}

void RendererCubit::forget(const RendererList& gone) {
  for (const auto& r : gone) shown_.remove(r.get());
}

void RendererCubit::repaintStates() {
  if (hostGone() || stateRepaintTimer_.isActive()) return;
  const Duration since = scheduler_.now() - lastStateRepaint_;
  if (since >= kFrame) {
    runStateRepaint();
    return;
  }
  stateRepaintTimer_ = scheduler_.start(kFrame - since, [this] { runStateRepaint(); });
}

void RendererCubit::runStateRepaint() {
  if (hostGone()) return;
  lastStateRepaint_ = scheduler_.now();
  const auto document = host_->activeDocument();
  if (document && !repaintChangedStates(*document))
    detach(bake(*document, {.reset = true}), QStringLiteral("Baking the changed renderer states"));
}

bool RendererCubit::repaintChangedStates(const RuntimeDocument& document) {
  const CameraViewport& current = viewport();
  const RendererStates states = state().allRendererStates();
  if (!current.isBaked()) return false;
  if (states == current.rendererStates) return true;
  QSet<QString> changed;
  for (auto it = current.rendererStates.begin(); it != current.rendererStates.end(); ++it)
    if (!states.contains(it.key()) || states.value(it.key()) != it.value()) changed.insert(it.key());
  for (auto it = states.begin(); it != states.end(); ++it)
    if (!current.rendererStates.contains(it.key())) changed.insert(it.key());
  const RendererSet unbaked = setOf(current.unbakedElements);
  std::vector<QRectF> damage;
  for (const QString& id : changed)
    for (const auto& r : index().withId(id)) {
      if (unbaked.contains(r.get())) continue;
      const auto reach = r->expandedRect();
      if (!reach) return false;
      damage.push_back(*reach);
    }
  CameraViewport next = current;
  next.rendererStates = states;
  if (!repaintDamage(next, document, damage, unbaked)) return false;
  setViewport(std::move(next));
  return true;
}

}  // namespace quillet

#include <application/cubits/editor_renderer.h>

#include <application/cubits/bake_plan.h>

#include <application/cubits/transform_cubit.h>
#include <application/renderers/banded_view_painter.h>
#include <application/renderers/renderer.h>
#include <application/renderers/view_painter.h>
#include <async_state/async/detach.h>
#include <async_state/core/failure.h>
#include <async_state/core/log_sink.h>
#include <async_state/workers/workers.h>
#include <record_kit/core/spread_work.h>

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace quillet {

namespace {

using namespace std::chrono_literals;
using ViewportRenderers = CameraViewport::Renderers;
using RendererList = std::vector<std::shared_ptr<RendererBase>>;

// Zero is refused along with NaN and infinity, since measure() later divides by the area made from
// these sizes.
bool positiveFinite(double v) { return std::isfinite(v) && v > 0; }

// Small enough that the screen's tiles keep every core busy, large enough
// that few strokes are painted in two of them: wider than tall, since a
// line of handwriting is, and the first ones, one per painting thread, cut
// in two so that the screen's first tiles come as early as with squares of
// the height. On a page of 100,000 strokes squares of 256 px took 6 % more
// instructions to fill.
constexpr QSize kTileSize(512, 256);

// The list itself where every renderer is kept (a page of one layer): a
// list shared with the visible one lets the unbaked view skip matching
// the two renderer by renderer, a set of the whole page.
ViewportRenderers filtered(const ViewportRenderers& list, const std::function<bool(const RendererBase&)>& keep) {
  // Everything before the first dropped renderer is copied unasked. The loop asks again about the
  // dropped one itself, so keep has to give the same answer twice.
  auto dropped = std::find_if_not(list.begin(), list.end(), [&keep](const auto& r) { return keep(*r); });
  if (dropped == list.end()) return list;
  RendererList result(list.begin(), dropped);
  for (auto it = dropped; it != list.end(); ++it)
    if (keep(**it)) result.push_back(*it);
  return ViewportRenderers(std::move(result));
}

// The renderers shown now and the unbaked ones that came into view.
ViewportRenderers withNewlyVisible(const CameraViewport& v0, const QRectF& rect) {
  // Matched by pointer: an unbaked renderer that is already shown must not be drawn a second time.
  // New ones go at the end, so they are painted over the others.
  std::unordered_set<const RendererBase*> seen;
  RendererList drawn = v0.visibleElements.toVector();
  for (const auto& r : drawn) seen.insert(r.get());
  for (const auto& r : v0.unbakedElements)
    if (!seen.contains(r.get()) && r->isVisible(rect)) drawn.push_back(r);
  return ViewportRenderers(std::move(drawn));
}

// A null image becomes a null pointer, so a bake with nothing to paint on the current layer stores
// no main image at all.
BakedImage share(QImage image) {
  if (image.isNull()) return nullptr;
  return std::make_shared<QImage>(std::move(image));
}

}  // namespace

struct RendererCubit::BakeRun {
  // The viewport the bake started from. Comparing this pointer with the current state tells
  // whether the viewport was replaced meanwhile.
  std::shared_ptr<const CameraViewport> v0;
  CameraTransform camera;
  // The camera improved for rect, which the images are painted with. The plain camera above is
  // kept to notice a move during the bake.
  CameraTransform bakeCamera;
  RenderResolution resolution = RenderResolution::performance;
  std::optional<QSizeF> requestedSize;
  QRectF rect;
  // The size of rect times the camera's size; times pixelRatio and rounded up it gives width and
  // height. A rect of 500 x 300 at size 2 is 1000 x 600 here, and 1500 x 900 pixels at a ratio of
  // 1.5.
  QSizeF logicalSize;
  double pixelRatio = 1;
  int width = 0, height = 0;
  // The first holds the renderers of the whole page, the second those the new images have to show.
  ViewportRenderers all, drawn;
  RendererStates states;
  DocumentPage page;
  QSet<QString> hidden;

  // Needs the geometry from measure() and the list of all renderers, because hasRenderers is read
  // from it.
  BakeTarget target(const BakeOptions& options, bool statesChanged) const {
    BakeTarget t;
    t.rect = rect;
    t.logicalSize = logicalSize;
    t.position = bakeCamera.position;
    t.pixels = QSize(width, height);
    t.scale = camera.size;
    t.pixelRatio = pixelRatio;
    t.resolution = resolution;
    t.invisibleLayers = hidden;
    t.statesChanged = statesChanged;
    t.reset = options.reset;
    t.resetAllLayers = options.resetAllLayers;
    t.hasRenderers = !all.empty();
    t.hasUnbaked = !v0->unbakedElements.empty();
    return t;
  }

  // Paints the document's elements at this bake's geometry: no background
  // and no baked image, the layer images only where asked.
  ViewPainter viewPainter(bool layerImages) const {
    ViewPainter view;
    view.page = page;
    view.renderBackground = false;
    view.renderBakedImage = false;
    view.renderLayerImages = layerImages;
    view.transform = bakeCamera;
    view.invisibleLayers = hidden;
    // Baked strokes are painted again only where a change lands: their
    // outlines are made for the paint and let go, not kept for every
    // stroke of the page.
    view.keepPaths = false;
    return view;
  }

  // The whole page is listed as baked, also what lies outside the images, while the visible list
  // holds just what was drawn. A list with a depth above zero is taken as it is instead of being
  // chunked again.
  CameraViewport::BakeValues values(BakedImage main, BakedImage below, BakedImage above) const {
    CameraViewport::BakeValues v;
    v.image = std::move(main);
    v.belowLayerImage = std::move(below);
    v.aboveLayerImage = std::move(above);
    // Chunked: the next strokes append to and take off their ends.
    v.bakedElements = all.depth() > 0 ? all : ViewportRenderers::chunked(all.vec());
    v.visibleElements = drawn.depth() > 0 ? drawn : ViewportRenderers::chunked(drawn.vec());
    v.width = logicalSize.width();
    v.height = logicalSize.height();
    v.pixelRatio = pixelRatio;
    v.scale = camera.size;
    v.x = bakeCamera.position.x();
    v.y = bakeCamera.position.y();
    v.resolution = resolution;
    v.rendererStates = states;
    v.invisibleLayers = hidden;
    v.viewportSize = requestedSize;
    return v;
  }
};

// The result can be null when there is no memory, and its pixels are not cleared: callers check
// for null first and then fill it.
QImage RendererCubit::allocate(int width, int height) const {
  if (allocator_) return allocator_(width, height);
  return QImage(width, height, QImage::Format_ARGB32_Premultiplied);
}

QImage RendererCubit::allocateTransparent(int width, int height) const {
  if (allocator_ || width <= 0 || height <= 0) {
    QImage image = allocate(width, height);
    if (!image.isNull()) image.fill(Qt::transparent);
    return image;
  }
  // Premultiplied transparent is all zero bits.
  const qsizetype bytesPerLine = qsizetype(width) * 4;
  // calloc returns zeroed memory, so no separate fill has to run over the image. The row length is
  // computed as qsizetype to keep a wide image from overflowing int. The QImage does not own this
  // memory by itself; the cleanup function frees it when the last copy sharing it goes away.
  void* bits = std::calloc(std::size_t(bytesPerLine), std::size_t(height));
  if (!bits) return {};
  return QImage(static_cast<uchar*>(bits), width, height, bytesPerLine, QImage::Format_ARGB32_Premultiplied,
                [](void* memory) { std::free(memory); }, bits);
}

// The given list is passed as the unbaked elements, so the painter draws those renderers afresh. A
// null result means that no memory was had, and the caller has to give up the bake.
QImage RendererCubit::paintLayer(const BakeRun& run, const ViewportRenderers& list) const {
  QImage image = allocate(run.width, run.height);
  if (image.isNull()) return image;
  image.fill(Qt::transparent);
  CameraViewport::UnbakeOptions options;
  options.rendererStates = run.states;
  options.unbakedElements = list;
  options.visibleElements = run.drawn;
  ViewPainter view = run.viewPainter(true);
  view.cameraViewport = std::make_shared<const CameraViewport>(run.v0->unbake(options));
  paintViewInto(image, run.pixelRatio, view, run.logicalSize);
  return image;
}

// Turns the page to live painting by listing every renderer as unbaked, at the geometry this run
// measured. It does nothing if the viewport or the camera is no longer the one measured, so that
// an outdated run cannot overwrite newer state.
void RendererCubit::applyDirectRendering(const BakeRun& run, const ViewportRenderers& visible) {
  if (hostGone() || state().cameraViewport != run.v0 || !(host_->transformCubit().state() == run.camera)) return;
  retainSpatialIndex(run.all, run.all);
  CameraViewport::UnbakeOptions options;
  options.unbakedElements = run.all;
  options.visibleElements = visible;
  options.visibleUnbakedElements = visible;
  options.rendererStates = run.states;
  CameraViewport next = run.v0->unbake(options);
  next.width = run.logicalSize.width();
  next.height = run.logicalSize.height();
  next.viewportSize = run.requestedSize;
  next.pixelRatio = run.pixelRatio;
  next.scale = run.camera.size;
  next.x = run.bakeCamera.position.x();
  next.y = run.bakeCamera.position.y();
  next.resolution = run.resolution;
  next.invisibleLayers = run.hidden;
  setViewport(std::move(next));
}

// Starts from a timer, after the calling bake has returned and let go of bakeLock_. The document
// is fetched when the timer fires, so the new bake sees edits made since the old one began.
void RendererCubit::queueBake(BakeOptions options) {
  rebakeTimer_ = scheduler_.start(0ms, [this, options] {
    if (hostGone()) return;
    const auto document = host_->activeDocument();
    if (!document) return;
    detach(bake(*document, options), QStringLiteral("Bake"));
  });
}

// Shows the renderers unbaked until the first image is ready.
void RendererCubit::showLiveWhileBaking(BakeRun& run) {
  CameraViewport live = *run.v0;
  live.viewportSize = run.requestedSize;
  live.visibleElements = run.drawn;
  live.visibleUnbakedElements = run.drawn;
  setViewport(std::move(live));
  // The run has to continue from the viewport it just set. With the old pointer the comparison at
  // the end of bake() would fail, and the images would be thrown away and baked again each time.
  run.v0 = state().cameraViewport;
}

// Takes the sizes from the options where given, otherwise from the current viewport. False means
// there is nothing sensible to bake; run is then only partly filled and must not be used.
bool RendererCubit::measure(BakeRun& run, const RuntimeDocument& document, const BakeOptions& options) const {
  run.v0 = state().cameraViewport;
  run.camera = host_->transformCubit().state();
  run.resolution = resolution_ ? resolution_() : RenderResolution::performance;
  const double m = factorOf(run.resolution);
  run.requestedSize = options.viewportSize ? options.viewportSize : run.v0->viewportSize;
  QSizeF size = run.requestedSize ? *run.requestedSize : run.v0->toSize();
  double pixelRatio = options.pixelRatio ? *options.pixelRatio : run.v0->pixelRatio;
  // NaN, infinite and empty sizes bake nothing.
  if (!positiveFinite(size.width()) || !positiveFinite(size.height()) || !positiveFinite(pixelRatio)) return false;
  // Only a size read from the viewport is divided by the resolution factor. With a factor of 2, a
  // stored 1600 x 1200 becomes 800 x 600, while a requested 800 x 600 stays as it is.
  if (!run.requestedSize) size /= m;
  run.rect = getViewportRect(host_->transformCubit(), size);
  run.logicalSize = run.rect.size() * run.camera.size;
  if (!positiveFinite(run.logicalSize.width()) || !positiveFinite(run.logicalSize.height())) return false;
  // Keep every image within its memory bound: past it the images are made
  // at a lower pixel ratio (and drawn scaled up).
  const double logicalPixels = run.logicalSize.width() * run.logicalSize.height();
  // The pixel count grows with the square of the ratio, hence the root. Were the bound 4,000,000
  // pixels, a logical 4000 x 4000 would get a ratio of sqrt(0.25) = 0.5 and an image of 2000 x
  // 2000.
  if (logicalPixels * pixelRatio * pixelRatio > kMaxBakedPixels)
    pixelRatio = std::sqrt(kMaxBakedPixels / logicalPixels);
  run.pixelRatio = pixelRatio;
  // Rounded up so that the last partial pixel is covered: 100.2 logical units at a ratio of 1.5
  // are 150.3, which makes 151 pixels.
  run.width = int(std::ceil(run.logicalSize.width() * pixelRatio));
  run.height = int(std::ceil(run.logicalSize.height() * pixelRatio));
  if (run.width <= 0 || run.height <= 0) return false;
  run.bakeCamera = run.camera.improve(run.rect);
  run.page = document.page;
  run.hidden = document.invisibleLayers;
  return true;
}

// A painter that sees only the given list as unbaked, for redrawing the current layer from
// nothing.
ViewPainter RendererCubit::mainView(const BakeRun& run, const ViewportRenderers& main) const {
  ViewPainter view = run.viewPainter(false);
  CameraViewport::UnbakeOptions only;
  only.rendererStates = run.states;
  only.unbakedElements = main;
  only.visibleElements = run.drawn;
  view.cameraViewport = std::make_shared<const CameraViewport>(run.v0->unbake(only));
  return view;
}

QImage RendererCubit::paintMain(const BakeRun& run, const ViewportRenderers& main) const {
  QImage mainImage = allocate(run.width, run.height);
  if (mainImage.isNull()) return mainImage;
  mainImage.fill(Qt::transparent);
  paintViewInto(mainImage, run.pixelRatio, mainView(run, main), run.logicalSize);
  return mainImage;
}

void RendererCubit::paintUnbakedOver(const BakeRun& run, QImage& image) const {
  ViewPainter view = run.viewPainter(false);
  view.cameraViewport = run.v0;
  paintViewInto(image, run.pixelRatio, view, run.logicalSize);
}

void RendererCubit::drawOldPicture(const BakeRun& run, QImage& target) const {
  const CameraViewport& v0 = *run.v0;
  if (!v0.image || v0.image->isNull()) return;
  const QRectF covered = v0.toRect();
  const double toPixels = run.camera.size * run.pixelRatio;
  const QRectF at((covered.topLeft() - run.rect.topLeft()) * toPixels, covered.size() * toPixels);
  QPainter painter(&target);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(at, *v0.image, v0.toImageSourceRect(v0.image->size()));
}

bool RendererCubit::paintLayerImages(const BakeRun& run, const std::optional<QString>& currentLayer, BakedImage& below,
                                     BakedImage& above) const {
  const LayerSides sides = layerSides(run.page, currentLayer);
  const QSet<QString>& belowIds = sides.below;
  const QSet<QString>& aboveIds = sides.above;
  auto inSet = [](const QSet<QString>& ids) {
    return [&ids](const RendererBase& r) { return r.layer() && ids.contains(*r.layer()); };
  };
  const ViewportRenderers belowList = filtered(run.drawn, inSet(belowIds));
  const ViewportRenderers aboveList = filtered(run.drawn, inSet(aboveIds));
  below = above = nullptr;
  for (auto [list, target] : {std::pair{&belowList, &below}, std::pair{&aboveList, &above}}) {
    if (list->empty()) continue;
    QImage layerImage = paintLayer(run, *list);
    if (layerImage.isNull()) return false;
    *target = share(std::move(layerImage));
  }
  return true;
}

QCoro::Task<> RendererCubit::bake(RuntimeDocument document, BakeOptions options) {
  auto lock = co_await bakeLock_.lock();
  const auto alive = alive_;
  if (hostGone()) co_return;
  // States that changed since the images were made are mended where they
  // show, so they need no bake of the whole page.
  if (!options.reset && state().allRendererStates() != viewport().rendererStates) repaintChangedStates(document);
  BakeRun run;
  if (!measure(run, document, options)) co_return;
  const std::optional<QString> currentLayer = document.currentLayer;

  const CameraViewport& v0 = *run.v0;
  run.states = state().allRendererStates();
  const bool statesChanged = run.states != v0.rendererStates;
  if (!statesChanged) run.states = v0.rendererStates;
  run.all = renderers();
  const BakePlan plan = planBake(v0, run.target(options, statesChanged));
  const bool viewChanged = plan.viewChanged;
  const bool reset = plan.reset, resetAllLayers = plan.resetAllLayers;
  if (plan.action == BakePlan::Action::paintLive) {
    applyDirectRendering(run, v0.visibleElements);
    co_return;
  }
  if (plan.action == BakePlan::Action::keep) co_return;

  run.drawn = reset ? visibleRenderers(run.rect) : withNewlyVisible(v0, run.rect);
  const ViewportRenderers main =
      reset ? filtered(run.drawn, [&](const RendererBase& r) { return r.layer() == currentLayer; }) : run.drawn;
  // A large page paints on the workers into an image shown from the start,
  // so it is never painted live on this thread meanwhile.
  std::optional<ViewPainter> tiledView;
  if (reset && workers_ && !main.empty()) {
    ViewPainter view = mainView(run, main);
    if (paintsOnAllCores(view)) tiledView = std::move(view);
  }
  if (!v0.isBaked() && !tiledView) showLiveWhileBaking(run);

  // Only the visible list counts here; an unbaked copy of the whole page
  // would cost the page, not the change.
  CameraViewport showing;
  showing.visibleElements = run.drawn;
  {
    auto pending = updateOnVisible(showing, document, run.bakeCamera);
    co_await pending;
  }
  if (!*alive) co_return;
  if (viewChanged && !run.drawn.empty()) {
    std::vector<QCoro::Task<>> updates;
    for (const auto& r : run.drawn)
      if (r->followsView()) updates.push_back(r->updateView(document.data, document.assets, run.bakeCamera));
    for (auto& update : updates) co_await update;
  }
  co_await scheduler_.sleep(1ms);
  if (!*alive) co_return;
  logLine(LogLevel::Verbose,
          QStringLiteral("Baking viewport (reset: %1, viewChanged: %2, rendererStatesChanged: %3)")
              .arg(reset ? "true" : "false", viewChanged ? "true" : "false", statesChanged ? "true" : "false"));

  // A bake whose pixels cannot be had paints live this time and tries again
  // at the next bake.
  auto fallBack = [&] {
    directRendering_ = true;
    logLine(LogLevel::Warning, QStringLiteral("Viewport image baking failed; using direct rendering"),
            QStringLiteral("no memory for a %1 x %2 image").arg(run.width).arg(run.height));
    applyDirectRendering(run, run.drawn);
  };

  if (tiledView) {
    // A change mended into the images meanwhile (a stroke drawn, moved or
    // undone) is not in what this bake measured: painted and shown, its
    // tiles would put the page back as it was. The next bake starts from
    // the viewport as it is now.
    if (state().cameraViewport != run.v0) {
      BakeOptions again = options;
      again.reset = true;
      again.resetAllLayers = resetAllLayers;
      queueBake(again);
      co_return;
    }
    BakedImage below = run.v0->belowLayerImage, above = run.v0->aboveLayerImage;
    if (resetAllLayers && !paintLayerImages(run, currentLayer, below, above)) {
      fallBack();
      co_return;
    }
    if (hostGone()) co_return;
    // The picture shown stays until the tiles replace it: the same image
    // painted over in place where the geometry is the same, else a new one
    // that starts as the old picture at the new geometry. The page never
    // goes blank while it bakes.
    BakedImage target;
    if (sameImageGeometry(run)) {
      target = run.v0->image;
    } else {
      QImage mainImage = allocateTransparent(run.width, run.height);
      if (mainImage.isNull()) {
        fallBack();
        co_return;
      }
      drawOldPicture(run, mainImage);
      target = share(std::move(mainImage));
    }
    // Shown now, baked: what is added meanwhile goes over it as unbaked, and
    // the tiles fill it in as they are done.
    setViewport(run.v0->bake(run.values(target, below, above)));
    retainSpatialIndex(run.all, {});
    directRendering_ = false;
    auto painting = bakeTiled(run, std::move(*tiledView), target);
    const bool whole = co_await painting;
    if (!*alive || hostGone()) co_return;
    if (whole && host_->transformCubit().state() == run.camera) co_return;
    // The camera moved meanwhile, or the viewport went on without this
    // image: bake for what is current now.
    BakeOptions again = options;
    again.reset = again.resetAllLayers = !whole;
    queueBake(again);
    co_return;
  }

  BakedImage below = run.v0->belowLayerImage, above = run.v0->aboveLayerImage;
  if (!reset) {
    // The unbaked renderers are painted over the image shown, in place: no
    // new image, so no fresh memory to touch, and the pixels are the ones
    // they showed live. Checked and painted in one go, with no wait between.
    if (resetAllLayers && !paintLayerImages(run, currentLayer, below, above)) {
      fallBack();
      co_return;
    }
    if (hostGone()) co_return;
    if (state().cameraViewport == run.v0 && host_->transformCubit().state() == run.camera && !paintingOffThread_) {
      paintUnbakedOver(run, *run.v0->image);
      retainSpatialIndex(run.all, {});
      directRendering_ = false;
      setViewport(run.v0->bake(run.values(run.v0->image, below, above)));
      repaint_.emitState(repaint_.state() + 1);
      co_return;
    }
    BakeOptions again = options;
    again.resetAllLayers = resetAllLayers;
    queueBake(again);
    co_return;
  }

  QImage mainImage;
  if (!main.empty()) {
    mainImage = paintMain(run, main);
    if (mainImage.isNull()) {
      fallBack();
      co_return;
    }
  }
  if (resetAllLayers && !paintLayerImages(run, currentLayer, below, above)) {
    fallBack();
    co_return;
  }

  if (hostGone()) co_return;
  if (state().cameraViewport == run.v0 && host_->transformCubit().state() == run.camera) {
    retainSpatialIndex(run.all, {});
    directRendering_ = false;
    setViewport(run.v0->bake(run.values(share(std::move(mainImage)), below, above)));
    co_return;
  }
  // The camera moved or the viewport was replaced meanwhile: these images
  // belong to neither, so bake again for what is current now.
  BakeOptions again = options;
  again.reset = reset;
  again.resetAllLayers = resetAllLayers;
  queueBake(again);
}

bool RendererCubit::sameImageGeometry(const BakeRun& run) const {
  const CameraViewport& v0 = *run.v0;
  return v0.image && !v0.image->isNull() && v0.image->size() == QSize(run.width, run.height) &&
         v0.pixelRatio == run.pixelRatio && v0.scale == run.camera.size && v0.x == run.bakeCamera.position.x() &&
         v0.y == run.bakeCamera.position.y();
}

// Carries finished tiles from the workers to the UI thread. The mutex guards the tiles and the
// posted flag; cancelled is atomic because the painting reads it without the lock. Shared
// ownership keeps it alive for calls still queued after the bake ended.
struct RendererCubit::TileInbox {
  std::mutex mutex;
  std::vector<std::pair<QRect, QImage>> tiles;
  // A call to take them is on its way to the UI thread.
  bool posted = false;
  std::atomic<bool> cancelled{false};
};

// Only raises the flag and does not wait. bakeTiled() then returns false, and bake() queues a new
// one with a full reset.
void RendererCubit::stopTiles() {
  if (tilesInFlight_) tilesInFlight_->cancelled = true;
}

// Runs on the UI thread, which is the one that draws into the shown image. An empty inbox is
// normal: a queued call may come after bakeTiled() has already taken the rest.
void RendererCubit::takeTiles(TileInbox& inbox, const BakedImage& target) {
  std::vector<std::pair<QRect, QImage>> tiles;
  {
    std::lock_guard lock(inbox.mutex);
    tiles.swap(inbox.tiles);
    // Cleared under the same lock that empties the list, so a tile arriving right after this posts
    // a new call and is not left lying.
    inbox.posted = false;
  }
  if (tiles.empty()) return;
  // The image is no longer the one shown, so the tiles still to be painted would be wasted.
  if (hostGone() || viewport().image != target || target->isNull()) {
    inbox.cancelled = true;
    return;
  }
  {
    QPainter painter(target.get());
    // Copies the tile's pixels, alpha included, instead of blending them with what is there.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const auto& [at, tile] : tiles) painter.drawImage(at.topLeft(), tile);
  }
  // The viewport object is the same as before, so a changed counter has to announce the new
  // pixels.
  repaint_.emitState(repaint_.state() + 1);
}

// Returns true if the shown image is complete or live painting has taken over for it, and false if
// the bake has to be repeated. The run is a reference into the frame of bake(), which waits for
// this to end.
QCoro::Task<bool> RendererCubit::bakeTiled(const BakeRun& run, ViewPainter view, BakedImage target) {
  // The screen in the image's pixels: its tiles are painted first.
  const QSizeF screenSize = run.requestedSize ? *run.requestedSize : run.v0->toRealSize();
  const QRectF screen = run.camera.localToGlobalRect(QRectF(QPointF(), screenSize));
  const QRectF inImage = run.bakeCamera.globalToLocalRect(screen);
  // Scaled from logical units to pixels: a screen at (100, 50) of 800 x 600 with a ratio of 2
  // gives (200, 100) and 1600 x 1200.
  const QRect first = QRectF(inImage.topLeft() * run.pixelRatio, inImage.size() * run.pixelRatio).toAlignedRect();
  auto tiles = tilesNearestFirst(QSize(run.width, run.height), first, kTileSize, spareCores() + 1);
  auto inbox = std::make_shared<TileInbox>();
  const auto alive = alive_;
  // Each finished tile reaches the UI thread through its event loop; one
  // call takes all that arrived since the last.
  auto done = [this, inbox, alive, target](const QRect& at, QImage tile) {
    bool post = false;
    {
      std::lock_guard lock(inbox->mutex);
      inbox->tiles.emplace_back(at, std::move(tile));
      // Only the tile that finds the flag unset posts a call. Three tiles finished before the UI
      // thread gets its turn cause one call, which draws all three.
      post = !std::exchange(inbox->posted, true);
    }
    if (!post) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, inbox, alive, target] {
          if (*alive) takeTiles(*inbox, target);
        },
        Qt::QueuedConnection);
  };
  const double pixelRatio = run.pixelRatio;
  const QSizeF logicalSize = run.logicalSize;
  logLine(LogLevel::Verbose, QStringLiteral("Baking %1 tiles on all cores").arg(tiles.size()));
  // Stays set until the job has ended, also by an exception; deferred releases are let go only
  // after it is cleared.
  paintingOffThread_ = true;
  tilesInFlight_ = inbox;
  bool painted = true;
  try {
    // The job owns its view and tiles and copies the two geometry values, so it does not refer to
    // the run from another thread.
    auto job = workers_->run([view = std::move(view), tiles = std::move(tiles), done, inbox, pixelRatio,
                              logicalSize] { paintViewTiles(view, pixelRatio, logicalSize, tiles, done, inbox->cancelled); });
    co_await job;
  } catch (...) {
    painted = false;
    logLine(LogLevel::Warning, QStringLiteral("Viewport image baking failed; using direct rendering"),
            describeException(std::current_exception()));
  }
  if (!*alive) co_return false;
  paintingOffThread_ = false;
  tilesInFlight_.reset();
  // The last posted call may still be waiting in the event loop. Taking the tiles here completes
  // the image before its state is judged.
  takeTiles(*inbox, target);
  releaseDeferred();
  if (hostGone()) co_return false;
  const bool shown = viewport().image == target && !target->isNull() && viewport().isBaked();
  if (!painted && shown) {
    // What the image lacks is painted live until the next bake.
    directRendering_ = true;
    const CameraViewport& current = viewport();
    const ViewportRenderers all = renderers();
    CameraViewport::UnbakeOptions options;
    options.unbakedElements = all;
    options.visibleElements = current.visibleElements;
    options.visibleUnbakedElements = current.visibleElements;
    options.rendererStates = current.rendererStates;
    setViewport(current.unbake(options));
    invalidateSpatialIndex();
    // Reported as done, since a false would make bake() queue a full reset at once, right after
    // the painting failed.
    co_return true;
  }
  co_return painted && shown && !inbox->cancelled;
}

// With testTransform, nothing is baked if the viewport already has the camera's size and position.
// This is checked when the job runs, not when it was scheduled.
QCoro::Task<> RendererCubit::delayedBakeJob(RuntimeDocument document, std::optional<QSizeF> viewportSize,
                                            std::optional<double> pixelRatio, bool testTransform) {
  if (hostGone()) co_return;
  const CameraTransform& camera = host_->transformCubit().state();
  const CameraViewport& current = viewport();
  if (testTransform && camera.size == current.scale && camera.position.x() == current.x &&
      camera.position.y() == current.y)
    co_return;
  BakeOptions options;
  options.viewportSize = viewportSize;
  options.pixelRatio = pixelRatio;
  {
    auto pending = bake(document, options);
    co_await pending;
  }
}

QCoro::Task<> RendererCubit::delayedBake(const RuntimeDocument& document, std::optional<QSizeF> viewportSize,
                                         std::optional<double> pixelRatio, bool testTransform) {
  // The job can run after the caller's document is gone, so it captures a copy.
  CoalescedAsyncRunner::Job job = [this, document, viewportSize, pixelRatio, testTransform] {
    return delayedBakeJob(document, viewportSize, pixelRatio, testTransform);
  };
  return bakeRunner_.schedule(std::move(job));
}

void RendererCubit::cancelDelayedBake() { bakeRunner_.cancel(); }

}  // namespace quillet

#include <application/cubits/editor_renderer.h>

#include <application/cubits/transform_cubit.h>
#include <application/renderers/renderer.h>
#include <application/renderers/view_painter.h>
#include <async_state/async/detach.h>
#include <async_state/core/log_sink.h>

#include <QPainter>

#include <cmath>
#include <unordered_set>

namespace quillet {

namespace {

using namespace std::chrono_literals;
using Renderers = CameraViewport::Renderers;
using RendererList = std::vector<std::shared_ptr<RendererBase>>;

constexpr double kTolerance = 1e-10;

bool positiveFinite(double v) { return std::isfinite(v) && v > 0; }

bool sameRect(const QRectF& a, const QRectF& b) {
  return std::abs(a.left() - b.left()) <= kTolerance && std::abs(a.top() - b.top()) <= kTolerance &&
         std::abs(a.right() - b.right()) <= kTolerance && std::abs(a.bottom() - b.bottom()) <= kTolerance;
}

bool containsRect(const QRectF& outer, const QRectF& inner) {
  return inner.left() - outer.left() >= -kTolerance && inner.top() - outer.top() >= -kTolerance &&
         outer.right() - inner.right() >= -kTolerance && outer.bottom() - inner.bottom() >= -kTolerance;
}

Renderers filtered(const Renderers& list, const std::function<bool(const RendererBase&)>& keep) {
  RendererList result;
  for (const auto& r : list)
    if (keep(*r)) result.push_back(r);
  return Renderers(std::move(result));
}

BakedImage share(QImage image) {
  if (image.isNull()) return nullptr;
  return std::make_shared<QImage>(std::move(image));
}

}  // namespace

struct RendererCubit::BakeRun {
  std::shared_ptr<const CameraViewport> v0;
  CameraTransform camera;
  CameraTransform bakeCamera;
  RenderResolution resolution = RenderResolution::performance;
  std::optional<QSizeF> requestedSize;
  QRectF rect;
  QSizeF logicalSize;
  double pixelRatio = 1;
  int width = 0, height = 0;
  Renderers all, drawn;
  RendererStates states;
  DocumentPage page;
  QSet<QString> hidden;
};

QImage RendererCubit::allocate(int width, int height) const {
  if (allocator_) return allocator_(width, height);
  return QImage(width, height, QImage::Format_ARGB32_Premultiplied);
}

QImage RendererCubit::paintLayer(const BakeRun& run, const Renderers& list) const {
  QImage image = allocate(run.width, run.height);
  if (image.isNull()) return image;
  image.fill(Qt::transparent);
  CameraViewport::UnbakeOptions options;
  options.rendererStates = run.states;
  options.unbakedElements = list;
  options.visibleElements = run.drawn;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(run.pixelRatio, run.pixelRatio);
  ViewPainter view;
  view.page = run.page;
  view.renderBackground = false;
  view.renderBakedImage = false;
  view.renderLayerImages = true;
  view.cameraViewport = std::make_shared<const CameraViewport>(run.v0->unbake(options));
  view.transform = run.bakeCamera;
  view.invisibleLayers = run.hidden;
  view.paint(painter, run.logicalSize);
  return image;
}

void RendererCubit::applyDirectRendering(const BakeRun& run, const Renderers& visible) {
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

void RendererCubit::queueBake(BakeOptions options) {
  rebakeTimer_ = scheduler_.start(0ms, [this, options] {
    if (hostGone()) return;
    const auto document = host_->activeDocument();
    if (!document) return;
    detach(bake(*document, options), QStringLiteral("Bake"));
  });
}

QCoro::Task<> RendererCubit::bake(RuntimeDocument document, BakeOptions options) {
  auto lock = co_await bakeLock_.lock();
  const auto alive = alive_;
  if (hostGone()) co_return;
  BakeRun run;
  run.v0 = state().cameraViewport;
  run.camera = host_->transformCubit().state();
  run.resolution = resolution_ ? resolution_() : RenderResolution::performance;
  const double m = factorOf(run.resolution);
  run.requestedSize = options.viewportSize ? options.viewportSize : run.v0->viewportSize;
  QSizeF size = run.requestedSize ? *run.requestedSize : run.v0->toSize();
  double pixelRatio = options.pixelRatio ? *options.pixelRatio : run.v0->pixelRatio;
  // NaN, infinite and empty sizes bake nothing.
  if (!positiveFinite(size.width()) || !positiveFinite(size.height()) || !positiveFinite(pixelRatio)) co_return;
  if (!run.requestedSize) size /= m;
  run.rect = getViewportRect(host_->transformCubit(), size);
  run.logicalSize = run.rect.size() * run.camera.size;
  if (!positiveFinite(run.logicalSize.width()) || !positiveFinite(run.logicalSize.height())) co_return;
  // Keep every image within its memory bound: past it the images are made
  // at a lower pixel ratio (and drawn scaled up).
  const double logicalPixels = run.logicalSize.width() * run.logicalSize.height();
  if (logicalPixels * pixelRatio * pixelRatio > kMaxBakedPixels)
    pixelRatio = std::sqrt(kMaxBakedPixels / logicalPixels);
  run.pixelRatio = pixelRatio;
  run.width = int(std::ceil(run.logicalSize.width() * pixelRatio));
  run.height = int(std::ceil(run.logicalSize.height() * pixelRatio));
  if (run.width <= 0 || run.height <= 0) co_return;
  run.bakeCamera = run.camera.improve(run.rect);
  run.page = document.page;
  run.hidden = document.invisibleLayers;
  const std::optional<QString> currentLayer = document.currentLayer;

  const CameraViewport& v0 = *run.v0;
  run.states = state().allRendererStates();
  const bool statesChanged = run.states != v0.rendererStates;
  if (!statesChanged) run.states = v0.rendererStates;
  const bool sameLook = v0.scale == run.camera.size && v0.resolution == run.resolution && v0.pixelRatio == pixelRatio &&
                        !statesChanged && v0.invisibleLayers == run.hidden;
  const bool coversView = v0.isBaked() && v0.image && sameLook && containsRect(v0.toRect(), run.rect);
  const bool sameGeometry = sameLook && v0.width == run.logicalSize.width() && v0.height == run.logicalSize.height() &&
                            v0.x == run.bakeCamera.position.x() && v0.y == run.bakeCamera.position.y();
  const bool viewChanged = !(coversView || sameGeometry);
  bool reset = options.reset || viewChanged;
  bool resetAllLayers = options.resetAllLayers || viewChanged;
  const bool reusable = v0.image && !v0.image->isNull() && v0.image->width() == run.width &&
                        v0.image->height() == run.height && sameRect(v0.toRect(), run.rect);
  if (!reset && !reusable) reset = resetAllLayers = true;

  run.all = renderers();
  if (run.all.empty()) {
    applyDirectRendering(run, v0.visibleElements);
    co_return;
  }
  if (v0.unbakedElements.empty() && !reset) co_return;

  if (reset) {
    run.drawn = visibleRenderers(run.rect);
  } else {
    std::unordered_set<const RendererBase*> seen;
    RendererList drawn = v0.visibleElements.toVector();
    for (const auto& r : drawn) seen.insert(r.get());
    for (const auto& r : v0.unbakedElements)
      if (!seen.contains(r.get()) && r->isVisible(run.rect)) drawn.push_back(r);
    run.drawn = Renderers(std::move(drawn));
  }
  if (!v0.isBaked()) {
    // Painted live while the bake runs.
    CameraViewport live = v0;
    live.viewportSize = run.requestedSize;
    live.visibleElements = run.drawn;
    live.visibleUnbakedElements = run.drawn;
    setViewport(std::move(live));
    run.v0 = state().cameraViewport;
  }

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
    for (const auto& r : run.drawn) updates.push_back(r->updateView(document.data, document.assets, run.bakeCamera));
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

  const Renderers main =
      reset ? filtered(run.drawn, [&](const RendererBase& r) { return r.layer() == currentLayer; }) : run.drawn;
  QImage mainImage;
  if (!(reset && main.empty())) {
    mainImage = allocate(run.width, run.height);
    if (mainImage.isNull()) {
      fallBack();
      co_return;
    }
    mainImage.fill(Qt::transparent);
    QPainter painter(&mainImage);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!reset) painter.drawImage(QPointF(0, 0), *run.v0->image);
    painter.scale(pixelRatio, pixelRatio);
    ViewPainter view;
    view.page = run.page;
    view.renderBackground = false;
    view.renderBakedImage = false;
    view.renderLayerImages = false;
    view.transform = run.bakeCamera;
    view.invisibleLayers = run.hidden;
    if (reset) {
      CameraViewport::UnbakeOptions only;
      only.rendererStates = run.states;
      only.unbakedElements = main;
      only.visibleElements = run.drawn;
      view.cameraViewport = std::make_shared<const CameraViewport>(run.v0->unbake(only));
    } else {
      view.cameraViewport = run.v0;
    }
    view.paint(painter, run.logicalSize);
  }

  BakedImage below = run.v0->belowLayerImage, above = run.v0->aboveLayerImage;
  if (resetAllLayers) {
    QSet<QString> belowIds, aboveIds;
    bool passed = false;
    for (const auto& layer : run.page.layers()) {
      if (!passed && layer.id() == currentLayer) {
        passed = true;
        continue;
      }
      if (!layer.id()) continue;
      (passed ? aboveIds : belowIds).insert(*layer.id());
    }
    auto inSet = [](const QSet<QString>& ids) {
      return [&ids](const RendererBase& r) { return r.layer() && ids.contains(*r.layer()); };
    };
    const Renderers belowList = filtered(run.drawn, inSet(belowIds));
    const Renderers aboveList = filtered(run.drawn, inSet(aboveIds));
    below = above = nullptr;
    for (auto [list, target] : {std::pair{&belowList, &below}, std::pair{&aboveList, &above}}) {
      if (list->empty()) continue;
      QImage layerImage = paintLayer(run, *list);
      if (layerImage.isNull()) {
        fallBack();
        co_return;
      }
      *target = share(std::move(layerImage));
    }
  }

  if (hostGone()) co_return;
  if (state().cameraViewport == run.v0 && host_->transformCubit().state() == run.camera) {
    retainSpatialIndex(run.all, {});
    CameraViewport::BakeValues values;
    values.image = share(std::move(mainImage));
    values.belowLayerImage = below;
    values.aboveLayerImage = above;
    values.bakedElements = run.all;
    values.visibleElements = run.drawn;
    values.width = run.logicalSize.width();
    values.height = run.logicalSize.height();
    values.pixelRatio = pixelRatio;
    values.scale = run.camera.size;
    values.x = run.bakeCamera.position.x();
    values.y = run.bakeCamera.position.y();
    values.resolution = run.resolution;
    values.rendererStates = run.states;
    values.invisibleLayers = run.hidden;
    values.viewportSize = run.requestedSize;
    directRendering_ = false;
    setViewport(run.v0->bake(std::move(values)));
    co_return;
  }
  // The camera moved or the viewport was replaced meanwhile: these images
  // belong to neither, so bake again for what is current now.
  BakeOptions again = options;
  again.reset = reset;
  again.resetAllLayers = resetAllLayers;
  queueBake(again);
}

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
  CoalescedAsyncRunner::Job job = [this, document, viewportSize, pixelRatio, testTransform] {
    return delayedBakeJob(document, viewportSize, pixelRatio, testTransform);
  };
  return bakeRunner_.schedule(std::move(job));
}

void RendererCubit::cancelDelayedBake() { bakeRunner_.cancel(); }

}  // namespace quillet

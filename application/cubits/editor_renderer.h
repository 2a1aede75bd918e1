#pragma once

#include <application/bloc/layer_view_runtime.h>
#include <application/cubits/renderer_host.h>
#include <application/models/renderer_state.h>
#include <application/models/transform.h>
#include <application/models/viewport.h>
#include <async_state/async/async_mutex.h>
#include <async_state/core/subscription.h>
#include <async_state/runners/coalesced_async_runner.h>
#include <async_state/state/holder.h>
#include <async_state/time/scheduler.h>
#include <quillet_api/models/export/export_options.h>

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QSizeF>

class QPainter;

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quillet {

class RendererSpatialIndex;
class SettingsCubit;
class TransformCubit;
class Workers;
class XmlDocument;
struct ViewPainter;

using RendererStates = QHash<QString, RendererState>;

// The renderer runtime's state. No value equality: every state is emitted.
struct RendererRuntimeState {
  std::shared_ptr<const CameraViewport> cameraViewport = std::make_shared<CameraViewport>();
  // Requested by the active tool handler.
  RendererStates rendererStates;
  // Requested by the temporary tool handler; they win over the active ones.
  RendererStates temporaryRendererStates;

  RendererStates allRendererStates() const;
  QString toString() const;
};

struct NeverEqualRuntimeStates {
  bool operator()(const RendererRuntimeState&, const RendererRuntimeState&) const { return false; }
};

// The renderer runtime of one open document: owns the element renderers of
// the current page, holds the current viewport, keeps the renderers near
// the camera up to date through a spatial grid, tells them when they enter
// and leave that area, bakes the viewport into images and renders pages off
// screen. It answers the layer view changes of the document bloc.
// UI thread only.
class RendererCubit : public LayerViewRuntime {
 public:
  // Every baked image stays within this many pixels (a 4K screen at pixel
  // ratio 2, about 133 MB); a bake over it lowers its pixel ratio.
  static constexpr double kMaxBakedPixels = 7680.0 * 4320.0;
  // A loaded page with more renderers in view than this waits for its bake
  // instead of being painted live, when the bake can paint on the workers.
  static constexpr std::size_t kMostPaintedLive = 2000;

  using ResolutionSource = std::function<RenderResolution()>;
  // Makes the pixels of a baked image; a null image means the allocation failed.
  using ImageAllocator = std::function<QImage(int width, int height)>;

  RendererCubit(Scheduler& scheduler, ResolutionSource resolution, RendererRuntimeState initial = {});
  // Reads the render resolution of the settings, which outlive the runtime.
  RendererCubit(Scheduler& scheduler, const SettingsCubit& settings, RendererRuntimeState initial = {});
  ~RendererCubit() override;
  RendererCubit(const RendererCubit&) = delete;
  RendererCubit& operator=(const RendererCubit&) = delete;

  const RendererRuntimeState& state() const { return holder_.state(); }
  const CameraViewport& viewport() const { return *state().cameraViewport; }
  [[nodiscard]] Subscription subscribe(Holder<RendererRuntimeState, NeverEqualRuntimeStates>::Listener listener) {
    return holder_.subscribe(std::move(listener));
  }
  // Notified when newly shown renderers are ready to paint.
  [[nodiscard]] Subscription subscribeRepaint(std::function<void()> listener);
  bool isClosed() const { return holder_.isClosed(); }

  void bindController(RendererRuntimeHost& host);
  void setViewport(CameraViewport viewport);
  void setRendererStates(std::optional<RendererStates> rendererStates,
                         std::optional<RendererStates> temporaryRendererStates = {});
  // Whether a renderer baked into the images shows or hides by that change.
  bool rendererStateChangesAffectBaked(const RendererStates& before, const RendererStates& after);

  // Baked then unbaked element renderers of the current viewport.
  CameraViewport::Renderers renderers() const;
  CameraViewport::Renderers visibleRenderers(const QRectF& rect);
  // The document area around the camera, grown by the render resolution.
  QRectF getViewportRect(const TransformCubit& camera, std::optional<QSizeF> viewportSize = {}) const;
  static bool sameRendererList(const CameraViewport::Renderers& a, const CameraViewport::Renderers& b);

  QCoro::Task<> loadElements(RuntimeDocument document);
  QCoro::Task<> addUnbaked(RuntimeDocument document, CameraViewport::Renderers added);
  QCoro::Task<> unbake(RuntimeDocument document, std::optional<CameraViewport::Renderers> backgrounds = {},
                       std::optional<CameraViewport::Renderers> unbakedElements = {});
  QCoro::Task<> replaceUnbaked(RuntimeDocument document, CameraViewport::Renderers renderers);
  // Takes off the renderers of those element ids, and paints again, over
  // the images shown, only the part of the page they covered: the cost is
  // that of the change, not of the page, and nothing else is painted anew.
  // False, with nothing changed, when an id has no renderer or the images
  // cannot be mended so (none shown, a bake painting into them, or most of
  // them to paint again).
  bool removeRenderers(const RuntimeDocument& document, const QSet<QString>& ids);
  // The page's renderers become `renderers` (all of them, in order): `gone`
  // left it, `fresh` (set up) came; the images shown are painted again only
  // under `damage` (document rectangles), and the fresh renderers are baked
  // with it. False, with nothing changed, when the images cannot be mended
  // so: the caller then replaces the list and bakes.
  QCoro::Task<bool> replaceBaked(RuntimeDocument document, CameraViewport::Renderers renderers,
                                 std::vector<std::shared_ptr<RendererBase>> gone,
                                 std::vector<std::shared_ptr<RendererBase>> fresh, std::vector<QRectF> damage);
  // The renderer states changed: the renderers they show or hide are
  // painted again in the images, at most once a frame, the first at once.
  void repaintStates();
  void invalidateRenderers(const CameraViewport::Renderers& renderers);
  QCoro::Task<> updateOnVisible(CameraViewport viewport, RuntimeDocument document,
                                std::optional<CameraTransform> renderTransform = {});
  QCoro::Task<> updateVisibleElements();

  struct BakeOptions {
    std::optional<QSizeF> viewportSize;
    std::optional<double> pixelRatio;
    bool reset = false;
    bool resetAllLayers = false;
  };
  QCoro::Task<> bake(RuntimeDocument document, BakeOptions options);
  QCoro::Task<> delayedBake(const RuntimeDocument& document, std::optional<QSizeF> viewportSize = {},
                            std::optional<double> pixelRatio = {}, bool testTransform = false);
  void cancelDelayedBake();
  // Whether the last bake painted live because its images could not be made.
  bool isDirectRendering() const { return directRendering_; }
  void setImageAllocator(ImageAllocator allocator) { allocator_ = std::move(allocator); }
  // With workers, a large page's bake paints on all cores off the UI thread,
  // the tiles in view first, each shown as it is done.
  void setWorkers(Workers* workers) { workers_ = workers; }
  // Told the share (0 to 1) of a large page's renderers made so far while
  // loadElements makes them; the window's events run between its steps.
  void setLoadProgress(std::function<void(double)> progress) { loadProgress_ = std::move(progress); }

  // Off-screen renderings of the current page (or of the given viewport).
  QCoro::Task<std::optional<QImage>> renderImage(RuntimeDocument document, ImageExportOptions options,
                                                 std::shared_ptr<const CameraViewport> cameraViewport = {},
                                                 QSet<QString> invisibleLayers = {});
  QCoro::Task<std::optional<QByteArray>> render(RuntimeDocument document, ImageExportOptions options,
                                                std::shared_ptr<const CameraViewport> cameraViewport = {},
                                                QSet<QString> invisibleLayers = {});
  // Paints the export at quality 1 through the painter, in view units (a
  // PDF's painter keeps paths and text as vectors); false when there is
  // nothing to paint.
  QCoro::Task<bool> renderVector(RuntimeDocument document, ImageExportOptions options, QPainter* painter,
                                 std::shared_ptr<const CameraViewport> cameraViewport = {},
                                 QSet<QString> invisibleLayers = {});
  std::unique_ptr<XmlDocument> renderSVG(const RuntimeDocument& document, const SvgExportOptions& options,
                                         const QSet<QString>& invisibleLayers,
                                         std::shared_ptr<const CameraViewport> cameraViewport = {}) const;
  QRectF getPageRect(const QSet<QString>& invisibleLayers) const;
  // Whether the screen shows the renderer (it holds what it loads to show).
  bool isShown(const RendererBase* renderer) const { return shown_.contains(renderer); }
  // PNG bytes whose header claims more pixels than the image they came from
  // are cropped back to it; anything unreadable is returned unchanged.
  static QByteArray cropOversizedPng(const QByteArray& png, const QImage& image);

  QCoro::Task<> disposeRuntime();
  void close();

  // LayerViewRuntime: a hidden or shown layer paints live until the next
  // bake; a new current layer bakes every layer image again.
  void layerVisibilityChanged(DocumentLoadSuccessPtr state) override;
  QCoro::Task<> currentLayerChanged(DocumentLoadSuccessPtr state) override;

 private:
  class ShownSet {
   public:
    bool contains(const RendererBase* r) const { return members_.contains(r); }
    std::size_t size() const { return items_.size(); }
    void add(const std::shared_ptr<RendererBase>& r);
    void remove(const RendererBase* r);
    // Room for that many members, rehashing once for a page's first bake.
    void reserve(std::size_t count);
    void clear();
    const std::vector<std::shared_ptr<RendererBase>>& items() const { return items_; }

   private:
    std::vector<std::shared_ptr<RendererBase>> items_;
    // Each member's position in items_.
    std::unordered_map<const RendererBase*, std::size_t> members_;
  };

  void emitState(RendererRuntimeState next);
  // renderImage, or with `vector` the same renderers painted through it.
  QCoro::Task<std::optional<QImage>> renderOn(RuntimeDocument document, ImageExportOptions options,
                                              std::shared_ptr<const CameraViewport> cameraViewport,
                                              QSet<QString> invisibleLayers, QPainter* vector);
  CameraTransform transformFor(const std::optional<CameraTransform>& renderTransform) const;
  // Tells those renderers they are in view; false when the runtime went meanwhile.
  QCoro::Task<bool> enter(RuntimeDocument document, std::vector<std::shared_ptr<RendererBase>> entering,
                          CameraTransform transform);
  // The index of the current renderers, built when it is not.
  const RendererSpatialIndex& index();
  void invalidateSpatialIndex();
  void retainSpatialIndex(const CameraViewport::Renderers& list, const CameraViewport::Renderers& unbaked);
  CameraViewport::Renderers visibleIn(const CameraViewport::Renderers& list, const QRectF& rect) const;
  bool hostGone() const;
  double multiplier() const;
  QImage allocate(int width, int height) const;
  // Transparent from the start without a pass over its pixels: the memory
  // of a large image comes zeroed from the system, page by page as it is used.
  QImage allocateTransparent(int width, int height) const;
  void queueBake(BakeOptions options);

  // Paints the images of `v` again under `damage` (document rectangles)
  // from its baked renderers, those of `unbaked` left out; false, with
  // nothing painted, when it has no main image, a bake paints into it, or
  // the damage covers so much that a bake pays more.
  bool repaintDamage(const CameraViewport& v, const RuntimeDocument& document, const std::vector<QRectF>& damage,
                     const std::unordered_set<const RendererBase*>& unbaked);
  void runStateRepaint();
  // Brings the viewport to the renderer states asked for now, painting
  // again where baked renderers show or hide; false when a bake must.
  bool repaintChangedStates(const RuntimeDocument& document);
  // Whether the added renderers can be painted over the image shown, at
  // once: a baked page with nothing live, all of them on the current layer.
  bool canPaintAdded(const RuntimeDocument& document, const CameraViewport::Renderers& added) const;
  // Paints the visible ones of them over the image and counts all as baked.
  void paintAdded(const RuntimeDocument& document, const CameraViewport::Renderers& added,
                  const CameraViewport::Renderers& visible);
  // Renderers no longer on the page leave the shown set and the index.
  void forget(const std::vector<std::shared_ptr<RendererBase>>& gone);

  struct BakeRun;
  QCoro::Task<> delayedBakeJob(RuntimeDocument document, std::optional<QSizeF> viewportSize,
                               std::optional<double> pixelRatio, bool testTransform);
  // The geometry of a bake at the camera now; none when nothing can be baked.
  bool measure(BakeRun& run, const RuntimeDocument& document, const BakeOptions& options) const;
  QImage paintLayer(const BakeRun& run, const CameraViewport::Renderers& list) const;
  // A viewport never baked is painted live, with the renderers in view, while its bake runs.
  void showLiveWhileBaking(BakeRun& run);
  // The current layer's image painted from nothing; null when its pixels cannot be had.
  QImage paintMain(const BakeRun& run, const CameraViewport::Renderers& main) const;
  // The start viewport's visible unbaked renderers painted over the image.
  void paintUnbakedOver(const BakeRun& run, QImage& image) const;
  // The start viewport's picture drawn where it lies in the image of this bake.
  void drawOldPicture(const BakeRun& run, QImage& target) const;
  // Whether the start viewport's main image is exactly of this bake's pixels and place.
  bool sameImageGeometry(const BakeRun& run) const;
  // The images of the layers below and above the current one; false when
  // one's pixels cannot be had.
  bool paintLayerImages(const BakeRun& run, const std::optional<QString>& currentLayer, BakedImage& below,
                        BakedImage& above) const;
  void applyDirectRendering(const BakeRun& run, const CameraViewport::Renderers& visible);
  // The view that paints the current layer's image from nothing.
  ViewPainter mainView(const BakeRun& run, const CameraViewport::Renderers& main) const;
  struct TileInbox;
  // Paints the current layer's image tile by tile on the workers, into the
  // image the viewport shows from the start; false when the viewport went
  // on without it. A painting that fails leaves the page painted live.
  QCoro::Task<bool> bakeTiled(const BakeRun& run, ViewPainter view, BakedImage target);
  // Draws the finished tiles into the image while the viewport shows it;
  // otherwise tells the painting to stop.
  void takeTiles(TileInbox& inbox, const BakedImage& target);
  void stopTiles();
  // Renderers painted on other threads keep their outlines until that ends.
  void hideRenderer(const std::shared_ptr<RendererBase>& r);
  void disposeRenderer(const std::shared_ptr<RendererBase>& r);
  void releaseDeferred();

  Scheduler& scheduler_;
  ResolutionSource resolution_;
  Holder<RendererRuntimeState, NeverEqualRuntimeStates> holder_;
  Holder<std::uint64_t> repaint_{0};
  RendererRuntimeHost* host_ = nullptr;
  Subscription cameraSubscription_;
  Timer visibleUpdateTimer_;
  Timer rebakeTimer_;
  ShownSet shown_;
  // The renderer states' repaint of the frame, and when the last one ran.
  Timer stateRepaintTimer_;
  Duration lastStateRepaint_{-1000};
  AsyncMutex bakeLock_;
  CoalescedAsyncRunner bakeRunner_;
  std::unique_ptr<RendererSpatialIndex> spatialIndex_;
  std::optional<CameraViewport::Renderers> indexedRenderers_;
  std::unordered_set<const RendererBase*> indexedUnbaked_;
  bool directRendering_ = false;
  ImageAllocator allocator_;
  Workers* workers_ = nullptr;
  std::function<void(double)> loadProgress_;
  bool paintingOffThread_ = false;
  // The tiles being painted, so that closing stops them.
  std::shared_ptr<TileInbox> tilesInFlight_;
  std::vector<std::shared_ptr<RendererBase>> deferredHidden_, deferredDisposed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillet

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
  bool rendererStateChangesAffectBaked(const RendererStates& before, const RendererStates& after) const;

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
  // Takes off the renderers of those element ids when each is one of the
  // recently added ones: unbaked, or merged into the current image by one
  // of the last bakes, whose image from before is restored. False, with
  // nothing changed, when one is not found there.
  QCoro::Task<bool> removeRecent(RuntimeDocument document, QSet<QString> ids);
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

  // The current image before a bake drew the unbaked renderers over it, so
  // that taking those off again restores it instead of baking the page anew.
  struct MergedBake {
    QImage before;
    BakedImage after;
    std::vector<std::shared_ptr<RendererBase>> merged;
    CameraTransform bakeCamera;
    QSizeF logicalSize;
    double pixelRatio = 1;
  };
  // The images of the last merges are kept up to this many bytes.
  static constexpr qsizetype kMergedBakeBytes = qsizetype(128) * 1024 * 1024;
  void keepMerged(MergedBake merge);

  void emitState(RendererRuntimeState next);
  // renderImage, or with `vector` the same renderers painted through it.
  QCoro::Task<std::optional<QImage>> renderOn(RuntimeDocument document, ImageExportOptions options,
                                              std::shared_ptr<const CameraViewport> cameraViewport,
                                              QSet<QString> invisibleLayers, QPainter* vector);
  CameraTransform transformFor(const std::optional<CameraTransform>& renderTransform) const;
  // Tells those renderers they are in view; false when the runtime went meanwhile.
  QCoro::Task<bool> enter(RuntimeDocument document, std::vector<std::shared_ptr<RendererBase>> entering,
                          CameraTransform transform);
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

  struct BakeRun;
  QCoro::Task<> delayedBakeJob(RuntimeDocument document, std::optional<QSizeF> viewportSize,
                               std::optional<double> pixelRatio, bool testTransform);
  // The geometry of a bake at the camera now; none when nothing can be baked.
  bool measure(BakeRun& run, const RuntimeDocument& document, const BakeOptions& options) const;
  QImage paintLayer(const BakeRun& run, const CameraViewport::Renderers& list) const;
  // A viewport never baked is painted live, with the renderers in view, while its bake runs.
  void showLiveWhileBaking(BakeRun& run);
  // The current layer's image: from nothing on a reset, else the old image
  // with the unbaked renderers drawn over it. Null when its pixels cannot be had.
  QImage paintMain(const BakeRun& run, const CameraViewport::Renderers& main, bool reset) const;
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
  std::vector<MergedBake> merges_;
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

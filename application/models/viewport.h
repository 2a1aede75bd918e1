#pragma once

#include <application/models/renderer_state.h>
#include <application/cubits/settings/settings_enums.h>
#include <record_kit/core/list.h>

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quillet {

class AssetService;
class DocumentPage;
class NoteData;
class RendererBase;

// A baked picture. Viewports share it; disposeImages frees its pixels for
// every holder at once, so the owner of the state decides when memory goes.
using BakedImage = std::shared_ptr<QImage>;

// How the renderers of the current page are drawn now: baked into up to
// three images made at a known camera geometry, or painted live ("unbaked").
// The lists share renderers and never own them; viewports compare by identity.
struct CameraViewport {
  using Renderers = List<std::shared_ptr<RendererBase>>;
  enum class Kind { unbaked, baked };

  Kind kind = Kind::unbaked;
  Renderers backgrounds;
  Renderers bakedElements;
  Renderers unbakedElements;
  // Renderers, baked or not, in the area around the camera.
  Renderers visibleElements;
  // The visible renderers that are unbaked: the ones painted live.
  Renderers visibleUnbakedElements;
  // Logical size of the area the images cover, at the zoom `scale`.
  std::optional<double> width;
  std::optional<double> height;
  // The on-screen canvas as last reported.
  std::optional<QSizeF> viewportSize;
  double pixelRatio = 1;
  double scale = 1;
  double x = 0;
  double y = 0;
  RenderResolution resolution = RenderResolution::performance;
  QHash<QString, RendererState> rendererStates;
  QSet<QString> invisibleLayers;
  // Renderers of the current layer (or the incremental drawing).
  BakedImage image;
  BakedImage belowLayerImage;
  BakedImage aboveLayerImage;

  bool isBaked() const { return kind == Kind::baked; }

  QPointF toOffset() const { return QPointF(x, y); }
  // The image area's logical size; in document units with inDocument.
  QSizeF toSize(bool inDocument = false) const;
  // The on-screen area the covered area was grown from.
  QSizeF toRealSize(bool inDocument = false) const;
  // The document rectangle the images cover.
  QRectF toRect() const { return QRectF(toOffset(), toSize(true)); }
  // The document rectangle that was on screen, centred in toRect().
  QRectF toRealRect() const;
  // The part of an image of that pixel size that toRect() shows.
  QRectF toImageSourceRect(QSizeF imageSize) const;

  struct BakeValues {
    BakedImage image, belowLayerImage, aboveLayerImage;
    Renderers bakedElements, visibleElements;
    double width = 0, height = 0, pixelRatio = 1, scale = 1, x = 0, y = 0;
    RenderResolution resolution = RenderResolution::performance;
    QHash<QString, RendererState> rendererStates;
    QSet<QString> invisibleLayers;
    std::optional<QSizeF> viewportSize;
  };
  // A baked viewport with exactly these values and this one's backgrounds.
  CameraViewport bake(BakeValues values) const;

  struct UnbakeOptions {
    std::optional<Renderers> backgrounds, unbakedElements, visibleElements, visibleUnbakedElements;
    std::optional<QHash<QString, RendererState>> rendererStates;
  };
  // Every renderer painted live; geometry kept, images not carried over.
  CameraViewport unbake(UnbakeOptions options = {}) const;
  // Same variant and images, the three lists replaced.
  CameraViewport withUnbaked(Renderers unbaked, Renderers visible, Renderers visibleUnbaked) const;
  // As withUnbaked, and nothing counts as baked any more; the images stay
  // until the next bake replaces them.
  CameraViewport replaceUnbaked(Renderers unbaked, Renderers visible, Renderers visibleUnbaked) const;
  // Frees the images this viewport holds, except those `except` holds too.
  void disposeImages(const CameraViewport* except = nullptr) const;

  // The entries of visible that are in unbaked, by identity.
  static Renderers visibleUnbaked(const Renderers& visible, const Renderers& unbaked);

  // An unbaked viewport of a page that is not open in the editor: its
  // backgrounds and the elements of every layer, each set up in turn. The
  // caller owns the renderers. Elements that cannot be set up are drawn as
  // placeholders.
  static QCoro::Task<CameraViewport> build(NoteData document, AssetService* assets, DocumentPage page);

  QString toString() const;
};

}  // namespace quillet

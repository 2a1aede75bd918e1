#pragma once

#include <application/cubits/renderer_state.h>

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quillet {

class RendererBase;

// How the renderers of the current page are drawn now: baked into images
// made at a known camera geometry, or painted live.
struct CameraViewport {
  using Renderers = std::vector<std::shared_ptr<RendererBase>>;

  Renderers backgrounds;
  Renderers bakedElements;
  Renderers unbakedElements;
  Renderers visibleUnbakedElements;
  // Logical size of the area the images cover, at the zoom `scale`.
  std::optional<double> width;
  std::optional<double> height;
  double pixelRatio = 1;
  double scale = 1;
  double x = 0;
  double y = 0;
  QHash<QString, RendererState> rendererStates;
  std::optional<QImage> image;
  std::optional<QImage> belowLayerImage;
  std::optional<QImage> aboveLayerImage;

  // The document rectangle the images cover.
  QRectF toRect() const {
    return QRectF(x, y, width.value_or(0) / scale, height.value_or(0) / scale);
  }
  // The part of an image of that pixel size that toRect() shows.
  QRectF toImageSourceRect(QSizeF imageSize) const {
    return QRectF(0, 0, std::clamp(width.value_or(0) * pixelRatio, 0.0, imageSize.width()),
                  std::clamp(height.value_or(0) * pixelRatio, 0.0, imageSize.height()));
  }
};

}  // namespace quillet

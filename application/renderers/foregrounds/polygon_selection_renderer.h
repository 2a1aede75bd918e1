#pragma once

#include <application/renderers/renderer.h>
#include <quillet_api/models/element/polygon_element.h>

#include <optional>

namespace quillet {

// The points of the polygon being drawn or edited: a filled dot on the
// current point, with its Bézier handles and the line between them, and a
// ring on every other point. Sizes keep their look at every zoom.
class PolygonSelectionRenderer : public Renderer<PolygonElement> {
 public:
  PolygonSelectionRenderer(PolygonElement element, QRectF selectionRect, std::optional<std::size_t> currentPoint)
      : Renderer(std::move(element)), selectionRect_(selectionRect), currentPoint_(currentPoint) {}

  std::optional<QRectF> rect() const override { return selectionRect_; }
  // The overlay reaches past the points by its dots' radius.
  std::optional<QRectF> expandedRect() const override { return std::nullopt; }
  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;

  const std::optional<std::size_t>& currentPoint() const { return currentPoint_; }

 private:
  QRectF selectionRect_;
  std::optional<std::size_t> currentPoint_;
};

}  // namespace quillet

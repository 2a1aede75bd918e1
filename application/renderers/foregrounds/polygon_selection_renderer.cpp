/*
 * Marks the points of a polygon, giving the current one its handles as well. Sizes come from the
 * element's stroke width and the zoom, with fallbacks for unusable values of either.
 */
#include <application/renderers/foregrounds/polygon_selection_renderer.h>

#include <application/models/transform.h>
#include <material_vireo/look/color_scheme.h>

#include <QPainter>

#include <cmath>

namespace quillet {

void PolygonSelectionRenderer::build(QPainter& painter, QSizeF, const CameraTransform& camera,
                                     const ColorScheme* colors) {
  const List<PolygonPoint>& points = element().points();
  if (points.empty()) return;
  const double zoom = std::isfinite(camera.size) && camera.size > 0 ? camera.size : 1;
  const double storedWidth = element().property().strokeWidth();
  // A negative or non-finite stroke width counts as 0; the point marks then still have a radius of
  // 1.5 view pixels.
  const double w = std::isfinite(storedWidth) && storedWidth > 0 ? storedWidth : 0;
  const QColor pointColor = colors ? colors->primary : QColor::fromRgba(0xFF2196F3);
  const QColor handleColor = colors ? colors->secondary : QColor::fromRgba(0xFF4CAF50);
  const QColor lineColor = colors ? colors->onSurface : QColor::fromRgba(0xFF9E9E9E);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  auto dot = [&](QPointF at, double radius, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(at, radius, radius);
  };
  for (std::size_t i = 0; i < points.size(); ++i) {
    const PolygonPoint& point = points[i];
    // With no current point this matches no index, so each point gets a ring.
    const bool current = currentPoint_ == i;
    if (current) {
      // The line needs both handles; a lone handle gets just its dot. They are painted first, so
      // the point's own dot lies on top.
      if (point.handleIn() && point.handleOut()) {
        painter.setPen(QPen(lineColor, w / zoom));
        painter.drawLine(point.handleIn()->toPoint(), point.handleOut()->toPoint());
      }
      for (const auto& handle : {point.handleIn(), point.handleOut()})
        if (handle) dot(handle->toPoint(), w / zoom, handleColor);
    }
    // For a stroke width of 4 at zoom 2 the radius is 4.75.
    const double radius = w + 1.5 / zoom;
    if (current) {
      dot(point.toPoint(), radius, pointColor);
    } else {
      painter.setPen(QPen(pointColor, w / 2 / zoom));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(point.toPoint(), radius, radius);
    }
  }
  painter.restore();
}

}  // namespace quillet

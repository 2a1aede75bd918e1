/*
 * Works out the geometry of polygons and triangles from their points, with y growing downwards as
 * in Qt's rectangles.
 */
#include <application/renderers/shape_points.h>

#include <quillet_api/models/element/shape_element.h>

#include <algorithm>

namespace quillet {

QRectF calculatePolygonRect(const List<PolygonPoint>& points) {
  if (points.empty()) return QRectF();
  // Starting from the first point rather than zero keeps the origin out of the bounds: points at 5
  // and 9 give 5 to 9.
  double l = points[0].x(), r = l, t = points[0].y(), b = t;
  auto include = [&](double x, double y) {
    l = std::min(l, x);
    r = std::max(r, x);
    t = std::min(t, y);
    b = std::max(b, y);
  };
  for (const PolygonPoint& point : points) {
    include(point.x(), point.y());
    // Handles are optional, and count as they stand, even where the curve stays inside them.
    if (point.handleIn()) include(point.handleIn()->x(), point.handleIn()->y());
    if (point.handleOut()) include(point.handleOut()->x(), point.handleOut()->y());
  }
  return QRectF(QPointF(l, t), QPointF(r, b));
}

std::array<QPointF, 3> trianglePoints(const QRectF& rect, const ShapeElement& element) {
  const bool downwards = element.secondPosition().y() >= element.firstPosition().y();
  const double baseY = downwards ? rect.bottom() : rect.top();
  const double apexY = downwards ? rect.top() : rect.bottom();
  return {QPointF(rect.left(), baseY), QPointF(rect.right(), baseY), QPointF(rect.center().x(), apexY)};
}

}  // namespace quillet

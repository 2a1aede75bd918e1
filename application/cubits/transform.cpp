/*
 * Converts points and rectangles between view pixels and document units, and gives a painter the
 * same mapping. A point goes to the view by subtracting the position, scaling and then rotating;
 * the way back undoes these steps in reverse order.
 */
#include <application/cubits/transform.h>

#include <application/helpers/rect_helper.h>

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quillet {

namespace {

QPointF rotated(QPointF p, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return QPointF(p.x() * c - p.y() * s, p.x() * s + p.y() * c);
}

template <class Map>
QRectF boundsOf(const QRectF& rect, Map map) {
  const std::array<QPointF, 4> corners{map(rect.topLeft()), map(rect.topRight()), map(rect.bottomLeft()),
                                       map(rect.bottomRight())};
  return RectHelper::boundsOf(corners);
}

}  // namespace

QPointF CameraTransform::localToGlobal(QPointF local) const { return rotated(local, -rotation) / size + position; }

QPointF CameraTransform::globalToLocal(QPointF global) const { return rotated((global - position) * size, rotation); }

QRectF CameraTransform::localToGlobalRect(const QRectF& local) const {
  return boundsOf(local, [this](QPointF p) { return localToGlobal(p); });
}

QRectF CameraTransform::globalToLocalRect(const QRectF& global) const {
  return boundsOf(global, [this](QPointF p) { return globalToLocal(p); });
}

void CameraTransform::applyToCanvas(QPainter& painter) const {
  // QPainter applies the last call to a point first, so this order translates, scales and then
  // rotates as globalToLocal does. It takes degrees, hence the conversion.
  painter.rotate(rotation * 180 / std::numbers::pi);
  painter.scale(size, size);
  painter.translate(-position);
}

}  // namespace quillet

#pragma once

#include <quillet_api/models/element/point.h>
#include <record_kit/core/list.h>

#include <QPointF>
#include <QRectF>

#include <array>

namespace quillet {

class ShapeElement;

// The bounds of the points and of their Bézier handles; the zero rectangle
// for none.
QRectF calculatePolygonRect(const List<PolygonPoint>& points);
// A triangle shape's base ends (left, then right) and its apex: the apex
// sits on top when the shape was drawn downwards or level, else at the bottom.
std::array<QPointF, 3> trianglePoints(const QRectF& rect, const ShapeElement& element);

}  // namespace quillet

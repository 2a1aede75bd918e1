#pragma once

#include <quillet_api/models/element/point.h>

#include <QPointF>
#include <QString>

namespace quillet {

namespace OffsetHelper {

// The point turned about the centre by radians.
QPointF rotate(QPointF point, QPointF center, double radians);
// (offset − centre)·factor + centre.
inline QPointF scaleFromCenter(QPointF offset, QPointF center, double factor) {
  return (offset - center) * factor + center;
}
inline SimplePoint toPoint(QPointF offset) { return SimplePoint(offset.x(), offset.y()); }
// dx or dy in fixed notation with three decimals ("1.500").
QString roundedX(QPointF offset);
QString roundedY(QPointF offset);
QString rounded(double value);

}  // namespace OffsetHelper

namespace PointHelper {

inline QPointF toOffset(const SimplePoint& point) { return QPointF(point.x(), point.y()); }
inline QPointF toOffset(const PathPoint& point) { return QPointF(point.x(), point.y()); }

}  // namespace PointHelper

}  // namespace quillet

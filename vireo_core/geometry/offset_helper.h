#pragma once

#include <QPointF>

#include <cmath>

namespace quillet::OffsetHelper {

// With the screen's y axis pointing down a positive angle turns clockwise.
inline QPointF rotate(QPointF offset, QPointF center, double radians) {
  const double c = std::cos(radians), s = std::sin(radians);
  const QPointF d = offset - center;
  return {d.x() * c - d.y() * s + center.x(), d.x() * s + d.y() * c + center.y()};
}

inline QPointF scaleFromCenter(QPointF offset, QPointF center, double factor) {
  return (offset - center) * factor + center;
}

}  // namespace quillet::OffsetHelper

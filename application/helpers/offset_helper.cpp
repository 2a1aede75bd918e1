/*
 * Turns points about a centre and formats coordinates as text.
 */
#include <application/helpers/offset_helper.h>

#include <cmath>

namespace quillet {

QPointF OffsetHelper::rotate(QPointF point, QPointF center, double radians) {
  const QPointF d = point - center;
  const double c = std::cos(radians), s = std::sin(radians);
  // Turning (3, 1) about (1, 1) by a quarter turn takes d from (2, 0) to (0, 2), giving (1, 3).
  return center + QPointF(d.x() * c - d.y() * s, d.x() * s + d.y() * c);
}

QString OffsetHelper::rounded(double value) { return QString::number(value, 'f', 3); }
QString OffsetHelper::roundedX(QPointF offset) { return rounded(offset.x()); }
QString OffsetHelper::roundedY(QPointF offset) { return rounded(offset.y()); }

}  // namespace quillet

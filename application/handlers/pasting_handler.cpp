/*
 * Holds the plain geometry of a drag: which ratio applies, which rectangle two corners give, and
 * where a segment snaps to. The functions keep no state, so the same corners and settings give the
 * same result on each redraw and at creation.
 */
#include <application/handlers/pasting_handler.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillet {

double pastingAspectRatio(double toolRatio, bool constrain) {
  if (!constrain) return toolRatio;
  return toolRatio == 0 ? 1 : 0;
}

QRectF pastingRectangle(QPointF a, QPointF b, const PastingConstraints& constraints, double ratio, bool fromCenter,
                        bool normalize) {
  if (normalize) {
    const QPointF low(std::min(a.x(), b.x()), std::min(a.y(), b.y()));
    const QPointF high(std::max(a.x(), b.x()), std::max(a.y(), b.y()));
    a = low;
    b = high;
  }
  // Equal coordinates count as forward, so a tap with a fixed width of 40 puts the second corner
  // 40 to the right of the first.
  const double sx = b.x() >= a.x() ? 1 : -1;
  const double sy = b.y() >= a.y() ? 1 : -1;
  double w = std::abs(b.x() - a.x());
  double h = std::abs(b.y() - a.y());
  const bool fixedWidth = constraints.width != 0, fixedHeight = constraints.height != 0;
  // From the centre the first corner is the middle, so a fixed side takes
  // half its length on each side of it: the shape keeps the tool's size.
  const double extent = fromCenter ? 0.5 : 1;
  if (fixedHeight) {
    h = constraints.height * extent;
    b.setY(a.y() + sy * h);
  }
  if (fixedWidth) {
    w = constraints.width * extent;
    b.setX(a.x() + sx * w);
  }
  if (ratio != 0 && std::isfinite(ratio) && !(fixedWidth && fixedHeight)) {
    if (fixedHeight) {
      w = h * ratio;
      b.setX(a.x() + sx * w);
    } else if (fixedWidth) {
      h = w / ratio;
      b.setY(a.y() + sy * h);
    } else {
      // The larger extent of the drag sets the longer side of the ratio.
      const double s = std::max(w, h);
      // For a ratio of 2, a drag of -100 by 40 has s = 100 and becomes 100 wide and 50 high, with
      // the signs restored below.
      const double r = std::abs(ratio);
      if (r >= 1) {
        w = s;
        h = s / r;
      } else {
        h = s;
        w = s * r;
      }
      b = QPointF(a.x() + sx * w, a.y() + sy * h);
    }
  }
  const QPointF start = fromCenter ? QPointF(a.x() - sx * w, a.y() - sy * h) : a;
  return QRectF(start, b);
}

QPointF snapLineEndPosition(QPointF first, QPointF second) {
  const QPointF d = second - first;
  const double length = std::hypot(d.x(), d.y());
  if (length == 0 || !std::isfinite(length)) return second;
  const long k = std::lround(std::atan2(d.y(), d.x()) / (std::numbers::pi / 4));
  const double c = length / std::numbers::sqrt2;
  static constexpr int kDirections[8][2] = {{2, 0}, {1, 1}, {0, 2}, {-1, 1}, {-2, 0}, {-1, -1}, {0, -2}, {1, -1}};
  // k runs from -4 to 4, and the mask wraps negatives: -1 becomes 7, the direction {1, -1}. An
  // offset of (10, -9) thus ends at about (9.51, -9.51).
  const auto& dir = kDirections[k & 7];
  auto component = [&](int v) { return v == 2 ? length : v == -2 ? -length : v * c; };
  return first + QPointF(component(dir[0]), component(dir[1]));
}

}  // namespace quillet

/*
 * Provides edge-based rectangle operations: ordering edges, rotated corners, bounds, overlap and
 * union.
 */
#include <application/helpers/rect_helper.h>

#include <application/helpers/offset_helper.h>

#include <cmath>

namespace quillet {

namespace {

// min and max that pass a NaN on, unlike std::min and std::max.
double nanMin(double a, double b) { return std::isnan(a) || std::isnan(b) ? NAN : std::min(a, b); }
double nanMax(double a, double b) { return std::isnan(a) || std::isnan(b) ? NAN : std::max(a, b); }

}  // namespace

QRectF RectHelper::normalized(const QRectF& rect) {
  double l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
  // Comparisons with NaN are false, which is why a NaN edge leaves its pair as it is.
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  return QRectF(QPointF(l, t), QPointF(r, b));
}

std::array<QPointF, 4> RectHelper::toPolygon(const QRectF& rect, double rotation) {
  std::array<QPointF, 4> corners{rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()};
  // Without rotation the corners are returned exactly, free of rounding from the trigonometry.
  if (rotation == 0) return corners;
  const QPointF center = rect.center();
  for (QPointF& corner : corners) corner = OffsetHelper::rotate(corner, center, rotation);
  return corners;
}

QRectF RectHelper::boundsOf(std::span<const QPointF> points) {
  if (points.empty()) return QRectF();
  // Starting from the first point keeps the origin out of the result: (5, 5) and (7, 9) give edges
  // 5 to 7 and 5 to 9.
  double l = points[0].x(), r = l, t = points[0].y(), b = t;
  for (QPointF p : points) {
    l = std::min(l, p.x());
    r = std::max(r, p.x());
    t = std::min(t, p.y());
    b = std::max(b, p.y());
  }
  return QRectF(QPointF(l, t), QPointF(r, b));
}

bool RectHelper::overlaps(const QRectF& a, const QRectF& b) {
  // The strict comparisons exclude shared edges: spans 0 to 10 and 10 to 20 fail on 10 < 10.
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

std::optional<QRectF> RectsHelper::expandRects(const std::vector<QRectF>& rects) {
  if (rects.empty()) return std::nullopt;
  // Edges are taken as given, without swapping, so a single rectangle comes back with the edges it
  // had.
  double l = rects[0].left(), t = rects[0].top(), r = rects[0].right(), b = rects[0].bottom();
  for (std::size_t i = 1; i < rects.size(); ++i) {
    l = nanMin(l, rects[i].left());
    t = nanMin(t, rects[i].top());
    r = nanMax(r, rects[i].right());
    b = nanMax(b, rects[i].bottom());
  }
  return QRectF(QPointF(l, t), QPointF(r, b));
}

}  // namespace quillet

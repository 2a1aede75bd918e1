/*
 * Cuts pen strokes along the path of one eraser step and builds the polygon that encloses the
 * step. The path is a capsule, handled as two discs and the rectangle between them. For a turned
 * or sheared stroke the eraser's segment is taken back into the stroke's own coordinates, the
 * plain cut runs there, and the pieces are then shifted so that they show where they did. A result
 * of none means the stroke is untouched, while an empty list means nothing of it is left.
 */
#include <application/handlers/eraser_geometry.h>

#include <application/renderers/elements/pen_renderer.h>
#include <application/renderers/renderer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quillet {

namespace {

bool capsuleFinite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

double capsuleDot(QPointF a, QPointF b) { return a.x() * b.x() + a.y() * b.y(); }
double capsuleCross(QPointF a, QPointF b) { return a.x() * b.y() - a.y() * b.x(); }

// A range of t along a segment. The default runs from 1 to 0 and so is empty; a range of a single
// point, or one holding NaN, counts as empty too.
struct CapsuleInterval {
  double from = 1;
  double to = 0;
  bool empty() const { return !(from < to); }
};

// Where a + v·t (t in 0..1) lies inside the circle about c.
CapsuleInterval capsuleCircleInterval(QPointF a, QPointF v, double length, QPointF c, double r2) {
  // h is how far along the line the centre projects and `across` its distance from the line, so
  // the chord runs from h - s to h + s. From (0, 0) to (10, 0) with the centre at (5, 3) and r2 =
  // 25, s is 4 and the result 0.1 to 0.9. The length must be above 0.
  const QPointF u = v / length;
  const QPointF ca = c - a;
  const double across = capsuleCross(ca, u);
  const double q = r2 - across * across;
  if (q <= 0) return {};
  const double s = std::sqrt(q), h = capsuleDot(ca, u);
  return {std::max(0.0, (h - s) / length), std::min(1.0, (h + s) / length)};
}

// Where a + v·t (t in 0..1) lies inside the rectangle swept by the circle's
// diameter from `from` along `axis` (a unit vector) for `span`.
CapsuleInterval capsuleSlabInterval(QPointF a, QPointF v, QPointF from, QPointF axis, double span, double radius) {
  const QPointF normal(-axis.y(), axis.x());
  const QPointF d = a - from;
  CapsuleInterval result{0, 1};
  // Narrows the range to where one coordinate lies between low and high. A coordinate that does
  // not change along the segment is inside for all of it or none, and an emptied range stays empty
  // under a later clip.
  auto clip = [&](double start, double rate, double low, double high) {
    if (rate == 0) {
      if (!(start > low && start < high)) result = {};
      return;
    }
    double t0 = (low - start) / rate, t1 = (high - start) / rate;
    if (t0 > t1) std::swap(t0, t1);
    result.from = std::max(result.from, t0);
    result.to = std::min(result.to, t1);
  };
  clip(capsuleDot(d, axis), capsuleDot(v, axis), 0, span);
  clip(capsuleDot(d, normal), capsuleDot(v, normal), -radius, radius);
  return result;
}

class EraserCapsule {
 public:
  EraserCapsule(QPointF from, QPointF to, double radius) : from_(from), to_(to), radius_(radius), r2_(radius * radius) {
    const QPointF d = to - from;
    // When both ends are equal the axis stays (0, 0), nothing is divided by zero and the capsule
    // is a plain circle.
    span_ = std::hypot(d.x(), d.y());
    if (span_ > 0) axis_ = d / span_;
  }

  // Measures to the nearest point of the centre segment. The comparison is strict, so a point
  // exactly at the radius is outside.
  bool contains(QPointF p) const {
    const QPointF d = p - from_;
    const double along = span_ > 0 ? std::clamp(capsuleDot(d, axis_), 0.0, span_) : 0;
    const QPointF nearest = from_ + axis_ * along - p;
    return capsuleDot(nearest, nearest) < r2_;
  }

  // The segment's part inside; the parts of a convex shape along a line are one interval.
  CapsuleInterval overlap(QPointF a, QPointF v, double length) const {
    CapsuleInterval result = capsuleCircleInterval(a, v, length, from_, r2_);
    auto unite = [&](CapsuleInterval other) {
      if (other.empty()) return;
      if (result.empty()) {
        result = other;
        return;
      }
      result.from = std::min(result.from, other.from);
      result.to = std::max(result.to, other.to);
    };
    if (span_ > 0) {
      unite(capsuleCircleInterval(a, v, length, to_, r2_));
      unite(capsuleSlabInterval(a, v, from_, axis_, span_, radius_));
    }
    return result;
  }

 private:
  QPointF from_, to_, axis_;
  double radius_, r2_, span_ = 0;
};

PathPoint capsuleLerp(const PathPoint& a, const PathPoint& b, double t) {
  return PathPoint(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t,
                   a.pressure() + (b.pressure() - a.pressure()) * t);
}

// The centre of the stroke's rectangle, about which it turns and shears.
QPointF boundsCentre(const PathPoints& points) { return PenRenderer::calculateRect(List<PathPoint>(points)).center(); }

}  // namespace

std::optional<std::vector<PathPoints>> cutTransformedPenPointsForEraser(const PathPoints& points, double degrees,
                                                                        double shear, QPointF from, QPointF to,
                                                                        double radius) {
  if (points.empty()) return std::nullopt;
  // Without a turn or shear, shown and stored coordinates are the same and the pieces need no
  // shift.
  if (degrees == 0 && shear == 0) return cutPenPointsForEraser(points, from, to, radius);
  const double angle = degrees * std::numbers::pi / 180;
  const QPointF centre = boundsCentre(points);
  // Shown at c + R·K·(p − c): the segment goes back through R⁻¹, then K⁻¹.
  const auto toStroke = [&](QPointF shown) {
    const QPointF d = shown - centre;
    const double cs = std::cos(-angle), sn = std::sin(-angle);
    const QPointF unturned(d.x() * cs - d.y() * sn, d.x() * sn + d.y() * cs);
    return centre + QPointF(unturned.x() - shear * unturned.y(), unturned.y());
  };
  auto pieces = cutPenPointsForEraser(points, toStroke(from), toStroke(to), radius);
  if (!pieces) return pieces;
  for (PathPoints& piece : *pieces) {
    if (piece.empty()) continue;
    // Where the piece's centre shows in the whole stroke is where it must
    // show about itself: it moves by the difference.
    const QPointF own = boundsCentre(piece);
    // For a turn of 90 degrees about (50, 0), a piece centred at (20, 0) shows at (50, -30), so
    // its points move by (-30, -30).
    const QPointF shift = RendererBase::transformPointAbout(own, centre, angle, shear) - own;
    for (PathPoint& p : piece) p = PathPoint(p.x() + shift.x(), p.y() + shift.y(), p.pressure());
  }
  return pieces;
}

std::optional<std::vector<PathPoints>> cutPenPointsForEraser(const PathPoints& points, QPointF from, QPointF to,
                                                             double radius) {
  if (points.empty() || !std::isfinite(radius) || !(radius > 0) || !capsuleFinite(from) || !capsuleFinite(to))
    return std::nullopt;
  const EraserCapsule capsule(from, to, radius);
  std::vector<PathPoints> pieces;
  PathPoints current;
  bool cut = false;
  // A first point inside is a cut by itself. This covers a stroke of one point, which has no
  // segment to test and then gives an empty list.
  if (capsule.contains(points.front().toPoint()))
    cut = true;
  else
    current.push_back(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) {
    const PathPoint& a = points[i - 1];
    const PathPoint& b = points[i];
    const QPointF v = b.toPoint() - a.toPoint();
    const double length = std::hypot(v.x(), v.y());
    const bool bOutside = !capsule.contains(b.toPoint());
    // A repeated point has no direction and its length cannot be divided by, so it is kept or
    // dropped by its own position.
    if (!(length > 0)) {
      if (bOutside) current.push_back(b);
      continue;
    }
    const CapsuleInterval inside = capsule.overlap(a.toPoint(), v, length);
    if (inside.empty()) {
      current.push_back(b);
      continue;
    }
    // From (0, 0) to (10, 0) with a circle of radius 2 about (5, 0) the range is 0.3 to 0.7: the
    // current piece ends at x = 3 and the next starts at x = 7 and goes on to 10. A range that
    // begins at 0 or ends at 1 adds no cut point at that end.
    if (inside.from > 0) current.push_back(capsuleLerp(a, b, inside.from));
    if (!current.empty()) pieces.push_back(std::move(current));
    // Brings the vector back to a known empty state after the move.
    current.clear();
    if (inside.to < 1) current.push_back(capsuleLerp(a, b, inside.to));
    if (bOutside) current.push_back(b);
    cut = true;
  }
  if (!cut) return std::nullopt;
  if (!current.empty()) pieces.push_back(std::move(current));
  return pieces;
}

Polygon sweptEraserSquare(QPointF from, QPointF to, double radius, double cameraRotation) {
  // Upright on the screen: the view's axes in document coordinates.
  const double cs = std::cos(-cameraRotation), sn = std::sin(-cameraRotation);
  const QPointF x(cs * radius, sn * radius), y(-sn * radius, cs * radius);
  std::vector<QPointF> corners;
  for (QPointF c : {from, to})
    for (QPointF corner : {c - x - y, c + x - y, c + x + y, c - x + y}) corners.push_back(corner);
  // Monotone chain: the hull of eight points, at most six of them.
  std::sort(corners.begin(), corners.end(),
            [](QPointF a, QPointF b) { return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y()); });
  Polygon hull(2 * corners.size());
  std::size_t k = 0;
  auto turn = [](QPointF o, QPointF a, QPointF b) { return capsuleCross(a - o, b - o); };
  // Dropping turns of zero removes collinear points and duplicates, so equal ends leave the four
  // corners of one square.
  for (const QPointF& p : corners) {
    while (k >= 2 && turn(hull[k - 2], hull[k - 1], p) <= 0) --k;
    hull[k++] = p;
  }
  // The bound `lower` keeps the way back from popping points of the finished first chain.
  for (std::size_t i = corners.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && turn(hull[k - 2], hull[k - 1], corners[i]) <= 0) --k;
    hull[k++] = corners[i];
  }
  // The way back ends on the starting corner, which would otherwise be in the polygon twice.
  hull.resize(k > 1 ? k - 1 : k);
  return hull;
}

}  // namespace quillet

/*
 * Decides whether a query polygon hits an element by reducing the element to points and testing
 * them with a few shared geometric predicates. hitCalculatorOf picks a calculator by the
 * renderer's type and wraps it if the renderer is rotated or sheared; the wrapper maps the query
 * into the element's own frame, so the inner calculator ignores both. Rectangles, triangles and
 * polygons end in hitShape, which turns the mode into containment or overlap tests, while pen
 * strokes, lines and ellipses have rules of their own. A query with a coordinate that is not
 * finite hits nothing.
 */
#include <application/renderers/hit_calculator.h>

#include <application/renderers/renderer.h>
#include <quillet_api/models/element/pad_element.h>
#include <application/renderers/shape_points.h>
#include <quillet_api/models/element/pen_element.h>
#include <quillet_api/models/element/shape_element.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillet {

namespace {

// Absolute tolerance in document units.
constexpr double kEpsilon = 1e-10;

bool isFinitePoint(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// 0 collinear, 1 clockwise, 2 counter-clockwise (also for NaN).
int orientation(QPointF p, QPointF q, QPointF r) {
  // The cross product of the two steps. For (0,0), (1,0), (1,1) it is 0 * 0 - 1 * 1 = -1, which
  // gives 2.
  const double v = (q.y() - p.y()) * (r.x() - q.x()) - (q.x() - p.x()) * (r.y() - q.y());
  if (std::abs(v) <= kEpsilon) return 0;
  return v > 0 ? 1 : 2;
}

double squaredDistance(QPointF a, QPointF b) {
  const QPointF d = a - b;
  return d.x() * d.x() + d.y() * d.y();
}

// The cross product tells whether p lies on the line, the dot product whether it lies between the
// ends. For (1,0) on (0,0)-(2,0) the cross is 0 and the dot 2, within 0 to 4.
bool isPointOnSegment(QPointF p, QPointF a, QPointF b) {
  if (a == b) return squaredDistance(p, a) <= kEpsilon * kEpsilon;
  const QPointF d = b - a;
  const double cross = (p.y() - a.y()) * d.x() - (p.x() - a.x()) * d.y();
  if (std::abs(cross) > kEpsilon) return false;
  const double dot = (p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y();
  return dot >= -kEpsilon && dot <= d.x() * d.x() + d.y() * d.y() + kEpsilon;
}

bool segmentsIntersect(QPointF p1, QPointF q1, QPointF p2, QPointF q2) {
  const int o1 = orientation(p1, q1, p2), o2 = orientation(p1, q1, q2);
  const int o3 = orientation(p2, q2, p1), o4 = orientation(p2, q2, q1);
  // In the general case each segment's ends lie on different sides of the other. Collinear
  // overlaps such as (0,0)-(2,0) and (1,0)-(3,0) give four zeros and are left to the end-point
  // tests below.
  if (o1 != o2 && o3 != o4) return true;
  return (o1 == 0 && isPointOnSegment(p2, p1, q1)) || (o2 == 0 && isPointOnSegment(q2, p1, q1)) ||
         (o3 == 0 && isPointOnSegment(p1, p2, q2)) || (o4 == 0 && isPointOnSegment(q1, p2, q2));
}

// Two points make one edge; three or more are closed from the last to the first.
template <class Fn>
bool anyEdge(const Polygon& polygon, Fn fn) {
  if (polygon.size() < 2) return false;
  for (std::size_t i = 0; i + 1 < polygon.size(); ++i)
    if (fn(polygon[i], polygon[i + 1])) return true;
  return polygon.size() >= 3 && fn(polygon.back(), polygon.front());
}

// Reads the first point unasked, so the polygon must not be empty; callers check that.
QRectF boundsOf(const Polygon& polygon) {
  double left = polygon.front().x(), right = left, top = polygon.front().y(), bottom = top;
  for (const QPointF& p : polygon) {
    left = std::min(left, p.x());
    right = std::max(right, p.x());
    top = std::min(top, p.y());
    bottom = std::max(bottom, p.y());
  }
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

Polygon corners(const QRectF& rect) { return {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()}; }

}  // namespace

bool HitCalculator::isFinitePolygon(const Polygon& polygon) {
  return std::all_of(polygon.begin(), polygon.end(), isFinitePoint);
}

bool HitCalculator::isPointInPolygon(const Polygon& polygon, QPointF point) {
  if (polygon.empty() || !isFinitePoint(point) || !isFinitePolygon(polygon)) return false;
  if (polygon.size() == 1) return squaredDistance(point, polygon.front()) <= kEpsilon * kEpsilon;
  bool inside = false;
  const double x = point.x(), y = point.y();
  // Counts the edges that cross the point's height to its left; an odd count means inside. In the
  // square from 0 to 2, the point (1,1) has the left side at x = 0 before it and the right side at
  // x = 2 behind it, so one crossing.
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const QPointF pi = polygon[i], pj = polygon[j];
    if (isPointOnSegment(point, pj, pi)) return true;
    // Open at the lower y and closed at the upper, so a vertex shared by two edges is not counted
    // twice. Horizontal edges never pass, which also keeps the division below from dividing by
    // zero.
    const bool crosses = (pi.y() < y && y <= pj.y()) || (pj.y() < y && y <= pi.y());
    if (crosses && pi.x() + (y - pi.y()) / (pj.y() - pi.y()) * (pj.x() - pi.x()) < x) inside = !inside;
  }
  return inside;
}

bool HitCalculator::isPolygonInPolygon(const Polygon& a, const Polygon& b) {
  if (a.empty() || b.empty() || !isFinitePolygon(a) || !isFinitePolygon(b)) return false;
  // A cheap rejection before every pair of edges is tested; the tolerance lets boxes that just
  // touch go on.
  const QRectF ba = boundsOf(a), bb = boundsOf(b);
  if (ba.right() < bb.left() - kEpsilon || bb.right() < ba.left() - kEpsilon || ba.bottom() < bb.top() - kEpsilon ||
      bb.bottom() < ba.top() - kEpsilon)
    return false;
  const bool edgesMeet = anyEdge(a, [&](QPointF p1, QPointF q1) {
    return anyEdge(b, [&](QPointF p2, QPointF q2) { return segmentsIntersect(p1, q1, p2, q2); });
  });
  if (edgesMeet) return true;
  // With no edges meeting, the two are apart or one holds the other, so a single vertex of each
  // decides. Fewer than three points enclose no area and can hold nothing.
  if (b.size() >= 3 && isPointInPolygon(b, a.front())) return true;
  return a.size() >= 3 && isPointInPolygon(a, b.front());
}

// Full needs every outline vertex in the query. touchEdges tests each edge as a two-point polygon,
// so a query from 1 to 2 inside an outline from 0 to 10 misses, whereas touchAnywhere counts the
// interior and hits.
bool HitCalculator::hitShape(const Polygon& query, const Polygon& outline, HitElementMode mode) {
  switch (mode) {
    case HitElementMode::none_: return false;
    case HitElementMode::full:
      return !outline.empty() &&
             std::all_of(outline.begin(), outline.end(), [&](QPointF p) { return isPointInPolygon(query, p); });
    case HitElementMode::touchEdges:
      return anyEdge(outline, [&](QPointF a, QPointF b) { return isPolygonInPolygon(query, Polygon{a, b}); });
    case HitElementMode::touchAnywhere: return isPolygonInPolygon(query, outline);
  }
  return false;
}

bool DefaultHitCalculator::hitPolygon(const Polygon& query, HitElementMode mode) const {
  if (!rect_ || mode == HitElementMode::none_) return false;
  return hitShape(query, corners(*rect_), mode);
}

// Undoes the rotation first and the shear second, the reverse of shearing and then rotating about
// the centre. With an angle of 90 degrees, no shear and the centre at the origin, (0,2) maps to
// (2,0).
QPointF TransformedHitCalculator::inverse(QPointF p) const {
  const QPointF d = p - center_;
  const double c = std::cos(-angle_), s = std::sin(-angle_);
  const QPointF q(d.x() * c - d.y() * s, d.x() * s + d.y() * c);
  return center_ + QPointF(q.x() - shear_ * q.y(), q.y());
}

// The mapping is affine, so straight edges stay straight and mapping the vertices is enough.
bool TransformedHitCalculator::hitPolygon(const Polygon& query, HitElementMode mode) const {
  Polygon mapped;
  mapped.reserve(query.size());
  for (const QPointF& p : query) mapped.push_back(inverse(p));
  return calculator_->hitPolygon(mapped, mode);
}

bool PathHitCalculator::hitPolygon(const Polygon& query, HitElementMode mode) const {
  if (points_.empty() || query.empty() || mode == HitElementMode::none_) return false;
  Polygon stroke;
  stroke.reserve(points_.size());
  for (const auto& p : points_) stroke.push_back(p.toPoint());
  if (mode == HitElementMode::full)
    return std::all_of(stroke.begin(), stroke.end(), [&](QPointF p) { return isPointInPolygon(query, p); });
  // Walks the segments itself instead of using hitShape, which would add an edge from the last
  // point back to the first. Both touch modes give the same answer, as a stroke has no interior
  // here.
  if (stroke.size() == 1) return isPointInPolygon(query, stroke.front());
  for (std::size_t i = 1; i < stroke.size(); ++i)
    if (isPolygonInPolygon(query, Polygon{stroke[i - 1], stroke[i]})) return true;
  return false;
}

bool ShapeHitCalculator::hitPolygon(const Polygon& query, HitElementMode mode) const {
  if (mode == HitElementMode::none_) return false;
  const QPointF c = rect_.center();
  // A shape without extent is tested as a single point, whatever its kind.
  if (rect_.width() == 0 && rect_.height() == 0) return isPointInPolygon(query, c);
  const auto& shape = element_->property().shape();
  if (shape.as<TriangleShape>()) {
    const auto [left, right, apex] = trianglePoints(rect_, *element_);
    return hitShape(query, {apex, left, right}, mode);
  }
  if (shape.as<LineShape>()) {
    // Uses the element's own end points because the rectangle does not tell which of its diagonals
    // the line follows.
    const QPointF a = element_->firstPosition(), b = element_->secondPosition();
    const bool r = isPolygonInPolygon(query, {a, b});
    if (mode == HitElementMode::full) return r && isPointInPolygon(query, a) && isPointInPolygon(query, b);
    return r;
  }
  if (shape.as<CircleShape>()) return hitEllipse(query, mode);
  return hitShape(query, corners(rect_), mode);
}

bool ShapeHitCalculator::hitEllipse(const Polygon& query, HitElementMode mode) const {
  if (query.empty() || !isFinitePolygon(query)) return false;
  const double rx = rect_.width() / 2, ry = rect_.height() / 2;
  // A flat ellipse is the segment between opposite corners of its box. Handled first because the
  // scaling below divides by both radii.
  if (rx == 0 || ry == 0) {
    const Polygon segment{rect_.topLeft(), rect_.bottomRight()};
    if (mode == HitElementMode::full) return isPointInPolygon(query, segment[0]) && isPointInPolygon(query, segment[1]);
    return isPolygonInPolygon(query, segment);
  }
  // In the unit circle's frame the ellipse's edge lies at distance 1.
  const QPointF c = rect_.center();
  // With radii 4 and 2 around the origin, the query point (4,2) becomes (1,1), whose squared
  // distance 2 puts it outside the edge.
  Polygon q;
  q.reserve(query.size());
  for (const QPointF& p : query) q.emplace_back((p.x() - c.x()) / rx, (p.y() - c.y()) / ry);
  auto norm2 = [](QPointF v) { return v.x() * v.x() + v.y() * v.y(); };
  // Becomes the smallest squared distance from the centre to the query's outline. Each edge gives
  // its nearest point, clamped to its ends: from (2,-1) to (2,1), t is 0.5, the point (2,0) and
  // the distance 4. An edge of no length uses its start.
  double d = norm2(q.front());
  for (std::size_t i = 0; i < q.size(); ++i) {
    const QPointF a = q[i], e = q[(i + 1) % q.size()] - a;
    const double len2 = norm2(e);
    const double t = len2 == 0 ? 0 : std::clamp(-(a.x() * e.x() + a.y() * e.y()) / len2, 0.0, 1.0);
    d = std::min(d, norm2(a + t * e));
  }
  const bool inside = isPointInPolygon(q, QPointF());
  // Either the query surrounds the centre or its outline reaches the circle. The limits here and
  // below differ from 1 by a small tolerance for rounding.
  const bool touch = inside || d <= 1.0000000001;
  switch (mode) {
    case HitElementMode::touchAnywhere: return touch;
    case HitElementMode::touchEdges:
      // A circle is convex, so if all query vertices lie within it the whole query does and no
      // edge is touched.
      return touch && !std::all_of(q.begin(), q.end(), [&](QPointF p) { return norm2(p) < 0.9999999999; });
    // The query must surround the centre and no part of its outline may come nearer than the
    // circle.
    case HitElementMode::full: return inside && d >= 0.9999999999;
    case HitElementMode::none_: return false;
  }
  return false;
}

Polygon PolygonHitCalculator::collectPoints(const List<PolygonPoint>& points) {
  Polygon result;
  if (points.empty()) return result;
  result.push_back(points[0].toPoint());
  for (std::size_t i = 1; i < points.size(); ++i) {
    const PolygonPoint &q = points[i - 1], &p = points[i];
    if (!q.handleOut() && !p.handleIn()) {
      result.push_back(p.toPoint());
      continue;
    }
    const QPointF p0 = q.toPoint(), p3 = p.toPoint();
    // A missing handle falls back to its own end point, so one handle is enough to make a curve.
    const QPointF p1 = q.handleOut() ? q.handleOut()->toPoint() : p0;
    const QPointF p2 = p.handleIn() ? p.handleIn()->toPoint() : p3;
    // Starts at 1 because the point for t = 0 is already in the result. Halfway, the weights are
    // 1/8, 3/8, 3/8, 1/8: (0,0), (0,4), (4,4), (4,0) give (2,3).
    for (int step = 1; step <= 10; ++step) {
      const double t = step / 10.0, u = 1 - t;
      result.push_back(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3);
    }
  }
  if (result.size() > 1 && result.back() == result.front()) result.pop_back();
  return result;
}

// The stroke margin widens only the bounds; the outline that hitShape tests stays on the points
// themselves.
PolygonHitCalculator::PolygonHitCalculator(const List<PolygonPoint>& points, const QRectF& rect, double strokeMargin)
    : points_(collectPoints(points)), bounds_(rect.adjusted(-strokeMargin, -strokeMargin, strokeMargin, strokeMargin)) {}

bool PolygonHitCalculator::hitPolygon(const Polygon& query, HitElementMode mode) const {
  if (mode == HitElementMode::none_ || query.empty() || points_.empty()) return false;
  // Gives flat bounds some extent, as the strict comparisons below would otherwise reject a
  // horizontal or vertical line. Passing them is only a first filter.
  constexpr double grow = 1e-7;
  const QRectF a = bounds_.adjusted(-grow, -grow, grow, grow);
  const QRectF b = boundsOf(query).adjusted(-grow, -grow, grow, grow);
  if (!(a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom())) return false;
  // An open polygon is hit as if closed.
  return hitShape(query, points_, mode);
}

// A shape renderer without a rectangle falls through to the default calculator, which then hits
// nothing.
HitCalculatorPtr hitCalculatorOf(const RendererBase& renderer) {
  HitCalculatorPtr own;
  const auto* shape = dynamic_cast<const Renderer<ShapeElement>*>(&renderer);
  if (const auto* pen = dynamic_cast<const Renderer<PenElement>*>(&renderer))
    own = std::make_shared<PathHitCalculator>(pen->element().points());
  else if (const auto* polygon = dynamic_cast<const Renderer<PolygonElement>*>(&renderer)) {
    const PolygonProperty& property = polygon->element().property();
    const double w = property.strokeWidth();
    // A visible stroke 6 wide gives a margin of 3; a transparent one, or a width that is not
    // finite and positive, gives 0.
    const double margin = property.paint().previewColor().a() != 0 && std::isfinite(w) && w > 0 ? w / 2 : 0;
    own = std::make_shared<PolygonHitCalculator>(polygon->element().points(), renderer.rect().value_or(QRectF()),
                                                 margin);
  } else if (shape && renderer.rect())
    own =
        std::make_shared<ShapeHitCalculator>(std::make_shared<const ShapeElement>(shape->element()), *renderer.rect());
  else
    own = std::make_shared<DefaultHitCalculator>(renderer.rect());
  if (renderer.rotation() == 0 && renderer.shear() == 0) return own;
  const auto rect = renderer.rect();
  // Turns about the rectangle's centre, with the renderer's degrees converted to the radians that
  // inverse works in.
  return std::make_shared<TransformedHitCalculator>(std::move(own), rect ? rect->center() : QPointF(),
                                                    renderer.rotation() * std::numbers::pi / 180, renderer.shear());
}

}  // namespace quillet

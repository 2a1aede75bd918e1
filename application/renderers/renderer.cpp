/*
 * Places, bounds and transforms a painted object by one map: a shear, then a rotation, both about
 * the centre of its rectangle. Painting, hit bounds and the making of changed copies all go
 * through this map, so they have to agree on its order. A transform multiplies the old map with
 * the requested one, splits the product back into rotation, shear and two signed scales, and hands
 * these to the virtual transformElement; a flip is a transform with one scale of -1. Virtual
 * angles are in degrees, the static helpers take radians.
 */
#include <application/renderers/renderer.h>

#include <application/helpers/area_helper.h>
#include <application/helpers/rect_helper.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>
#include <record_kit/core/unique_id.h>

#include <QPainter>
#include <QTransform>

#include <array>
#include <cmath>
#include <numbers>

namespace quillet {

namespace {

constexpr double kDegrees = 180 / std::numbers::pi;

// With y growing downwards a positive angle turns clockwise on screen: (1, 0) by a quarter turn
// gives (0, 1).
QPointF rotated(QPointF p, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return QPointF(p.x() * c - p.y() * s, p.x() * s + p.y() * c);
}

QRectF cornerBounds(const std::array<QPointF, 4>& points) { return RectHelper::boundsOf(points); }

// A factor too close to 0 to divide by, kept with its sign.
double nonZeroScale(double factor) {
  // The sign bit is asked as well because -0.0 is not below 0, yet has to give -1e-9.
  if (std::abs(factor) >= 1e-9) return factor;
  return factor < 0 || std::signbit(factor) ? -1e-9 : 1e-9;
}

// Acts on column vectors, so in a product the rightmost factor applies first. QTransform uses row
// vectors: a shear sits in b here but in m21 there.
struct Matrix2 {
  double a, b, c, d;  // rows (a, b) and (c, d)
  Matrix2 operator*(const Matrix2& o) const {
    return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d};
  }
  static Matrix2 rotation(double angle) {
    const double cs = std::cos(angle), sn = std::sin(angle);
    return {cs, -sn, sn, cs};
  }
};

}  // namespace

std::optional<QRectF> RendererBase::expandedRect() const {
  const auto r = rect();
  if (!r) return std::nullopt;
  return expandedAabbFor(*r, rotation() / kDegrees, shear());
}

QString RendererBase::id() const { return createUniqueId(); }

bool RendererBase::isVisible(const QRectF& query) const {
  const auto bounds = expandedRect();
  return !bounds || RectHelper::overlaps(*bounds, query);
}

QPointF RendererBase::transformPoint(QPointF point, std::optional<QRectF> about) const {
  const QRectF frame = about ? *about : rect().value_or(QRectF());
  return transformPointAbout(point, frame.center(), rotation() / kDegrees, shear());
}

bool RendererBase::transformCanvas(QPainter& painter) const {
  const double angle = rotation() / kDegrees;
  const double k = shear();
  if (angle == 0 && k == 0) return false;
  painter.save();
  const auto r = rect();
  // QPainter applies the latest call first: a point is moved to the centre, sheared, rotated and
  // moved back, as in transformPointAbout. Swapping these calls would paint outside the computed
  // bounds.
  if (r) painter.translate(r->center());
  painter.rotate(angle * kDegrees);
  painter.setTransform(QTransform(1, 0, k, 1, 0, 0), true);
  if (r) painter.translate(-r->center());
  return true;
}

QPointF RendererBase::transformPointAbout(QPointF point, QPointF center, double angle, double shear) {
  const QPointF d = point - center;
  return center + rotated(QPointF(d.x() + shear * d.y(), d.y()), angle);
}

QRectF RendererBase::expandedAabbFor(const QRectF& rect, double angle, double shear) {
  if (angle == 0 && shear == 0) return rect;
  const QPointF c = rect.center();
  // An affine map turns the rectangle into a parallelogram, so its four corners are enough. A 100
  // by 50 rectangle under a quarter turn gets bounds of 50 by 100 about the same centre.
  return cornerBounds({transformPointAbout(rect.topLeft(), c, angle, shear),
                       transformPointAbout(rect.topRight(), c, angle, shear),
                       transformPointAbout(rect.bottomLeft(), c, angle, shear),
                       transformPointAbout(rect.bottomRight(), c, angle, shear)});
}

QRectF RendererBase::inverseAabbFor(const QRectF& rect, QPointF center, double angle, double shear) {
  auto inverse = [&](QPointF corner) {
    // Undone in reverse order: the rotation first, then the shear.
    const QPointF q = rotated(corner - center, -angle);
    return center + QPointF(q.x() - shear * q.y(), q.y());
  };
  return cornerBounds(
      {inverse(rect.topLeft()), inverse(rect.topRight()), inverse(rect.bottomLeft()), inverse(rect.bottomRight())});
}

std::shared_ptr<RendererBase> RendererBase::transform(const TransformOptions& options) const {
  const QRectF r = rect().value_or(QRectF());
  const double L = r.left(), T = r.top(), W = r.width(), H = r.height();
  double thetaDegrees = std::fmod(rotation(), 360.0);
  // fmod keeps the sign of its operand: -90 becomes 270.
  if (thetaDegrees < 0) thetaDegrees += 360;
  const double theta = thetaDegrees / kDegrees;
  const double k = shear();

  const double rho = options.rotation.value_or(0) / kDegrees;
  const double phi = options.scaleRotation;
  const double sx = nonZeroScale(options.scaleX);
  const double sy = nonZeroScale(options.scaleY);

  // The scale along axes turned by phi, then the new rotation, over the old frame.
  const double c = std::cos(phi), s = std::sin(phi);
  const Matrix2 scale{c * c * sx + s * s * sy, c * s * (sx - sy), c * s * (sx - sy), s * s * sx + c * c * sy};
  const Matrix2 m = Matrix2::rotation(rho) * scale * Matrix2::rotation(theta) * Matrix2{1, k, 0, 1};
  // The columns of M: where the unit x and y vectors go.
  const QPointF a(m.a, m.c), b(m.b, m.d);

  // Decompose M as R(theta')·K(k')·diag(u, w).
  double u = std::hypot(a.x(), a.y());
  if (u <= 1e-12) return nullptr;
  // A mirror in x stays in u. With sx = -1 alone, u is -1 and the rotation stays 0; a positive u
  // would describe the same matrix as a half turn with w = -1.
  if (sx < 0) u = -u;
  // The determinant over u, so a mirror in y shows up as a negative w.
  const double w = (a.x() * b.y() - b.x() * a.y()) / u;
  if (w == 0 || std::abs(w) <= 1e-12) return nullptr;
  const QPointF unitA = a / u;
  double newRotation = std::fmod(std::atan2(unitA.y(), unitA.x()) * kDegrees, 360.0);
  if (newRotation < 0) newRotation += 360;
  // For k = 0.5 and sx = 2 the columns are (2, 0) and (1, 1): u = 2, w = 1 and the new shear is 1.
  const double newShear = (unitA.x() * b.x() + unitA.y() * b.y()) / w;

  const QRectF oldBounds = expandedAabbFor(r, theta, k);
  const QRectF scaled = RectHelper::normalized(QRectF(QPointF(L, T), QPointF(L + W * u, T + H * w)));
  const QRectF newBounds = expandedAabbFor(scaled, newRotation / kDegrees, newShear);

  QPointF position = options.position + QPointF(L, T);
  if (options.rotation.value_or(0) == 0) {
    // Keep the top-left corner of the rotated bounds where it was.
    const QPointF anchor = options.positionIsBounds ? QPointF(L, T) : scaled.topLeft();
    // A rectangle at (10, 20), 100 wide, mirrored in x scales to -90..10. With positionIsBounds
    // the position becomes (110, 20), from where a width of -100 covers 10..110 again; without it
    // the position stays (10, 20) and the result covers -90..10.
    position += (oldBounds.topLeft() - QPointF(L, T)) - (newBounds.topLeft() - anchor);
  }
  // A given centre overrides the position worked out above. The signed sizes make this the mapped
  // top-left corner even when mirrored.
  if (options.center) position = *options.center - QPointF(W * u, H * w) / 2;
  // The geometric mean of both scales: 4 and 1 widen a stroke by 2.
  const double strokeScale = options.scaleStrokeWidth ? std::sqrt(std::abs(u) * std::abs(w)) : 1;
  return transformElement(position, newRotation, u, w, newShear, strokeScale);
}

std::shared_ptr<RendererBase> RendererBase::flip(Qt::Orientation axis, const QRectF& about) const {
  const auto outer = expandedRect() ? expandedRect() : rect();
  if (!outer) return nullptr;
  // Mirroring moves a centre by twice its distance to the line: from 70 about 100 it goes to 130.
  const QPointF shift = 2 * (about.center() - outer->center());
  TransformOptions options;
  options.positionIsBounds = true;
  if (axis == Qt::Vertical) {
    options.position = QPointF(0, shift.y());
    options.scaleY = -1;
  } else {
    options.position = QPointF(shift.x(), 0);
    options.scaleX = -1;
  }
  return transform(options);
}

void RendererBase::updateArea(const DocumentPage& page) {
  const auto r = rect();
  area_.reset();
  if (!r) return;
  // The first overlapping area in page order wins, tested against the unrotated rectangle.
  for (const Area& candidate : page.areas()) {
    if (RectHelper::overlaps(AreaHelper::rect(candidate), *r)) {
      area_ = candidate;
      return;
    }
  }
}

bool RendererBase::onAreaUpdate(const std::optional<Area>& area) {
  const auto r = rect();
  if (area && r && RectHelper::overlaps(AreaHelper::rect(*area), *r)) area_ = area;
  return false;
}

// The document and page come by value: a coroutine keeps such parameters in its frame, so an
// override can use them after an await.
QCoro::Task<> RendererBase::setup(NoteData document, AssetService* assets, DocumentPage page) {
  (void)document, (void)assets;
  updateArea(page);
  co_return;
}

QCoro::Task<> readyTask() { co_return; }

QCoro::Task<> RendererBase::onVisible(NoteData, AssetService*, CameraTransform) { co_return; }
QCoro::Task<> RendererBase::updateView(NoteData, AssetService*, CameraTransform) { co_return; }

}  // namespace quillet

/*
 * Converts points between view pixels and document units for a camera that pans, zooms and
 * rotates, and derives new cameras from old ones. Cameras act as values: the with-methods return a
 * changed copy and leave the source alone. Zoom and rotation changes build on localToGlobal to
 * hold a focal point still. withFriction puts the camera at the end of its glide at once and
 * records the distance covered; withFrictionless subtracts the part still to be animated, for
 * painting.
 */
#include <application/models/transform.h>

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
  // Under a rotation any corner can become an extreme, so two opposite ones are not enough: a unit
  // square turned by 45 degrees has bounds about 1.41 wide.
  const std::array<QPointF, 4> corners{map(rect.topLeft()), map(rect.topRight()), map(rect.bottomLeft()),
                                       map(rect.bottomRight())};
  return RectHelper::boundsOf(corners);
}

// A friction simulation with drag 0.001 per second glides u / ln 1000 in
// total and counts as ended once its speed falls to 10.
constexpr double kDrag = 0.001;
constexpr double kEndSpeed = 10;
constexpr double kSettleSeconds = 0.18;

double glideDistance(double velocity) { return velocity / std::log(1 / kDrag); }
double glideSeconds(double speed) {
  if (std::abs(speed) <= kEndSpeed) return 0;
  return std::log(kEndSpeed / std::abs(speed)) / std::log(kDrag);
}

QString number(double v) { return QString::number(v, 'g', 17); }

bool finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// A glide speed that is not a number, or infinite, is no speed at all.
double speedOrZero(double v) { return std::isfinite(v) ? v : 0; }
QString point(QPointF p) { return QStringLiteral("(%1, %2)").arg(number(p.x()), number(p.y())); }

}  // namespace

QString FrictionState::toString() const {
  return QStringLiteral("FrictionState(beginOffset: %1, beginSize: %2, lastUpdate: %3, duration: %4)")
      .arg(point(beginOffset), number(beginSize), lastUpdate.toString(Qt::ISODateWithMs), number(duration));
}

QString CameraTransform::toString() const {
  return QStringLiteral("CameraTransform(pixelRatio: %1, position: %2, size: %3, rotation: %4, friction: %5)")
      .arg(number(pixelRatio), point(position), number(size), number(rotation),
           friction ? friction->toString() : QStringLiteral("null"));
}

double CameraTransform::clampZoom(double s) { return std::clamp(s, kMinZoom, kMaxZoom); }

QPointF CameraTransform::localToGlobal(QPointF local) const { return rotated(local, -rotation) / size + position; }

// For distances, so position is left out: at size 2 without rotation, 10 pixels are 5 document
// units.
QPointF CameraTransform::localToGlobalDelta(QPointF local) const { return rotated(local, -rotation) / size; }

QPointF CameraTransform::globalToLocal(QPointF global) const { return rotated((global - position) * size, rotation); }

QRectF CameraTransform::localToGlobalRect(const QRectF& local) const {
  return boundsOf(local, [this](QPointF p) { return localToGlobal(p); });
}

QRectF CameraTransform::globalToLocalRect(const QRectF& global) const {
  return boundsOf(global, [this](QPointF p) { return globalToLocal(p); });
}

void CameraTransform::applyToCanvas(QPainter& painter) const {
  // QPainter applies the latest call to a point first, so points are translated, scaled and then
  // rotated, the order globalToLocal uses. Reordering the calls would make painting and
  // conversions disagree.
  painter.rotate(rotation * 180 / std::numbers::pi);
  painter.scale(size, size);
  painter.translate(-position);
}

// A value that is not a finite number keeps what the camera had: one such
// value would make every later conversion not a number.
CameraTransform CameraTransform::withPosition(QPointF p) const {
  return {pixelRatio, finite(p) ? p : position, size, rotation, {}};
}

CameraTransform CameraTransform::withSize(double s, QPointF focal) const {
  if (!std::isfinite(s) || !finite(focal)) return withPosition(position);
  const double next = clampZoom(s);
  // Uses the clamped zoom, so focal also holds at the limits. From position 0 and size 1, zooming
  // to 2 at focal x 100 gives 100 - 100 / 2 = 50.
  return {pixelRatio, localToGlobal(focal) - rotated(focal, -rotation) / next, next, rotation, {}};
}

CameraTransform CameraTransform::withRotation(double r, QPointF focal) const {
  constexpr double pi = std::numbers::pi;
  if (!std::isfinite(r) || !finite(focal)) return withPosition(position);
  // fmod keeps the sign of its input, so negative remainders are lifted by a full turn. For r =
  // -3pi/2 the steps give -pi/2, 3pi/2 and finally pi/2.
  double turned = std::fmod(r + pi, 2 * pi);
  if (turned < 0) turned += 2 * pi;
  turned -= pi;
  return {pixelRatio, localToGlobal(focal) - rotated(focal, -turned) / size, size, turned, {}};
}

CameraTransform CameraTransform::improve(const QRectF& rect) const {
  return {pixelRatio, rect.topLeft(), size, 0, friction};
}

QPointF CameraBounds::clamp(QPointF p) const {
  // std::clamp requires low <= high. If right is less than left, the range collapses to left, and
  // likewise to top.
  return QPointF(std::clamp(p.x(), left, std::max(left, right)), std::clamp(p.y(), top, std::max(top, bottom)));
}

CameraTransform CameraTransform::withFriction(QPointF velocity, std::optional<CameraBounds> clamp,
                                              double zoomVelocity) const {
  velocity = QPointF(speedOrZero(velocity.x()), speedOrZero(velocity.y()));
  zoomVelocity = speedOrZero(zoomVelocity);
  QPointF next = position - QPointF(glideDistance(velocity.x()), glideDistance(velocity.y()));
  if (clamp) next = clamp->clamp(next);
  const double nextSize = clampZoom(size + glideDistance(zoomVelocity));
  double duration = std::max(glideSeconds(std::hypot(velocity.x(), velocity.y())), glideSeconds(zoomVelocity));
  // hypot can overflow to infinity for huge finite velocities, which would make the duration
  // infinite too.
  if (!std::isfinite(duration)) duration = 0;
  if (duration <= 0) {
    // Nothing moves, so a glide already recorded in this camera is kept. Otherwise a slow fling,
    // or a position pulled back into the bounds, is animated over the short settle time.
    if (next.x() == position.x() && next.y() == position.y() && nextSize == size) return *this;
    duration = kSettleSeconds;
  }
  return {pixelRatio, next, nextSize, rotation,
          FrictionState{next - position, nextSize - size, QDateTime::currentDateTime(), duration}};
}

CameraTransform CameraTransform::withFrictionless(QPointF offset, double zoomDelta) const {
  // With the full beginOffset this is the camera before the glide: moving x from 100 to 60 records
  // -40, and 60 - (-40) = 100.
  return {pixelRatio, position - offset, size - zoomDelta, rotation, {}};
}

}  // namespace quillet

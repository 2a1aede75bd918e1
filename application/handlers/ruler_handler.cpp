/*
 * Holds a ruler's place and angle in view coordinates, turns gestures into changes of them, and
 * moves pointer positions onto its nearer long edge. A gesture's angle is stored raw and snapped
 * when rotation() reads it, so hit testing, edge snapping, painting and the slider agree on one
 * angle. A drag calls beginTransform first, since later moves are measured from the position and
 * pointer saved there.
 */
#include <application/handlers/ruler_handler.h>

#include <application/handlers/hand_handler.h>
#include <application/handlers/presentation_handler.h>
#include <application/handlers/select_handler.h>
#include <application/renderers/foregrounds/ruler_renderer.h>

#include <application/helpers/offset_helper.h>
#include <application/i18n/app_localizations.h>

#include <cmath>
#include <numbers>

namespace quillet {

namespace {

double normalizedDegrees(double degrees) {
  const double m = std::fmod(std::fmod(degrees, 360.0) + 360, 360.0);
  // fmod of a value just below 0 can come back as 360.
  return m >= 360 ? 0 : m;
}

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// Half-open, as the ruler's halves meet: left and top edges inside.
bool containsHalfOpen(const QRectF& r, QPointF p) {
  return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

}  // namespace

double snapRulerRotation(double degrees) {
  const double m = normalizedDegrees(degrees);
  // 87 gives k = 1 and d = 3, so 90; 357 gives k = 4 and d = 3, so 360, which the fmod returns as
  // 0. At 84, d is 6 and the angle stays.
  const double k = std::round(m / 90);
  const double d = std::abs(m - 90 * k);
  if (d <= 5 || 360 - d <= 5) return std::fmod(90 * k, 360.0);
  return m;
}

double RulerHandler::rotation() const {
  return snapRotation_ ? snapRulerRotation(rulerRotation_) : normalizedDegrees(rulerRotation_);
}

void RulerHandler::setRotation(double degrees) {
  // A typed value that is not a number leaves the ruler as it was.
  if (!std::isfinite(degrees)) return;
  rulerRotation_ = normalizedDegrees(degrees);
  snapRotation_ = false;
}

QRectF RulerHandler::getRect(QSizeF viewportSize) const { return rulerRect(data(), viewportSize, rulerPosition_); }

bool RulerHandler::isPointerInside(QPointF position, QSizeF viewportSize) const {
  const QRectF r = getRect(viewportSize);
  // Turning the pointer back by the ruler's angle lets an upright rectangle stand for the turned
  // band.
  return containsHalfOpen(r, OffsetHelper::rotate(position, r.center(), -radians(rotation())));
}

QPointF RulerHandler::getPointerPosition(QPointF position, QSizeF viewportSize,
                                         const CameraTransform& transform) const {
  // The ruler works in view space; the camera does not matter.
  (void)transform;
  if (!isPointerInside(position, viewportSize)) return position;
  const QRectF r = getRect(viewportSize);
  const double angle = radians(rotation());
  const QPointF turned = OffsetHelper::rotate(position, r.center(), -angle);
  // With the top at 100 and a height of 60, y = 120 goes to 100 and y = 140 to 160; y = 130 lies
  // in the lower half only. x is kept, so the pointer slides along the edge.
  const QRectF upper(r.left(), r.top(), r.width(), r.height() / 2);
  const QRectF lower = upper.translated(0, r.height() / 2);
  QPointF snapped;
  if (containsHalfOpen(upper, turned))
    snapped = QPointF(turned.x(), r.top());
  else if (containsHalfOpen(lower, turned))
    snapped = QPointF(turned.x(), r.bottom());
  else
    return position;
  return OffsetHelper::rotate(snapped, r.center(), angle);
}

void RulerHandler::beginTransform(QPointF pointer) {
  gestureRotation_ = 0;
  dragStartRulerPosition_ = rulerPosition_;
  dragStartPointer_ = pointer;
  lastPointer_ = pointer;
}

void RulerHandler::transform(const EventContext& context, std::optional<double> rotationChange) {
  if (rotationChange && std::isfinite(*rotationChange)) {
    // The sum stays unsnapped so that small steps can leave a right angle: from 90, steps of 1
    // degree still show 90 up to 95, then 96. Adding to the snapped angle would hold it at 90.
    rulerRotation_ += *rotationChange;
    snapRotation_ = true;
  }
  context.refresh();
}

void RulerHandler::transformWithScaleUpdate(const EventContext& context, const ScaleUpdateDetails& details) {
  // The gesture's rotation is counted from its start, so only the difference from the last report
  // is added: 0.1 and then 0.25 radians add 0.1 and 0.15.
  const double change = details.rotation - gestureRotation_;
  gestureRotation_ = details.rotation;
  rulerPosition_ = dragStartRulerPosition_ + details.localFocalPoint - dragStartPointer_;
  transform(context, change * 180 / std::numbers::pi);
}

void RulerHandler::transformWithPointerMove(const EventContext& context, const PointerEvent& event) {
  const QPointF current = event.localPosition;
  const QPointF previous = lastPointer_;
  lastPointer_ = current;
  if (event.buttons & 2) {
    const QPointF c = getRect(context.viewportSize()).center();
    // A pointer crossing the left side of the centre can jump from 179 to -179 degrees; the change
    // of -358 equals 2 once rotation() normalises it.
    const double change = std::atan2(current.y() - c.y(), current.x() - c.x()) -
                          std::atan2(previous.y() - c.y(), previous.x() - c.x());
    transform(context, change * 180 / std::numbers::pi);
    return;
  }
  rulerPosition_ = dragStartRulerPosition_ + current - dragStartPointer_;
  context.refresh();
}

RulerHandler* RulerHandler::getFirstRuler(const std::vector<Handler*>& toggled, QPointF position,
                                          QSizeF viewportSize) {
  for (Handler* handler : toggled)
    if (auto* ruler = dynamic_cast<RulerHandler*>(handler); ruler && ruler->isPointerInside(position, viewportSize))
      return ruler;
  return nullptr;
}

RulerHandler* RulerHandler::getInteractiveRuler(const std::vector<Handler*>& toggled, const Handler* active,
                                                QPointF position, QSizeF viewportSize) {
  const bool moves = dynamic_cast<const SelectHandler*>(active) || dynamic_cast<const HandHandler*>(active) ||
                     dynamic_cast<const PresentationHandler*>(active);
  if (!moves) return nullptr;
  return getFirstRuler(toggled, position, viewportSize);
}

Renderers RulerHandler::createForegrounds(HandlerHost& host, const DocumentPage& page,
                                          const std::optional<Area>& area) {
  (void)host, (void)page, (void)area;
  return {std::make_shared<RulerRenderer>(data(), rulerPosition_, rotation())};
}

RuntimeProperties RulerHandler::getRuntimeProperties(HandlerHost& host) {
  RuntimeSliderProperty angle;
  angle.header = host.localizations().angle();
  angle.value = rotation();
  angle.min = 0;
  angle.max = 360;
  angle.fractionDigits = 1;
  angle.defaultValue = 0;
  angle.step = 1;
  angle.fieldWidth = 80;
  angle.clamp = false;
  // Holds this handler and the host by reference, so the property must not outlive either.
  // setRotation wraps what arrives: 450 becomes 90, and the slider's 360 becomes 0.
  angle.onChangeEnd = [this, &host](double value) {
    setRotation(value);
    host.refresh(false);
  };
  return {angle};
}

}  // namespace quillet

/*
 * Sorts pointer events into a tap, a long press or a scale gesture by moving one phase value
 * along. The first pointer down makes the phase possible; the timer, movement past the slop or a
 * second pointer then settles it, and lifting while still undecided is a tap. Scale and rotation
 * are measured against a base that is retaken whenever a pointer joins or leaves during the
 * gesture. The end is reported when the last pointer goes.
 */
#include <application/views/input/gesture_recognizer.h>

#include <QLineF>

#include <cmath>

namespace quillet {

void GestureRecognizer::addPointerInput(const PointerInput& input) {
  switch (input.phase) {
    case PointerPhase::down: pointerDown(input); break;
    case PointerPhase::move: pointerMove(input); break;
    case PointerPhase::up: pointerUp(input); break;
  }
}

void GestureRecognizer::pointerDown(const PointerInput& input) {
  const int id = input.event.pointer;
  // A repeated down for a pointer already held is ignored, so order_ has no duplicates.
  if (pointers_.contains(id)) return;
  pointers_.insert(id, input.event.localPosition);
  order_.push_back(id);
  if (pointers_.size() == 1) {
    phase_ = Phase::possible;
    firstPointer_ = id;
    firstKind_ = input.event.kind;
    firstButtons_ = input.event.buttons;
    firstPosition_ = input.event.localPosition;
    samples_.clear();
    scaleBefore_ = 1;
    rotationBefore_ = 0;
    scale_ = 1;
    rotation_ = 0;
    // Long presses and drags are the primary button's; another button only clicks.
    if (firstButtons_ & pointer_buttons::primary) {
      longPressTimer_ = scheduler_.start(longPressDelay, [this] { fireLongPress(); });
    }
    return;
  }
  // A second contact rules out taps and long presses: it is a pinch.
  longPressTimer_.cancel();
  // A rejected interaction reports nothing more, and a new one can begin only after every pointer
  // has gone.
  if (phase_ == Phase::possible && !(firstButtons_ & pointer_buttons::primary)) {
    phase_ = Phase::rejected;
  } else if (phase_ == Phase::possible) {
    startScale();
  } else if (phase_ == Phase::scale) {
    rebase();
  }
  recordSample(input.timeStamp);
}

void GestureRecognizer::pointerMove(const PointerInput& input) {
  const int id = input.event.pointer;
  if (!pointers_.contains(id)) return;
  pointers_[id] = input.event.localPosition;
  if (phase_ == Phase::possible) {
    // The distance is taken from where the first pointer went down. A touch 18 away can still be a
    // tap, one 19 away starts a drag; for a mouse the limit is 2.
    if (QLineF(firstPosition_, input.event.localPosition).length() <= slopOf(firstKind_)) return;
    longPressTimer_.cancel();
    if (!(firstButtons_ & pointer_buttons::primary)) {
      phase_ = Phase::rejected;
      return;
    }
    // The drag starts where the pointer went down, not where it left the
    // slop: an area drawn by a drag is as large as the drag.
    startScale(firstPosition_);
  }
  if (phase_ != Phase::scale) return;
  const QPointF focal = focalPoint();
  const double currentSpan = span();
  // With a scale of 2 reached before, a base span of 50 and a present one of 75, the result is 2 *
  // 75 / 50 = 3. A single pointer has no span, so a drag keeps the scale it had.
  scale_ = baseSpan_ > 0 && currentSpan > 0 ? scaleBefore_ * currentSpan / baseSpan_ : scaleBefore_;
  rotation_ = pointers_.size() >= 2 ? rotationBefore_ + (angle() - baseAngle_) : rotationBefore_;
  ScaleUpdateDetails details;
  details.localFocalPoint = focal;
  details.scale = scale_;
  details.rotation = rotation_;
  details.pointerCount = int(pointers_.size());
  details.focalPointDelta = focal - lastFocal_;
  lastFocal_ = focal;
  recordSample(input.timeStamp);
  listener_.onScaleUpdate(details);
}

void GestureRecognizer::pointerUp(const PointerInput& input) {
  const int id = input.event.pointer;
  if (!pointers_.contains(id)) return;
  pointers_[id] = input.event.localPosition;
  // Kept because phase_ returns to idle before the listener is told, so isScaling() is already
  // false inside the end callback.
  const Phase phase = phase_;
  if (phase == Phase::scale) recordSample(input.timeStamp);
  pointers_.remove(id);
  std::erase(order_, id);
  if (!pointers_.isEmpty()) {
    // The remaining pointers carry the gesture on from a new base; no end is reported yet.
    if (phase == Phase::scale) rebase();
    return;
  }
  longPressTimer_.cancel();
  phase_ = Phase::idle;
  const TapUpDetails tap{firstKind_, input.event.localPosition};
  switch (phase) {
    case Phase::possible:
      if (firstButtons_ & pointer_buttons::primary) {
        listener_.onTapUp(tap);
      } else if (firstButtons_ & pointer_buttons::secondary) {
        listener_.onSecondaryTapUp(tap);
      }
      break;
    case Phase::longPress: listener_.onLongPressEnd(LongPressDetails{input.event.localPosition}); break;
    case Phase::scale: listener_.onScaleEnd(endDetails()); break;
    default: break;
  }
  samples_.clear();
}

void GestureRecognizer::cancelPointer(int pointer) {
  if (!pointers_.contains(pointer)) return;
  pointers_.remove(pointer);
  std::erase(order_, pointer);
  if (pointers_.isEmpty()) {
    // A cancelled interaction reports no tap or long-press end; a scale
    // gesture still ends, without a fling.
    const bool scaling = phase_ == Phase::scale;
    longPressTimer_.cancel();
    phase_ = Phase::idle;
    samples_.clear();
    if (scaling) listener_.onScaleEnd(ScaleEndDetails{});
    return;
  }
  if (phase_ == Phase::scale) rebase();
  if (phase_ == Phase::possible) phase_ = Phase::rejected;
}

void GestureRecognizer::reset() {
  longPressTimer_.cancel();
  pointers_.clear();
  order_.clear();
  samples_.clear();
  phase_ = Phase::idle;
}

void GestureRecognizer::startScale(std::optional<QPointF> from) {
  phase_ = Phase::scale;
  baseSpan_ = span();
  baseAngle_ = angle();
  lastFocal_ = from.value_or(focalPoint());
  listener_.onScaleStart(ScaleStartDetails{lastFocal_, int(pointers_.size())});
}

// The pointers changed: the gesture continues from what it had reached, so
// neither scale nor rotation jumps; the focal point follows the new centroid.
void GestureRecognizer::rebase() {
  scaleBefore_ = scale_;
  rotationBefore_ = rotation_;
  baseSpan_ = span();
  baseAngle_ = angle();
  lastFocal_ = focalPoint();
  // The centroid jumps when a pointer joins or leaves. Older samples would turn that jump into a
  // fling.
  samples_.clear();
}

void GestureRecognizer::fireLongPress() {
  // Once this phase is set, moves are stored but not reported, and a further pointer does not
  // start a scale.
  if (phase_ != Phase::possible || pointers_.size() != 1) return;
  phase_ = Phase::longPress;
  listener_.onLongPressDown(LongPressDetails{pointers_.value(firstPointer_, firstPosition_)});
}

QPointF GestureRecognizer::focalPoint() const {
  if (pointers_.isEmpty()) return {};
  QPointF sum;
  for (const QPointF& p : pointers_) sum += p;
  return sum / double(pointers_.size());
}

double GestureRecognizer::span() const {
  // The span is the mean distance from the centroid, so two pointers 100 apart give 50.
  if (pointers_.size() < 2) return 0;
  const QPointF focal = focalPoint();
  double sum = 0;
  for (const QPointF& p : pointers_) sum += QLineF(focal, p).length();
  return sum / double(pointers_.size());
}

double GestureRecognizer::angle() const {
  if (order_.size() < 2) return 0;
  const QPointF a = pointers_.value(order_[0]);
  const QPointF b = pointers_.value(order_[1]);
  return std::atan2(b.y() - a.y(), b.x() - a.x());
}

void GestureRecognizer::recordSample(std::int64_t time) {
  // Samples older than the window are dropped from the front, but two are kept, however old, as a
  // velocity needs both.
  samples_.push_back(Sample{time, focalPoint(), scale_});
  while (samples_.size() > 2 && time - samples_.front().time > velocityWindow) samples_.pop_front();
}

ScaleEndDetails GestureRecognizer::endDetails() const {
  ScaleEndDetails details;
  if (samples_.size() < 2) return details;
  const Sample& first = samples_.front();
  const Sample& last = samples_.back();
  // Times are in microseconds: a focal point that moved 50 in 50,000 of them has a velocity of
  // 1000 per second. Samples with equal times give zero velocity instead of a division by zero.
  const double seconds = double(last.time - first.time) / 1e6;
  if (seconds <= 0) return details;
  details.velocity = (last.focal - first.focal) / seconds;
  details.scaleVelocity = (last.scale - first.scale) / seconds;
  return details;
}

}  // namespace quillet

#pragma once

#include <application/cubits/pointer_shortcuts.h>
#include <async_state/time/scheduler.h>

#include <QHash>
#include <QPointF>

#include <cstdint>
#include <deque>
#include <optional>

namespace quillet {

// Who hears what the recogniser made of the pointer stream.
class GestureListener {
 public:
  virtual ~GestureListener() = default;
  virtual void onTapUp(const TapUpDetails& details) = 0;
  virtual void onSecondaryTapUp(const TapUpDetails& details) = 0;
  virtual void onLongPressDown(const LongPressDetails& details) = 0;
  virtual void onLongPressEnd(const LongPressDetails& details) = 0;
  virtual void onScaleStart(const ScaleStartDetails& details) = 0;
  virtual void onScaleUpdate(const ScaleUpdateDetails& details) = 0;
  virtual void onScaleEnd(const ScaleEndDetails& details) = 0;
};

// Turns the canvas's pointer events into taps, long presses and one scale
// gesture (pan, pinch and twist with a focal point and a fling velocity).
// One interaction runs from the first pointer down to the last pointer up;
// within it exactly one of tap, long press or scale wins. Repeated and
// multi-finger taps are the shortcut manager's, which reads the same stream.
// Every position is canvas-local. UI thread only; the scheduler outlives it.
class GestureRecognizer {
 public:
  static constexpr Duration longPressDelay{500};
  // Movement that ends a tap or a long press and starts a scale gesture.
  static constexpr double touchSlop = 18;
  static constexpr double precisePointerSlop = 2;
  // The movement within which a press of that kind of pointer stays a tap.
  static double slopOf(PointerDeviceKind kind) { return kind == PointerDeviceKind::mouse ? precisePointerSlop : touchSlop; }
  // Fling velocity is measured over the last samples within this window.
  static constexpr std::int64_t velocityWindow = 100'000;

  GestureRecognizer(Scheduler& scheduler, GestureListener& listener) : scheduler_(scheduler), listener_(listener) {}

  void addPointerInput(const PointerInput& input);
  void cancelPointer(int pointer);
  // Ends the interaction without reporting anything more.
  void reset();

  bool isScaling() const { return phase_ == Phase::scale; }

 private:
  enum class Phase { idle, possible, longPress, scale, rejected };
  struct Sample {
    std::int64_t time = 0;
    QPointF focal;
    double scale = 1;
  };

  void pointerDown(const PointerInput& input);
  void pointerMove(const PointerInput& input);
  void pointerUp(const PointerInput& input);
  // from: where a one-pointer drag began, so the drag covers the slop too.
  void startScale(std::optional<QPointF> from = std::nullopt);
  void rebase();
  void fireLongPress();
  QPointF focalPoint() const;
  double span() const;
  double angle() const;
  void recordSample(std::int64_t time);
  ScaleEndDetails endDetails() const;

  Scheduler& scheduler_;
  GestureListener& listener_;
  Phase phase_ = Phase::idle;
  QHash<int, QPointF> pointers_;
  // The first two pointers, in arrival order, define the rotation.
  std::deque<int> order_;
  int firstPointer_ = 0;
  PointerDeviceKind firstKind_ = PointerDeviceKind::mouse;
  int firstButtons_ = 0;
  QPointF firstPosition_;
  Timer longPressTimer_;
  // Scale bookkeeping: what the present pointers started from, and what
  // the gesture had reached when they last changed.
  QPointF lastFocal_;
  double baseSpan_ = 0;
  double baseAngle_ = 0;
  double scaleBefore_ = 1;
  double rotationBefore_ = 0;
  double scale_ = 1;
  double rotation_ = 0;
  std::deque<Sample> samples_;
};

}  // namespace quillet

#pragma once

#include <QPointF>

namespace quillet {

// The pointer and gesture input that reaches a tool handler, in the canvas's
// logical pixels: what the toolkit edge makes of its events, and what the
// shortcut detection and the handlers share.
enum class PointerDeviceKind { mouse, touch, stylus, invertedStylus, trackpad, unknown };

struct PointerEvent {
  int pointer = 0;
  QPointF localPosition;
  PointerDeviceKind kind = PointerDeviceKind::mouse;
  double pressure = 1;
  double pressureMin = 1;
  double pressureMax = 1;
  int buttons = 0;
};

struct ScaleStartDetails {
  QPointF localFocalPoint;
  int pointerCount = 1;
};
// Scale and rotation are relative to the gesture's start (rotation in
// radians); the focal point delta is since the previous update.
struct ScaleUpdateDetails {
  QPointF localFocalPoint;
  double scale = 1;
  double rotation = 0;
  int pointerCount = 1;
  QPointF focalPointDelta;
};
// Velocity in logical pixels per second; pointers still in contact.
struct ScaleEndDetails {
  QPointF velocity;
  double scaleVelocity = 0;
  int pointerCount = 0;
};
struct TapUpDetails {
  PointerDeviceKind kind = PointerDeviceKind::mouse;
  QPointF localPosition;
};
struct LongPressDetails {
  QPointF localPosition;
};

}  // namespace quillet

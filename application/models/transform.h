#pragma once

#include <QDateTime>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace quillet {

// The glide still being animated after a fling: the canvas animates the
// offsets from their full value down to zero over the duration.
struct FrictionState {
  // New position minus old position, document units.
  QPointF beginOffset;
  // New zoom minus old zoom.
  double beginSize = 0;
  QDateTime lastUpdate;
  // Seconds.
  double duration = 0;

  bool operator==(const FrictionState&) const = default;
  QString toString() const;
};

// Allowed camera positions; a side may be infinite (no limit that way).
struct CameraBounds {
  double left = 0, top = 0, right = 0, bottom = 0;

  QPointF clamp(QPointF p) const;
  bool operator==(const CameraBounds&) const = default;
};

// The camera: the document point at the view's top-left corner, the zoom
// (view pixels per document unit) and the rotation in radians. "Local" is
// view pixels, "global" document units. Every operation keeps pixelRatio.
struct CameraTransform {
  static constexpr double kMinZoom = 0.1;
  static constexpr double kMaxZoom = 10.0;

  double pixelRatio = 1;
  QPointF position;
  double size = 1;
  double rotation = 0;
  std::optional<FrictionState> friction;

  QPointF localToGlobal(QPointF local) const;
  QPointF localToGlobalDelta(QPointF local) const;
  QPointF globalToLocal(QPointF global) const;
  // The bounds of the four corners converted one by one.
  QRectF localToGlobalRect(const QRectF& local) const;
  QRectF globalToLocalRect(const QRectF& global) const;
  // Rotates, scales and translates the painter so that it draws in document units.
  void applyToCanvas(QPainter& painter) const;

  CameraTransform withPosition(QPointF p) const;
  // Keeps the document point under the view point focal where it is.
  CameraTransform withSize(double s, QPointF focal = {}) const;
  // Normalised into [-pi, pi); keeps the point under focal.
  CameraTransform withRotation(double r, QPointF focal = {}) const;
  // The unrotated camera that shows exactly that rectangle's top-left corner
  // at the origin (zoom and friction kept): the camera images are baked with.
  CameraTransform improve(const QRectF& rect) const;
  // The camera after a fling glide with the velocity (document units per
  // second) and zoom velocity (zoom per second), clamped into the rectangle.
  CameraTransform withFriction(QPointF velocity, std::optional<CameraBounds> clamp, double zoomVelocity) const;
  // The camera painted while a glide is animated; the zoom is not clamped.
  CameraTransform withFrictionless(QPointF offset, double zoomDelta) const;

  bool operator==(const CameraTransform&) const = default;
  QString toString() const;

  static double clampZoom(double s);
};

}  // namespace quillet

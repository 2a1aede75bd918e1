#pragma once

#include <QPointF>
#include <QRectF>

class QPainter;

namespace quillet {

// The camera: the document point at the view's top-left corner, the zoom
// (view pixels per document unit) and the rotation in radians. "Local" is
// view pixels, "global" document units.
struct CameraTransform {
  double pixelRatio = 1;
  QPointF position;
  double size = 1;
  double rotation = 0;

  QPointF localToGlobal(QPointF local) const;
  QPointF globalToLocal(QPointF global) const;
  // The bounds of the four corners converted one by one.
  QRectF localToGlobalRect(const QRectF& local) const;
  QRectF globalToLocalRect(const QRectF& global) const;
  // Rotates, scales and translates the painter so that it draws in document units.
  void applyToCanvas(QPainter& painter) const;

  bool operator==(const CameraTransform&) const = default;
};

}  // namespace quillet

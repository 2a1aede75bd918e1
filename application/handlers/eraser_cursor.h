#pragma once

#include <application/renderers/renderer.h>

#include <QPointF>

namespace quillet {

// The eraser's outline at the pointer: a circle of the eraser's radius in
// document units about the pointer's view position, drawn one view pixel wide
// at every zoom in place of the system cursor.
class EraserCursor : public RendererBase {
 public:
  EraserCursor(QPointF viewPosition, double radius) : viewPosition_(viewPosition), radius_(radius) {}

  QPointF viewPosition() const { return viewPosition_; }
  double radius() const { return radius_; }
  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;

 private:
  QPointF viewPosition_;
  double radius_;
};

}  // namespace quillet

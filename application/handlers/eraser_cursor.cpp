/*
 * Draws the eraser's circle in document coordinates, dividing pen widths by the zoom to keep them
 * constant on screen.
 */
#include <application/handlers/eraser_cursor.h>

#include <QPainter>
#include <QPen>

#include <cmath>

namespace quillet {

void EraserCursor::build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) {
  (void)viewSize, (void)colors;
  // An unusable zoom falls back to 1, which keeps the divisions below finite.
  const double zoom = std::isfinite(camera.size) && camera.size > 0 ? camera.size : 1;
  const QPointF centre = camera.localToGlobal(viewPosition_);
  if (!std::isfinite(centre.x()) || !std::isfinite(centre.y()) || !std::isfinite(radius_) || !(radius_ > 0)) return;
  painter.save();
  painter.setBrush(Qt::NoBrush);
  // Dark inside light, so the outline shows on any background.
  QPen pen(QColor(255, 255, 255, 200), 3 / zoom);
  painter.setPen(pen);
  painter.drawEllipse(centre, radius_, radius_);
  // The narrower dark line leaves one view pixel of light on either side.
  pen.setColor(QColor(0, 0, 0, 220));
  pen.setWidthF(1 / zoom);
  painter.setPen(pen);
  painter.drawEllipse(centre, radius_, radius_);
  painter.restore();
}

}  // namespace quillet

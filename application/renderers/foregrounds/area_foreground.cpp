/*
 * Outlines one area and writes its name above the frame, dividing pen width, font size and text
 * gap by the zoom so that they look the same at every zoom.
 */
#include <application/renderers/foregrounds/area_foreground.h>

#include <application/helpers/area_helper.h>
#include <material_vireo/look/color_scheme.h>
#include <vireo_core/color/color_helper.h>

#include <QFont>
#include <QPainter>

namespace quillet {

std::optional<QRectF> AreaForegroundRenderer::rect() const { return AreaHelper::rect(element()); }

void AreaForegroundRenderer::build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera,
                                   const ColorScheme* colors) {
  (void)viewSize;
  // A camera size of 0 or below, or NaN, counts as 1, because the sizes below divide by it. At
  // zoom 2 the frame is 2.5 units wide and the font 6 points.
  const double zoom = camera.size > 0 ? camera.size : 1;
  const Area& area = element();
  const QColor color = area.color() ? ColorHelper::toColor(*area.color()) : colors ? colors->primary : QColor::fromRgba(0xFF4CAF50);
  const QRectF r = AreaHelper::rect(area);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(color, 5 / zoom));
  painter.drawRect(r);
  if (!area.name().isEmpty()) {
    QFont font = painter.font();
    font.setPointSizeF(12 / zoom);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(r.topLeft() + QPointF(0, -6 / zoom), area.name());
  }
  painter.restore();
}

}  // namespace quillet

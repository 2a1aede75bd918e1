#include <application/renderers/foregrounds/user_cursor.h>

#include <application/models/default_tool_colors.h>
#include <application/renderers/visualizer/icon_font.h>
#include <vireo_core/color/color_helper.h>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace quillet {

void UserCursor::build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) {
  (void)viewSize, (void)colors;
  const CollaboratorPointer& pointer = element();
  if (!std::isfinite(pointer.position.x()) || !std::isfinite(pointer.position.y())) return;
  const double zoom = std::isfinite(camera.size) && camera.size > 0 ? camera.size : 1;
  const QColor color = ColorHelper::toColor(getRandomColor(pointer.peerId));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // From here on one unit is one pixel of the screen, upright.
  painter.translate(pointer.position);
  painter.scale(1 / zoom, 1 / zoom);
  painter.rotate(-camera.rotation * 180 / std::numbers::pi);
  // The glyph is a point marker: its middle is where the peer points.
  const QRectF box(-glyphSize / 2, -glyphSize / 2, glyphSize, glyphSize);
  const QString family = iconFontFamily();
  if (family.isEmpty()) {
    // Without the icon font a dot in the same colour marks the place.
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(color);
    painter.drawEllipse(box.adjusted(3, 3, -3, -3));
  } else {
    QFont font(family);
    font.setPixelSize(int(glyphSize));
    font.setStyleStrategy(QFont::NoFontMerging);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, iconGlyph("tool.laser").text(true));
  }
  if (!pointer.name.isEmpty()) {
    // The name on a tag of the same colour, readable on any page.
    QFont font = painter.font();
    font.setFamily(QString());
    font.setPixelSize(12);
    font.setStyleStrategy(QFont::PreferDefault);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QString text = metrics.elidedText(pointer.name, Qt::ElideRight, 160);
    const QRectF tag(glyphSize / 2, glyphSize / 4, metrics.horizontalAdvance(text) + 10, metrics.height() + 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(tag, 4, 4);
    painter.setPen(qGray(color.rgb()) > 150 ? Qt::black : Qt::white);
    painter.drawText(tag, Qt::AlignCenter, text);
  }
  painter.restore();
}

}  // namespace quillet

/*
 * Renders line glyphs as vector strokes and packs them into icons. icon() wraps paint() in a
 * callback and hands it to drawn(), which prepares a pixmap, scale and pen and runs the callback
 * once per pixel ratio. paint() sets up none of that itself, so a direct caller must supply the
 * same painter state. It may also leave the pen or brush changed, which drawn() absorbs by using a
 * new painter for each pixmap.
 */
#include <material_vireo/widgets/kit_icons.h>

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quillet::KitIcons {

// Strokes take the painter's current pen; `color` is used only for fills, so both must be the same
// colour to match. An outline glyph stays hollow only if the brush is empty on entry. Nothing is
// restored: after `reset` the pen is off, so a caller that draws more must set it again.
void paint(QPainter& p, Glyph glyph, QColor color) {
  switch (glyph) {
    case Glyph::minus: p.drawLine(QPointF(6, 12), QPointF(18, 12)); break;
    case Glyph::plus:
      p.drawLine(QPointF(6, 12), QPointF(18, 12));
      p.drawLine(QPointF(12, 6), QPointF(12, 18));
      break;
    case Glyph::reset: {
      // Arc angles are sixteenths of a degree, counterclockwise from three o'clock. This one
      // starts at the top (12, 5) and runs 270 degrees over the left and the bottom to (19, 12),
      // leaving the upper right quarter open.
      p.drawArc(QRectF(5, 5, 14, 14), 90 * 16, 270 * 16);
      p.setBrush(color);
      // Without a pen the arrowhead keeps its exact size instead of growing by half a stroke. Its
      // base is centred on the arc's start at (12, 5).
      p.setPen(Qt::NoPen);
      p.drawPolygon(QPolygonF({QPointF(12, 2), QPointF(16, 5), QPointF(12, 8)}));
      break;
    }
    case Glyph::copy:
      p.drawRoundedRect(QRectF(8, 8, 11, 12), 2, 2);
      // Only the left and top edges of the rear sheet are drawn, as the front one would cover the
      // rest.
      p.drawPolyline(QPolygonF({QPointF(5, 16), QPointF(5, 4), QPointF(15, 4)}));
      break;
    case Glyph::paste:
      p.drawRoundedRect(QRectF(5, 5, 14, 16), 2, 2);
      p.drawRect(QRectF(9, 3, 6, 4));
      break;
    case Glyph::palette:
      p.drawEllipse(QRectF(4, 4, 16, 16));
      p.setBrush(color);
      // The pen is still on, so half its width of 2 adds to the radius: 1.2 becomes about 2.2.
      for (const QPointF c : {QPointF(9, 9), QPointF(15, 9), QPointF(9, 15)}) p.drawEllipse(c, 1.2, 1.2);
      break;
    case Glyph::more:
      p.setBrush(color);
      for (const double y : {6.0, 12.0, 18.0}) p.drawEllipse(QPointF(12, y), 1.5, 1.5);
      break;
    case Glyph::minimize: p.drawLine(QPointF(6, 12), QPointF(18, 12)); break;
    case Glyph::maximize: p.drawRoundedRect(QRectF(6, 6, 12, 12), 2, 2); break;
    case Glyph::restore:
      p.drawRoundedRect(QRectF(5, 8, 11, 11), 2, 2);
      p.drawPolyline(QPolygonF({QPointF(8, 5), QPointF(19, 5), QPointF(19, 16)}));
      break;
    case Glyph::close:
      p.drawLine(QPointF(7, 7), QPointF(17, 17));
      p.drawLine(QPointF(17, 7), QPointF(7, 17));
      break;
    case Glyph::enterFullScreen:
      // Each bracket has its corner on the outside, at 4 or 20; exitFullScreen puts the corners
      // inside, at 9 and 15, so that they point inwards.
      p.drawPolyline(QPolygonF({QPointF(4, 9), QPointF(4, 4), QPointF(9, 4)}));
      p.drawPolyline(QPolygonF({QPointF(15, 4), QPointF(20, 4), QPointF(20, 9)}));
      p.drawPolyline(QPolygonF({QPointF(4, 15), QPointF(4, 20), QPointF(9, 20)}));
      p.drawPolyline(QPolygonF({QPointF(20, 15), QPointF(20, 20), QPointF(15, 20)}));
      break;
    case Glyph::exitFullScreen:
      p.drawPolyline(QPolygonF({QPointF(5, 9), QPointF(9, 9), QPointF(9, 5)}));
      p.drawPolyline(QPolygonF({QPointF(15, 5), QPointF(15, 9), QPointF(19, 9)}));
      p.drawPolyline(QPolygonF({QPointF(5, 15), QPointF(9, 15), QPointF(9, 19)}));
      p.drawPolyline(QPolygonF({QPointF(15, 19), QPointF(15, 15), QPointF(19, 15)}));
      break;
    case Glyph::pin:
    case Glyph::pinFilled: {
      QPainterPath head;
      head.moveTo(8, 4);
      head.lineTo(16, 4);
      head.lineTo(15, 10);
      head.lineTo(18, 14);
      head.lineTo(6, 14);
      head.lineTo(9, 10);
      head.closeSubpath();
      if (glyph == Glyph::pinFilled) p.setBrush(color);
      p.drawPath(head);
      p.drawLine(QPointF(12, 14), QPointF(12, 21));
      break;
    }
    case Glyph::caret: p.drawPolyline(QPolygonF({QPointF(7, 10), QPointF(12, 15), QPointF(17, 10)})); break;
    case Glyph::book:
      // An open book: two pages meeting at the spine.
      p.drawPolyline(
          QPolygonF({QPointF(12, 7), QPointF(8, 5), QPointF(3, 5), QPointF(3, 18), QPointF(8, 18), QPointF(12, 20),
                     QPointF(16, 18), QPointF(21, 18), QPointF(21, 5), QPointF(16, 5), QPointF(12, 7)}));
      p.drawLine(QPointF(12, 7), QPointF(12, 20));
      break;
    case Glyph::info:
      p.drawEllipse(QRectF(3, 3, 18, 18));
      p.drawLine(QPointF(12, 11), QPointF(12, 17));
      p.setBrush(color);
      p.drawEllipse(QPointF(12, 7.5), 0.6, 0.6);
      break;
    case Glyph::search:
      p.drawEllipse(QRectF(4, 4, 11, 11));
      // The handle starts on the lens rim: centre 9.5 plus 5.5 times 0.707 is about 13.4 on both
      // axes.
      p.drawLine(QPointF(13.5, 13.5), QPointF(20, 20));
      break;
    case Glyph::back:
      p.drawLine(QPointF(5, 12), QPointF(19, 12));
      p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
      break;
    case Glyph::warning:
      p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(22, 20), QPointF(2, 20)}));
      p.drawLine(QPointF(12, 9), QPointF(12, 14));
      p.setBrush(color);
      p.drawEllipse(QPointF(12, 17), 0.6, 0.6);
      break;
    case Glyph::flask:
      // A laboratory flask: a neck over a wide base.
      p.drawPolygon(QPolygonF({QPointF(9, 3), QPointF(15, 3), QPointF(15, 9), QPointF(20, 20), QPointF(4, 20),
                               QPointF(9, 9)}));
      // At height 15 the sloping walls are at about 6.3 and 17.7, so the level line ends just
      // inside them.
      p.drawLine(QPointF(6.5, 15), QPointF(17.5, 15));
      break;
  }
}

QIcon icon(Glyph glyph, QColor color, int size) {
  return drawn([glyph](QPainter& p, QColor c) { paint(p, glyph, c); }, color, size);
}

QIcon drawn(const std::function<void(QPainter&, QColor)>& draw, QColor color, int size) {
  QIcon result;
  for (const double ratio : {1.0, 2.0}) {
    QPixmap pixmap(int(size * ratio), int(size * ratio));
    // With the ratio set before painting starts, the painter works in logical units, so the scale
    // below is the same in both passes. At size 20, grid point 12 lands on logical 10, which is
    // pixel 10 at 1x and pixel 20 at 2x.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents, so it is cleared first.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    draw(p, color);
    // The painter must let go of the pixmap before the icon copies it.
    p.end();
    result.addPixmap(pixmap);
  }
  return result;
}

}  // namespace quillet::KitIcons

/*
 * Turns a settings glyph into an icon drawn with QPainter. settingsIcon returns a callback; given
 * a widget context, it reads the theme colour there and hands the kit a drawing function that ends
 * in paintSettingsGlyph. Some glyphs are borrowed from the kit, the others are built here from
 * lines and curves with coordinates between 2 and 22.
 */
#include <application/views/settings/settings_icons.h>

#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_icons.h>

#include <QPainter>
#include <QPainterPath>

namespace quillet {

namespace {

// The pen is the caller's: this function sets none, and uses the colour only for the kit's glyphs
// and the slider knobs.
void paintSettingsGlyph(QPainter& p, SettingsGlyph glyph, QColor color) {
  using KitIcons::Glyph;
  switch (glyph) {
    case SettingsGlyph::general: KitIcons::paint(p, Glyph::info, color); break;
    case SettingsGlyph::data:
      // A stack of discs.
      p.drawEllipse(QRectF(5, 3, 14, 5));
      // The sides run from 5.5 to 18.5, the middle heights of the top ellipse (3 + 5 / 2) and of
      // the lowest arc (16 + 5 / 2).
      p.drawLine(QPointF(5, 5.5), QPointF(5, 18.5));
      p.drawLine(QPointF(19, 5.5), QPointF(19, 18.5));
      // QPainter counts angles in sixteenths of a degree, counterclockwise from three o'clock, so
      // this start and span give the lower half.
      p.drawArc(QRectF(5, 9.5, 14, 5), 180 * 16, 180 * 16);
      p.drawArc(QRectF(5, 16, 14, 5), 180 * 16, 180 * 16);
      break;
    case SettingsGlyph::behaviors:
      // Two sliders.
      p.drawLine(QPointF(4, 8), QPointF(20, 8));
      p.drawLine(QPointF(4, 16), QPointF(20, 16));
      p.setBrush(color);
      p.drawEllipse(QPointF(9, 8), 2.2, 2.2);
      p.drawEllipse(QPointF(15, 16), 2.2, 2.2);
      break;
    case SettingsGlyph::persistence:
      // A clock.
      p.drawEllipse(QRectF(3, 3, 18, 18));
      p.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(16, 14)}));
      break;
    case SettingsGlyph::inputs:
    case SettingsGlyph::mouse:
      p.drawRoundedRect(QRectF(6, 3, 12, 18), 6, 6);
      p.drawLine(QPointF(12, 3), QPointF(12, 10));
      break;
    case SettingsGlyph::touch:
      // A finger on a surface.
      p.drawRoundedRect(QRectF(9, 3, 6, 13), 3, 3);
      p.drawLine(QPointF(4, 20), QPointF(20, 20));
      break;
    case SettingsGlyph::keyboard:
      p.drawRoundedRect(QRectF(2, 6, 20, 12), 2, 2);
      p.drawLine(QPointF(7, 14), QPointF(17, 14));
      for (const double x : {6.0, 10.0, 14.0, 18.0}) p.drawPoint(QPointF(x, 10));
      break;
    case SettingsGlyph::stylus:
      p.drawPolygon(QPolygonF({QPointF(16, 3), QPointF(21, 8), QPointF(8, 21), QPointF(3, 21), QPointF(3, 16)}));
      break;
    case SettingsGlyph::personalization: KitIcons::paint(p, Glyph::palette, color); break;
    case SettingsGlyph::view: {
      // An eye.
      QPainterPath eye;
      eye.moveTo(2, 12);
      // A quadratic curve goes only halfway to its control point: the upper lid peaks at y = 7,
      // not 2, and the lower one at 17.
      eye.quadTo(12, 2, 22, 12);
      eye.quadTo(12, 22, 2, 12);
      p.drawPath(eye);
      p.drawEllipse(QPointF(12, 12), 3, 3);
      break;
    }
    case SettingsGlyph::connections: {
      // A cloud.
      QPainterPath cloud;
      cloud.moveTo(7, 18);
      // Negative sweeps run clockwise: left side, top, right side. arcTo joins the pieces with
      // straight lines, and closing the path draws the base.
      cloud.arcTo(QRectF(2, 10, 8, 8), 270, -180);
      cloud.arcTo(QRectF(6, 5, 11, 11), 160, -150);
      cloud.arcTo(QRectF(14, 10, 8, 8), 90, -180);
      cloud.closeSubpath();
      p.drawPath(cloud);
      break;
    }
    case SettingsGlyph::experiments: KitIcons::paint(p, Glyph::flask, color); break;
    case SettingsGlyph::logs:
      for (const double y : {6.0, 12.0, 18.0}) {
        p.drawLine(QPointF(8, y), QPointF(20, y));
        p.drawPoint(QPointF(4, y));
      }
      break;
  }
}

}  // namespace

SettingsVireoIcon settingsIcon(SettingsGlyph glyph) {
  return [glyph](SettingsVireoContext context) {
    return KitIcons::drawn([glyph](QPainter& p, QColor c) { paintSettingsGlyph(p, glyph, c); },
                           VireoTheme::of(context).scheme.onSurfaceVariant);
  };
}

}  // namespace quillet

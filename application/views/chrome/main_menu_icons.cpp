/*
 * Draws the main menu's icons as vector glyphs. A table pairs entry names with paint functions,
 * and mainMenuIcon() looks a name up and hands its function to KitIcons::drawn with tint and size.
 * The shapes are laid out around the centre (12, 12) and know nothing of the final size. They draw
 * with the pen they are given, and those that need a solid part set the brush from the colour
 * argument.
 */
#include <application/views/chrome/main_menu_icons.h>

#include <material_vireo/widgets/kit_icons.h>

#include <QPainter>
#include <QPainterPath>

namespace quillet {

namespace {

using Paint = void (*)(QPainter&, QColor);

// A sheet with its top right corner folded, the base of the file glyphs.
void sheet(QPainter& p) {
  // The slanted edge from (14, 3) to (19, 8) cuts the corner off; the polyline below adds the
  // crease that turns the cut into a fold.
  p.drawPolygon(QPolygonF({QPointF(6, 3), QPointF(14, 3), QPointF(19, 8), QPointF(19, 21), QPointF(6, 21)}));
  p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
}

// The step from (9, 5) down to (11, 8) forms the tab; drawPolygon() closes the left side.
void folder(QPainter& p) {
  p.drawPolygon(QPolygonF(
      {QPointF(3, 5), QPointF(9, 5), QPointF(11, 8), QPointF(21, 8), QPointF(21, 19), QPointF(3, 19)}));
}

// Sets no brush of its own, so a brush set by the caller fills the figures. The connected form of
// the collaboration icon relies on this.
void people(QPainter& p) {
  p.drawEllipse(QPointF(9, 8), 3.5, 3.5);
  QPainterPath front;
  front.moveTo(2, 20);
  // With both control points at y 13 and the ends at 20, the shoulders peak at 14.75, clear of the
  // head, which ends at 11.5.
  front.cubicTo(2, 13, 16, 13, 16, 20);
  front.closeSubpath();
  p.drawPath(front);
  p.drawEllipse(QPointF(16.5, 7.5), 2.5, 2.5);
  QPainterPath back;
  // The second figure is left open on its left side, where the front one stands.
  back.moveTo(17, 13);
  back.cubicTo(20, 13, 22, 15.5, 22, 19);
  back.lineTo(18.5, 19);
  p.drawPath(back);
}

// The names must equal the object names the menu gives its actions, as the same string finds the
// icon. Paint is a plain function pointer, so the lambdas cannot capture anything.
const struct {
  const char* entry;
  Paint paint;
} glyphs[] = {
    {"home",
     [](QPainter& p, QColor) {
       p.drawPolyline(QPolygonF({QPointF(3, 11), QPointF(12, 3.5), QPointF(21, 11)}));
       // The roof line passes x 6 at y 8.5, so walls starting at 9 sit just beneath it.
       p.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(6, 20), QPointF(18, 20), QPointF(18, 9)}));
       p.drawPolyline(QPolygonF({QPointF(10, 20), QPointF(10, 14), QPointF(14, 14), QPointF(14, 20)}));
     }},
    // A page's pattern: a framed hatching.
    {"background",
     [](QPainter& p, QColor) {
       p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
       p.drawLine(QPointF(4, 12), QPointF(12, 4));
       // Starts one unit in from the frame's corner, because the rounded corner passes at about
       // 4.6 units and a line from 4 would stick out.
       p.drawLine(QPointF(5, 19), QPointF(19, 5));
       p.drawLine(QPointF(12, 20), QPointF(20, 12));
     }},
    {"export",
     [](QPainter& p, QColor) {
       p.drawPolyline(QPolygonF({QPointF(4, 14), QPointF(4, 20), QPointF(20, 20), QPointF(20, 14)}));
       p.drawLine(QPointF(12, 15), QPointF(12, 4));
       p.drawPolyline(QPolygonF({QPointF(8, 8), QPointF(12, 4), QPointF(16, 8)}));
     }},
    // An archive box with its lid.
    {"packagedFile",
     [](QPainter& p, QColor) {
       p.drawRoundedRect(QRectF(3, 4, 18, 4), 1, 1);
       p.drawPolyline(QPolygonF({QPointF(5, 8), QPointF(5, 20), QPointF(19, 20), QPointF(19, 8)}));
       p.drawLine(QPointF(10, 12), QPointF(14, 12));
     }},
    {"rawFile",
     [](QPainter& p, QColor) {
       sheet(p);
       p.drawLine(QPointF(9, 13), QPointF(16, 13));
       p.drawLine(QPointF(9, 17), QPointF(16, 17));
     }},
    // A curve between two handles.
    {"svg",
     [](QPainter& p, QColor) {
       QPainterPath curve;
       // The curve starts at the middle of the lower square's top edge and ends at (19, 7), the
       // middle of the upper square's bottom edge.
       curve.moveTo(5, 17);
       curve.cubicTo(7, 4, 17, 20, 19, 7);
       p.drawPath(curve);
       p.drawRect(QRectF(3, 17, 4, 4));
       p.drawRect(QRectF(17, 3, 4, 4));
     }},
    {"image",
     [](QPainter& p, QColor c) {
       p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
       p.drawPolyline(QPolygonF({QPointF(3, 17), QPointF(9, 11), QPointF(13, 15), QPointF(16, 12), QPointF(21, 17)}));
       // Set after the frame and the hills, which would be filled otherwise.
       p.setBrush(c);
       p.drawEllipse(QPointF(16, 9), 1.2, 1.2);
     }},
    // A sheet with a printed band.
    {"pdf",
     [](QPainter& p, QColor c) {
       // The sheet has to come first, since its outline needs the pen that is switched off for the
       // band.
       sheet(p);
       p.setPen(Qt::NoPen);
       p.setBrush(c);
       p.drawRect(QRectF(8.5, 12, 8, 5));
     }},
    // A ring-bound notebook.
    {"xopp",
     [](QPainter& p, QColor) {
       p.drawRoundedRect(QRectF(7, 3, 13, 18), 2, 2);
       // The rings run from x 4 to 9 and so cross the cover's left edge at 7.
       for (const double y : {7.5, 12.0, 16.5}) p.drawLine(QPointF(4, y), QPointF(9, y));
     }},
    // A parcel seen from its corner.
    {"packs",
     [](QPainter& p, QColor) {
       p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(20, 7.5), QPointF(20, 16.5), QPointF(12, 21), QPointF(4, 16.5),
                                QPointF(4, 7.5)}));
       // This edge and the line below meet at (12, 12) and split the hexagon into the three
       // visible faces.
       p.drawPolyline(QPolygonF({QPointF(4, 7.5), QPointF(12, 12), QPointF(20, 7.5)}));
       p.drawLine(QPointF(12, 12), QPointF(12, 21));
     }},
    {"navigator-waypoints",
     [](QPainter& p, QColor) {
       QPainterPath pin;
       pin.moveTo(12, 21);
       pin.cubicTo(8, 17, 5, 13, 5, 9.5);
       // The box has its centre at (12, 9.5) and a radius of 7, so the arc begins at (5, 9.5),
       // just where the curve before it ended. The negative sweep leads clockwise over the top to
       // (19, 9.5).
       pin.arcTo(QRectF(5, 2.5, 14, 14), 180, -180);
       pin.cubicTo(19, 13, 16, 17, 12, 21);
       p.drawPath(pin);
       p.drawEllipse(QPointF(12, 9.5), 2.5, 2.5);
     }},
    // A dashed selection frame.
    {"navigator-areas",
     [](QPainter& p, QColor) {
       QPen pen = p.pen();
       // Dash lengths count in pen widths. Flat caps keep the gaps of 1.5 open, which other caps
       // would eat into.
       pen.setCapStyle(Qt::FlatCap);
       pen.setDashPattern({2, 1.5});
       p.setPen(pen);
       p.drawRect(QRectF(4, 4, 16, 16));
     }},
    {"navigator-layers",
     [](QPainter& p, QColor) {
       p.drawPolygon(QPolygonF({QPointF(12, 4), QPointF(21, 9), QPointF(12, 14), QPointF(3, 9)}));
       // The lower edges of the same rhombus moved down by 4.5; its upper part would be hidden by
       // the top layer.
       p.drawPolyline(QPolygonF({QPointF(3, 13.5), QPointF(12, 18.5), QPointF(21, 13.5)}));
     }},
    // The pages side by side.
    {"navigator-pages",
     [](QPainter& p, QColor) {
       // Tiles of 7 units at 4 and 13 leave a gap of 2 between them.
       for (const QPointF corner : {QPointF(4, 4), QPointF(13, 4), QPointF(4, 13), QPointF(13, 13)})
         p.drawRoundedRect(QRectF(corner, QSizeF(7, 7)), 1.5, 1.5);
     }},
    // Ready-made shapes.
    {"navigator-components",
     [](QPainter& p, QColor) {
       p.drawEllipse(QPointF(7.5, 7.5), 3.5, 3.5);
       p.drawPolygon(QPolygonF({QPointF(16.5, 4), QPointF(20.5, 11), QPointF(12.5, 11)}));
       p.drawRoundedRect(QRectF(4, 14, 7, 7), 1.5, 1.5);
       p.drawLine(QPointF(16.5, 14), QPointF(16.5, 21));
       p.drawLine(QPointF(13, 17.5), QPointF(20, 17.5));
     }},
    {"navigator-files", [](QPainter& p, QColor) { folder(p); }},
    {"newContent",
     [](QPainter& p, QColor) {
       sheet(p);
       // The cross is centred on x 12.5, the middle of the sheet between 6 and 19.
       p.drawLine(QPointF(12.5, 11), QPointF(12.5, 18));
       p.drawLine(QPointF(9, 14.5), QPointF(16, 14.5));
     }},
    // A page laid out in panes.
    {"templates",
     [](QPainter& p, QColor) {
       p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
       p.drawLine(QPointF(4, 10), QPointF(20, 10));
       p.drawLine(QPointF(11, 10), QPointF(11, 20));
     }},
    {"recentFiles",
     [](QPainter& p, QColor) {
       p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
       p.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)}));
     }},
    {"settings",
     [](QPainter& p, QColor) {
       p.drawEllipse(QPointF(12, 12), 6, 6);
       p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
       // A copy of the current pen, so the teeth keep its colour while only width and cap change.
       QPen tooth = p.pen();
       tooth.setWidthF(3);
       tooth.setCapStyle(Qt::FlatCap);
       p.setPen(tooth);
       // Moves the origin to the wheel's centre so that rotate() turns the teeth around it: eight
       // steps of 45 degrees make the full circle. The circles are drawn before, in the unmoved
       // coordinates.
       p.translate(12, 12);
       for (int i = 0; i < 8; ++i) {
         p.drawLine(QPointF(0, -6.5), QPointF(0, -9.5));
         p.rotate(45);
       }
     }},
    // A crossed-out eye.
    {"hideUI",
     [](QPainter& p, QColor) {
       QPainterPath eye;
       eye.moveTo(2.5, 12);
       // A quadratic curve reaches halfway to its control point, so the lids peak at y 7.5 and
       // 16.5.
       eye.quadTo(12, 3, 21.5, 12);
       eye.quadTo(12, 21, 2.5, 12);
       p.drawPath(eye);
       p.drawEllipse(QPointF(12, 12), 3, 3);
       p.drawLine(QPointF(4, 4), QPointF(20, 20));
     }},
    {"fullScreen", [](QPainter& p, QColor c) { KitIcons::paint(p, KitIcons::Glyph::enterFullScreen, c); }},
    {"fullScreen.leave", [](QPainter& p, QColor c) { KitIcons::paint(p, KitIcons::Glyph::exitFullScreen, c); }},
    {"collaboration", [](QPainter& p, QColor) { people(p); }},
    {"collaboration.connected",
     [](QPainter& p, QColor c) {
       // Set before people() to fill the figures, which tells this form from the outlined one.
       p.setBrush(c);
       people(p);
     }},
    {"open",
     [](QPainter& p, QColor) {
       // The back of the folder ends at (18, 10.5), on the top edge of the open flap drawn next.
       p.drawPolyline(QPolygonF({QPointF(3, 19), QPointF(3, 5), QPointF(9, 5), QPointF(11, 7.5), QPointF(18, 7.5),
                                 QPointF(18, 10.5)}));
       p.drawPolygon(QPolygonF({QPointF(3, 19), QPointF(6.5, 10.5), QPointF(22, 10.5), QPointF(18.5, 19)}));
     }},
    // A door and the way out.
    {"exit",
     [](QPainter& p, QColor) {
       p.drawPolyline(QPolygonF({QPointF(14, 4), QPointF(5, 4), QPointF(5, 20), QPointF(14, 20)}));
       p.drawLine(QPointF(10, 12), QPointF(21, 12));
       p.drawPolyline(QPolygonF({QPointF(17, 8), QPointF(21, 12), QPointF(17, 16)}));
     }},
};

}  // namespace

// The comparison is exact and case-sensitive, and the first matching row wins.
QIcon mainMenuIcon(const QString& entry, QColor tint, int size) {
  for (const auto& glyph : glyphs)
    if (entry == QLatin1String(glyph.entry)) return KitIcons::drawn(glyph.paint, tint, size);
  return {};
}

}  // namespace quillet

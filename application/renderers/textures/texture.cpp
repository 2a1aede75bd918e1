/*
 * Draws a ruled or checked background, as a filled rectangle under vertical and then horizontal
 * lines, either with a painter or as SVG elements. Both outputs describe each direction as a
 * LineFamily, ask it whether it can be drawn and let forEachLine work out the positions, so they
 * agree on the spacing. They differ in what bounds the work: the painter also drops families too
 * dense for the device, while the SVG has no device scale and relies on the line cap.
 */
#include <application/renderers/textures/texture.h>

#include <application/helpers/xml_helper.h>
#include <application/renderers/svg_writer.h>
#include <quillet_api/models/texture/surface_texture.h>
#include <record_kit/core/unique_id.h>
#include <vireo_core/color/color_helper.h>

#include <application/helpers/xml_helper.h>
#include <QPainter>

#include <cmath>
#include <functional>

namespace quillet {

namespace {

// One family of lines: count lines `step` apart, then an extra gap.
struct LineFamily {
  double step;
  std::int64_t count;
  double space;

  // The distance from the first line of a group to the first of the next. With step 10, count 3
  // and space 5 the lines lie at 0, 10 and 20, and the next group starts at 35.
  double period() const { return double(count) * step + space; }
  // A step of 0 or less (or a gap that cancels it) never advances.
  bool drawable() const {
    // A negative space is allowed as long as step + space stays positive, since that sum is the
    // move from one group to the next. Together with a count of at least 1 this also makes the
    // period positive, so dividing by it is sound. The last test catches a period that overflows.
    return std::isfinite(step) && std::isfinite(space) && step > 0 && count > 0 && step + space > 0 &&
           std::isfinite(period());
  }
};

// Calls line(h) for every line from the group at or before offset up to limit.
void forEachLine(const LineFamily& family, double offset, double limit, bool extend,
                 const std::function<void(double)>& line) {
  const double period = family.period();
  // Finds the group to start with. For period 35 and offset 50 it is group 1, so h starts at 35 -
  // 50 = -15 and a family of step 10, count 3 and space 5 gives -15, -5, 5, 20. The first lines
  // can therefore lie before the rectangle. With extend the start moves one period further back.
  const double k = std::floor(offset / period) - (extend ? 1 : 0);
  double h = k * period - offset;
  if (extend) limit += period;
  std::int64_t i = 0;
  // The limit itself is excluded. The cap also counts lines that fall before the rectangle.
  for (int drawn = 0; h < limit && drawn < kMaxPatternLines; ++drawn) {
    line(h);
    if (++i < family.count) {
      h += family.step;
    } else {
      h += family.space + family.step;
      i = 0;
    }
  }
}

// Lines closer than about a device pixel merge into a tint: not drawn.
bool denseOnDevice(const LineFamily& family, double deviceScale) {
  // Uses the mean spacing, gaps included: a period of 35 with 3 lines at scale 0.05 gives about
  // 0.58 pixels, so the family is left out.
  return family.period() / double(family.count) * deviceScale < 1;
}

}  // namespace

void drawPatternTextureOnCanvas(const PatternTexture& texture, QPainter& painter, QPointF patternOffset, QSizeF size,
                                QPointF position, bool extend) {
  painter.fillRect(QRectF(position, size), ColorHelper::toColor(texture.boxColor()));
  // The determinant is the factor by which areas grow, so its root is the scale of a length: a
  // zoom of 2 gives 4 and then 2. Rotation does not change it.
  const double deviceScale = std::sqrt(std::abs(painter.deviceTransform().determinant()));
  painter.save();
  const LineFamily vertical{texture.boxWidth(), texture.boxXCount(), texture.boxXSpace()};
  if (vertical.drawable() && !denseOnDevice(vertical, deviceScale)) {
    painter.setPen(QPen(ColorHelper::toColor(texture.boxXColor()), texture.boxXStroke()));
    forEachLine(vertical, patternOffset.x(), size.width(), extend, [&](double h) {
      painter.drawLine(QPointF(position.x() + h, position.y()),
                       QPointF(position.x() + h, position.y() + size.height()));
    });
  }
  // Drawn second, so these lines lie over the vertical ones where they cross.
  const LineFamily horizontal{texture.boxHeight(), texture.boxYCount(), texture.boxYSpace()};
  if (horizontal.drawable() && !denseOnDevice(horizontal, deviceScale)) {
    painter.setPen(QPen(ColorHelper::toColor(texture.boxYColor()), texture.boxYStroke()));
    forEachLine(horizontal, patternOffset.y(), size.height(), extend, [&](double m) {
      painter.drawLine(QPointF(position.x(), position.y() + m), QPointF(position.x() + size.width(), position.y() + m));
    });
  }
  painter.restore();
}

void drawSurfaceTextureOnCanvas(const SurfaceTexture& texture, QPainter& painter, QPointF patternOffset, QSizeF size,
                                QPointF position, bool extend) {
  drawPatternTextureOnCanvas(texture.pattern(), painter, patternOffset, size, position, extend);
}

void drawPatternTextureOnSvg(const PatternTexture& texture, XmlDocument& xml, QSizeF size, QPointF position,
                             bool extend) {
  XmlElement* svg = XmlHelper::getOrCreateElement(xml, QStringLiteral("svg"));
  // The unique id keeps the groups apart when several textures go into one document.
  XmlElement* group =
      XmlHelper::createElement(*svg, QStringLiteral("g"), {}, QStringLiteral("pattern-texture-") + createUniqueId());
  auto px = [](double value) { return svgNumber(value) + QStringLiteral("px"); };
  XmlHelper::createElement(*group, QStringLiteral("rect"),
                           {{"x", px(position.x())},
                            {"y", px(position.y())},
                            {"width", px(size.width())},
                            {"height", px(size.height())},
                            {"fill", svgColor(texture.boxColor())},
                            {"fill-opacity", svgOpacity(texture.boxColor())}});
  auto line = [&](QPointF from, QPointF to, SRGBColor color, double stroke) {
    XmlHelper::createElement(*group, QStringLiteral("line"),
                             {{"x1", px(from.x())},
                              {"y1", px(from.y())},
                              {"x2", px(to.x())},
                              {"y2", px(to.y())},
                              {"stroke", svgColor(color)},
                              {"stroke-opacity", svgOpacity(color)},
                              {"stroke-width", svgNumber(stroke)}});
  };
  const LineFamily vertical{texture.boxWidth(), texture.boxXCount(), texture.boxXSpace()};
  if (vertical.drawable()) {
    // The offset of 0 puts a line on the left edge itself. Extend adds lines outside the rectangle
    // but does not lengthen them.
    forEachLine(vertical, 0, size.width(), extend, [&](double h) {
      line(QPointF(position.x() + h, position.y()), QPointF(position.x() + h, position.y() + size.height()),
           texture.boxXColor(), texture.boxXStroke());
    });
  }
  const LineFamily horizontal{texture.boxHeight(), texture.boxYCount(), texture.boxYSpace()};
  if (horizontal.drawable()) {
    forEachLine(horizontal, 0, size.height(), extend, [&](double m) {
      line(QPointF(position.x(), position.y() + m), QPointF(position.x() + size.width(), position.y() + m),
           texture.boxYColor(), texture.boxYStroke());
    });
  }
}

void drawSurfaceTextureOnSvg(const SurfaceTexture& texture, XmlDocument& xml, QSizeF size, QPointF position,
                             bool extend) {
  drawPatternTextureOnSvg(texture.pattern(), xml, size, position, extend);
}

}  // namespace quillet

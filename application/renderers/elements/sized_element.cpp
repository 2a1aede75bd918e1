/*
 * Turns an element's natural size and its optional constraints into the size it is shown at, then
 * draws or exports a picture at that size. The sign of each side carries the mirroring:
 * signedConstrainedSize keeps it, signedRect folds it into an ordinary rectangle, and
 * drawMirroredImage and appendSvgImage turn it into a flip. The rectangle alone no longer tells
 * whether the picture is mirrored, so callers have to pass the signed size along with it.
 */
#include <application/renderers/elements/sized_element.h>

#include <application/helpers/rect_helper.h>
#include <application/helpers/xml_helper.h>
#include <application/renderers/svg_writer.h>

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace quillet {

namespace {

// Exactly 0 counts as not set; a negative value passes through, so a constraint can mirror the
// picture.
double orNatural(double value, double natural) { return value == 0 ? natural : value; }

}  // namespace

QSizeF signedConstrainedSize(const std::optional<ElementConstraints>& constraints, QSizeF natural, QPointF position,
                             const std::optional<Area>& area) {
  const double w = natural.width(), h = natural.height();
  if (!constraints) return natural;
  if (const auto* scaled = constraints->as<ScaledElementConstraints>())
    return {w * orNatural(scaled->scaleX(), 1), h * orNatural(scaled->scaleY(), 1)};
  if (const auto* fixed = constraints->as<FixedElementConstraints>())
    return {orNatural(fixed->width(), w), orNatural(fixed->height(), h)};
  const auto* dynamic = constraints->as<DynamicElementConstraints>();
  double width = dynamic->width(), height = dynamic->height();
  // The ratio is width over height and fills in the side that is 0: height 50 with ratio 2 gives
  // width 100. If both sides are 0 they stay 0 and become natural in the final return.
  if (dynamic->aspectRatio() != 0) {
    if (width == 0) width = height * dynamic->aspectRatio();
    if (height == 0) height = width / dynamic->aspectRatio();
  }
  if (dynamic->includeArea()) {
    if (!area) {
      width = w, height = h;
    } else {
      // Normalised so that right() and bottom() are the far edges even for an area with negative
      // sides.
      const QRectF a = RectHelper::normalized(QRectF(area->position(), QSizeF(area->width(), area->height())));
      // Cuts the natural size at the area's far edge, replacing the width found above: position
      // 80, natural width 50 and right edge 100 give 20. A position past the edge gives 0 or less
      // and falls back to the natural width, which also restores a mirrored one.
      width = std::min(a.right(), position.x() + w) - position.x();
      height = std::min(a.bottom(), position.y() + h) - position.y();
      if (width <= 0) width = w;
      if (height <= 0) height = h;
    }
  }
  return {orNatural(width, w), orNatural(height, h)};
}

QRectF signedRect(QPointF position, QSizeF size) {
  return RectHelper::normalized(QRectF(position, position + QPointF(size.width(), size.height())));
}

QPointF transformedAnchor(QPointF newTopLeft, QPointF position, const QRectF& rect, double scaleX, double scaleY) {
  // A mirrored element's position is not its top-left corner. With the rectangle starting at x 60,
  // position 100 and scale 2, the offset 40 becomes 80.
  const QPointF offset = position - rect.topLeft();
  return newTopLeft + QPointF(offset.x() * scaleX, offset.y() * scaleY);
}

void drawMirroredImage(QPainter& painter, const QImage& image, QPointF position, QSizeF size, QRectF source) {
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(position);
  // The flip is about position, so the positive target rectangle below extends to the left of or
  // above it, where signedRect places it.
  painter.scale(size.width() < 0 ? -1 : 1, size.height() < 0 ? -1 : 1);
  if (source.isEmpty()) source = QRectF(QPointF(0, 0), image.size());
  painter.drawImage(QRectF(0, 0, std::abs(size.width()), std::abs(size.height())), image, source);
  painter.restore();
}

void appendSvgImage(XmlDocument& xml, const QRectF& viewport, const QRectF& rect, QSizeF signedSize,
                    const std::optional<QString>& link) {
  if (!(rect.right() > viewport.left() && viewport.right() > rect.left() && rect.bottom() > viewport.top() &&
        viewport.bottom() > rect.top()))
    return;
  XmlElement* svg = xml.firstChild(QStringLiteral("svg"));
  if (!svg || !link) return;
  XmlAttributes attributes{{QStringLiteral("x"), svgNumber(rect.left()) + QStringLiteral("px")},
                           {QStringLiteral("y"), svgNumber(rect.top()) + QStringLiteral("px")},
                           {QStringLiteral("width"), svgNumber(rect.width()) + QStringLiteral("px")},
                           {QStringLiteral("height"), svgNumber(rect.height()) + QStringLiteral("px")},
                           {QStringLiteral("xlink:href"), *link}};
  const bool mirrorX = signedSize.width() < 0, mirrorY = signedSize.height() < 0;
  if (mirrorX || mirrorY) {
    // Negating x and adding left + right maps the rectangle onto itself: for edges 60 and 100, 60
    // becomes 100 and 100 becomes 60.
    const QString tx = mirrorX ? svgNumber(rect.left() + rect.right()) : QStringLiteral("0");
    const QString ty = mirrorY ? svgNumber(rect.top() + rect.bottom()) : QStringLiteral("0");
    attributes.emplace_back(QStringLiteral("transform"), QStringLiteral("translate(%1 %2) scale(%3 %4)")
                                                             .arg(tx, ty, mirrorX ? QStringLiteral("-1") : QStringLiteral("1"),
                                                                  mirrorY ? QStringLiteral("-1") : QStringLiteral("1")));
  }
  XmlHelper::createElement(*svg, QStringLiteral("image"), attributes);
}

}  // namespace quillet

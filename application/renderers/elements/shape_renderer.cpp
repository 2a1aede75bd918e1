/*
 * Draws rectangles, ellipses, triangles and lines, and exports them to SVG. Everything starts from
 * the element's two stored positions: closed shapes use the rectangle they span, shrunk by half
 * the stroke width, while a line uses the positions themselves. On the canvas an outline is built,
 * filled if the shape has a visible fill, cut into dashes if the style asks for it, and stroked.
 * The export repeats the same geometry as SVG elements and leaves the dashing to a dash array, so
 * a change to inset, radii or dash lengths must keep both sides alike. setup has to start the
 * paints loading before their content can show.
 */
#include <application/renderers/elements/shape_renderer.h>

#include <application/helpers/rect_helper.h>
#include <application/renderers/elements/element_renderer_helpers.h>
#include <application/renderers/shape_points.h>
#include <application/renderers/svg_writer.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>
#include <record_kit/color/srgb_color.h>

#include <QPainter>
#include <QPainterPathStroker>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillet {

namespace {

double finiteOrZero(double v) { return std::isfinite(v) ? v : 0; }

// A stored corner value that is negative or not a number rounds nothing.
double cornerRadius(double percent, double shorterSide) {
  // Stored radii are percentages of the shorter side: on a 200 by 80 rectangle, 25 gives a radius
  // of 20. At 50 it is 40, and the two arcs on a short side meet.
  return std::max(finiteOrZero(percent), 0.0) / 100 * shorterSide;
}

// The order matters: the structured bindings below unpack it as tl, tr, bl, br, row by row and not
// clockwise around the rectangle.
struct Radii {
  double topLeft, topRight, bottomLeft, bottomRight;
};

Radii radiiOf(const RectangleShape& shape, const QRectF& r) {
  const double shorter = std::min(std::abs(r.width()), std::abs(r.height()));
  return {cornerRadius(shape.topLeftCornerRadius(), shorter), cornerRadius(shape.topRightCornerRadius(), shorter),
          cornerRadius(shape.bottomLeftCornerRadius(), shorter),
          cornerRadius(shape.bottomRightCornerRadius(), shorter)};
}

// Runs clockwise from the top edge, each line ending where the next arc starts. A radius of 0
// shrinks the arc's box to the corner point, so the corner stays sharp.
QPainterPath roundedRectPath(const QRectF& r, const Radii& radii) {
  const double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
  const auto [tl, tr, bl, br] = radii;
  QPainterPath path;
  path.moveTo(l + tl, t);
  path.lineTo(rt - tr, t);
  // Qt counts angles anticlockwise from three o'clock, so 90 is the top of the arc's box and a
  // sweep of -90 leads clockwise to its right side. The box is twice the radius wide, as it holds
  // the full circle.
  path.arcTo(QRectF(rt - 2 * tr, t, 2 * tr, 2 * tr), 90, -90);
  path.lineTo(rt, b - br);
  path.arcTo(QRectF(rt - 2 * br, b - 2 * br, 2 * br, 2 * br), 0, -90);
  path.lineTo(l + bl, b);
  path.arcTo(QRectF(l, b - 2 * bl, 2 * bl, 2 * bl), 270, -90);
  path.lineTo(l, t + tl);
  path.arcTo(QRectF(l, t, 2 * tl, 2 * tl), 180, -90);
  path.closeSubpath();
  return path;
}

// Curves are flattened at this many steps per document unit, so that dashes
// along an ellipse stay smooth when zoomed in.
constexpr double kFlatteningScale = 64;
// More dashes than this on one shape are drawn longer, so that a tiny width
// on a huge shape cannot make the pattern unbounded work.
constexpr double kMaxDashes = 20000;
// The shortest dash and gap, in multiples of their length with the default
// multipliers.
constexpr double kMinDashMultiplier = 0.1;

// One contour walked by length.
class ContourWalker {
 public:
  // Stores for each point its distance from the start along the contour. The points (0,0), (3,0),
  // (3,4) give 0, 3, 7, so length() is 7.
  explicit ContourWalker(const QPolygonF& polygon) : points_(polygon) {
    lengths_.reserve(points_.size());
    double total = 0;
    for (qsizetype i = 0; i < points_.size(); ++i) {
      if (i > 0) total += QLineF(points_[i - 1], points_[i]).length();
      lengths_.push_back(total);
    }
  }
  double length() const { return lengths_.empty() ? 0 : lengths_.back(); }

  // Appends the piece between the two distances as a new sub-path.
  void appendPiece(QPainterPath& out, double from, double to) {
    // Pieces must be asked for in rising order, as the cursor does not go back. On the contour
    // (0,0), (3,0), (3,4), the piece from 2 to 5 starts at (2,0), passes the corner (3,0) and ends
    // at (3,2). Keeping the corners in between is what lets a dash bend with the outline.
    out.moveTo(pointAt(from));
    while (next_ < lengths_.size() && lengths_[next_] < to) out.lineTo(points_[qsizetype(next_++)]);
    out.lineTo(pointAt(to));
  }

 private:
  // Moves the cursor to the segment holding the distance.
  QPointF pointAt(double distance) {
    while (next_ < lengths_.size() && lengths_[next_] <= distance) ++next_;
    // front() and back() need at least one point; createDashedPath skips empty polygons before it
    // makes a walker.
    if (next_ == 0) return points_.front();
    // A distance at or past the end gives the last point, so a dash that was cut at the contour's
    // length ends exactly there.
    if (next_ >= lengths_.size()) return points_.back();
    const double start = lengths_[next_ - 1], span = lengths_[next_] - start;
    // Points that coincide give a span of 0, which must not be divided by.
    const double t = span > 0 ? (distance - start) / span : 0;
    const QPointF a = points_[qsizetype(next_ - 1)], b = points_[qsizetype(next_)];
    return a + (b - a) * t;
  }

  QPolygonF points_;
  std::vector<double> lengths_;
  // Index of the first point not yet passed. It moves only forward, so the whole contour is walked
  // once, however many dashes are cut from it.
  std::size_t next_ = 0;
};

}  // namespace

ShapeRenderer::ShapeRenderer(ShapeElement element, std::optional<QString> layer)
    : Renderer(std::move(element), std::move(layer)) {}

ShapeRenderer::~ShapeRenderer() = default;

// The two positions may be any pair of opposite corners, depending on how the shape was stored, so
// the rectangle is normalized.
std::optional<QRectF> ShapeRenderer::rect() const {
  return RectHelper::normalized(QRectF(element().firstPosition(), element().secondPosition()));
}

std::optional<QRectF> ShapeRenderer::expandedRect() const {
  QRectF r = *rect();
  // A horizontal or vertical line spans a rectangle without area, so it is grown by half the
  // stroke width, but by at least 1: width 6 gives 3 on each side, width 1 gives 1. The negated
  // test also catches sizes that are not numbers. Closed shapes with an area need no margin, as
  // their stroke is drawn inside the rectangle.
  if (!(r.width() > 0 && r.height() > 0)) {
    const double grow = std::max(strokeWidth() / 2, 1.0);
    r.adjust(-grow, -grow, grow, grow);
  }
  return expandedAabbFor(r, degreesToRadians(rotation()), shear());
}

double ShapeRenderer::strokeWidth() const {
  const double w = element().property().strokeWidth();
  return std::isfinite(w) && w > 0 ? w : 0;
}

QCoro::Task<> ShapeRenderer::setup(NoteData document, AssetService* assets, DocumentPage page) {
  const ShapeProperty& property = element().property();
  // Shape kinds without a fillPaint(), such as a line, hand an empty optional to the fill
  // renderer.
  std::optional<ElementPaint> fill = property.shape().visit([](const auto& shape) -> std::optional<ElementPaint> {
    if constexpr (requires { shape.fillPaint(); })
      return shape.fillPaint();
    else
      return std::nullopt;
  });
  updateArea(page);
  // Both paints load at once.
  return awaitBoth(strokePaintRenderer_.setup(property.paint(), document, assets),
                   fillPaintRenderer_.setup(std::move(fill), document, assets));
}

bool ShapeRenderer::onAssetUpdate(const QString& source) {
  return strokePaintRenderer_.uses(source) || fillPaintRenderer_.uses(source);
}

void ShapeRenderer::dispose() {
  strokePaintRenderer_.dispose();
  fillPaintRenderer_.dispose();
}

// Shared by the canvas and the SVG dash array, so both use the same lengths.
ShapeRenderer::DashPattern ShapeRenderer::dashPattern() const {
  const ShapeProperty& property = element().property();
  // A stored multiplier of 0, below 0 or not a number would stop the pattern
  // from moving along the path: as for table borders, each step is at least
  // a tenth of the width.
  auto multiplier = [](double m) { return std::isfinite(m) ? std::max(m, kMinDashMultiplier) : 1.0; };
  const double w = strokeWidth();
  // At width 4 with both multipliers 1 the dash is 4 and the gap 8. The round caps add 2 at each
  // end of a dash, so what shows is 8 of stroke and 4 of gap.
  return {w * multiplier(property.dashMultiplier()), 2 * w * multiplier(property.gapMultiplier())};
}

// Gives a path that holds only the dashes, each as an open sub-path, ready to be stroked with
// round caps. The path comes back unchanged for a solid style or when no usable pattern or length
// can be worked out.
QPainterPath ShapeRenderer::createDashedPath(const QPainterPath& path) const {
  if (element().property().strokeStyle() == StrokeStyle::solid) return path;
  auto [dash, gap] = dashPattern();
  // A width of 0 (a hairline) gives a pattern of no length, which would never
  // move along the path: the path is drawn whole.
  if (!(dash + gap > 0) || !std::isfinite(dash + gap)) return path;

  // All contours are measured before the first is cut, because the limit on dashes applies to the
  // shape's total length.
  std::vector<ContourWalker> contours;
  double total = 0;
  for (QPolygonF polygon : path.toSubpathPolygons(QTransform::fromScale(kFlatteningScale, kFlatteningScale))) {
    if (polygon.isEmpty()) continue;
    // Back to document units, in which dash and gap are given.
    for (QPointF& p : polygon) p /= kFlatteningScale;
    total += contours.emplace_back(polygon).length();
  }
  if (!std::isfinite(total)) return path;
  // A total of 100000 with dash and gap adding up to 0.5 would take 200000 rounds of the pattern.
  // The stretch is 100000 / (20000 * 0.5) = 10, so the pair grows to 5 and 20000 rounds remain.
  // Both are scaled alike, which keeps their proportion.
  if (total / (dash + gap) > kMaxDashes) {
    const double stretch = total / (kMaxDashes * (dash + gap));
    dash *= stretch;
    gap *= stretch;
  }
  QPainterPath result;
  for (ContourWalker& contour : contours) {
    const double length = contour.length();
    bool inDash = true;
    double d = 0;
    // Every contour starts with a dash.
    do {
      // The clamp cuts the last step at the contour's end. With length 10, dash 2 and gap 4 the
      // dashes are 0 to 2 and 6 to 8, and the gap that would run to 12 stops at 10.
      const double next = std::clamp(d + (inDash ? dash : gap), 0.0, length);
      if (inDash) contour.appendPiece(result, d, next);
      inDash = !inDash;
      // A step lost in rounding far along a long contour ends it.
      if (!(next > d)) break;
      d = next;
    } while (d < length);
  }
  return result;
}

// Gives the plain pattern, without the stretching that createDashedPath applies above kMaxDashes.
std::optional<QString> ShapeRenderer::svgDashArray() const {
  if (element().property().strokeStyle() == StrokeStyle::solid) return std::nullopt;
  const auto [dash, gap] = dashPattern();
  return svgNumber(dash) + "," + svgNumber(gap);
}

// The path is dashed before it is stroked, so each dash gets its own round caps. Expects a path
// already inset by the caller.
void ShapeRenderer::drawStyledPath(QPainter& painter, const QPainterPath& path, const Paint& paint) const {
  const QPainterPath styled = createDashedPath(path);
  const double w = strokeWidth();
  if (w > 0) {
    QPainterPathStroker stroker;
    stroker.setWidth(w);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    fillPathWithPaint(painter, stroker.createStroke(styled), paint);
    return;
  }
  // A line of width 0 is a hairline, one device pixel at every zoom.
  painter.save();
  // This branch does not go through fillPathWithPaint, so the paint's blend mode is set by hand,
  // and restore() takes it back.
  painter.setCompositionMode(paint.mode);
  QPen pen(paint.brush, 0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  pen.setCosmetic(true);
  painter.strokePath(styled, pen);
  painter.restore();
}

// Only closed shapes follow the inner rectangle that is passed in.
QPainterPath ShapeRenderer::outlinePath(const QRectF& inner) const {
  return element().property().shape().visit([&](const auto& shape) -> QPainterPath {
    using T = std::decay_t<decltype(shape)>;
    QPainterPath path;
    if constexpr (std::is_same_v<T, RectangleShape>) {
      path = roundedRectPath(inner, radiiOf(shape, inner));
    } else if constexpr (std::is_same_v<T, CircleShape>) {
      path.addEllipse(inner);
    } else if constexpr (std::is_same_v<T, TriangleShape>) {
      const auto [left, right, apex] = trianglePoints(inner, element());
      path.moveTo(apex);
      path.lineTo(right);
      path.lineTo(left);
      path.closeSubpath();
    } else {
      // The stored positions are used as they are: a normalized rectangle no longer tells which
      // diagonal the line runs along, so a line rising to the right could come out falling.
      path.moveTo(element().firstPosition());
      path.lineTo(element().secondPosition());
    }
    return path;
  });
}

// Both build and buildSvg test this first, before any rectangle is worked out from the positions.
bool ShapeRenderer::hasFinitePositions() const {
  const QPointF a = element().firstPosition(), b = element().secondPosition();
  return std::isfinite(a.x()) && std::isfinite(a.y()) && std::isfinite(b.x()) && std::isfinite(b.y());
}

void ShapeRenderer::build(QPainter& painter, QSizeF, const CameraTransform&, const ColorScheme*) {
  // A stored position that is not a number has no place to be drawn.
  if (!hasFinitePositions()) return;
  const ShapeProperty& property = element().property();
  const double w = strokeWidth();
  const QRectF bounds = *rect();
  // Stroke width 4 on a 100 by 50 shape leaves an outline of 96 by 46, and the stroke around it
  // reaches exactly to the bounds. A stroke wider than the shape makes the sides negative, hence
  // the call to normalized.
  const QRectF inner = RectHelper::normalized(bounds.adjusted(w / 2, w / 2, -w / 2, -w / 2));
  const QPainterPath outline = outlinePath(inner);
  // Built over the expanded rectangle, which has an area even for a horizontal or vertical line.
  Paint stroke = strokePaintRenderer_.build(property.paint(), expandedRect().value_or(bounds));

  if (property.shape().is<LineShape>()) {
    // Always drawn, at width 0 as a hairline.
    drawStyledPath(painter, outline, stroke);
    return;
  }
  // The fill is painted before the stroke and reaches the middle of it, so no gap shows between
  // the two. Its paint is laid out over the full bounds, not over the shrunk outline.
  property.shape().visit([&](const auto& shape) {
    if constexpr (requires { shape.fillPaint(); }) {
      if (isVisiblePaint(shape.fillPaint()))
        fillPathWithPaint(painter, outline, fillPaintRenderer_.build(shape.fillPaint(), bounds));
    }
  });
  // Unlike a line, a closed shape with width 0 gets no hairline.
  if (w > 0 && isVisiblePaint(property.paint())) drawStyledPath(painter, outline, stroke);
}

void ShapeRenderer::buildSvg(XmlDocument& xml, const NoteData&, const QRectF& viewport) const {
  if (!hasFinitePositions()) return;
  const QRectF bounds = *rect();
  if (!RectHelper::overlaps(bounds, viewport)) return;
  // Without a root svg element there is nowhere to write to, and the shape is left out.
  XmlElement* svg = xml.firstChild(QStringLiteral("svg"));
  if (!svg) return;
  const ShapeProperty& property = element().property();
  const double w = strokeWidth();
  // The stroke is centred on the outline, so shrinking by half the width
  // keeps it inside the rectangle, as on the canvas.
  const QRectF r = RectHelper::normalized(bounds.adjusted(w / 2, w / 2, -w / 2, -w / 2));
  const SRGBColor strokeColor = property.paint().previewColor();
  const QString width = svgNumber(w) + "px";
  const std::optional<QString> dashes = svgDashArray();
  // Wraps the attributes of every shape kind below, so that dashes, caps and joins are written in
  // one place.
  auto withDashes = [&](XmlAttributes attributes) {
    if (dashes) attributes.emplace_back("stroke-dasharray", *dashes);
    // The canvas strokes with round caps and joins: dots stay dots and
    // corners round in the export too.
    attributes.emplace_back("stroke-linecap", "round");
    attributes.emplace_back("stroke-linejoin", "round");
    return attributes;
  };
  auto n = [](double v) { return svgNumber(v); };

  property.shape().visit([&](const auto& shape) {
    using T = std::decay_t<decltype(shape)>;
    if constexpr (std::is_same_v<T, RectangleShape>) {
      // Radii come from the shrunk rectangle, as in outlinePath, so the corners match the canvas.
      const auto [tl, tr, bl, br] = radiiOf(shape, r);
      const double L = r.left(), Tp = r.top(), R = r.right(), B = r.bottom();
      // Same course as roundedRectPath. In "0 0 1" the last flag makes the arc run clockwise, as
      // SVG's y axis points down; the 0 before it picks the short arc.
      const QString d = "M" + n(L + tl) + " " + n(Tp) + " " + "L" + n(R - tr) + " " + n(Tp) + " " + "A" + n(tr) + " " +
                        n(tr) + " 0 0 1 " + n(R) + " " + n(Tp + tr) + " " + "L" + n(R) + " " + n(B - br) + " " + "A" +
                        n(br) + " " + n(br) + " 0 0 1 " + n(R - br) + " " + n(B) + " " + "L" + n(L + bl) + " " + n(B) +
                        " " + "A" + n(bl) + " " + n(bl) + " 0 0 1 " + n(L) + " " + n(B - bl) + " " + "L" + n(L) + " " +
                        n(Tp + tl) + " " + "A" + n(tl) + " " + n(tl) + " 0 0 1 " + n(L + tl) + " " + n(Tp) + " " + "Z";
      const SRGBColor fill = shape.fillPaint().previewColor();
      XmlHelper::createElement(*svg, "path",
                               withDashes({{"d", d},
                                           {"fill", svgColor(fill)},
                                           {"fill-opacity", svgOpacity(fill)},
                                           {"stroke", svgColor(strokeColor)},
                                           {"stroke-opacity", svgOpacity(strokeColor)},
                                           {"stroke-width", width}}));
    } else if constexpr (std::is_same_v<T, CircleShape>) {
      const SRGBColor fill = shape.fillPaint().previewColor();
      XmlHelper::createElement(*svg, "ellipse",
                               withDashes({{"cx", n(r.center().x())},
                                           {"cy", n(r.center().y())},
                                           {"rx", n(std::abs(r.width() / 2))},
                                           {"ry", n(std::abs(r.height() / 2))},
                                           {"fill", svgColor(fill)},
                                           {"fill-opacity", svgOpacity(fill)},
                                           {"stroke", svgColor(strokeColor)},
                                           {"stroke-opacity", svgOpacity(strokeColor)},
                                           {"stroke-width", width}}));
    } else if constexpr (std::is_same_v<T, LineShape>) {
      // As on the canvas, a line ignores the shrunk rectangle and keeps its stored end points.
      const QPointF a = element().firstPosition(), b = element().secondPosition();
      XmlHelper::createElement(*svg, "line",
                               withDashes({{"x1", n(a.x()) + "px"},
                                           {"y1", n(a.y()) + "px"},
                                           {"x2", n(b.x()) + "px"},
                                           {"y2", n(b.y()) + "px"},
                                           {"stroke-width", width},
                                           {"stroke", svgColor(strokeColor)},
                                           {"stroke-opacity", svgOpacity(strokeColor)},
                                           {"fill", "none"}}));
    } else if constexpr (std::is_same_v<T, TriangleShape>) {
      // The corners follow in the same order as in outlinePath, so dashes start at the apex in
      // both.
      const auto [left, right, apex] = trianglePoints(r, element());
      const QString d = "M" + n(apex.x()) + " " + n(apex.y()) + " L" + n(right.x()) + " " + n(right.y()) + " L" +
                        n(left.x()) + " " + n(left.y()) + " Z";
      XmlHelper::createElement(*svg, "path",
                               withDashes({{"d", d},
                                           {"fill", shape.fillPaint().previewColor().toHexString()},
                                           {"stroke", strokeColor.toHexString()},
                                           {"stroke-width", width}}));
    }
  });
}

std::shared_ptr<RendererBase> ShapeRenderer::transformElement(QPointF position, double rotation, double scaleX,
                                                              double scaleY, double shear, double strokeScale) const {
  const QPointF corner = rect()->topLeft();
  // Maps each position by its offset from the old top-left corner. With positions (50,10) and
  // (10,30) the corner is (10,10); moved to (0,0) with scaleX 2 and scaleY 1 they become (80,0)
  // and (0,20). The first is still the top right one, so a line keeps its diagonal.
  auto place = [&](QPointF p) {
    const QPointF d = p - corner;
    return QPointF(d.x() * scaleX, d.y() * scaleY) + position;
  };
  const ShapeProperty& property = element().property();
  // Rotation and shear are set to the new values, while strokeScale multiplies the stored width.
  ShapeElement moved = element()
                           .withFirstPosition(place(element().firstPosition()))
                           .withSecondPosition(place(element().secondPosition()))
                           .withProperty(property.withStrokeWidth(property.strokeWidth() * strokeScale))
                           .withRotation(rotation)
                           .withShear(shear);
  // The new renderer has its own paint renderers and has not been through setup.
  return std::make_shared<ShapeRenderer>(std::move(moved), layer());
}

}  // namespace quillet

/*
 * Turns a polygon's points and handles into one path and paints or exports it. The canvas path and
 * the SVG text are built from the same segment and closing helpers, so a change to either rule
 * reaches both outputs. setup derives the bounds and the path from the points and starts loading
 * the two paints; build then fills the path and lays the stroke over it. Moving or scaling leaves
 * this renderer as it is and gives a new one with mapped points.
 */
#include <application/renderers/elements/polygon_renderer.h>

#include <application/helpers/rect_helper.h>
#include <application/renderers/elements/element_renderer_helpers.h>
#include <application/renderers/shape_points.h>
#include <application/renderers/svg_writer.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>

namespace quillet {

namespace {

// c1 and c2 carry control points only when curved is true; a straight segment sets just the end.
struct PolygonSegment {
  bool curved;
  QPointF c1, c2, end;
};

// The segment from q to p: control points default to the end points.
PolygonSegment polygonSegmentBetween(const PolygonPoint& q, const PolygonPoint& p) {
  // Only the two handles that face this segment count, q's outgoing and p's incoming. The other
  // two belong to the neighbouring segments.
  if (!q.handleOut() && !p.handleIn()) return {false, {}, {}, p.toPoint()};
  return {true, q.handleOut() ? q.handleOut()->toPoint() : q.toPoint(),
          p.handleIn() ? p.handleIn()->toPoint() : p.toPoint(), p.toPoint()};
}

bool isFinitePolygonCorner(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

}  // namespace

// Two points stay open even when they coincide. With three or more, ends 0.6 apart in both x and y
// are about 0.85 apart and close; at 0.8 they are about 1.13 apart and stay open. A distance that
// is not a number fails the comparison, so the path stays open.
bool polygonCloses(const List<PolygonPoint>& points) {
  if (points.size() <= 2) return false;
  const QPointF d = points.back().toPoint() - points.front().toPoint();
  return std::hypot(d.x(), d.y()) < 1;
}

// Each point after the first adds one segment, so the incoming handle of the first point and the
// outgoing handle of the last have no effect, even on a closed path.
QPainterPath polygonPath(const List<PolygonPoint>& points) {
  QPainterPath path;
  if (points.empty()) return path;
  path.moveTo(points[0].toPoint());
  for (std::size_t i = 1; i < points.size(); ++i) {
    const PolygonSegment s = polygonSegmentBetween(points[i - 1], points[i]);
    if (s.curved)
      path.cubicTo(s.c1, s.c2, s.end);
    else
      path.lineTo(s.end);
  }
  // Bridges the remaining gap with a straight line and makes the stroke join there instead of
  // ending in two caps.
  if (polygonCloses(points)) path.closeSubpath();
  return path;
}

// Must follow polygonPath step by step, or the export would differ from the canvas. Two points
// without handles give one M and one L command and no Z.
QString polygonSvgPath(const List<PolygonPoint>& points) {
  if (points.empty()) return {};
  auto n = [](double v) { return svgNumber(v); };
  auto point = [&](QPointF p) { return n(p.x()) + " " + n(p.y()); };
  QString d = "M " + point(points[0].toPoint());
  for (std::size_t i = 1; i < points.size(); ++i) {
    const PolygonSegment s = polygonSegmentBetween(points[i - 1], points[i]);
    if (s.curved)
      d += " C " + point(s.c1) + " " + point(s.c2) + " " + point(s.end);
    else
      d += " L " + point(s.end);
  }
  if (polygonCloses(points)) d += " Z";
  return d;
}

PolygonRenderer::PolygonRenderer(PolygonElement element, std::optional<QString> layer, std::optional<QRectF> rect)
    : Renderer(std::move(element), std::move(layer)) {
  // A rect given by the caller holds until setup recalculates it from the points.
  rect_ = rect.value_or(calculatePolygonRect(this->element().points()));
}

PolygonRenderer::~PolygonRenderer() = default;

double PolygonRenderer::strokeWidth() const {
  const double w = element().property().strokeWidth();
  return std::isfinite(w) && w > 0 ? w : 0;
}

std::optional<QRectF> PolygonRenderer::expandedRect() const {
  const double w = strokeWidth();
  // A visible stroke of width 4 adds 2 on each side, as half of it lies outside the path. The
  // margin is added before rotation and shear are applied, so it turns with the polygon.
  const double m = isVisiblePaint(element().property().paint()) && w > 0 ? w / 2 : 0;
  return expandedAabbFor(rect_.adjusted(-m, -m, m, m), degreesToRadians(rotation()), shear());
}

// Not a coroutine itself: bounds and path are renewed before the call returns, while the returned
// task covers the loading of the paints.
QCoro::Task<> PolygonRenderer::setup(NoteData document, AssetService* assets, DocumentPage page) {
  rect_ = calculatePolygonRect(element().points());
  path_ = polygonPath(element().points());
  updateArea(page);
  const PolygonProperty& property = element().property();
  // Both paints load at once.
  return awaitBoth(strokePaintRenderer_.setup(property.paint(), document, assets),
                   fillPaintRenderer_.setup(property.fillPaint(), document, assets));
}

bool PolygonRenderer::onAssetUpdate(const QString& source) {
  return strokePaintRenderer_.uses(source) || fillPaintRenderer_.uses(source);
}

void PolygonRenderer::dispose() {
  strokePaintRenderer_.dispose();
  fillPaintRenderer_.dispose();
}

void PolygonRenderer::build(QPainter& painter, QSizeF, const CameraTransform&, const ColorScheme*) {
  const List<PolygonPoint>& points = element().points();
  if (points.empty()) return;
  // Covers a build before setup, for example on a renderer fresh from transformElement.
  if (!path_) path_ = polygonPath(points);
  // A stored point that is not a number has no place to be drawn.
  if (!isFinitePolygonCorner(rect_.topLeft()) || !isFinitePolygonCorner(rect_.bottomRight())) return;
  const PolygonProperty& property = element().property();
  // The fill goes first, so that the inner half of the stroke covers its edge.
  if (isVisiblePaint(property.fillPaint()))
    fillPathWithPaint(painter, *path_, fillPaintRenderer_.build(property.fillPaint(), rect_));
  const double w = strokeWidth();
  if (!isVisiblePaint(property.paint()) || w <= 0) return;
  // The stroke is turned into an outline and filled, so it takes the same paint route as the fill.
  QPainterPathStroker stroker;
  stroker.setWidth(w);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  fillPathWithPaint(painter, stroker.createStroke(*path_),
                    strokePaintRenderer_.build(property.paint(), expandedRect().value_or(rect_)));
}

void PolygonRenderer::buildSvg(XmlDocument& xml, const NoteData&, const QRectF& viewport) const {
  const List<PolygonPoint>& points = element().points();
  if (points.empty()) return;
  if (!isFinitePolygonCorner(rect_.topLeft()) || !isFinitePolygonCorner(rect_.bottomRight())) return;
  // Tested with the stroke included, so a polygon that reaches the viewport only with its stroke
  // is still written.
  if (!RectHelper::overlaps(*expandedRect(), viewport)) return;
  XmlElement* svg = xml.firstChild(QStringLiteral("svg"));
  if (!svg) return;
  const PolygonProperty& property = element().property();
  const SRGBColor fill = property.fillPaint().previewColor();
  const SRGBColor stroke = property.paint().previewColor();
  XmlHelper::createElement(*svg, "path",
                           {{"d", polygonSvgPath(points)},
                            {"fill", isVisiblePaint(property.fillPaint()) ? svgColor(fill) : "none"},
                            {"fill-opacity", svgOpacity(fill)},
                            {"stroke", isVisiblePaint(property.paint()) ? svgColor(stroke) : "none"},
                            {"stroke-opacity", svgOpacity(stroke)},
                            {"stroke-width", svgNumber(strokeWidth())},
                            {"stroke-linecap", "round"},
                            {"stroke-linejoin", "round"}});
}

// With rect_ starting at x 10, a position of x 100 and scaleX 2, a point at x 15 lands at 100 + 5
// * 2 = 110. Handles are absolute positions, not offsets from their point, so they take the same
// mapping.
List<PolygonPoint> PolygonRenderer::movePoints(QPointF position, double scaleX, double scaleY) const {
  auto place = [&](double x, double y) {
    return QPointF(position.x() + (x - rect_.left()) * scaleX, position.y() + (y - rect_.top()) * scaleY);
  };
  auto placeHandle = [&](const std::optional<SimplePoint>& handle) -> std::optional<SimplePoint> {
    if (!handle) return std::nullopt;
    const QPointF p = place(handle->x(), handle->y());
    return SimplePoint(p.x(), p.y());
  };
  std::vector<PolygonPoint> moved;
  moved.reserve(element().points().size());
  for (const PolygonPoint& point : element().points()) {
    const QPointF p = place(point.x(), point.y());
    moved.emplace_back(p.x(), p.y(), placeHandle(point.handleIn()), placeHandle(point.handleOut()));
  }
  return List<PolygonPoint>(std::move(moved));
}

std::shared_ptr<RendererBase> PolygonRenderer::transformElement(QPointF position, double rotation, double scaleX,
                                                                double scaleY, double shear,
                                                                double strokeScale) const {
  const PolygonProperty& property = element().property();
  // Rotation and shear replace the old values, while strokeScale multiplies the stored width, not
  // the cleaned one from strokeWidth().
  PolygonElement moved = element()
                             .withPoints(movePoints(position, scaleX, scaleY))
                             .withProperty(property.withStrokeWidth(property.strokeWidth() * strokeScale))
                             .withRotation(rotation)
                             .withShear(shear);
  const QRectF rect(position, QSizeF(rect_.width() * scaleX, rect_.height() * scaleY));
  return std::make_shared<PolygonRenderer>(std::move(moved), layer(), rect);
}

}  // namespace quillet

#include <application/renderers/elements/pen_renderer.h>

#include <application/helpers/offset_helper.h>
#include <application/helpers/rect_helper.h>
#include <application/renderers/elements/element_renderer_helpers.h>
#include <application/renderers/svg_writer.h>
#include <inkline/src/get_stroke.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

constexpr double kDefaultZoom = 10;

}  // namespace

PenRenderer::PenRenderer(PenElement element, std::optional<QString> layer, std::optional<QRectF> rect,
                         std::optional<QRectF> expandedRect)
    : Renderer(std::move(element), std::move(layer)),
      rect_(rect.value_or(calculateRect(this->element().points()))),
      expandedRect_(expandedRect.value_or(QRectF())),
      unrotatedExpandedRect_(expandedRect_),
      strokePaintRenderer_(std::make_unique<ElementPaintRenderer>()),
      fillPaintRenderer_(std::make_unique<ElementPaintRenderer>()) {
  if (rotation() != 0 || shear() != 0)
    unrotatedExpandedRect_ = inverseAabbFor(expandedRect_, rect_.center(), degreesToRadians(rotation()), shear());
}

PenRenderer::~PenRenderer() = default;

QRectF PenRenderer::calculateRect(const List<PathPoint>& points) {
  if (points.empty()) return QRectF();
  double l = points[0].x(), r = l, t = points[0].y(), b = t;
  for (const PathPoint& p : points) {
    l = std::min(l, p.x());
    r = std::max(r, p.x());
    t = std::min(t, p.y());
    b = std::max(b, p.y());
  }
  return QRectF(QPointF(l, t), QPointF(r, b));
}

QCoro::Task<> PenRenderer::setup(NoteData document, AssetService* assets, DocumentPage page) {
  const List<PathPoint>& points = element().points();
  if (points.empty()) return readyTask();
  const PenProperty& property = element().property();
  rect_ = calculateRect(points);
  QRectF grown = rect_;
  for (const PathPoint& p : points) {
    const double half = property.strokeWidth() + p.pressure() * property.thinning();
    grown = grown.united(QRectF(p.x() - half, p.y() - half, 2 * half, 2 * half));
  }
  unrotatedExpandedRect_ = grown;
  expandedRect_ = expandedAabbFor(grown, degreesToRadians(rotation()), shear());
  updateArea(page);
  // Both paints load at once.
  return awaitBoth(strokePaintRenderer_->setup(property.paint(), document, assets),
                   fillPaintRenderer_->setup(property.fillPaint(), document, assets));
}

bool PenRenderer::shouldSimulatePressure() const {
  const List<PathPoint>& points = element().points();
  if (points.size() < 2) return true;
  const double second = points[1].pressure();
  for (std::size_t i = 2; i < points.size(); ++i)
    if (points[i].pressure() != second) return false;
  return true;
}

double PenRenderer::outlineFactor() const {
  // A stored zoom of 0, below 0 or not finite cannot be divided by: it
  // counts as absent.
  const auto& zoom = element().zoom();
  return zoom && std::isfinite(*zoom) && *zoom > 0 ? *zoom : kDefaultZoom;
}

std::vector<QPointF> PenRenderer::outlinePoints() const {
  const double factor = outlineFactor();
  const QPointF c = rect_.center();
  const PenProperty& property = element().property();
  std::vector<inkline::PointVector> points;
  points.reserve(element().points().size());
  for (const PathPoint& p : element().points()) {
    const QPointF scaled = OffsetHelper::scaleFromCenter(p.toPoint(), c, factor);
    points.emplace_back(scaled.x(), scaled.y(), p.pressure());
  }
  inkline::StrokeOptions options;
  options.size = property.strokeWidth() * factor;
  options.thinning = std::clamp(property.thinning(), 0.0, 1.0);
  options.smoothing = std::clamp(property.smoothing(), 0.0, 1.0);
  options.streamline = std::clamp(property.streamline(), 0.1, 1.0);
  options.simulatePressure = shouldSimulatePressure();
  std::vector<QPointF> outline = inkline::getStroke(points, options);
  for (QPointF& q : outline) q = OffsetHelper::scaleFromCenter(q, c, 1 / factor);
  return outline;
}

QPainterPath PenRenderer::pointsPath(const List<PathPoint>& points) {
  QPainterPath path;
  path.reserve(int(points.size()));
  path.setFillRule(Qt::WindingFill);
  path.moveTo(points[0].toPoint());
  for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].toPoint());
  return path;
}

QPainterPath PenRenderer::outlinePath(const std::vector<QPointF>& outline) {
  QPainterPath path;
  if (outline.empty()) return path;
  // Each quadratic piece is stored as a cubic one: three elements.
  path.reserve(int(3 * outline.size()));
  // The end cap turns one and a half times: only the winding rule fills it whole.
  path.setFillRule(Qt::WindingFill);
  path.moveTo(outline[0]);
  for (std::size_t i = 1; i + 1 < outline.size(); ++i) path.quadTo(outline[i], (outline[i] + outline[i + 1]) / 2);
  return path;
}

void PenRenderer::computePaths() {
  const List<PathPoint>& points = element().points();
  if (points.empty()) return;
  const PenProperty& property = element().property();
  if (isVisiblePaint(property.fillPaint())) fillPath_ = pointsPath(points);
  if (!isVisiblePaint(property.paint())) return;
  // Written only when there is something to keep: a stroke without outline
  // comes back here at every paint, possibly on several threads at once.
  std::vector<QPointF> outline = outlinePoints();
  if (!outline.empty()) strokeOutline_ = std::move(outline);
}

bool PenRenderer::paintsOffThread() const {
  auto plain = [](const ElementPaint& paint) {
    return !(paint.as<ImageElementPaint>() || paint.as<SvgElementPaint>());
  };
  const PenProperty& property = element().property();
  return plain(property.paint()) && plain(property.fillPaint());
}

void PenRenderer::paintWith(QPainter& painter, QPainter::CompositionMode mode) {
  if (element().points().empty()) return;
  if (!hasCachedPaths()) computePaths();
  const PenProperty& property = element().property();
  if (fillPath_ && isVisiblePaint(property.fillPaint())) {
    Paint paint = fillPaintRenderer_->build(property.fillPaint(), rect_);
    paint.mode = mode;
    fillPathWithPaint(painter, *fillPath_, paint);
  }
  if (strokeOutline_.size() > 1 && isVisiblePaint(property.paint())) {
    Paint paint = strokePaintRenderer_->build(property.paint(), expandedRect_);
    paint.mode = mode;
    // A PDF gets the outline polygon itself, as the SVG does: the curves
    // through its dense corners cannot be told apart from it, and they
    // would triple the size of every page of ink.
    if (paintsVectors(painter))
      fillPolygonOnDevice(painter, strokeOutline_, paint);
    else
      fillPathWithPaint(painter, outlinePath(strokeOutline_), paint);
  }
}

void PenRenderer::buildOnce(QPainter& painter) {
  if (hasCachedPaths()) {
    paintWith(painter, QPainter::CompositionMode_SourceOver);
    return;
  }
  const List<PathPoint>& points = element().points();
  if (points.empty()) return;
  const PenProperty& property = element().property();
  if (isVisiblePaint(property.fillPaint()))
    fillPathWithPaint(painter, pointsPath(points), fillPaintRenderer_->build(property.fillPaint(), rect_));
  if (!isVisiblePaint(property.paint())) return;
  const std::vector<QPointF> outline = outlinePoints();
  if (outline.size() < 2) return;
  const Paint paint = strokePaintRenderer_->build(property.paint(), expandedRect_);
  if (paintsVectors(painter))
    fillPolygonOnDevice(painter, outline, paint);
  else
    fillPathWithPaint(painter, outlinePath(outline), paint);
}

void PenRenderer::build(QPainter& painter, QSizeF, const CameraTransform&, const ColorScheme*) {
  paintWith(painter, QPainter::CompositionMode_SourceOver);
}

void PenRenderer::buildCombined(QPainter& painter) { paintWith(painter, QPainter::CompositionMode_Source); }

void PenRenderer::buildSvg(XmlDocument& xml, const NoteData&, const QRectF&) const {
  const List<PathPoint>& points = element().points();
  if (points.empty()) return;
  const PenProperty& property = element().property();
  if (isVisiblePaint(property.fillPaint())) {
    QString d = "M " + svgNumber(points[0].x()) + " " + svgNumber(points[0].y());
    for (std::size_t i = 1; i < points.size(); ++i)
      d += " L " + svgNumber(points[i].x()) + " " + svgNumber(points[i].y());
    appendSvgPath(xml, d, property.fillPaint().previewColor());
  }
  if (isVisiblePaint(property.paint())) {
    const std::vector<QPointF> outline = outlinePoints();
    if (outline.empty()) return;
    QString d = "M " + OffsetHelper::roundedX(outline[0]) + " " + OffsetHelper::roundedY(outline[0]);
    for (std::size_t i = 1; i < outline.size(); ++i)
      d += " L " + OffsetHelper::roundedX(outline[i]) + " " + OffsetHelper::roundedY(outline[i]);
    appendSvgPath(xml, d + " Z", property.paint().previewColor());
  }
}

bool PenRenderer::onAssetUpdate(const QString& source) {
  return strokePaintRenderer_->uses(source) || fillPaintRenderer_->uses(source);
}

void PenRenderer::dispose() {
  strokePaintRenderer_->dispose();
  fillPaintRenderer_->dispose();
  clearCachedPaths();
}

void PenRenderer::clearCachedPaths() {
  fillPath_.reset();
  strokeOutline_ = {};
}

QRectF PenRenderer::moveRect(QPointF position, double scaleX, double scaleY, bool expanded) const {
  const QRectF& base = expanded ? expandedRect_ : rect_;
  return RectHelper::normalized(
      QRectF(position, QPointF(position.x() + base.width() * scaleX, position.y() + base.height() * scaleY)));
}

List<PathPoint> PenRenderer::movePoints(QPointF position, double scaleX, double scaleY) const {
  const List<PathPoint>& points = element().points();
  if (points.empty()) return {};
  double minX = points[0].x(), minY = points[0].y();
  for (const PathPoint& p : points) {
    minX = std::min(minX, p.x());
    minY = std::min(minY, p.y());
  }
  std::vector<PathPoint> moved;
  moved.reserve(points.size());
  for (const PathPoint& p : points)
    moved.emplace_back(position.x() + (p.x() - minX) * scaleX, position.y() + (p.y() - minY) * scaleY, p.pressure());
  return List<PathPoint>(std::move(moved));
}

std::shared_ptr<RendererBase> PenRenderer::transformElement(QPointF position, double rotation, double scaleX,
                                                            double scaleY, double shear, double strokeScale) const {
  const PenProperty& property = element().property();
  PenElement moved = element()
                         .withPoints(movePoints(position, scaleX, scaleY))
                         .withRotation(rotation)
                         .withShear(shear)
                         .withProperty(property.withStrokeWidth(property.strokeWidth() * strokeScale));
  return std::make_shared<PenRenderer>(std::move(moved), layer(), moveRect(position, scaleX, scaleY),
                                       moveRect(position, scaleX, scaleY, true));
}

}  // namespace quillet

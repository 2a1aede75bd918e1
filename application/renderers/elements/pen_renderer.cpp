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
#include <optional>

namespace quillet {

namespace {

constexpr double kDefaultZoom = 10;

// How far, in device pixels, the polygon a raster fill gets may stray from
// the outline's curves: about what the painter's own flattening allows.
constexpr double kFlatteningTolerance = 0.1;

// The largest stretch of an affine transform (its larger singular value);
// nothing for a perspective one or one that is not finite.
std::optional<double> largestStretch(const QTransform& t) {
  if (!t.isAffine()) return std::nullopt;
  const double a = t.m11(), b = t.m12(), c = t.m21(), d = t.m22();
  const double sum = a * a + b * b + c * c + d * d, det = a * d - b * c;
  const double stretch = std::sqrt((sum + std::sqrt(std::max(0.0, sum * sum - 4 * det * det))) / 2);
  if (!std::isfinite(stretch) || !(stretch > 0)) return std::nullopt;
  return stretch;
}

// The outline's curves, a quadratic piece through each point from the
// middle of the side before it to the middle of the side after it (the
// first from the first point), as a polygon whose sides stray at most
// `tolerance` from them; corners closer than that to the last one are
// left out. On a raster device this replaces the path of curves: the
// painter would store each piece as a cubic and flatten it again, at every
// fill, although at the usual scales nearly every piece is a few pixels
// long and one side is as close to it as its flattening would be.
void flattenOutline(const KeptOutline& outline, double tolerance, std::vector<QPointF>& polygon) {
  polygon.clear();
  // As in the path: a move alone fills nothing.
  if (outline.size() < 3) return;
  polygon.reserve(outline.size());
  polygon.push_back(outline[0]);
  auto add = [&polygon, tolerance](QPointF p) {
    const QPointF step = p - polygon.back();
    if (std::abs(step.x()) + std::abs(step.y()) >= tolerance) polygon.push_back(p);
  };
  // Pieces bent too much for one side are cut evenly: the distance of a
  // quadratic piece from its chord is a quarter of its second difference,
  // and cutting it in n divides that by n².
  constexpr int kMostSides = 1024;
  QPointF from = outline[0];
  for (std::size_t i = 1; i + 1 < outline.size(); ++i) {
    const QPointF control = outline[i], to = (control + outline[i + 1]) / 2;
    const QPointF bend = from - 2 * control + to;
    const double stray = (std::abs(bend.x()) + std::abs(bend.y())) / 4;
    const int sides = stray > tolerance && std::isfinite(stray)
                          ? int(std::min<double>(kMostSides, std::ceil(std::sqrt(stray / tolerance))))
                          : 1;
    for (int k = 1; k < sides; ++k) {
      const double t = double(k) / sides, u = 1 - t;
      add(u * u * from + 2 * t * u * control + t * t * to);
    }
    add(to);
    from = to;
  }
}

QPainterPath outlinePath(const KeptOutline& outline) {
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

// Fills an outline the way the device needs it: its
// polygon for vectors, flattened once at the device's scale for pixels.
void paintOutline(QPainter& painter, const KeptOutline& outline, const Paint& paint) {
  // A PDF gets the outline polygon itself, as the SVG does: the curves
  // through its dense corners cannot be told apart from it, and they
  // would triple the size of every page of ink.
  const std::optional<double> stretch = largestStretch(painter.deviceTransform());
  if (paintsVectors(painter)) {
    fillPolygonOnDevice(painter, outline.points(), paint);
  } else if (stretch) {
    // Kept per thread: the bake's workers fill many strokes each.
    thread_local std::vector<QPointF> polygon;
    flattenOutline(outline, kFlatteningTolerance / *stretch, polygon);
    fillPolygonWithPaint(painter, polygon, paint);
    // One very long stroke keeps no large buffer on the thread.
    if (polygon.capacity() > (std::size_t(1) << 16)) polygon = {};
  } else {
    fillPathWithPaint(painter, outlinePath(outline), paint);
  }
}

}  // namespace

PenRenderer::PenRenderer(PenElement element, std::optional<QString> layer, std::optional<QRectF> rect,
                         std::optional<QRectF> expandedRect)
    : Renderer(std::move(element), std::move(layer)),
      rect_(rect.value_or(calculateRect(this->element().points()))),
      expandedRect_(expandedRect.value_or(QRectF())),
      unrotatedExpandedRect_(expandedRect_) {
  auto plain = [](const ElementPaint& paint) {
    return !(paint.as<ImageElementPaint>() || paint.as<SvgElementPaint>());
  };
  const PenProperty& property = this->element().property();
  paintsOffThread_ = plain(property.paint()) && plain(property.fillPaint());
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
  return awaitBoth(strokePaintRenderer_.setup(property.paint(), document, assets),
                   fillPaintRenderer_.setup(property.fillPaint(), document, assets));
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
  std::vector<QPointF> outline;
  makeOutline(outline);
  return outline;
}

namespace {
// The outline pulls each point at least this much towards the one before.
constexpr double kLeastStreamline = 0.1;
}  // namespace

void PenRenderer::makeOutline(std::vector<QPointF>& outline) const {
  const double factor = outlineFactor();
  const QPointF c = rect_.center();
  const PenProperty& property = element().property();
  // Kept per thread: the bake's workers make the outlines of many strokes each.
  thread_local inkline::StrokeBuffers buffers;
  thread_local std::vector<inkline::PointVector> points;
  points.clear();
  points.reserve(element().points().size());
  // A stroke kept as drawn (an imported one) may have points far apart: the
  // outline pulls each point a little towards the one before, which on long
  // segments cuts the corners off. Points in between, close to the width,
  // keep the corners where they were drawn.
  const bool asDrawn = property.smoothing() <= 0 && property.streamline() <= kLeastStreamline;
  const double step = std::max(property.strokeWidth() * factor / 2, 1.0);
  for (const PathPoint& p : element().points()) {
    const QPointF scaled = OffsetHelper::scaleFromCenter(p.toPoint(), c, factor);
    if (asDrawn && !points.empty()) {
      const inkline::PointVector from = points.back();
      const QPointF gap = scaled - QPointF(from.x(), from.y());
      const int pieces = int(std::min(std::ceil(std::hypot(gap.x(), gap.y()) / step), 4096.0));
      for (int i = 1; i < pieces; ++i) {
        const double t = double(i) / pieces;
        const std::optional<double> a = from.pressure(), b = p.pressure();
        points.emplace_back(from.x() + gap.x() * t, from.y() + gap.y() * t,
                            a && b ? std::optional(*a + (*b - *a) * t) : b);
      }
    }
    points.emplace_back(scaled.x(), scaled.y(), p.pressure());
  }
  inkline::StrokeOptions options;
  options.size = property.strokeWidth() * factor;
  options.thinning = std::clamp(property.thinning(), 0.0, 1.0);
  options.smoothing = std::clamp(property.smoothing(), 0.0, 1.0);
  options.streamline = std::clamp(property.streamline(), kLeastStreamline, 1.0);
  options.simulatePressure = shouldSimulatePressure();
  inkline::getStroke(points, options, buffers, outline);
  buffers.trim();
  if (points.capacity() > (std::size_t(1) << 14)) points = {};
  for (QPointF& q : outline) q = OffsetHelper::scaleFromCenter(q, c, 1 / factor);
}

QPainterPath PenRenderer::pointsPath(const List<PathPoint>& points) {
  QPainterPath path;
  path.reserve(int(points.size()));
  path.setFillRule(Qt::WindingFill);
  path.moveTo(points[0].toPoint());
  for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].toPoint());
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
  // Made in a buffer of the thread's, kept in one exact allocation.
  thread_local std::vector<QPointF> outline;
  makeOutline(outline);
  if (!outline.empty()) strokeOutline_ = KeptOutline(outline);
  if (outline.capacity() > (std::size_t(1) << 14)) outline = {};
}

void PenRenderer::paintWith(QPainter& painter, QPainter::CompositionMode mode) {
  if (element().points().empty()) return;
  if (!hasCachedPaths()) computePaths();
  const PenProperty& property = element().property();
  if (fillPath_ && isVisiblePaint(property.fillPaint())) {
    Paint paint = fillPaintRenderer_.build(property.fillPaint(), rect_);
    paint.mode = mode;
    fillPathWithPaint(painter, *fillPath_, paint);
  }
  if (strokeOutline_.size() > 1 && isVisiblePaint(property.paint())) {
    Paint paint = strokePaintRenderer_.build(property.paint(), expandedRect_);
    paint.mode = mode;
    paintOutline(painter, strokeOutline_, paint);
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
    fillPathWithPaint(painter, pointsPath(points), fillPaintRenderer_.build(property.fillPaint(), rect_));
  if (!isVisiblePaint(property.paint())) return;
  // Through the kept form, as build() paints: a render of the page shows
  // the very pixels of the screen.
  thread_local std::vector<QPointF> made;
  makeOutline(made);
  if (made.size() < 2) return;
  const KeptOutline outline(made);
  if (made.capacity() > (std::size_t(1) << 14)) made = {};
  paintOutline(painter, outline, strokePaintRenderer_.build(property.paint(), expandedRect_));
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
  return strokePaintRenderer_.uses(source) || fillPaintRenderer_.uses(source);
}

void PenRenderer::dispose() {
  strokePaintRenderer_.dispose();
  fillPaintRenderer_.dispose();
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

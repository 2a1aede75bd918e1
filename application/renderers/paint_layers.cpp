#include <application/renderers/paint_layers.h>

#include <application/renderers/small_polygon_fill.h>

#include <QPaintDevice>
#include <QPaintEngine>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace quillet {

namespace {

// Rasters made for a vector device (a blur's mask, a group's layer) have at
// most this many pixels per point: a PDF page of ink is written in
// hundredths of a point, where a raster of the device's own pixels would
// take gigabytes for one stroke. 300 dpi is far finer than a blur shows.
constexpr double kMaxVectorRasterPerPoint = 300.0 / 72;

// The scale from the device's pixels to those of a raster made for it.
double rasterScaleOf(const QPainter& painter) {
  if (!paintsVectors(painter)) return 1;
  const QPaintDevice* device = painter.device();
  const double perPoint = std::max(device->logicalDpiX(), device->logicalDpiY()) / 72.0;
  return perPoint > kMaxVectorRasterPerPoint ? kMaxVectorRasterPerPoint / perPoint : 1;
}

// From the painter's local units to a raster's pixels at the given scale.
QTransform rasterTransformOf(const QPainter& painter, double scale) {
  return scale == 1 ? painter.deviceTransform() : painter.deviceTransform() * QTransform::fromScale(scale, scale);
}

// The part of the device, in raster pixels (device pixels times the scale),
// that a local rectangle covers.
QRect deviceRectOf(const QPainter& painter, const std::optional<QRectF>& local, int margin, double scale) {
  const QPaintDevice* device = painter.device();
  const double ratio = device->devicePixelRatioF() * scale;
  const QRect whole(0, 0, static_cast<int>(std::ceil(device->width() * ratio)),
                    static_cast<int>(std::ceil(device->height() * ratio)));
  if (!local) return whole;
  const QRectF mapped = rasterTransformOf(painter, scale).mapRect(*local);
  if (!std::isfinite(mapped.left()) || !std::isfinite(mapped.right()) || !std::isfinite(mapped.top()) ||
      !std::isfinite(mapped.bottom()))
    return whole;
  const QRect bounds = mapped.toAlignedRect().adjusted(-margin, -margin, margin, margin);
  return bounds.intersected(whole);
}

// Draws an image given in raster pixels at its raster position.
void drawAtDevicePixels(QPainter& painter, QPoint origin, const QImage& image, QPainter::CompositionMode mode,
                        double scale) {
  painter.save();
  const QTransform toDevice = painter.deviceTransform().inverted() * painter.worldTransform();
  painter.setWorldTransform(scale == 1 ? toDevice : QTransform::fromScale(1 / scale, 1 / scale) * toDevice);
  painter.setCompositionMode(mode);
  painter.drawImage(origin, image);
  painter.restore();
}

void boxBlurLine(const quint32* in, quint32* out, int count, int stride, int radius) {
  // Running sums per channel over a window of 2·radius + 1, edges clamped.
  const int window = 2 * radius + 1;
  int a = 0, r = 0, g = 0, b = 0;
  auto add = [&](quint32 p, int sign) {
    a += sign * int(p >> 24);
    r += sign * int(p >> 16 & 0xFF);
    g += sign * int(p >> 8 & 0xFF);
    b += sign * int(p & 0xFF);
  };
  auto at = [&](int i) { return in[std::clamp(i, 0, count - 1) * stride]; };
  for (int i = -radius; i <= radius; ++i) add(at(i), 1);
  for (int i = 0; i < count; ++i) {
    out[i] = quint32(a / window) << 24 | quint32(r / window) << 16 | quint32(g / window) << 8 | quint32(b / window);
    add(at(i + radius + 1), 1);
    add(at(i - radius), -1);
  }
}

// A closed path of the polygon's sides, winding rule.
QPainterPath polygonPath(const std::vector<QPointF>& polygon) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  path.reserve(int(polygon.size()) + 1);
  path.moveTo(polygon.front());
  for (std::size_t i = 1; i < polygon.size(); ++i) path.lineTo(polygon[i]);
  path.closeSubpath();
  return path;
}

// The paint's blur in device pixels, or in a raster's at the given scale.
double blurOnDevice(const QPainter& painter, const Paint& paint, double rasterScale = 1) {
  const double scale = std::sqrt(std::abs(painter.deviceTransform().determinant()));
  return std::min(paint.blur * scale * rasterScale, kMaxBlurSigma);
}

// Draws with the paint's brush and mode and no pen. Only what this changes
// is set and put back: a whole save of the painter's state costs more than
// many a small stroke's fill, and each change makes the raster engine set
// its fill up again (nearly every stroke fills in the mode it finds).
template <class Draw>
void fillSharp(QPainter& painter, const Paint& paint, const Draw& draw) {
  const QPainter::CompositionMode mode = painter.compositionMode();
  const bool newMode = mode != paint.mode;
  std::optional<QPen> pen;
  if (painter.pen().style() != Qt::NoPen) pen = painter.pen();
  const QBrush brush = painter.brush();
  if (newMode) painter.setCompositionMode(paint.mode);
  if (pen) painter.setPen(Qt::NoPen);
  painter.setBrush(paint.brush);
  draw(painter);
  if (newMode) painter.setCompositionMode(mode);
  if (pen) painter.setPen(*pen);
  painter.setBrush(brush);
}

// Fills the polygon with the renderers' own small-polygon fill where the
// painter would do the same: a solid colour composed source over, with
// antialiasing, onto an image of premultiplied ARGB32 without a clip.
// False where it does not apply, for QPainter to fill.
bool fillSmallOnImage(QPainter& painter, const std::vector<QPointF>& polygon, const Paint& paint) {
  if (paint.mode != QPainter::CompositionMode_SourceOver || paint.brush.style() != Qt::SolidPattern) return false;
  if (!painter.testRenderHint(QPainter::Antialiasing) || painter.hasClipping() || painter.opacity() != 1) return false;
  const QPaintEngine* engine = painter.paintEngine();
  QPaintDevice* device = painter.device();
  if (!engine || engine->type() != QPaintEngine::Raster || !device || device->devType() != QInternal::Image)
    return false;
  auto& image = *static_cast<QImage*>(device);
  if (image.format() != QImage::Format_ARGB32_Premultiplied || image.devicePixelRatio() != 1) return false;
  const QTransform transform = painter.deviceTransform();
  if (!transform.isAffine()) return false;
  // Kept per thread: the bake's workers fill many strokes each.
  thread_local std::vector<QPointF> onDevice;
  onDevice.resize(polygon.size());
  // The affine map written out: QTransform::map costs as much again per
  // corner as the rest of this loop, for the same values (where a part is
  // zero it adds only a zero).
  const double m11 = transform.m11(), m12 = transform.m12(), m21 = transform.m21(), m22 = transform.m22();
  const double dx = transform.dx(), dy = transform.dy();
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const QPointF& p = polygon[i];
    onDevice[i] = QPointF(m11 * p.x() + m21 * p.y() + dx, m12 * p.x() + m22 * p.y() + dy);
  }
  // The colour as the painter blends it: premultiplied from 16 bits.
  const QRgb colour = paint.brush.color().rgba64().premultiplied().toArgb32();
  const bool done = fillSmallPolygon(image, image.rect(), onDevice.data(), int(onDevice.size()), colour);
  if (onDevice.capacity() > (std::size_t(1) << 16)) onDevice = {};
  return done;
}

}  // namespace

void fillPolygonWithPaint(QPainter& painter, const std::vector<QPointF>& polygon, const Paint& paint) {
  if (polygon.size() < 3) return;
  if (!(blurOnDevice(painter, paint) > 0.01)) {
    if (fillSmallOnImage(painter, polygon, paint)) return;
    fillSharp(painter, paint,
              [&polygon](QPainter& p) { p.drawPolygon(polygon.data(), int(polygon.size()), Qt::WindingFill); });
    return;
  }
  fillPathWithPaint(painter, polygonPath(polygon), paint);
}

// Written here: Boost.Geometry has the same, but would bring Boost's headers
// into the renderers for these few lines.
std::vector<QPointF> simplifiedPolyline(const std::vector<QPointF>& points, double tolerance) {
  if (points.size() < 3) return points;
  std::vector<char> keep(points.size(), 0);
  keep.front() = keep.back() = 1;
  std::vector<std::pair<std::size_t, std::size_t>> spans{{0, points.size() - 1}};
  const double limit = tolerance * tolerance;
  while (!spans.empty()) {
    const std::size_t a = spans.back().first, b = spans.back().second;
    spans.pop_back();
    const QPointF along = points[b] - points[a];
    const double length = QPointF::dotProduct(along, along);
    double farthest = -1;
    std::size_t at = a;
    for (std::size_t i = a + 1; i < b; ++i) {
      // To the segment, not its line: a corner beyond an end is far.
      const QPointF v = points[i] - points[a];
      const double t = length > 0 ? std::clamp(QPointF::dotProduct(v, along) / length, 0.0, 1.0) : 0.0;
      const QPointF off = v - t * along;
      const double distance = QPointF::dotProduct(off, off);
      if (distance > farthest) {
        farthest = distance;
        at = i;
      }
    }
    if (!(farthest > limit)) continue;
    keep[at] = 1;
    spans.emplace_back(a, at);
    spans.emplace_back(at, b);
  }
  std::vector<QPointF> kept;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (keep[i]) kept.push_back(points[i]);
  return kept;
}

bool paintsVectors(const QPainter& painter) {
  const QPaintEngine* engine = painter.paintEngine();
  return engine && (engine->type() == QPaintEngine::Pdf || engine->type() == kPdfInkEngineType ||
                    painter.device()->devType() == QInternal::Printer);
}

void fillPolygonOnDevice(QPainter& painter, const std::vector<QPointF>& polygon, const Paint& paint) {
  if (polygon.size() < 2) return;
  const QPaintDevice* device = painter.device();
  const QTransform world = painter.worldTransform();
  // A blur goes through a raster mask sized in local units: nothing to round.
  const bool onGrid = device && device->logicalDpiX() > 0 && device->logicalDpiY() > 0 && !(paint.blur > 0) &&
                      world.isInvertible();
  if (!onGrid) {
    fillPathWithPaint(painter, polygonPath(polygon), paint);
    return;
  }
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  path.reserve(int(polygon.size()) + 1);
  // Hundredths of a point in device units.
  const double stepX = device->logicalDpiX() / 7200.0, stepY = device->logicalDpiY() / 7200.0;
  // The PDF writer cuts its nine digits off rather than rounding them: 131.69,
  // a hair below in binary, would come out as 131.689999. A nudge away from
  // zero far below the last digit makes it 131.690000, whose zeros deflate
  // to almost nothing and faster. A whole number is written without
  // digits after the point (a device of hundredths of a point): no nudge.
  auto nudged = [](double v) { return v == std::round(v) ? v : v + std::copysign(1e-10, v); };
  std::vector<QPointF> onDevice;
  onDevice.reserve(polygon.size());
  for (const QPointF& corner : polygon) {
    const QPointF mapped = world.map(corner);
    if (!std::isfinite(mapped.x()) || !std::isfinite(mapped.y())) return;
    onDevice.push_back(mapped);
  }
  onDevice = simplifiedPolyline(onDevice, std::min(stepX, stepY));
  // Left open, its last corner left out where it comes back to the first:
  // a fill closes it, and a closed one would cost every outline its first
  // corner written again and an h in Qt's PDF writer.
  QPointF first, last;
  for (std::size_t i = 0; i < onDevice.size(); ++i) {
    const QPointF& mapped = onDevice[i];
    const QPointF onStep(std::round(mapped.x() / stepX) * stepX, std::round(mapped.y() / stepY) * stepY);
    const QPointF written(nudged(onStep.x()), nudged(onStep.y()));
    if (i == 0) {
      path.moveTo(written);
      first = onStep;
    } else if (onStep != last && !(i + 1 == onDevice.size() && onStep == first)) {
      path.lineTo(written);
    }
    last = onStep;
  }
  Paint devicePaint = paint;
  // The brush keeps its place on the shape under the identity transform.
  devicePaint.brush.setTransform(paint.brush.transform() * world);
  painter.save();
  painter.setWorldTransform(QTransform());
  fillPathWithPaint(painter, path, devicePaint);
  painter.restore();
}

void boxBlurAlpha(QImage& image, double sigma) {
  if (!(sigma > 0) || image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  sigma = std::min(sigma, kMaxBlurSigma);
  // Three boxes of variance sigma²/3 each.
  const int radius = std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
  const int w = image.width(), h = image.height();
  std::vector<quint32> line(std::max(w, h));
  auto* pixels = reinterpret_cast<quint32*>(image.bits());
  const int stride = image.bytesPerLine() / 4;
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y) {
      quint32* row = pixels + y * stride;
      boxBlurLine(row, line.data(), w, 1, radius);
      std::copy(line.begin(), line.begin() + w, row);
    }
    for (int x = 0; x < w; ++x) {
      boxBlurLine(pixels + x, line.data(), h, stride, radius);
      for (int y = 0; y < h; ++y) pixels[y * stride + x] = line[y];
    }
  }
}

void fillPathWithPaint(QPainter& painter, const QPainterPath& source, const Paint& paint) {
  // Copied only to change its rule: most paths come with it, and this runs
  // once per stroke of a page.
  std::optional<QPainterPath> rewound;
  if (source.fillRule() != Qt::WindingFill) {
    rewound = source;
    rewound->setFillRule(Qt::WindingFill);
  }
  const QPainterPath& path = rewound ? *rewound : source;
  if (!(blurOnDevice(painter, paint) > 0.01)) {
    fillSharp(painter, paint, [&path](QPainter& p) { p.drawPath(path); });
    return;
  }
  const double scale = rasterScaleOf(painter);
  const double sigma = blurOnDevice(painter, paint, scale);
  const int margin = static_cast<int>(std::ceil(3 * sigma));
  const QRect area = deviceRectOf(painter, path.boundingRect(), margin, scale);
  if (area.isEmpty()) return;
  const QTransform toArea = rasterTransformOf(painter, scale) * QTransform::fromTranslate(-area.x(), -area.y());

  QImage mask(area.size(), QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    QPainter maskPainter(&mask);
    maskPainter.setRenderHint(QPainter::Antialiasing);
    maskPainter.setTransform(toArea);
    maskPainter.setPen(Qt::NoPen);
    maskPainter.setBrush(Qt::black);
    maskPainter.drawPath(path);
  }
  boxBlurAlpha(mask, sigma);

  QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter layerPainter(&layer);
    layerPainter.setTransform(toArea);
    layerPainter.fillRect(toArea.inverted().mapRect(QRectF(QPointF(0, 0), QSizeF(area.size()))), paint.brush);
    layerPainter.resetTransform();
    layerPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    layerPainter.drawImage(0, 0, mask);
  }
  if (paint.mode == QPainter::CompositionMode_Source) {
    // Source replaces what lies under the shape by its coverage, not the
    // whole rectangle of the layer: clear by the mask, then add the colour.
    drawAtDevicePixels(painter, area.topLeft(), mask, QPainter::CompositionMode_DestinationOut, scale);
    drawAtDevicePixels(painter, area.topLeft(), layer, QPainter::CompositionMode_Plus, scale);
  } else {
    drawAtDevicePixels(painter, area.topLeft(), layer, paint.mode, scale);
  }
}

OffscreenLayer::OffscreenLayer(QPainter& target, const std::optional<QRectF>& bounds)
    : target_(target), scale_(rasterScaleOf(target)) {
  const QRect area = deviceRectOf(target, bounds, 2, scale_);
  if (area.isEmpty()) return;
  origin_ = area.topLeft();
  image_ = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
  image_.fill(Qt::transparent);
  painter_ = std::make_unique<QPainter>(&image_);
  painter_->setRenderHints(target.renderHints());
  painter_->setTransform(rasterTransformOf(target, scale_) * QTransform::fromTranslate(-area.x(), -area.y()));
}

OffscreenLayer::~OffscreenLayer() { end(); }

void OffscreenLayer::end() {
  if (!painter_) return;
  painter_->end();
  painter_.reset();
  drawAtDevicePixels(target_, origin_, image_, QPainter::CompositionMode_SourceOver, scale_);
}

}  // namespace quillet

#pragma once

#include <QBrush>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

namespace quillet {

// A brush with what QPainter has no brush for: a blur of the painted shape
// (sigma in the painter's local units) and the blend mode to paint with.
struct Paint {
  QBrush brush;
  double blur = 0;
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
};

// The widest blur drawn, in device pixels: wider ones are drawn at this width
// so that a huge sigma cannot make the blur unbounded work.
constexpr double kMaxBlurSigma = 128;

// Fills the path (winding rule) with the paint. A blurred fill renders the
// shape's coverage into an offscreen mask over the part of the device it
// reaches, blurs the mask and paints the brush through it.
void fillPathWithPaint(QPainter& painter, const QPainterPath& path, const Paint& paint);

// Fills a polygon given in the painter's local units (winding rule) with
// the paint: the pixels of a path of its sides, without building one.
void fillPolygonWithPaint(QPainter& painter, const std::vector<QPointF>& polygon, const Paint& paint);

// The engine of a PDF page of ink written without Qt's PDF writer
// (services/export/pdf_ink_page.h): vectors, as Qt's writer paints.
inline constexpr QPaintEngine::Type kPdfInkEngineType = QPaintEngine::Type(QPaintEngine::User + 1);

// Whether the painter writes vectors (a PDF or a printer) rather than pixels.
bool paintsVectors(const QPainter& painter);

// The corners of a polyline that keep it within tolerance of every corner
// left out (Douglas–Peucker), its ends always kept.
std::vector<QPointF> simplifiedPolyline(const std::vector<QPointF>& points, double tolerance);

// Fills a closed polygon, given in the painter's local units, onto a vector
// device, its corners rounded to hundredths of a point on the device: a PDF
// writer prints every coordinate with nine digits, and the zeros after the
// second decimal compress to almost nothing, which keeps pages of ink
// smaller and faster to write; the rounding is far below what any printer
// shows. Corners within a hundredth of a point of the outline without them
// are left out, and corners that round to the same place are written once.
void fillPolygonOnDevice(QPainter& painter, const std::vector<QPointF>& polygon, const Paint& paint);

// Three box blurs of the image's alpha channel, close to a Gaussian of sigma
// (in pixels). The colour channels are scaled along, so a mask of one colour
// stays premultiplied.
void boxBlurAlpha(QImage& image, double sigma);

// An offscreen layer over part of the target, composited once when ended:
// strokes painted into it with the Source mode replace each other instead
// of adding up. Bounds are in the painter's local units; none covers the
// whole device.
class OffscreenLayer {
 public:
  OffscreenLayer(QPainter& target, const std::optional<QRectF>& bounds);
  ~OffscreenLayer();
  OffscreenLayer(const OffscreenLayer&) = delete;
  OffscreenLayer& operator=(const OffscreenLayer&) = delete;

  // Paints in the same local coordinates as the target; null when the
  // layer lies outside the device.
  QPainter* painter() { return painter_.get(); }
  void end();

 private:
  QPainter& target_;
  // Raster pixels per device pixel: under one on a vector device of a fine
  // resolution, where the layer is drawn scaled up.
  double scale_ = 1;
  QImage image_;
  QPoint origin_;
  std::unique_ptr<QPainter> painter_;
};

}  // namespace quillet

#include <application/renderers/foregrounds/grid_renderer.h>

#include <vireo_core/color/color_helper.h>

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

// A safety net beyond the thinning: a view far wider than any screen still
// draws a bounded number of lines.
constexpr int kMaxLinesPerAxis = 20000;

bool finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

}  // namespace

bool usableGridSpacing(double spacing) { return std::isfinite(spacing) && spacing > 0; }

GridGeometry gridGeometry(const GridTool& tool, const CameraTransform& camera) {
  const double zoom = camera.size;
  QPointF origin = QPointF(tool.xOffset(), tool.yOffset()) / zoom;
  if (!tool.positionDependent()) origin += camera.position;
  QPointF spacing(tool.xSize(), tool.ySize());
  if (!tool.zoomDependent()) spacing /= zoom;
  return {origin, spacing};
}

std::optional<GridLines> gridLines(double origin, double spacing, double spanStart, double spanEnd, double zoom) {
  if (!usableGridSpacing(spacing) || !std::isfinite(origin) || !std::isfinite(spanStart) || !std::isfinite(spanEnd) ||
      !(zoom > 0) || !std::isfinite(zoom) || spanEnd < spanStart)
    return std::nullopt;
  // Every n-th line, n the least whole number that keeps the gap on screen.
  const double every = std::max(1.0, std::ceil(kGridMinimumGap / (spacing * zoom)));
  const double step = spacing * every;
  if (!std::isfinite(step) || !(step > 0)) return std::nullopt;
  const double firstIndex = std::floor((spanStart - origin) / step);
  const double lines = std::floor((spanEnd - origin) / step) - firstIndex + 1;
  if (!std::isfinite(firstIndex) || !std::isfinite(lines) || lines < 1) return std::nullopt;
  return GridLines{firstIndex * step + origin, step, int(std::min<double>(lines, kMaxLinesPerAxis))};
}

void GridRenderer::build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) {
  (void)colors;
  const double zoom = camera.size;
  if (!std::isfinite(zoom) || !(zoom > 0) || !finite(camera.position)) return;
  const GridGeometry g = gridGeometry(tool_, camera);
  const QRectF area = camera.localToGlobalRect(QRectF(QPointF(0, 0), viewSize));
  const double stroke = std::isfinite(tool_.stroke()) && tool_.stroke() >= 0 ? tool_.stroke() : 1;
  const auto xs = gridLines(g.origin.x(), g.spacing.x(), area.left(), area.right(), zoom);
  const auto ys = gridLines(g.origin.y(), g.spacing.y(), area.top(), area.bottom(), zoom);
  const QColor color = ColorHelper::toColor(tool_.color());
  painter.save();
  const QTransform toDevice = painter.combinedTransform();
  if (toDevice.type() <= QTransform::TxScale && toDevice.m11() > 0 && toDevice.m22() > 0) {
    // Unrotated: every line is a thin rectangle of device pixels, filled
    // without a pen or antialiasing, which is several times faster than
    // stroking thousands of lines.
    const QRectF device = toDevice.mapRect(area);
    const double width = std::max(stroke, 1.0);
    painter.resetTransform();
    painter.setRenderHint(QPainter::Antialiasing, false);
    auto edge = [width](double at) { return std::round(at - width / 2); };
    if (xs)
      for (int i = 0; i < xs->count; ++i) {
        const double x = toDevice.m11() * (xs->first + i * xs->step) + toDevice.dx();
        painter.fillRect(QRectF(edge(x), device.top(), std::round(width), device.height()), color);
      }
    if (ys)
      for (int i = 0; i < ys->count; ++i) {
        const double y = toDevice.m22() * (ys->first + i * ys->step) + toDevice.dy();
        painter.fillRect(QRectF(device.left(), edge(y), device.width(), std::round(width)), color);
      }
    painter.restore();
    return;
  }
  // The width is in view pixels at every zoom: a cosmetic pen, which also
  // rasterises far faster than a scaled one.
  QPen pen(color, stroke);
  pen.setCosmetic(true);
  pen.setCapStyle(Qt::FlatCap);
  painter.setPen(pen);
  if (xs)
    for (int i = 0; i < xs->count; ++i) {
      const double x = xs->first + i * xs->step;
      painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
  if (ys)
    for (int i = 0; i < ys->count; ++i) {
      const double y = ys->first + i * ys->step;
      painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
  painter.restore();
}

}  // namespace quillet

#include <application/renderers/banded_view_painter.h>

#include <application/models/viewport.h>
#include <application/renderers/elements/pen_renderer.h>
#include <application/renderers/renderer.h>
#include <application/renderers/view_painter.h>
#include <record_kit/core/spread_work.h>

#include <QPainter>

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

namespace quillet {

namespace {

// Below this many renderers the threads cost more than they save.
constexpr std::size_t kBandedFrom = 256;
// Bands thinner than this repeat too much of each stroke's set-up.
constexpr int kMinBandRows = 48;

void paintWhole(QPainter& painter, double pixelRatio, const ViewPainter& view, QSizeF logicalSize,
                const QImage* under) {
  painter.setRenderHint(QPainter::Antialiasing);
  if (under) painter.drawImage(QPointF(0, 0), *under);
  painter.scale(pixelRatio, pixelRatio);
  view.paint(painter, logicalSize);
}

// The renderers to paint, made ready once, with the part of the page each
// reaches: every band or tile picks its own from these without asking each
// renderer again (a dense page has many renderers and many tiles).
struct PreparedRenderers {
  std::vector<std::shared_ptr<RendererBase>> renderers;
  // Normalized; none for a renderer that reaches everywhere.
  std::vector<std::optional<QRectF>> reaches;
};

// Whether two normalized rectangles overlap, as QRectF::intersects says.
bool overlaps(const QRectF& a, const QRectF& b) {
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom() &&
         a.width() > 0 && a.height() > 0;
}

// The part of the view's renderers that reach the pixels of `area`, one
// pixel wider each way for antialiased edges, painted into `target` whose
// first pixel is the area's top left.
void paintArea(QImage& target, const QRect& area, double pixelRatio, const ViewPainter& view, QSizeF logicalSize,
               const PreparedRenderers& all, const QImage* under) {
  const QRectF reach = view.transform.localToGlobalRect(QRectF((area.left() - 1) / pixelRatio,
                                                               (area.top() - 1) / pixelRatio,
                                                               (area.width() + 2) / pixelRatio,
                                                               (area.height() + 2) / pixelRatio))
                           .normalized();
  std::vector<std::shared_ptr<RendererBase>> mine;
  for (std::size_t i = 0; i < all.renderers.size(); ++i) {
    const std::optional<QRectF>& bounds = all.reaches[i];
    if (!bounds || overlaps(*bounds, reach)) mine.push_back(all.renderers[i]);
  }
  CameraViewport viewport = *view.cameraViewport;
  viewport.visibleUnbakedElements = CameraViewport::Renderers(std::move(mine));
  ViewPainter part = view;
  part.cameraViewport = std::make_shared<const CameraViewport>(std::move(viewport));
  QPainter painter(&target);
  painter.translate(-area.left(), -area.top());
  paintWhole(painter, pixelRatio, part, logicalSize, under);
}

// What each renderer fills at its first paint is filled here, once, so the
// threads that paint only read it. A view that keeps no paths has its pen
// strokes make theirs as they paint instead, in each band they reach.
PreparedRenderers preparedRenderers(const ViewPainter& view) {
  PreparedRenderers all{.renderers = view.cameraViewport->visibleUnbakedElements.toVector(), .reaches = {}};
  all.reaches.resize(all.renderers.size());
  spreadWork(all.renderers.size(), spareCores(), [&all, &view](std::size_t i) {
    if (view.keepPaths || !dynamic_cast<const PenRenderer*>(all.renderers[i].get())) all.renderers[i]->prepareToPaint();
    if (const auto bounds = all.renderers[i]->expandedRect()) all.reaches[i] = bounds->normalized();
  });
  return all;
}

}  // namespace

bool paintsOnAllCores(const ViewPainter& view) {
  if (!view.cameraViewport) return false;
  const CameraViewport::Renderers& renderers = view.cameraViewport->visibleUnbakedElements;
  if (renderers.size() < kBandedFrom || spareCores() == 0) return false;
  auto offThread = [](const auto& r) { return r->paintsOffThread(); };
  // Every band paints the backgrounds too.
  const auto& backgrounds = view.cameraViewport->backgrounds;
  if (view.renderBackground && !std::all_of(backgrounds.begin(), backgrounds.end(), offThread)) return false;
  return std::all_of(renderers.begin(), renderers.end(), offThread);
}

void paintViewInto(QImage& image, double pixelRatio, const ViewPainter& view, QSizeF logicalSize,
                   const QImage* under) {
  const int rows = image.height();
  const std::size_t bands = std::min<std::size_t>(spareCores() + 1, std::size_t(std::max(1, rows / kMinBandRows)));
  if (bands < 2 || !paintsOnAllCores(view)) {
    QPainter painter(&image);
    paintWhole(painter, pixelRatio, view, logicalSize, under);
    return;
  }
  const PreparedRenderers all = preparedRenderers(view);
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const int bandRows = (rows + int(bands) - 1) / int(bands);
  spreadWork(bands, bands - 1, [&](std::size_t b) {
    const int top = int(b) * bandRows;
    const int height = std::min(bandRows, rows - top);
    if (height <= 0) return;
    QImage band(bits + top * stride, image.width(), height, stride, image.format());
    paintArea(band, QRect(0, top, image.width(), height), pixelRatio, view, logicalSize, all, under);
  });
}

std::vector<QRect> tilesNearestFirst(QSize pixels, const QRect& first, int side) {
  std::vector<QRect> tiles;
  if (pixels.isEmpty() || side <= 0) return tiles;
  for (int y = 0; y < pixels.height(); y += side)
    for (int x = 0; x < pixels.width(); x += side)
      tiles.emplace_back(x, y, std::min(side, pixels.width() - x), std::min(side, pixels.height() - y));
  const QPointF centre = QRectF(first).center();
  auto distance = [&centre](const QRect& tile) {
    const QPointF d = QRectF(tile).center() - centre;
    return d.x() * d.x() + d.y() * d.y();
  };
  std::stable_sort(tiles.begin(), tiles.end(), [&](const QRect& a, const QRect& b) {
    const bool aFirst = a.intersects(first), bFirst = b.intersects(first);
    if (aFirst != bFirst) return aFirst;
    return distance(a) < distance(b);
  });
  return tiles;
}

void paintViewTiles(const ViewPainter& view, double pixelRatio, QSizeF logicalSize, const std::vector<QRect>& tiles,
                    const std::function<void(const QRect&, QImage)>& done, const std::atomic<bool>& cancelled) {
  if (!view.cameraViewport || tiles.empty()) return;
  const PreparedRenderers all = preparedRenderers(view);
  // spreadWork hands the indices out in order: the first tiles start first.
  spreadWork(tiles.size(), spareCores(), [&](std::size_t i) {
    if (cancelled.load(std::memory_order_relaxed)) return;
    const QRect& tile = tiles[i];
    QImage image(tile.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw std::bad_alloc();
    image.fill(Qt::transparent);
    paintArea(image, tile, pixelRatio, view, logicalSize, all, nullptr);
    done(tile, std::move(image));
  });
}

}  // namespace quillet

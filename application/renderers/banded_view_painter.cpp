#include <application/renderers/banded_view_painter.h>

#include <application/models/viewport.h>
#include <application/renderers/renderer.h>
#include <application/renderers/view_painter.h>
#include <record_kit/core/spread_work.h>

#include <QPainter>

#include <algorithm>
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

bool paintsBanded(const ViewPainter& view) {
  const CameraViewport::Renderers& renderers = view.cameraViewport->visibleUnbakedElements;
  if (renderers.size() < kBandedFrom || spareCores() == 0) return false;
  auto offThread = [](const auto& r) { return r->paintsOffThread(); };
  // Every band paints the backgrounds too.
  const auto& backgrounds = view.cameraViewport->backgrounds;
  if (view.renderBackground && !std::all_of(backgrounds.begin(), backgrounds.end(), offThread)) return false;
  return std::all_of(renderers.begin(), renderers.end(), offThread);
}

}  // namespace

void paintViewInto(QImage& image, double pixelRatio, const ViewPainter& view, QSizeF logicalSize,
                   const QImage* under) {
  const int rows = image.height();
  const std::size_t bands = std::min<std::size_t>(spareCores() + 1, std::size_t(std::max(1, rows / kMinBandRows)));
  if (!view.cameraViewport || bands < 2 || !paintsBanded(view)) {
    QPainter painter(&image);
    paintWhole(painter, pixelRatio, view, logicalSize, under);
    return;
  }
  const std::vector<std::shared_ptr<RendererBase>> all = view.cameraViewport->visibleUnbakedElements.toVector();
  // What each renderer fills at its first paint is filled here, once, so the
  // bands only read it.
  spreadWork(all.size(), spareCores(), [&](std::size_t i) { all[i]->prepareToPaint(); });

  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const int bandRows = (rows + int(bands) - 1) / int(bands);
  spreadWork(bands, bands - 1, [&](std::size_t b) {
    const int top = int(b) * bandRows;
    const int height = std::min(bandRows, rows - top);
    if (height <= 0) return;
    QImage band(bits + top * stride, image.width(), height, stride, image.format());
    // The band in document coordinates, one pixel wider each way for
    // antialiased edges.
    const QRectF reach = view.transform.localToGlobalRect(
        QRectF(0, (top - 1) / pixelRatio, logicalSize.width(), (height + 2) / pixelRatio));
    std::vector<std::shared_ptr<RendererBase>> mine;
    for (const auto& r : all) {
      const auto bounds = r->expandedRect();
      if (!bounds || bounds->intersects(reach)) mine.push_back(r);
    }
    CameraViewport viewport = *view.cameraViewport;
    viewport.visibleUnbakedElements = CameraViewport::Renderers(std::move(mine));
    ViewPainter part = view;
    part.cameraViewport = std::make_shared<const CameraViewport>(std::move(viewport));
    QPainter painter(&band);
    painter.translate(0, -top);
    paintWhole(painter, pixelRatio, part, logicalSize, under);
  });
}

}  // namespace quillet

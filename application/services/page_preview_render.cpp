/*
 * Renders a page, or an area of it, into a small picture. renderPagePreview() takes the page from
 * the job or has readPage() fetch it, builds a viewport with its own renderers, frames it with the
 * two bounds functions, readies the renderers in view and has paintPreview() draw them, in a
 * worker or in place. Whatever happens after the viewport is framed, the renderers are hidden and
 * disposed before the result or the error leaves.
 */
#include <application/services/page_preview_render.h>

#include <application/helpers/area_helper.h>
#include <application/models/transform.h>
#include <application/models/viewport.h>
#include <application/renderers/renderer.h>
#include <application/renderers/view_painter.h>
#include <async_state/core/log_sink.h>
#include <async_state/core/failure.h>
#include <async_state/workers/workers.h>

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

bool nonEmpty(const QRectF& r) { return r.left() < r.right() && r.top() < r.bottom(); }

// The page and what it shows, painted into a fresh image.
QImage paintPreview(const DocumentPage& page, const std::shared_ptr<const CameraViewport>& viewport,
                    const CameraTransform& transform, const QSet<QString>& hidden) {
  QImage image(int(kPagePreviewWidth * kPagePreviewQuality), int(kPagePreviewHeight * kPagePreviewQuality),
               QImage::Format_ARGB32_Premultiplied);
  // QImage is null when its memory cannot be had; the caller turns that into no picture.
  if (image.isNull()) return image;
  image.fill(Qt::transparent);
  ViewPainter view;
  view.page = page;
  view.renderBackground = true;
  view.cameraViewport = viewport;
  view.transform = transform;
  view.invisibleLayers = hidden;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The view paints in logical units, 72 by 48, and the painter doubles them to fill 144 by 96
  // pixels.
  painter.scale(kPagePreviewQuality, kPagePreviewQuality);
  view.paint(painter, QSizeF(kPagePreviewWidth, kPagePreviewHeight));
  return image;
}

QCoro::Task<std::optional<DocumentPage>> readPage(NoteData document, QString pageName, Workers* workers) {
  // Captures copies, since the closure may run in a worker, and catches its own errors, so a page
  // that cannot be read arrives as none.
  auto read = [document, pageName]() -> std::optional<DocumentPage> {
    try {
      return document.getPage(pageName);
    } catch (...) {
      // Damaged, or beyond what a read may use: no picture, and nothing else changes.
      logLine(LogLevel::Warning, QStringLiteral("The page %1 could not be read for its preview").arg(pageName),
              describeException(std::current_exception()));
      return std::nullopt;
    }
  };
  if (!workers) co_return read();
  co_return co_await workers->run(std::move(read));
}

}  // namespace

QRectF resolvePagePreviewBounds(const DocumentPage& page, const std::vector<std::optional<QRectF>>& elementRects,
                                const std::optional<Area>& area) {
  std::optional<Area> framing = area;
  if (!framing) {
    // The first initial area decides. When its rectangle is empty, the elements frame the picture
    // and later areas are not tried.
    for (const Area& candidate : page.areas()) {
      if (!candidate.isInitial()) continue;
      framing = candidate;
      break;
    }
  }
  if (framing) {
    const QRectF r = AreaHelper::rect(*framing);
    if (nonEmpty(r)) return r;
  }
  QRectF content;
  bool any = false;
  for (const auto& rect : elementRects) {
    // Rectangles without extent are passed over, so a stray point far away cannot stretch the
    // frame.
    if (!rect || !nonEmpty(*rect)) continue;
    content = any ? content.united(*rect) : *rect;
    any = true;
  }
  if (!any) content = QRectF(0, 0, kPagePreviewWidth, kPagePreviewHeight);
  // The fallback page gets the margin as well: 72 by 48 has a margin of 2.88 and becomes 77.76 by
  // 53.76.
  const double margin = std::max(content.width(), content.height()) * 0.04;
  return content.adjusted(-margin, -margin, margin, margin);
}

QRectF fitPreviewAspectRatio(const QRectF& rect) {
  constexpr double ratio = 1.5;
  const QPointF centre = rect.center();
  // One side changes and the centre stays: 300 by 100 has the ratio 3 and becomes 300 by 200,
  // while 100 by 100 becomes 150 by 100. The height is tested first to avoid a division by zero.
  QSizeF size = rect.size();
  if (size.height() > 0 && size.width() / size.height() > ratio)
    size.setHeight(size.width() / ratio);
  else
    size.setWidth(size.height() * ratio);
  return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

QCoro::Task<std::optional<QImage>> renderPagePreview(PagePreviewJob job) {
  std::optional<DocumentPage> page = job.page;
  if (!page) {
    auto reading = readPage(job.document, job.pageName, job.workers);
    page = co_await reading;
  }
  if (!page) co_return std::nullopt;
  auto building = CameraViewport::build(job.document, job.assets.get(), *page);
  CameraViewport viewport = co_await building;

  std::vector<std::optional<QRectF>> rects;
  rects.reserve(viewport.unbakedElements.size());
  for (const auto& r : viewport.unbakedElements) {
    // Hidden layers do not count towards the frame, just as they are not painted below.
    if (r->layer() && job.invisibleLayers.contains(*r->layer())) continue;
    rects.push_back(r->expandedRect());
  }
  const QRectF bounds = fitPreviewAspectRatio(resolvePagePreviewBounds(*page, rects, job.area));
  // The bounds already have the picture's ratio, so both quotients agree but for rounding: 300 by
  // 200 gives 0.24 twice. A quotient that is not finite and positive is replaced by 1.
  const double scale =
      std::min(kPagePreviewWidth / bounds.width(), kPagePreviewHeight / bounds.height());
  const CameraTransform transform{kPagePreviewQuality, bounds.topLeft(), std::isfinite(scale) && scale > 0 ? scale : 1,
                                  0, {}};
  // The part of the page that the picture covers; renderers outside it are never made ready.
  const QRectF shown = transform.localToGlobalRect(QRectF(0, 0, kPagePreviewWidth, kPagePreviewHeight));

  std::vector<std::shared_ptr<RendererBase>> visible;
  // Held back until the cleanup below has run.
  std::exception_ptr error;
  std::optional<QImage> result;
  try {
    for (const auto& r : viewport.unbakedElements) {
      if (!r->isVisible(shown) || (r->layer() && job.invisibleLayers.contains(*r->layer()))) continue;
      try {
        auto entering = r->onVisible(job.document, job.assets.get(), transform);
        co_await entering;
      } catch (...) {
        // One renderer that cannot get ready is left out; the picture goes on.
        logLine(LogLevel::Warning, QStringLiteral("A renderer could not be shown in a page preview"),
                describeException(std::current_exception()));
        // Not added to `visible`, so this renderer gets no onHidden() later, but it is still
        // disposed.
        continue;
      }
      visible.push_back(r);
    }
    CameraViewport::Renderers shownList(visible);
    viewport.visibleElements = shownList;
    viewport.visibleUnbakedElements = shownList;
    // Shared, so that the closure in the worker keeps the viewport alive by itself.
    auto painted = std::make_shared<const CameraViewport>(viewport);
    auto offThread = [](const std::shared_ptr<RendererBase>& r) { return r->paintsOffThread(); };
    // A single background or element that must paint on the UI thread brings the whole picture
    // there.
    const bool worker = job.workers && std::all_of(viewport.backgrounds.begin(), viewport.backgrounds.end(), offThread) &&
                        std::all_of(visible.begin(), visible.end(), offThread);
    if (worker) {
      // The renderers are this preview's own: no other thread paints them meanwhile.
      auto painting = job.workers->run([page = *page, painted, transform, hidden = job.invisibleLayers] {
        for (const auto& r : painted->visibleUnbakedElements) r->prepareToPaint();
        return paintPreview(page, painted, transform, hidden);
      });
      result = co_await painting;
    } else {
      result = paintPreview(*page, painted, transform, job.invisibleLayers);
    }
    if (result && result->isNull()) result.reset();
  } catch (...) {
    error = std::current_exception();
  }
  // Hides those that became visible, then disposes every renderer the viewport built, including
  // those on hidden layers or out of view.
  for (const auto& r : visible) r->onHidden();
  for (const auto& r : viewport.unbakedElements) r->dispose();
  for (const auto& r : viewport.backgrounds) r->dispose();
  if (error) std::rethrow_exception(error);
  co_return result;
}

}  // namespace quillet

/*
 * Works out which part of the document a thumbnail shows and renders it at 640 by 360, either
 * framing all visible content or cropping the current view. Both routes end in the renderer
 * cubit's render, with the hidden layers passed along so that they stay out of the picture.
 */
#include <application/cubits/document_thumbnails.h>

#include <application/cubits/editor_renderer.h>
#include <application/cubits/renderer_host.h>
#include <application/renderers/renderer.h>

#include <algorithm>
#include <cmath>

namespace quillet {

QRectF automaticThumbnailFrame(const RendererList& renderers, const QSet<QString>& invisibleLayers) {
  QRectF content;
  for (const auto& renderer : renderers) {
    // A renderer without a layer can't be hidden this way and is counted.
    if (renderer->layer() && invisibleLayers.contains(*renderer->layer())) continue;
    const auto rect = renderer->expandedRect();
    // Written as a negated comparison so that a NaN size is skipped too.
    if (!rect || !(rect->width() > 0) || !(rect->height() > 0)) continue;
    // One infinite edge would stretch the union without limit and bring the scale down to zero.
    if (!std::isfinite(rect->left()) || !std::isfinite(rect->top()) || !std::isfinite(rect->right()) ||
        !std::isfinite(rect->bottom()))
      continue;
    // The first rectangle replaces the null one; uniting with a start at the origin would be wrong
    // for content lying far from it.
    content = content.isNull() ? *rect : content.united(*rect);
  }
  if (content.isNull()) return QRectF(0, 0, kThumbnailWidth, kThumbnailHeight);
  // Content of 1000 by 500 gets 40 on every side, making a frame of 1080 by 580.
  const double margin = std::max(content.width(), content.height()) * 0.04;
  return content.adjusted(-margin, -margin, margin, margin);
}

namespace {

RendererList toList(const CameraViewport::Renderers& renderers) {
  return RendererList(renderers.begin(), renderers.end());
}

}  // namespace

QCoro::Task<std::optional<QByteArray>> renderAutomaticThumbnail(RendererCubit& renderers, DocumentStatePtr state,
                                                                bool currentView) {
  if (currentView) co_return co_await renderCurrentViewThumbnail(renderers, std::move(state));
  const auto editing = asEditing(state);
  if (!editing) co_return std::nullopt;
  const QRectF frame = automaticThumbnailFrame(toList(renderers.renderers()), editing->invisibleLayers());
  // The smaller ratio lets the whole frame fit: for 1080 by 580 that is about 0.593 from the
  // width, not 0.621 from the height. The frame is never empty, so neither division is by zero.
  const double scale = std::min(kThumbnailWidth / frame.width(), kThumbnailHeight / frame.height());
  const QPointF centre = frame.center();
  // The spare room is split evenly about the centre. With that content starting at 0, 0, the image
  // starts at x -40 and y -53.75.
  const ImageExportOptions options({.width = kThumbnailWidth,
                                    .height = kThumbnailHeight,
                                    .x = centre.x() - kThumbnailWidth / scale / 2,
                                    .y = centre.y() - kThumbnailHeight / scale / 2,
                                    .scale = scale,
                                    .quality = 1,
                                    .renderBackground = true});
  co_return co_await renderers.render(RuntimeDocument::of(editing), options, {}, editing->invisibleLayers());
}

QCoro::Task<std::optional<QByteArray>> renderCurrentViewThumbnail(RendererCubit& renderers, DocumentStatePtr state) {
  const auto editing = asEditing(state);
  if (!editing) co_return std::nullopt;
  const CameraViewport& viewport = renderers.viewport();
  const QRectF view = viewport.toRealRect();
  const double ratio = viewport.pixelRatio;
  // Rejects zero, negative and NaN values before they reach the divisions below.
  if (!(view.width() > 0) || !(view.height() > 0) || !(ratio > 0)) co_return std::nullopt;
  constexpr double aspect = 16.0 / 9.0;
  // A view of 2000 by 900 is too wide and is cut to 1600 by 900; one of 1600 by 1000 is too tall
  // and becomes 1600 by 900 as well.
  QSizeF crop = view.height() < view.width() / aspect ? QSizeF(aspect * view.height(), view.height())
                                                      : QSizeF(view.width(), view.width() / aspect);
  const QPointF topLeft = view.center() - QPointF(crop.width() / 2, crop.height() / 2);
  // Rendered at the screen's pixel ratio and brought down by the quality: a crop 1600 wide at
  // ratio 2 is 3200 pixels, and 640 / 3200 gives 0.2.
  const ImageExportOptions options({.width = crop.width() * ratio,
                                    .height = crop.height() * ratio,
                                    .x = topLeft.x(),
                                    .y = topLeft.y(),
                                    .scale = ratio,
                                    .quality = kThumbnailWidth / (ratio * crop.width()),
                                    .renderBackground = true});
  co_return co_await renderers.render(RuntimeDocument::of(editing), options, {}, editing->invisibleLayers());
}

}  // namespace quillet

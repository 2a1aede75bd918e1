/*
 * Draws one set of renderers in two formats over a single shared viewport. That viewport is the
 * cubit's current one, unbaked with the background list emptied and the element lists replaced by
 * the selection. The PNG is rendered and awaited first, then each renderer is prepared in turn,
 * and only then is the SVG written.
 */
#include <application/cubits/selection_pictures.h>

#include <application/cubits/editor_renderer.h>
#include <application/renderers/renderer.h>
#include <async_state/core/log_sink.h>
#include <application/helpers/xml_helper.h>

#include <algorithm>

namespace quillet {

QCoro::Task<std::vector<ClipboardContent>> selectionPictures(RendererCubit& renderer, RuntimeDocument document,
                                                             RendererList renderers, QRectF rect) {
  std::vector<ClipboardContent> pictures;
  const double longer = std::max(rect.width(), rect.height());
  // The negated test also turns away a NaN longer side, and it keeps the division below off zero.
  // A flat selection, such as 300 by 0, still goes on.
  if (renderers.empty() || !(longer > 0)) co_return pictures;
  const CameraViewport::Renderers only(renderers);
  CameraViewport::UnbakeOptions unbaking;
  unbaking.backgrounds = CameraViewport::Renderers();
  unbaking.unbakedElements = only;
  unbaking.visibleElements = only;
  unbaking.visibleUnbakedElements = only;
  const auto viewport = std::make_shared<const CameraViewport>(renderer.viewport().unbake(unbaking));
  // The quality is a scale: 1000 units give min(2, 4.096) = 2, while 8192 units give 0.5, so 4096
  // pixels.
  const ImageExportOptions png({.width = rect.width(),
                                .height = rect.height(),
                                .x = rect.x(),
                                .y = rect.y(),
                                .quality = std::min(2.0, kSelectionPictureSide / longer),
                                .renderBackground = false});
  auto rendering = renderer.render(document, png, viewport);
  if (const std::optional<QByteArray> bytes = co_await rendering)
    pictures.push_back({*bytes, QStringLiteral("image/png")});
  // Must finish before renderSVG, which is not awaited. The try sits inside the loop so one
  // failure doesn't stop the others.
  for (const auto& r : renderers) {
    try {
      auto preparing = r->prepareSvg();
      co_await preparing;
    } catch (...) {
      // That renderer writes what it has.
      logLine(LogLevel::Warning, QStringLiteral("Preparing a copied element as SVG failed"),
              describeException(std::current_exception()));
    }
  }
  const SvgExportOptions svg({.width = rect.width(),
                              .height = rect.height(),
                              .x = rect.x(),
                              .y = rect.y(),
                              .renderBackground = false});
  if (const auto xml = renderer.renderSVG(document, svg, {}, viewport))
    pictures.push_back({xml->toByteArray(), QStringLiteral("image/svg+xml")});
  co_return pictures;
}

}  // namespace quillet

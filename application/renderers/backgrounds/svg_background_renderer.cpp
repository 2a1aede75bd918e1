/*
 * Draws an SVG background by recording the SVG once per load as a QPicture and replaying that in
 * tiles. Setup reads the bytes and fills the resource, and build does nothing until a picture is
 * there. The export embeds the source itself rather than the recording.
 */
#include <application/renderers/backgrounds/svg_background_renderer.h>

#include <application/helpers/element_data.h>
#include <application/helpers/svg_bytes.h>
#include <application/renderers/backgrounds/tiled_background.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <stdexcept>

namespace quillet {

namespace {

// The picture of the SVG, clipped to its view box.
std::shared_ptr<const QPicture> recordSvg(const QByteArray& bytes, const NoteData& document) {
  QSvgRenderer svg(prepareSvgForRendering(bytes, document));
  if (!svg.isValid()) throw std::invalid_argument("SVG background cannot be read");
  auto picture = std::make_shared<QPicture>();
  QPainter painter(picture.get());
  // Without a usable view box the default size stands in; either way the picture is recorded from
  // the origin.
  const QRectF box = svg.viewBoxF().isEmpty() ? QRectF(QPointF(0, 0), svg.defaultSize()) : svg.viewBoxF();
  painter.setClipRect(QRectF(QPointF(0, 0), box.size()));
  svg.render(&painter, QRectF(QPointF(0, 0), box.size()));
  // Recording must end before the picture is handed out for replay.
  painter.end();
  return picture;
}

// As a coroutine it keeps an exception from recordSvg in its task, instead of throwing out of the
// call that creates it.
QCoro::Task<std::optional<std::shared_ptr<const QPicture>>> loadPicture(QByteArray bytes, NoteData document) {
  co_return recordSvg(bytes, document);
}

}  // namespace

SvgBackgroundRenderer::SvgBackgroundRenderer(SvgBackground background)
    : Renderer(std::move(background)), pictureResource_([](const std::shared_ptr<const QPicture>&) {}) {}

bool SvgBackgroundRenderer::hasPicture() const {
  const auto& value = pictureResource_.value();
  return value && *value;
}

QCoro::Task<> SvgBackgroundRenderer::setup(NoteData document, AssetService*, DocumentPage page) {
  updateArea(page);
  // The bytes are read directly in this call and not through the asset service. Without bytes no
  // load starts.
  const auto bytes = getDataFromSource(document, element().source());
  if (!bytes) return readyTask();
  return pictureResource_.load([bytes = *bytes, document](CancelToken) { return loadPicture(bytes, document); });
}

void SvgBackgroundRenderer::build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera,
                                  const ColorScheme*) {
  if (!hasPicture()) return;
  const QPicture& picture = **pictureResource_.value();
  const SvgBackground& b = element();
  const double tileW = b.width() * b.scaleX(), tileH = b.height() * b.scaleY();
  const QRectF visible = camera.localToGlobalRect(QRectF(QPointF(0, 0), viewSize));
  const double deviceScale = std::sqrt(std::abs(painter.deviceTransform().determinant()));
  forEachBackgroundTile(visible, tileW, tileH, deviceScale, [&](double x, double y) {
    // Each tile starts from the same transform. Moving before scaling keeps the tile's position
    // unscaled: at scale 2, a tile at x 200 would otherwise land at 400.
    painter.save();
    painter.translate(x, y);
    painter.scale(b.scaleX(), b.scaleY());
    painter.drawPicture(0, 0, picture);
    painter.restore();
  });
}

void SvgBackgroundRenderer::buildSvg(XmlDocument& xml, const NoteData& document, const QRectF& viewport) const {
  const SvgBackground& b = element();
  appendTiledBackgroundSvg(xml, document, viewport, b.source(), b.width(), b.height(), b.width() * b.scaleX(),
                           b.height() * b.scaleY(), QStringLiteral("svg-background-"), QStringLiteral("image/svg+xml"));
}

}  // namespace quillet

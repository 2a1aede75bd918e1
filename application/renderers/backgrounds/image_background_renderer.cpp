/*
 * Draws an image background by loading its picture through the asset service and repeating it in
 * tiles. Setup starts the load into a resource, build paints whatever that resource holds and
 * paints nothing until the image is there. The SVG export works from the source name and needs no
 * loaded image.
 */
#include <application/renderers/backgrounds/image_background_renderer.h>

#include <application/renderers/backgrounds/tiled_background.h>
#include <application/renderers/asset_service.h>
#include <quillet_api/models/page/document_page.h>

#include <QPainter>

#include <cmath>

namespace quillet {

namespace {

QCoro::Task<std::optional<std::shared_ptr<const QImage>>> loadBackgroundImage(AssetService* assets, QString source,
                                                                    NoteData document) {
  auto image = co_await assets->getImage(std::move(source), std::move(document));
  if (!image || image->isNull()) co_return std::nullopt;
  co_return std::make_shared<const QImage>(std::move(*image));
}

}  // namespace

ImageBackgroundRenderer::ImageBackgroundRenderer(ImageBackground background)
    : Renderer(std::move(background)), imageResource_([](const std::shared_ptr<const QImage>&) {}) {}

// Null both when the resource has no value yet and when the value is a null pointer.
const QImage* ImageBackgroundRenderer::image() const {
  const auto& value = imageResource_.value();
  return value && *value ? value->get() : nullptr;
}

QCoro::Task<> ImageBackgroundRenderer::setup(NoteData document, AssetService* assets, DocumentPage page) {
  // The area follows the page even when the image is already loaded and no new load starts.
  updateArea(page);
  if (image() || !assets) return readyTask();
  // An unreadable image leaves the background empty; no error leaves setup.
  return imageResource_.load(
      [assets, source = element().source(), document](CancelToken) { return loadBackgroundImage(assets, source, document); },
      [](std::exception_ptr) {});
}

void ImageBackgroundRenderer::build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera,
                                    const ColorScheme*) {
  const QImage* loaded = image();
  if (!loaded) return;
  const ImageBackground& b = element();
  // A tile is the background's size times its scale: a width of 100 at scale 0.5 gives tiles 50
  // wide, each showing the first 100 pixels of the image's width.
  const double tileW = b.width() * b.scaleX(), tileH = b.height() * b.scaleY();
  const QRectF visible = camera.localToGlobalRect(QRectF(QPointF(0, 0), viewSize));
  // The square root of the area scale gives the length scale: a painter scaled by 2 both ways has
  // determinant 4, so the result is 2.
  const double deviceScale = std::sqrt(std::abs(painter.deviceTransform().determinant()));
  const QRectF sourceRect(0, 0, b.width(), b.height());
  forEachBackgroundTile(visible, tileW, tileH, deviceScale, [&](double x, double y) {
    painter.drawImage(QRectF(x, y, tileW, tileH), *loaded, sourceRect);
  });
}

void ImageBackgroundRenderer::buildSvg(XmlDocument& xml, const NoteData& document, const QRectF& viewport) const {
  const ImageBackground& b = element();
  appendTiledBackgroundSvg(xml, document, viewport, b.source(), b.width(), b.height(), b.width() * b.scaleX(),
                           b.height() * b.scaleY(), QStringLiteral("image-background-"), QStringLiteral("image/png"));
}

}  // namespace quillet

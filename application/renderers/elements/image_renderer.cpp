/*
 * Draws a picture element on screen and in SVG, and prepares changed versions of its asset. The
 * picture arrives through onVisible, which fills imageResource_; image() reads it from there, and
 * build falls back to a grey rectangle while it is null. onAssetUpdate empties the resource again,
 * which lets a later onVisible load the new picture. The SVG export doesn't use the decoded
 * picture but takes the bytes from the document.
 */
#include <application/renderers/elements/image_renderer.h>

#include <application/helpers/element_data.h>
#include <application/renderers/asset_service.h>
#include <application/renderers/elements/image_operations.h>
#include <application/renderers/elements/sized_element.h>
#include <application/renderers/visualizer/enum_visualizers.h>
#include <quillet_api/helpers/data_uri.h>

#include <QPainter>
#include <QUrl>

namespace quillet {

namespace {

// The source and document are taken by value so that the coroutine's own frame keeps them alive
// over the wait; assets is a plain pointer and must outlive it. A missing image and a null one
// both end as no value, so a loaded handle points to a picture with pixels.
QCoro::Task<std::optional<ImageRenderer::ImageHandle>> loadElementImage(AssetService* assets, QString source,
                                                                 NoteData document) {
  auto loading = assets->getImage(std::move(source), std::move(document));
  auto image = co_await loading;
  if (!image || image->isNull()) co_return std::nullopt;
  co_return std::make_shared<const QImage>(std::move(*image));
}

}  // namespace

std::optional<QString> assetPathOfSource(const QString& source) {
  const QUrl url(source, QUrl::StrictMode);
  if (!url.isValid()) return source;
  if (!url.scheme().isEmpty() && url.scheme() != QLatin1String("file")) return std::nullopt;
  return url.path();
}

ImageRenderer::ImageRenderer(ImageElement element, std::optional<QString> layer, ImageHandle image, bool ownsImage)
    : Renderer(std::move(element), std::move(layer)),
      imageResource_([](const ImageHandle&) {}, image ? std::optional<ImageHandle>(image) : std::nullopt,
                     ownsImage) {}

QSizeF ImageRenderer::signedSize() const {
  const ImageElement& e = element();
  return signedConstrainedSize(e.constraints(), QSizeF(e.width(), e.height()), e.position(), area());
}

std::optional<QRectF> ImageRenderer::rect() const { return signedRect(element().position(), signedSize()); }

const QImage* ImageRenderer::image() const {
  const auto& value = imageResource_.value();
  // Both the optional and the handle inside it can be empty. The pointer is borrowed from the
  // resource and must not be kept past a clear.
  return value && *value ? value->get() : nullptr;
}

QCoro::Task<> ImageRenderer::onVisible(NoteData document, AssetService* assets, CameraTransform) {
  if (image() || !assets) co_return;
  // A picture that cannot be read keeps the grey rectangle.
  auto loading = imageResource_.load(
      [assets, source = element().source(), document](CancelToken) { return loadElementImage(assets, source, document); },
      [](std::exception_ptr) {});
  co_await loading;
}

bool ImageRenderer::onAssetUpdate(const QString& source) {
  const auto path = assetPathOfSource(element().source());
  if (!path || *path != source) return false;
  // onVisible returns at once while image() has a value, so the old picture must go before the new
  // one can load.
  imageResource_.clear();
  return true;
}

std::vector<RendererOperation> ImageRenderer::operations() const {
  return {RendererOperation::invert, RendererOperation::background, RendererOperation::grayscale};
}

QCoro::Task<std::optional<RendererBase::ChangedAsset>> ImageRenderer::runOperation(RendererOperation operation) {
  // An image held in its element (a data URI) has no asset to change.
  const auto path = assetPathOfSource(element().source());
  const QImage* loaded = image();
  if (!path || !loaded) co_return std::nullopt;
  // On the calling thread: the menu that asks may be gone after a wait.
  QByteArray bytes = encodeImageOperation(*loaded, operation);
  if (bytes.isEmpty()) co_return std::nullopt;
  co_return ChangedAsset{*path, std::move(bytes)};
}

void ImageRenderer::build(QPainter& painter, QSizeF, const CameraTransform&, const ColorScheme*) {
  const QImage* loaded = image();
  if (!loaded) {
    painter.fillRect(*rect(), QColor::fromRgba(kPictureMissingGrey));
    return;
  }
  const ImageElement& e = element();
  drawMirroredImage(painter, *loaded, e.position(), signedSize(), QRectF(0, 0, e.width(), e.height()));
}

void ImageRenderer::buildSvg(XmlDocument& xml, const NoteData& document, const QRectF& viewport) const {
  // Labelled with the type of the bytes: an SVG reader draws nothing for a
  // JPEG that calls itself PNG.
  std::optional<QString> link;
  // Without bytes the link stays empty, and appendSvgImage is still called with the element's
  // place and size.
  if (const auto bytes = getDataFromSource(document, element().source()))
    link = makeBase64DataUri(*bytes, mediaTypeOfBytes(*bytes));
  appendSvgImage(xml, viewport, *rect(), signedSize(), link);
}

std::shared_ptr<RendererBase> ImageRenderer::transformElement(QPointF position, double rotation, double scaleX,
                                                              double scaleY, double shear, double) const {
  const ImageElement& e = element();
  ImageElement moved = e.withPosition(transformedAnchor(position, e.position(), *rect(), scaleX, scaleY))
                           .withConstraints(scaleConstraints(e.constraints(), scaleX, scaleY))
                           .withRotation(rotation)
                           .withShear(shear);
  const auto& current = imageResource_.value();
  // The copy shares the handle but is told that it doesn't own it. With no picture loaded yet it
  // gets null and can load its own in onVisible.
  return std::make_shared<ImageRenderer>(std::move(moved), layer(), current ? *current : nullptr, false);
}

}  // namespace quillet

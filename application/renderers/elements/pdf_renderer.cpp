#include <application/renderers/elements/pdf_renderer.h>

#include <application/helpers/element_data.h>
#include <application/renderers/asset_service.h>
#include <application/renderers/elements/image_renderer.h>
#include <application/renderers/elements/sized_element.h>
#include <application/renderers/visualizer/enum_visualizers.h>
#include <async_state/core/failure.h>
#include <async_state/core/log_sink.h>
#include <quillet_api/helpers/data_uri.h>

#include <QBuffer>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

bool sameScale(double a, double b) { return std::abs(a - b) < 0.001; }

// The page's place, hatched and framed as other missing content is, with
// the reason across it.
void drawUnreadablePlaceholder(QPainter& painter, const QRectF& rect, const QString& why, double zoom) {
  if (rect.isEmpty()) return;
  painter.save();
  painter.fillRect(rect, QColor::fromRgba(0xFFEEEEEE));
  const QColor grey(0x9E, 0x9E, 0x9E);
  painter.setPen(QPen(grey, 1 / zoom, Qt::DashLine));
  painter.setBrush(QBrush(QColor(0x9E, 0x9E, 0x9E, 0x40), Qt::BDiagPattern));
  painter.drawRect(rect);
  QFont font = painter.font();
  font.setPixelSize(std::max(1, int(std::lround(std::min(rect.width(), rect.height()) / 28))));
  painter.setFont(font);
  painter.setPen(QColor(0x42, 0x42, 0x42));
  const double margin = rect.width() / 12;
  painter.drawText(rect.adjusted(margin, 0, -margin, 0), Qt::AlignCenter | Qt::TextWordWrap, why);
  painter.restore();
}

QCoro::Task<std::optional<PdfRenderer::PageHandle>> drawPage(AssetService* assets, PdfElement element,
                                                             NoteData document, QSize size, double scale,
                                                             CancelToken token) {
  auto opening = assets->getPdfDocument(element.source(), std::move(document));
  PdfDocumentHandle pdf = co_await opening;
  if (token.isCancelled()) co_return std::nullopt;
  if (!pdf) {
    // Kept at this scale, so that the document is not opened again on every
    // move of the camera.
    if (std::optional<QString> failure = assets->pdfFailure(element.source()))
      co_return std::make_shared<const PdfRenderer::Page>(PdfRenderer::Page{QImage(), scale, std::move(*failure)});
    co_return std::nullopt;
  }
  auto rendering = assets->renderPdfPage(pdf, int(element.page()), size, token);
  QImage image = co_await rendering;
  if (image.isNull() || token.isCancelled()) co_return std::nullopt;
  if (element.invert()) image.invertPixels(QImage::InvertRgb);
  co_return std::make_shared<const PdfRenderer::Page>(PdfRenderer::Page{std::move(image), scale});
}

}  // namespace

PdfRenderer::PdfRenderer(PdfElement element, std::optional<QString> layer, PageHandle page, bool ownsPage)
    : Renderer(std::move(element), std::move(layer)),
      pageResource_([](const PageHandle&) {}, page ? std::optional<PageHandle>(page) : std::nullopt, ownsPage) {}

QSizeF PdfRenderer::signedSize() const {
  const PdfElement& e = element();
  return signedConstrainedSize(e.constraints(), QSizeF(e.width(), e.height()), e.position(), area());
}

std::optional<QRectF> PdfRenderer::rect() const { return signedRect(element().position(), signedSize()); }

const QImage* PdfRenderer::image() const {
  const auto& value = pageResource_.value();
  return value && *value && !(*value)->image.isNull() ? &(*value)->image : nullptr;
}

std::optional<QString> PdfRenderer::unreadable() const {
  const auto& value = pageResource_.value();
  if (!value || !*value || (*value)->unreadable.isEmpty()) return std::nullopt;
  return (*value)->unreadable;
}

std::optional<double> PdfRenderer::renderedScale() const {
  const auto& value = pageResource_.value();
  if (!value || !*value) return std::nullopt;
  return (*value)->scale;
}

QSize PdfRenderer::pixelSize(QSizeF rect, double scale) {
  const double w = rect.width(), h = rect.height();
  double k = scale;
  if (w * k > kMaxPixels) k = kMaxPixels / w;
  if (h * k > kMaxPixels) k = kMaxPixels / h;
  return {int(w * k), int(h * k)};
}

QCoro::Task<> PdfRenderer::onVisible(NoteData document, AssetService* assets, CameraTransform camera) {
  return renderPage(assets, std::move(document), camera.size * camera.pixelRatio);
}

QCoro::Task<> PdfRenderer::updateView(NoteData document, AssetService* assets, CameraTransform camera) {
  return renderPage(assets, std::move(document), camera.size * camera.pixelRatio);
}

QCoro::Task<> PdfRenderer::renderPage(AssetService* assets, NoteData document, double scale) {
  if (!assets) co_return;
  if (const auto current = renderedScale(); current && sameScale(*current, scale)) co_return;
  const QSize size = pixelSize(rect()->size(), scale);
  if (size.width() <= 0 || size.height() <= 0) co_return;
  auto loading = pageResource_.load(
      [assets, element = element(), document, size, scale](CancelToken token) {
        return drawPage(assets, element, document, size, scale, token);
      },
      [this, source = element().source()](std::exception_ptr error) {
        logLine(LogLevel::Error, QStringLiteral("Failed to render PDF element ") + source, describeException(error));
        pageResource_.clear();
      });
  co_await loading;
}

bool PdfRenderer::onAssetUpdate(const QString& source) {
  const auto path = assetPathOfSource(element().source());
  return path && *path == source;
}

void PdfRenderer::build(QPainter& painter, QSizeF, const CameraTransform& camera, const ColorScheme*) {
  if (const std::optional<QString> why = unreadable()) {
    drawUnreadablePlaceholder(painter, *rect(), *why, camera.size);
    return;
  }
  const QImage* page = image();
  if (!page) {
    const QRgb background = element().background().value();
    painter.fillRect(*rect(), QColor::fromRgba(qAlpha(background) != 0 ? background : kPictureMissingGrey));
    return;
  }
  drawMirroredImage(painter, *page, element().position(), signedSize());
}

void PdfRenderer::buildSvg(XmlDocument& xml, const NoteData& document, const QRectF& viewport) const {
  // SVG readers show raster images, not PDF files: the drawn page goes in.
  std::optional<QString> link;
  if (const QImage* page = image()) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (page->save(&buffer, "PNG")) link = makeBase64DataUri(png, QStringLiteral("image/png"));
  }
  (void)document;
  appendSvgImage(xml, viewport, *rect(), signedSize(), link);
}

std::shared_ptr<RendererBase> PdfRenderer::transformElement(QPointF position, double rotation, double scaleX,
                                                            double scaleY, double shear, double) const {
  const PdfElement& e = element();
  PdfElement moved = e.withPosition(transformedAnchor(position, e.position(), *rect(), scaleX, scaleY))
                         .withConstraints(scaleConstraints(e.constraints(), scaleX, scaleY))
                         .withRotation(rotation)
                         .withShear(shear);
  const auto& current = pageResource_.value();
  return std::make_shared<PdfRenderer>(std::move(moved), layer(), current ? *current : nullptr, false);
}

}  // namespace quillet

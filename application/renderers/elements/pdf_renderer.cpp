/*
 * Draws one page of a PDF as an element: a whole-page picture of limited size, with sharper tiles
 * laid over it when the camera zooms in further. The visibility and update hooks both lead to
 * renderView, which loads the page first and then the tiles, because tiles are drawn only over an
 * existing picture. The loaders are coroutines that return immutable shared handles, and the two
 * resources hold those handles for painting. Painting also feeds back into loading: build records
 * the view size, from which renderTiles works out the visible part of the page.
 */
#include <application/renderers/elements/pdf_renderer.h>

#include <application/helpers/element_data.h>
#include <application/renderers/asset_service.h>
#include <application/renderers/elements/image_renderer.h>
#include <application/renderers/elements/sized_element.h>
#include <application/renderers/pdf/checked_pdf.h>
#include <application/renderers/pdf/pdf_page_marks.h>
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
  // The text grows with the shorter side: a 560 by 840 rectangle gets 560 / 28 = 20. The lower
  // bound of 1 matters for tiny rectangles, since QFont needs a pixel size above zero.
  font.setPixelSize(std::max(1, int(std::lround(std::min(rect.width(), rect.height()) / 28))));
  painter.setFont(font);
  painter.setPen(QColor(0x42, 0x42, 0x42));
  const double margin = rect.width() / 12;
  painter.drawText(rect.adjusted(margin, 0, -margin, 0), Qt::AlignCenter | Qt::TextWordWrap, why);
  painter.restore();
}

// A hairline round the sheet, one device pixel at any zoom: a white page
// on a white canvas still shows where it ends.
void drawEdge(QPainter& painter, const QRectF& rect) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen edge(QColor(0, 0, 0, 0x60), 0);
  edge.setCosmetic(true);
  painter.setPen(edge);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(rect);
  painter.restore();
}

// Has three outcomes: a drawn page, a page without an image that carries the reason it cannot be
// shown, or nullopt when cancelled or when there is nothing to show or report. The element and
// document are taken by value, so they outlive the suspensions at each co_await.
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
  // Only the colour channels are inverted; alpha stays. The stored picture is therefore already
  // inverted, and painting must not invert it again.
  if (element.invert()) image.invertPixels(QImage::InvertRgb);
  co_return std::make_shared<const PdfRenderer::Page>(PdfRenderer::Page{std::move(image), scale, QString(), pdf});
}

// The tiles drawn in one go: the bounds of those missing, cut up.
QCoro::Task<std::optional<PdfRenderer::TilesHandle>> renderMissingTiles(AssetService* assets, PdfElement element,
                                                               NoteData document, PdfRenderer::Tiles kept,
                                                               std::vector<std::pair<int, int>> missing,
                                                               CancelToken token) {
  // The document is requested again here rather than taken from the drawn page. A failure yields
  // nullopt without a reason, as reporting an unreadable document is left to drawPage.
  auto opening = assets->getPdfDocument(element.source(), std::move(document));
  PdfDocumentHandle pdf = co_await opening;
  if (!pdf || token.isCancelled()) co_return std::nullopt;
  QRect bounds;
  // The union starts from a null rectangle, which adds nothing. Tiles (0, 0) and (2, 1) of a large
  // page give bounds 1537 wide and 1025 high; tiles in between are drawn too but not stored, as
  // only the missing ones are cut out.
  for (const auto& tile : missing) bounds |= PdfRenderer::tileRect(kept.pagePixels, tile);
  auto rendering = assets->renderPdfPage(pdf, int(element.page()), kept.pagePixels, token, bounds);
  QImage drawn = co_await rendering;
  if (drawn.isNull() || token.isCancelled()) co_return std::nullopt;
  // Only the new pixels are inverted. The tiles in kept went through this step when they were
  // drawn.
  if (element.invert()) drawn.invertPixels(QImage::InvertRgb);
  // The drawn image starts at the top left of the bounds, so each tile is shifted by that offset
  // before it is cut out. QImage::copy makes separate pixels, so a stored tile does not hold on to
  // the whole strip.
  for (const auto& tile : missing)
    kept.parts[tile] = drawn.copy(PdfRenderer::tileRect(kept.pagePixels, tile).translated(-bounds.topLeft()));
  co_return std::make_shared<const PdfRenderer::Tiles>(std::move(kept));
}

}  // namespace

// Null handles become empty optionals, so a renderer made without a page has no rendered scale and
// the next view update draws one. The release callbacks do nothing because the shared pointers
// free the pictures themselves.
PdfRenderer::PdfRenderer(PdfElement element, std::optional<QString> layer, PageHandle page, bool ownsPage,
                         TilesHandle tiles)
    : Renderer(std::move(element), std::move(layer)),
      pageResource_([](const PageHandle&) {}, page ? std::optional<PageHandle>(page) : std::nullopt, ownsPage),
      tileResource_([](const TilesHandle&) {}, tiles ? std::optional<TilesHandle>(tiles) : std::nullopt, false) {}

// A negative width or height marks a mirrored page. Code that needs plain lengths takes them from
// rect() or uses std::abs.
QSizeF PdfRenderer::signedSize() const {
  const PdfElement& e = element();
  return signedConstrainedSize(e.constraints(), QSizeF(e.width(), e.height()), e.position(), area());
}

std::optional<QRectF> PdfRenderer::rect() const { return signedRect(element().position(), signedSize()); }

// The pointer leads into the page held by pageResource_, so it must not be kept across anything
// that may replace or clear that resource, such as a co_await.
const QImage* PdfRenderer::image() const {
  const auto& value = pageResource_.value();
  return value && *value && !(*value)->image.isNull() ? &(*value)->image : nullptr;
}

std::optional<QString> PdfRenderer::unreadable() const {
  const auto& value = pageResource_.value();
  if (!value || !*value || (*value)->unreadable.isEmpty()) return std::nullopt;
  return (*value)->unreadable;
}

// Also answers for a page without an image. That is how renderPage avoids reopening an unreadable
// document at an unchanged scale.
std::optional<double> PdfRenderer::renderedScale() const {
  const auto& value = pageResource_.value();
  if (!value || !*value) return std::nullopt;
  return (*value)->scale;
}

// The second test uses the factor already reduced by the first, so both sides end within the limit
// and the proportions hold. A 512 by 1024 rectangle at scale 3 would be 3072 high, so the factor
// drops to 2 and the result is 1024 by 2048. Fractions are cut off, so a tiny rectangle can give a
// side of 0.
QSize PdfRenderer::pixelSize(QSizeF rect, double scale) {
  const double w = rect.width(), h = rect.height();
  double k = scale;
  if (w * k > kMaxPixels) k = kMaxPixels / w;
  if (h * k > kMaxPixels) k = kMaxPixels / h;
  return {int(w * k), int(h * k)};
}

PdfRenderer::TilesHandle PdfRenderer::tiles() const {
  const auto& value = tileResource_.value();
  return value ? *value : nullptr;
}

// The part is first clipped to the page, so no tile lies outside it. The end indices are
// exclusive: a part from x = 500 to 1100 gives first 0 and last 3, hence columns 0, 1 and 2, while
// one ending exactly at 1024 stops after column 1.
std::vector<std::pair<int, int>> PdfRenderer::tilesReaching(QSize pagePixels, const QRectF& part) {
  const QRectF within = part & QRectF(QPointF(), QSizeF(pagePixels));
  std::vector<std::pair<int, int>> tiles;
  if (within.isEmpty()) return tiles;
  const int first = int(std::floor(within.left() / kTileSide)), last = int(std::ceil(within.right() / kTileSide));
  const int top = int(std::floor(within.top() / kTileSide)), bottom = int(std::ceil(within.bottom() / kTileSide));
  for (int row = top; row < bottom; ++row)
    for (int column = first; column < last; ++column) tiles.emplace_back(column, row);
  return tiles;
}

QRect PdfRenderer::tileRect(QSize pagePixels, std::pair<int, int> tile) {
  // One pixel more to the right and below, where the page goes on: the
  // next tile covers it, so no seam shows where two meet off the pixel grid.
  const QRect tileItself(tile.first * kTileSide, tile.second * kTileSide, kTileSide + 1, kTileSide + 1);
  // Clipping shortens the tiles at the page's end: on a page 1200 pixels wide, column 1 is 513
  // wide and column 2 only 176.
  return tileItself & QRect(QPoint(), pagePixels);
}

QCoro::Task<> PdfRenderer::onVisible(NoteData document, AssetService* assets, CameraTransform camera) {
  return renderView(assets, std::move(document), camera);
}

QCoro::Task<> PdfRenderer::updateView(NoteData document, AssetService* assets, CameraTransform camera) {
  return renderView(assets, std::move(document), camera);
}

// The order matters: renderTiles returns at once while image() is null, so the page has to be
// finished first. The document is copied for the first step and moved into the second.
QCoro::Task<> PdfRenderer::renderView(AssetService* assets, NoteData document, CameraTransform camera) {
  auto page = renderPage(assets, document, camera.size * camera.pixelRatio);
  co_await page;
  auto parts = renderTiles(assets, std::move(document), camera);
  co_await parts;
}

QCoro::Task<> PdfRenderer::renderTiles(AssetService* assets, NoteData document, CameraTransform camera) {
  const double scale = camera.size * camera.pixelRatio;
  const std::optional<QRectF> bounds = rect();
  if (!assets || !bounds || !image()) co_return;
  const QSizeF size = bounds->size();
  // Truncated just as pixelSize does it, but without the limit. The two sizes are therefore equal
  // exactly when the limit did not apply, which the next test relies on.
  const QSize pagePixels(int(size.width() * scale), int(size.height() * scale));
  // The whole page holds every pixel the camera can show, or nothing tells
  // what the camera shows: nothing to draw over it.
  if (pixelSize(size, scale) == pagePixels || viewSize_.isEmpty() || rotation() != 0 || shear() != 0) {
    tileResource_.clear();
    co_return;
  }
  // What the camera shows, in the page's own pixels (a mirrored page counts
  // from its other edge).
  const QRectF seen = camera.localToGlobalRect(QRectF(QPointF(), viewSize_)) & *bounds;
  // With the page out of view, the tiles already held are left alone.
  if (seen.isEmpty()) co_return;
  QRectF local = seen.translated(-bounds->topLeft());
  const QSizeF sign = signedSize();
  // Mirroring swaps the distances from the two edges: on a page 100 wide, a visible strip from 10
  // to 30 becomes 70 to 90.
  if (sign.width() < 0) local.moveLeft(size.width() - local.right());
  if (sign.height() < 0) local.moveTop(size.height() - local.bottom());
  const QRectF part(local.left() * pagePixels.width() / size.width(), local.top() * pagePixels.height() / size.height(),
                    local.width() * pagePixels.width() / size.width(),
                    local.height() * pagePixels.height() / size.height());
  const std::vector<std::pair<int, int>> wanted = tilesReaching(pagePixels, part);

  Tiles kept{scale, pagePixels, {}};
  const TilesHandle current = tiles();
  // Tiles can be reused only on the same pixel grid. At another scale or page size the same column
  // and row cover a different part of the page, so collecting starts from nothing.
  if (current && sameScale(current->scale, scale) && current->pagePixels == pagePixels) {
    // Tiles next to the view stay for a pan back; farther ones go.
    const auto near = tilesReaching(pagePixels, part.adjusted(-kTileSide, -kTileSide, kTileSide, kTileSide));
    for (const auto& tile : near)
      if (const auto found = current->parts.find(tile); found != current->parts.end()) kept.parts.insert(*found);
  }
  std::vector<std::pair<int, int>> missing;
  for (const auto& tile : wanted)
    if (!kept.parts.contains(tile)) missing.push_back(tile);
  // Returning here keeps the current handle as it is, distant tiles included; they are dropped
  // only when a new set is loaded.
  if (missing.empty()) co_return;
  auto loading = tileResource_.load(
      [assets, element = element(), document, kept = std::move(kept), missing](CancelToken token) {
        return renderMissingTiles(assets, element, document, kept, missing, token);
      },
      [this, source = element().source()](std::exception_ptr error) {
        logLine(LogLevel::Error, QStringLiteral("Failed to render PDF element ") + source, describeException(error));
        tileResource_.clear();
      });
  co_await loading;
}

void PdfRenderer::drawTiles(QPainter& painter) const {
  const TilesHandle shown = tiles();
  if (!shown || shown->parts.empty() || shown->pagePixels.isEmpty()) return;
  const QSizeF size = signedSize();
  // Page units per tile pixel, taken from the tiles' own grid and the element's present size, so
  // tiles made at another scale still land in the right place. For a page 1000 wide with 4000
  // pixels the factor is 0.25, and column 1 starts at 128.
  const double across = std::abs(size.width()) / shown->pagePixels.width();
  const double down = std::abs(size.height()) / shown->pagePixels.height();
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.translate(element().position());
  painter.scale(size.width() < 0 ? -1 : 1, size.height() < 0 ? -1 : 1);
  for (const auto& [tile, part] : shown->parts) {
    const QRect pixels = tileRect(shown->pagePixels, tile);
    painter.drawImage(QRectF(pixels.x() * across, pixels.y() * down, pixels.width() * across, pixels.height() * down),
                      part);
  }
  painter.restore();
}

QCoro::Task<> PdfRenderer::renderPage(AssetService* assets, NoteData document, double scale) {
  if (!assets) co_return;
  if (const auto current = renderedScale(); current && sameScale(*current, scale)) co_return;
  const QSize size = pixelSize(rect()->size(), scale);
  if (size.width() <= 0 || size.height() <= 0) co_return;
  // Zoomed on beyond the cap, the whole page stays as it was drawn.
  if (const QImage* current = image(); current && current->size() == size) co_return;
  auto loading = pageResource_.load(
      [assets, element = element(), document, size, scale](CancelToken token) {
        return drawPage(assets, element, document, size, scale, token);
      },
      [this, source = element().source()](std::exception_ptr error) {
        logLine(LogLevel::Error, QStringLiteral("Failed to render PDF element ") + source, describeException(error));
        // Unlike an unreadable document, which is stored along with its scale, an exception leaves
        // no page behind, so a later view update tries again.
        pageResource_.clear();
      });
  co_await loading;
}

bool PdfRenderer::onAssetUpdate(const QString& source) {
  const auto path = assetPathOfSource(element().source());
  return path && *path == source;
}

void PdfRenderer::build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme*) {
  // Recorded before any early return, since renderTiles draws nothing while this size is empty.
  viewSize_ = viewSize;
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
  const auto& shown = *pageResource_.value();
  // An inverted page is excluded because the inversion exists only in the drawn pixels; the
  // document's own page would appear in its original colours.
  if (shown->document && !element().invert() && PdfPageMarks::writesPdf(painter)) {
    // Into a PDF the page goes as itself, vectors and text, where its stand-in is.
    drawMirroredImage(painter, PdfPageMarks::mark(painter, shown->document->bytes(), int(element().page())),
                      element().position(), signedSize());
    return;
  }
  // The tiles cover the coarser picture, and the edge comes last so that they do not paint over
  // it.
  drawMirroredImage(painter, *page, element().position(), signedSize());
  drawTiles(painter);
  drawEdge(painter, *rect());
}

void PdfRenderer::buildSvg(XmlDocument& xml, const NoteData& document, const QRectF& viewport) const {
  // SVG readers show raster images, not PDF files: the drawn page goes in.
  std::optional<QString> link;
  // Only the whole-page picture is embedded, without the sharper tiles. If there is no picture or
  // the PNG cannot be written, the link stays empty.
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
  // The new renderer shares the existing picture and tiles, so it has something to paint before
  // any loading. The page is passed as not owned, and viewSize_ starts empty until the first
  // build.
  return std::make_shared<PdfRenderer>(std::move(moved), layer(), current ? *current : nullptr, false, tiles());
}

}  // namespace quillet

/*
 * Shows an SVG graphic on the page: setup finds the element's bytes, recordPicture parses them
 * into a QPicture, and build replays that recording at the shown size. While there is no picture,
 * or its size is empty, build paints a grey rectangle, so painting may come before setup has
 * finished. rect, build and buildSvg take their size from signedSize, which keeps them in
 * agreement. The recording is const and held by a shared handle, so a transformed copy can take it
 * over without parsing again.
 */
#include <application/renderers/elements/svg_renderer.h>

#include <application/helpers/element_data.h>
#include <application/helpers/svg_bytes.h>
#include <application/renderers/elements/sized_element.h>
#include <quillet_api/helpers/data_uri.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <stdexcept>

namespace quillet {

namespace {

// Both parameters are taken by value, so the coroutine's own frame keeps them alive until it has
// run.
QCoro::Task<std::optional<SvgRenderer::PictureHandle>> loadSvgElementPicture(QByteArray bytes, NoteData document) {
  co_return std::make_shared<const SvgRenderer::Picture>(SvgRenderer::recordPicture(bytes, document));
}

// 0, negative and NaN values all count as not set, so a constraint cannot mirror the graphic; a
// negative width or height of the element itself can.
double positiveOr(double value, double fallback) { return value > 0 ? value : fallback; }

}  // namespace

// A null handle becomes an empty optional, so the resource starts without a value. The disposer
// does nothing because the shared pointer frees the picture with its last handle.
SvgRenderer::SvgRenderer(SvgElement element, std::optional<QString> layer, PictureHandle picture, bool ownsPicture)
    : Renderer(std::move(element), std::move(layer)),
      pictureResource_([](const PictureHandle&) {}, picture ? std::optional<PictureHandle>(picture) : std::nullopt,
                       ownsPicture) {}

SvgRenderer::Picture SvgRenderer::recordPicture(const QByteArray& bytes, const NoteData& document) {
  QSvgRenderer svg(prepareSvgForRendering(bytes, document));
  if (!svg.isValid()) throw std::invalid_argument("the SVG picture cannot be read");
  Picture result;
  // The view box gives the units the recording is drawn in: a view box of 24 by 24 shown 48 wide
  // is later scaled by 2. Without a usable view box the default size takes its place.
  result.size = svg.viewBoxF().isEmpty() ? QSizeF(svg.defaultSize()) : svg.viewBoxF().size();
  if (result.size.isEmpty()) result.size = QSizeF(svg.defaultSize());
  QPainter painter(&result.picture);
  svg.render(&painter, QRectF(QPointF(0, 0), result.size));
  // The painter writes into result, so the recording is closed before result is returned.
  painter.end();
  return result;
}

QCoro::Task<> SvgRenderer::setup(NoteData document, AssetService* assets, DocumentPage page) {
  {
    auto base = RendererBase::setup(document, assets, page);
    co_await base;
  }
  // A copy made by transformElement already has its picture and needs no loading.
  if (picture()) co_return;
  const auto bytes = getDataFromSource(document, element().source());
  if (!bytes) co_return;
  auto loading =
      pictureResource_.load([bytes = *bytes, document](CancelToken) { return loadSvgElementPicture(bytes, document); });
  co_await loading;
}

QSizeF SvgRenderer::signedSize() const {
  const SvgElement& e = element();
  const double w = e.width(), h = e.height();
  const auto& constraints = e.constraints();
  if (!constraints) return {w, h};
  if (const auto* scaled = constraints->as<ScaledElementConstraints>())
    return {w * positiveOr(scaled->scaleX(), 1), h * positiveOr(scaled->scaleY(), 1)};
  if (const auto* fixed = constraints->as<FixedElementConstraints>())
    return {positiveOr(fixed->width(), w), positiveOr(fixed->height(), h)};
  const auto* dynamic = constraints->as<DynamicElementConstraints>();
  double width = dynamic->width(), height = dynamic->height();
  // The ratio fills in a side that is 0 or less: height 30 with ratio 2 gives width 60. If both
  // are 0 they stay so and fall back to the element's own size.
  if (dynamic->aspectRatio() != 0) {
    if (width <= 0) width = height * dynamic->aspectRatio();
    if (height <= 0) height = width / dynamic->aspectRatio();
  }
  if (dynamic->includeArea()) {
    if (!area()) {
      width = w, height = h;
    } else {
      const QRectF a = signedRect(area()->position(), QSizeF(area()->width(), area()->height()));
      // From x 80, a width of 50 is cut to 20 by a right edge at 100. A mirrored width of -50
      // stays negative here, so positiveOr returns the element's own -50.
      width = std::min(a.right(), e.position().x() + w) - e.position().x();
      height = std::min(a.bottom(), e.position().y() + h) - e.position().y();
    }
  }
  return {positiveOr(width, w), positiveOr(height, h)};
}

std::optional<QRectF> SvgRenderer::rect() const { return signedRect(element().position(), signedSize()); }

const SvgRenderer::Picture* SvgRenderer::picture() const {
  // Two things can be missing: the resource's value, or the picture behind a null handle.
  const auto& value = pictureResource_.value();
  return value && *value ? value->get() : nullptr;
}

void SvgRenderer::build(QPainter& painter, QSizeF, const CameraTransform&, const ColorScheme*) {
  const Picture* loaded = picture();
  // The empty size is caught here because the scale below divides by it.
  if (!loaded || loaded->size.isEmpty()) {
    painter.fillRect(*rect(), QColor::fromRgba(kPictureMissingGrey));
    return;
  }
  const QSizeF size = signedSize();
  painter.save();
  painter.translate(element().position());
  // A negative side gives a negative factor, which flips the recording about position and fills
  // the same rectangle that rect returns.
  painter.scale(size.width() / loaded->size.width(), size.height() / loaded->size.height());
  painter.drawPicture(0, 0, loaded->picture);
  painter.restore();
}

void SvgRenderer::buildSvg(XmlDocument& xml, const NoteData& document, const QRectF& viewport) const {
  // A mirrored copy is written with a positive size and a flip, which SVG
  // readers accept where they reject a negative width.
  appendSvgImage(xml, viewport, *rect(), signedSize(),
                 getUriDataFromSource(document, element().source(), QStringLiteral("image/svg+xml")));
}

std::shared_ptr<RendererBase> SvgRenderer::transformElement(QPointF position, double rotation, double scaleX,
                                                            double scaleY, double shear, double) const {
  const SvgElement& e = element();
  SvgElement moved = e.withPosition(transformedAnchor(position, e.position(), *rect(), scaleX, scaleY))
                         .withWidth(e.width() * scaleX)
                         .withHeight(e.height() * scaleY)
                         .withRotation(rotation)
                         .withShear(shear);
  const auto& current = pictureResource_.value();
  // The copy shares the recording but is marked as not owning it.
  return std::make_shared<SvgRenderer>(std::move(moved), layer(), current ? *current : nullptr, false);
}

}  // namespace quillet

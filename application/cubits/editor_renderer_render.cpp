/*
 * Turns the document's renderers into a raster image, PNG bytes, vector painting through a
 * caller's painter, or an SVG tree. Raster and vector output meet in renderOn, which moves the
 * renderers to the export camera, paints them and puts them back; PNG output encodes the image
 * that comes out of it. SVG output is built synchronously and does not show, hide or update
 * renderers. The renderers are shared with the live editor, so the restoring step must follow even
 * a failed render.
 */
#include <application/cubits/editor_renderer.h>

#include <application/cubits/transform_cubit.h>
#include <application/helpers/rect_helper.h>
#include <application/helpers/xml_helper.h>
#include <application/renderers/banded_view_painter.h>
#include <application/renderers/renderer.h>
#include <application/renderers/svg_writer.h>
#include <application/renderers/view_painter.h>
#include <async_state/core/failure.h>
#include <async_state/core/log_sink.h>

#include <QBuffer>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <exception>

namespace quillet {

namespace {

// Beyond this many pixels the raster back end gives a smaller image, which
// the rendering then retries at the quality that fits.
constexpr double kMaxRasterPixels = 16384.0 * 16384.0 / 4;

// Negative padding counts as zero, so it cannot crop the export: width 100 with left 10 and right
// -5 gives 110.
QSizeF exportSize(const ExportOptions& options) {
  const ExportPadding& p = options.padding();
  return QSizeF(options.width() + std::max(p.left(), 0.0) + std::max(p.right(), 0.0),
                options.height() + std::max(p.top(), 0.0) + std::max(p.bottom(), 0.0));
}

// The origin moves to the point that the unpadded view has at (-left, -top), so the requested x
// and y land at (left, top) in the output. Going through localToGlobal keeps this right under
// scale and rotation.
CameraTransform exportTransform(const ExportOptions& options, double pixelRatio) {
  CameraTransform transform{pixelRatio, QPointF(options.x(), options.y()), options.scale(), options.rotation(), {}};
  const double left = std::max(options.padding().left(), 0.0), top = std::max(options.padding().top(), 0.0);
  if (left != 0 || top != 0) transform.position = transform.localToGlobal(QPointF(-left, -top));
  return transform;
}

QImage rasterize(const std::shared_ptr<const CameraViewport>& viewport, const RuntimeDocument& document,
                 const QSet<QString>& hidden, bool background, const CameraTransform& transform, QSizeF size,
                 double quality, int width, int height) {
  // Computed in double because the product can exceed int. Both sides shrink by the square root of
  // the excess, which keeps the proportions: 16384 x 16384 is four times the limit, so fit is 0.5
  // and the image becomes 8192 x 8192.
  const double pixels = double(width) * double(height);
  if (pixels > kMaxRasterPixels) {
    const double fit = std::sqrt(kMaxRasterPixels / pixels);
    width = std::max(1, int(width * fit));
    height = std::max(1, int(height * fit));
  }
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  // Qt gives a null image when it cannot allocate the pixels. It is passed on as it is, and
  // renderOn turns it into an empty result.
  if (image.isNull()) return image;
  // A new QImage has undefined pixels. Clearing them also leaves the image transparent where
  // nothing is painted.
  image.fill(Qt::transparent);
  ViewPainter view;
  view.page = document.page;
  view.renderBackground = background;
  view.cameraViewport = viewport;
  view.transform = transform;
  view.invisibleLayers = hidden;
  view.keepPaths = false;
  paintViewInto(image, quality, view, size);
  return image;
}

// The image is unpremultiplied in place first: the PNG writer would
// otherwise make an unpremultiplied copy of the whole image.
QByteArray encodePng(QImage image) {
  if (image.format() == QImage::Format_ARGB32_Premultiplied) image.convertTo(QImage::Format_ARGB32);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // An empty array stands for failure; both callers test for it.
  if (!image.save(&buffer, "PNG")) return {};
  return bytes;
}

// Reads four bytes, highest first: 0, 0, 1, 44 gives 300. The bytes are taken as unsigned so that
// values above 127 do not extend their sign. The caller must make sure that offset + 4 is within
// the array.
quint32 bigEndian(const QByteArray& bytes, int offset) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData()) + offset;
  return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

}  // namespace

// Joins the expanded bounds of the renderers outside the hidden layers; a renderer without a layer
// is included. The optional tells "nothing yet" from a real rectangle, so the origin is not drawn
// into the union by an empty start value. With no bounds at all the result is a null rectangle.
QRectF RendererCubit::getPageRect(const QSet<QString>& invisibleLayers) const {
  std::optional<QRectF> rect;
  for (const auto& r : renderers()) {
    if (r->layer() && invisibleLayers.contains(*r->layer())) continue;
    const auto bounds = r->expandedRect();
    if (!bounds) continue;
    rect = rect ? QRectF(QPointF(std::min(rect->left(), bounds->left()), std::min(rect->top(), bounds->top())),
                         QPointF(std::max(rect->right(), bounds->right()), std::max(rect->bottom(), bounds->bottom())))
                : *bounds;
  }
  return rect.value_or(QRectF());
}

QCoro::Task<std::optional<QImage>> RendererCubit::renderImage(RuntimeDocument document, ImageExportOptions options,
                                                              std::shared_ptr<const CameraViewport> cameraViewport,
                                                              QSet<QString> invisibleLayers) {
  return renderOn(std::move(document), std::move(options), std::move(cameraViewport), std::move(invisibleLayers),
                  nullptr);
}

QCoro::Task<bool> RendererCubit::renderVector(RuntimeDocument document, ImageExportOptions options, QPainter* painter,
                                              std::shared_ptr<const CameraViewport> cameraViewport,
                                              QSet<QString> invisibleLayers) {
  // Quality is forced to 1 because the painter works in view units; its own device decides the
  // resolution.
  auto painting = renderOn(std::move(document), options.withQuality(1), std::move(cameraViewport),
                           std::move(invisibleLayers), painter);
  const std::optional<QImage> done = co_await painting;
  // Success is judged by the presence of a value, not by the image, which is null in vector mode.
  co_return done.has_value();
}

// A null painter selects raster output. The other arguments come by value, so they stay alive
// while the coroutine is suspended.
QCoro::Task<std::optional<QImage>> RendererCubit::renderOn(RuntimeDocument document, ImageExportOptions options,
                                                           std::shared_ptr<const CameraViewport> cameraViewport,
                                                           QSet<QString> invisibleLayers, QPainter* vector) {
  const QSizeF size = exportSize(options);
  double quality = options.quality();
  // Rounded up so that a partly covered last pixel is kept: 100.3 units at quality 2 are 200.6,
  // hence 201 pixels.
  const double w = std::ceil(size.width() * quality), h = std::ceil(size.height() * quality);
  // Also refuses NaN: nothing to render, and no renderer is touched.
  if (!(options.width() > 0) || !(options.height() > 0) || !(w > 0) || !(h > 0) || !std::isfinite(w * h))
    co_return std::nullopt;
  // Converting a double beyond the range of int is undefined, hence the cap. A capped size is
  // still far above the raster limit and is reduced later.
  int width = int(std::min(w, 1e9)), height = int(std::min(h, 1e9));
  CameraTransform transform = exportTransform(options, quality);
  const QRectF area = transform.localToGlobalRect(QRectF(QPointF(), size));

  CameraViewport::UnbakeOptions unbaking;
  // Without a viewport from the caller, the current one is used and renderers() supplies the
  // elements to draw one by one. The result is a separate object, so the live viewport is not
  // replaced.
  unbaking.rendererStates = RendererStates();
  if (!cameraViewport) unbaking.unbakedElements = renderers();
  const auto viewport =
      std::make_shared<const CameraViewport>((cameraViewport ? *cameraViewport : this->viewport()).unbake(unbaking));

  // Runs in step with borrowed: index i means the same renderer in both, so entries must be added
  // in pairs.
  std::vector<std::shared_ptr<RendererBase>> touched;
  // Whether each of touched was shown only for this render.
  std::vector<bool> borrowed;
  // The exception is kept rather than handled in the catch block because restoring has to
  // co_await, which C++ forbids inside a handler.
  std::exception_ptr error;
  std::optional<QImage> result;
  try {
    for (const auto& r : viewport->unbakedElements) {
      if (!r->isVisible(area)) continue;
      if (!shown_.contains(r.get())) {
        // One renderer that cannot get ready is left as it is; the export goes on.
        std::exception_ptr failure;
        // This inner try keeps one failing renderer from ending the loop through the outer catch.
        try {
          auto pending = r->onVisible(document.data, document.assets, transform);
          co_await pending;
        } catch (...) {
          failure = std::current_exception();
        }
        if (failure) {
          logLine(LogLevel::Error, QStringLiteral("Failed to initialize renderer ") + r->id() + " for rendering",
                  describeException(failure));
          // Skipped before it enters touched, so the restoring step will not call onHidden on a
          // renderer that did not become visible.
          continue;
        }
        touched.push_back(r);
        borrowed.push_back(true);
      } else {
        // Recorded before the update is awaited, so a shown renderer whose update throws is still
        // sent back to the live camera.
        touched.push_back(r);
        borrowed.push_back(false);
        auto pending = r->updateView(document.data, document.assets, transform);
        co_await pending;
      }
    }
    if (vector) {
      // Painted in view units through the caller's painter: paths and text stay vectors.
      ViewPainter view;
      view.page = document.page;
      view.renderBackground = options.renderBackground();
      view.cameraViewport = viewport;
      view.transform = transform;
      view.invisibleLayers = invisibleLayers;
      // The hint and the clip set below belong to this export; save and restore keep them out of
      // the caller's later painting.
      vector->save();
      vector->setRenderHint(QPainter::Antialiasing);
      vector->setClipRect(QRectF(QPointF(0, 0), size));
      view.paint(*vector, size);
      vector->restore();
      // The null image only marks success, which renderVector reads through has_value.
      result = QImage();
    }
    QImage image = vector ? QImage()
                          : rasterize(viewport, document, invisibleLayers, options.renderBackground(), transform, size,
                                      quality, width, height);
    // A size mismatch means that rasterize hit its limit, or failed. For a view of 8192 x 8192 at
    // quality 2, the 16384 pixel sides come back as 8192, fit is 1, and the view is painted again
    // at quality 1 so that renderer detail and pixel size agree.
    if (!vector && (image.width() != width || image.height() != height)) {
      const double fit = std::min(image.width() / size.width(), image.height() / size.height());
      // A null image gives fit 0 and is not retried. Requiring less than the current quality means
      // the second attempt is a smaller one.
      if (fit > 0 && fit < quality) {
        quality = fit;
        width = std::max(int(std::floor(size.width() * fit)), 1);
        height = std::max(int(std::floor(size.height() * fit)), 1);
        transform = exportTransform(options, fit);
        // QCoro tasks start when created, so the updates are all under way before the first is
        // awaited. They must finish before the second painting, which relies on the new transform.
        std::vector<QCoro::Task<>> updates;
        for (const auto& r : touched) updates.push_back(r->updateView(document.data, document.assets, transform));
        for (auto& update : updates) co_await update;
        image = rasterize(viewport, document, invisibleLayers, options.renderBackground(), transform, size, quality,
                          width, height);
      }
    }
    if (!vector && !image.isNull()) result = std::move(image);
  } catch (...) {
    error = std::current_exception();
  }
  // Borrowed renderers are hidden again and shown ones go back to the live camera.
  const CameraTransform live = host_ ? host_->transformCubit().state() : transform;
  std::vector<QCoro::Task<>> restores;
  for (std::size_t i = 0; i < touched.size(); ++i) {
    const auto& r = touched[i];
    if (borrowed[i])
      r->onHidden();
    else
      restores.push_back(r->updateView(document.data, document.assets, live));
  }
  for (auto& restore : restores) co_await restore;
  // Rethrown after the restoring, so the caller sees the original failure with the renderers
  // already put back.
  if (error) std::rethrow_exception(error);
  co_return std::optional<QImage>(result);
}

QCoro::Task<std::optional<QByteArray>> RendererCubit::render(RuntimeDocument document, ImageExportOptions options,
                                                             std::shared_ptr<const CameraViewport> cameraViewport,
                                                             QSet<QString> invisibleLayers) {
  auto pending = renderImage(document, options, cameraViewport, invisibleLayers);
  std::optional<QImage> image = co_await pending;
  if (!image) co_return std::nullopt;
  // Taken before the image is moved into the encoder.
  const QSize size = image->size();
  const QByteArray bytes = encodePng(std::move(*image));
  if (bytes.isEmpty()) co_return std::nullopt;
  // Only a PNG larger than the image asked for (which the raster back end
  // may give) is decoded and cropped.
  if (bytes.size() >= 24 && bigEndian(bytes, 16) <= quint32(size.width()) &&
      bigEndian(bytes, 20) <= quint32(size.height()))
    co_return std::optional<QByteArray>(bytes);
  // The one-bit image just carries the wanted size; its pixels are not read.
  co_return std::optional<QByteArray>(cropOversizedPng(bytes, QImage(size, QImage::Format_Mono)));
}

QByteArray RendererCubit::cropOversizedPng(const QByteArray& png, const QImage& image) {
  // A PNG starts with an 8 byte signature and the length and type of its IHDR chunk, which puts
  // the width at byte 16 and the height at 20. Fewer than 24 bytes cannot hold both.
  if (png.size() < 24) return png;
  const quint32 width = bigEndian(png, 16), height = bigEndian(png, 20);
  if (quint32(image.width()) >= width && quint32(image.height()) >= height) return png;
  QImage decoded;
  if (!decoded.loadFromData(png, "PNG")) return png;
  // Cropping needs a source at least as large on both sides. A 300 x 100 PNG for a 200 x 200 image
  // is returned unchanged, since QImage::copy would fill the lacking rows with blank pixels.
  if (decoded.width() < image.width() || decoded.height() < image.height()) return png;
  const QByteArray cropped = encodePng(decoded.copy(0, 0, image.width(), image.height()));
  return cropped.isEmpty() ? png : cropped;
}

// Elements are written in document coordinates, and one outer group then maps them into the view.
// The pixel ratio is 1 because SVG units are view units.
std::unique_ptr<XmlDocument> RendererCubit::renderSVG(const RuntimeDocument& document, const SvgExportOptions& options,
                                                      const QSet<QString>& invisibleLayers,
                                                      std::shared_ptr<const CameraViewport> cameraViewport) const {
  const QSizeF size = exportSize(options);
  const CameraTransform transform = exportTransform(options, 1);
  const QRectF area = transform.localToGlobalRect(QRectF(QPointF(), size));
  auto xml = std::make_unique<XmlDocument>();
  XmlElement* svg = XmlHelper::createElement(
      *xml, QStringLiteral("svg"),
      {{QStringLiteral("xmlns"), QStringLiteral("http://www.w3.org/2000/svg")},
       {QStringLiteral("xmlns:xlink"), QStringLiteral("http://www.w3.org/1999/xlink")},
       {QStringLiteral("version"), QStringLiteral("1.1")},
       {QStringLiteral("width"), svgNumber(size.width()) + "px"},
       {QStringLiteral("height"), svgNumber(size.height()) + "px"},
       {QStringLiteral("viewBox"), "0 0 " + svgNumber(size.width()) + " " + svgNumber(size.height())}});
  const CameraViewport& source = cameraViewport ? *cameraViewport : viewport();
  if (options.renderBackground())
    for (const auto& background : source.backgrounds) background->buildSvg(*xml, document.data, area);
  // The loop has already picked the renderers by the export area, so they are built with this huge
  // rectangle instead of the area.
  const QRectF everywhere(QPointF(-1e9, -1e9), QPointF(1e9, 1e9));
  for (const auto& r : cameraViewport ? cameraViewport->unbakedElements : renderers()) {
    if (r->layer() && invisibleLayers.contains(*r->layer())) continue;
    // A renderer without bounds cannot be tested and is written anyway.
    if (const auto bounds = r->expandedRect(); bounds && !RectHelper::overlaps(*bounds, area)) continue;
    // Marks where this renderer's output starts, so the wrapping below takes in its own nodes and
    // not those of earlier renderers.
    const std::size_t before = svg->children().size();
    r->buildSvg(*xml, document.data, everywhere);
    const auto rect = r->rect();
    if (!rect || (r->rotation() == 0 && r->shear() == 0)) continue;
    const QPointF c = rect->center();
    // SVG applies the list from right to left: centre to the origin, shear, rotate, and back. With
    // centre (50, 20) and rotation 90, the point (60, 20) becomes (10, 0), then (0, 10), then (50,
    // 30).
    QString t = "translate(" + svgNumber(c.x()) + " " + svgNumber(c.y()) + ")";
    if (r->rotation() != 0) t += " rotate(" + svgNumber(r->rotation()) + ")";
    if (r->shear() != 0) t += " matrix(1 0 " + svgNumber(r->shear()) + " 1 0 0)";
    t += " translate(" + svgNumber(-c.x()) + " " + svgNumber(-c.y()) + ")";
    if (XmlElement* group = svg->wrapChildren(before, QStringLiteral("g")))
      group->setAttribute(QStringLiteral("transform"), t);
  }
  // The images of the origin and the two unit vectors give the whole affine matrix. If the origin
  // lands on (-20, -10) and (1, 0) on (-18, -10), the first column is (2, 0) and the offset is
  // (-20, -10).
  const QPointF o = transform.globalToLocal(QPointF(0, 0));
  const QPointF ab = transform.globalToLocal(QPointF(1, 0)) - o, cd = transform.globalToLocal(QPointF(0, 1)) - o;
  // Wrapping from child 0 must come last, so that the background and the elements all fall under
  // the view matrix.
  if (XmlElement* group = svg->wrapChildren(0, QStringLiteral("g")))
    group->setAttribute(QStringLiteral("transform"), "matrix(" + svgNumber(ab.x()) + " " + svgNumber(ab.y()) + " " +
                                                         svgNumber(cd.x()) + " " + svgNumber(cd.y()) + " " +
                                                         svgNumber(o.x()) + " " + svgNumber(o.y()) + ")");
  return xml;
}

}  // namespace quillet

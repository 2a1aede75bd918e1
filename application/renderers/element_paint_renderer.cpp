/*
 * Makes the brush for an element's paint and keeps the image that an image or SVG paint needs.
 * setup picks out the source and starts the load; build can be called at any time after
 * construction and falls back to the paint's preview colour while no usable image is held. The two
 * meet in held_, which carries the source, the loaded image and a copy tinted for the last tint
 * used.
 */
#include <application/renderers/element_paint_renderer.h>

#include <application/renderers/renderer.h>
#include <application/renderers/asset_service.h>
#include <quillet_api/models/paint/element_paint.h>
#include <vireo_core/color/color_helper.h>

#include <QLinearGradient>
#include <QRadialGradient>

#include <cmath>

namespace quillet {

namespace {

QGradientStops stopsOf(const List<ElementGradientStop>& stops) {
  QGradientStops result;
  for (const ElementGradientStop& stop : stops)
    result.append({std::clamp(stop.offset(), 0.0, 1.0), ColorHelper::toColor(stop.color())});
  return result;
}

// Every channel multiplied by the tint's, alpha included.
QImage modulate(const QImage& source, SRGBColor tint) {
  QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QColor color = ColorHelper::toColor(tint);
  const int tr = color.red(), tg = color.green(), tb = color.blue(), ta = color.alpha();
  if (tr == 255 && tg == 255 && tb == 255 && ta == 255) return image;
  for (int y = 0; y < image.height(); ++y) {
    // The converted image may still share its pixels with the source. The non-const scanLine
    // detaches it first, so the held image stays untinted for the next tint.
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = row[x];
      row[x] = qRgba(qRed(p) * tr / 255, qGreen(p) * tg / 255, qBlue(p) * tb / 255, qAlpha(p) * ta / 255);
    }
  }
  return image;
}

std::optional<QString> sourceOf(const std::optional<ElementPaint>& paint) {
  if (!paint) return std::nullopt;
  if (const auto* image = paint->as<ImageElementPaint>()) return image->source();
  if (const auto* svg = paint->as<SvgElementPaint>()) return svg->source();
  return std::nullopt;
}

// Source and document are taken by value, so the coroutine owns them across the await; assets is a
// bare pointer and has to outlive the load.
QCoro::Task<std::optional<std::shared_ptr<const QImage>>> loadImage(AssetService* assets, QString source,
                                                                    NoteData document) {
  auto image = co_await assets->getImage(std::move(source), std::move(document));
  if (!image) co_return std::nullopt;
  co_return std::make_shared<const QImage>(std::move(*image));
}

}  // namespace

ElementPaintRenderer::ElementPaintRenderer() = default;

ElementPaintRenderer::~ElementPaintRenderer() { dispose(); }

// Not a coroutine itself: it decides at once, and only the load is awaited.
QCoro::Task<> ElementPaintRenderer::setup(std::optional<ElementPaint> paint, NoteData document, AssetService* assets) {
  std::optional<QString> source = sourceOf(paint);
  if (!held_) {
    if (!source) return readyTask();
    held_ = std::make_unique<Held>();
  }
  Held& held = *held_;
  // A source whose load failed or has not finished has no value, so asking for it again starts
  // over.
  if (source == held.source && held.resource.value()) return readyTask();
  // The tinted copy has to go along with the image: build compares only the tint, so a new source
  // with the same tint would otherwise still show the old picture.
  held.resource.clear();
  held.tinted = QImage();
  held.tintedFor.reset();
  held.source = source;
  // The source is recorded even without assets, so uses() answers for it, and a later setup with
  // assets still loads it.
  if (!source || !assets) return readyTask();
  return held.resource.load(
      [assets, source = *source, document](CancelToken) { return loadImage(assets, source, document); });
}

Paint ElementPaintRenderer::build(const ElementPaint& paint, const QRectF& reference) const {
  Paint result;
  // The whole answer for a solid paint, and the fallback for every early return below.
  result.brush = QBrush(ColorHelper::toColor(paint.previewColor()));
  if (paint.blur() > 0) result.blur = paint.blur();

  const double l = reference.left(), t = reference.top(), w = reference.width(), h = reference.height();
  // Maps relative coordinates into the reference: with left 10, top 20 and width 200, (0.5, 0)
  // becomes (110, 20).
  auto at = [&](QPointF relative) { return QPointF(l + relative.x() * w, t + relative.y() * h); };
  if (const auto* gradient = paint.as<GradientElementPaint>()) {
    if (const auto* linear = gradient->gradient().as<LinearElementGradient>()) {
      QLinearGradient shader(at(linear->start()), at(linear->end()));
      shader.setStops(stopsOf(linear->stops()));
      shader.setSpread(QGradient::PadSpread);
      result.brush = QBrush(shader);
    } else if (const auto* radial = gradient->gradient().as<RadialElementGradient>()) {
      // Radii are fractions of half the diagonal, so a centred radius of 1 just reaches the
      // corners: 300 by 400 has a diagonal of 500, and a radius of 0.5 becomes 125.
      const double halfDiagonal = std::sqrt(w * w + h * h) / 2;
      const QPointF center = at(radial->center());
      const double radius = radial->radius() * halfDiagonal;
      QRadialGradient shader = radial->focal() ? QRadialGradient(center, radius, at(*radial->focal()),
                                                                 radial->focalRadius().value_or(0) * halfDiagonal)
                                               : QRadialGradient(center, radius);
      shader.setStops(stopsOf(radial->stops()));
      shader.setSpread(QGradient::PadSpread);
      result.brush = QBrush(shader);
    }
    return result;
  }

  SRGBColor tint;
  double scale = 1;
  if (const auto* image = paint.as<ImageElementPaint>()) {
    tint = image->tint();
    scale = image->scale();
  } else if (const auto* svg = paint.as<SvgElementPaint>()) {
    tint = svg->tint();
    scale = svg->scale();
  } else {
    return result;
  }
  if (!held_) return result;
  const auto& image = held_->resource.value();
  // Without its image (still loading, or unreadable) the paint shows its tint.
  if (!image || !*image || (*image)->isNull() || !std::isfinite(scale) || scale <= 0) return result;
  // Tinting walks every pixel, so it is redone only when the tint changes. The method is const,
  // but that does not extend to what held_ points to.
  if (held_->tintedFor != tint) {
    held_->tinted = modulate(**image, tint);
    held_->tintedFor = tint;
  }
  QBrush tiles(held_->tinted);
  // Scales the tile, not the filled path: at 0.5 an image 100 pixels wide repeats every 50 units.
  tiles.setTransform(QTransform::fromScale(scale, scale));
  result.brush = tiles;
  return result;
}

// Frees the images but keeps held_ and its source, so uses() still answers for that source
// afterwards while build goes back to the preview colour.
void ElementPaintRenderer::dispose() {
  if (!held_) return;
  held_->resource.dispose();
  held_->tinted = QImage();
  held_->tintedFor.reset();
}

}  // namespace quillet

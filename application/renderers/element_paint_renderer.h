#pragma once

#include <application/renderers/paint_layers.h>
#include <async_state/runners/async_resource.h>
#include <record_kit/color/srgb_color.h>

#include <QImage>
#include <QRectF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quillet {

class AssetService;
class ElementPaint;
class NoteData;

// Turns an element's paint (solid, gradient, tiled image or SVG, with blur)
// into the brush its owner fills a path with, and holds the decoded image of
// an image or SVG paint. What holds that image is made only for such a paint:
// a page of many plain strokes pays a pointer per paint, not a loader.
class ElementPaintRenderer {
 public:
  ElementPaintRenderer();
  ~ElementPaintRenderer();
  ElementPaintRenderer(const ElementPaintRenderer&) = delete;
  ElementPaintRenderer& operator=(const ElementPaintRenderer&) = delete;

  // Loads the image of an image or SVG paint, unless the same source is held.
  QCoro::Task<> setup(std::optional<ElementPaint> paint, NoteData document, AssetService* assets);
  // The paint placed in the reference rectangle: gradients span it, image
  // tiles are laid from the document origin.
  Paint build(const ElementPaint& paint, const QRectF& reference) const;
  bool uses(const QString& source) const { return held_ && held_->source && *held_->source == source; }
  bool hasImage() const { return held_ && held_->resource.value().has_value(); }
  void dispose();

 private:
  using Image = std::shared_ptr<const QImage>;
  struct Held {
    AsyncResource<Image> resource{[](const Image&) {}};
    std::optional<QString> source;
    // The held image multiplied by the last tint asked for.
    QImage tinted;
    std::optional<SRGBColor> tintedFor;
  };
  std::unique_ptr<Held> held_;
};

}  // namespace quillet

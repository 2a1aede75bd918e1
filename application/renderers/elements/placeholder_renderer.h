#pragma once

#include <application/renderers/renderer.h>
#include <quillet_api/models/element/pad_element.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quillet {

// Stands in for an element whose renderer could not be made or set up (an
// unknown kind, a corrupt picture, a bad font): a hatched box over the
// element's bounds, so the rest of the page still renders.
class PlaceholderRenderer : public Renderer<PadElement> {
 public:
  PlaceholderRenderer(PadElement element, std::optional<QString> layer, std::optional<QRectF> rect);

  std::optional<QRectF> rect() const override { return rect_; }
  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;

  // The element's renderer, or a placeholder (logged) when none can be made.
  static std::shared_ptr<RendererBase> create(const PadElement& element, std::optional<QString> layer);
  // Sets the renderer up; on failure logs and gives a set-up placeholder in
  // its place, else the renderer itself.
  static QCoro::Task<std::shared_ptr<RendererBase>> setupOrReplace(std::shared_ptr<RendererBase> renderer,
                                                                   NoteData document, AssetService* assets,
                                                                   DocumentPage page);

  // The element's bounds from its own fields, as far as its kind tells them.
  static std::optional<QRectF> boundsOf(const PadElement& element);

 private:
  std::optional<QRectF> rect_;
};

}  // namespace quillet

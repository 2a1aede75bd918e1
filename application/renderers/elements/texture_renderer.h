#pragma once

#include <application/renderers/renderer.h>
#include <quillet_api/models/element/texture_element.h>

namespace quillet {

// A rectangle of the page filled with a pattern that starts at its corner.
class TextureRenderer : public Renderer<TextureElement> {
 public:
  using Renderer::Renderer;

  std::optional<QRectF> rect() const override;
  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;
  void buildSvg(XmlDocument& xml, const NoteData& document, const QRectF& viewport) const override;

 protected:
  std::shared_ptr<RendererBase> transformElement(QPointF position, double rotation, double scaleX, double scaleY,
                                                 double shear, double strokeScale) const override;
};

}  // namespace quillet

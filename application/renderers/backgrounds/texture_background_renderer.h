#pragma once

#include <application/renderers/renderer.h>
#include <quillet_api/models/background/background.h>

namespace quillet {

// Ruled, squared or dotted paper over the whole visible page, fixed to the
// document origin while the camera moves.
class TextureBackgroundRenderer : public Renderer<TextureBackground> {
 public:
  using Renderer::Renderer;

  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;
  void buildSvg(XmlDocument& xml, const NoteData& document, const QRectF& viewport) const override;
  // Lines from the texture alone, no cache: any thread may paint them.
  bool paintsOffThread() const override { return true; }
};

}  // namespace quillet

/*
 * Paints a texture over the visible area, or writes it over the exported viewport, with no setup
 * or state of its own.
 */
#include <application/renderers/backgrounds/texture_background_renderer.h>

#include <application/renderers/textures/texture.h>

namespace quillet {

// The margin is added before the camera mapping, so an 800 by 600 view covers 840 by 640 view
// pixels at any zoom.
void TextureBackgroundRenderer::build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera,
                                      const ColorScheme*) {
  // 20 view pixels beyond the view, so no edge shows while panning.
  const QRectF r = camera.localToGlobalRect(QRectF(QPointF(0, 0), viewSize).adjusted(-20, -20, 20, 20));
  drawSurfaceTextureOnCanvas(element().texture(), painter, r.topLeft(), r.size(), r.topLeft(), true);
}

void TextureBackgroundRenderer::buildSvg(XmlDocument& xml, const NoteData&, const QRectF& viewport) const {
  drawSurfaceTextureOnSvg(element().texture(), xml, viewport.size(), viewport.topLeft(), true);
}

}  // namespace quillet

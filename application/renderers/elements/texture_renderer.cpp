/*
 * Fills the rectangle between an element's two corner positions with its surface texture, on the
 * canvas or in an SVG export. Both paths take their place and size from rect(), which puts the
 * corners in order, so it does not matter which one was set first.
 */
#include <application/renderers/elements/texture_renderer.h>

#include <application/helpers/rect_helper.h>
#include <application/renderers/textures/texture.h>

#include <cmath>

namespace quillet {

std::optional<QRectF> TextureRenderer::rect() const {
  return RectHelper::normalized(QRectF(element().firstPosition(), element().secondPosition()));
}

void TextureRenderer::build(QPainter& painter, QSizeF, const CameraTransform&, const ColorScheme*) {
  const QRectF r = *rect();
  drawSurfaceTextureOnCanvas(element().texture(), painter, QPointF(0, 0), r.size(), r.topLeft());
}

void TextureRenderer::buildSvg(XmlDocument& xml, const NoteData&, const QRectF&) const {
  const QRectF r = *rect();
  drawSurfaceTextureOnSvg(element().texture(), xml, r.size(), r.topLeft());
}

std::shared_ptr<RendererBase> TextureRenderer::transformElement(QPointF position, double rotation, double scaleX,
                                                                double scaleY, double shear, double) const {
  // The sizes are absolute, so the copy's first corner is the given position whatever the old
  // order was. Corners (30, 10) and (10, 20) give w 20 and h 10; with scaleX 2 the second corner
  // lies 40 to the right.
  const double w = std::abs(element().firstPosition().x() - element().secondPosition().x());
  const double h = std::abs(element().firstPosition().y() - element().secondPosition().y());
  TextureElement moved = element()
                             .withFirstPosition(position)
                             .withSecondPosition(position + QPointF(w * scaleX, h * scaleY))
                             .withRotation(rotation)
                             .withShear(shear);
  return std::make_shared<TextureRenderer>(std::move(moved), layer());
}

}  // namespace quillet

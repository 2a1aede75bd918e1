/*
 * Shifts elements as one group so that their joint shown bounds fit an area, and clamps points
 * into an area. Placement takes two passes over the list: the first makes a renderer per element
 * and unites the bounds, the second moves each renderer by the one resulting offset and turns it
 * back into an element.
 */
#include <application/handlers/area_placement.h>

#include <application/handlers/renderer_element.h>
#include <application/renderers/renderer.h>

#include <algorithm>
#include <memory>
#include <numbers>
#include <vector>

namespace quillet {

namespace {

double offsetAlong(double start, double length, double areaStart, double areaLength) {
  // Anything too long for the area sticks out past its far end. For an area from 0 to 100, a start
  // of 90 with a length of 20 overshoots by 10 and gives -10.
  if (length > areaLength || start < areaStart) return areaStart - start;
  const double overshoot = start + length - (areaStart + areaLength);
  return overshoot > 0 ? -overshoot : 0;
}

}  // namespace

QPointF offsetIntoArea(const QRectF& bounds, const QRectF& area) {
  return QPointF(offsetAlong(bounds.left(), bounds.width(), area.left(), area.width()),
                 offsetAlong(bounds.top(), bounds.height(), area.top(), area.height()));
}

QPointF clampIntoArea(QPointF point, const QRectF& area) {
  // std::clamp needs a low bound not above the high one, so the area must not have a negative
  // width or height.
  return QPointF(std::clamp(point.x(), area.left(), area.right()), std::clamp(point.y(), area.top(), area.bottom()));
}

List<PadElement> placeInArea(const List<PadElement>& elements, const QRectF& area) {
  std::vector<std::shared_ptr<RendererBase>> renderers;
  std::optional<QRectF> bounds;
  for (const PadElement& element : elements) {
    std::shared_ptr<RendererBase> renderer;
    try {
      renderer = RendererBase::fromInstance(element);
    } catch (const std::exception&) {
      // A kind without a renderer has no bounds; it stays with the others.
    }
    // Pushed even when null, so that renderers[i] still belongs to elements[i] in the second pass.
    renderers.push_back(renderer);
    const std::optional<QRectF> rect = renderer ? renderer->rect() : std::nullopt;
    if (!rect) continue;
    const QRectF shown =
        RendererBase::expandedAabbFor(*rect, renderer->rotation() * std::numbers::pi / 180, renderer->shear());
    bounds = bounds ? bounds->united(shown) : shown;
  }
  if (!bounds) return elements;
  const QPointF offset = offsetIntoArea(*bounds, area);
  if (offset.isNull()) return elements;
  std::vector<PadElement> placed;
  placed.reserve(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    std::shared_ptr<RendererBase> moved;
    if (renderers[i]) {
      RendererBase::TransformOptions options;
      options.position = offset;
      moved = renderers[i]->transform(options);
    }
    const std::optional<PadElement> element = moved ? elementOfRenderer(*moved) : std::nullopt;
    placed.push_back(element ? *element : elements[i]);
  }
  return List<PadElement>(std::move(placed));
}

}  // namespace quillet

/*
 * Decides whether the images of the last bake can be kept, drawn over or must be painted afresh,
 * and sorts layers around the current one. planBake settles the resets first and the action last,
 * because a reset rules out keeping the images.
 */
#include <application/cubits/bake_plan.h>

#include <cmath>

namespace quillet {

namespace {

// Absorbs rounding in computed edges: a difference of 1e-12 counts as equal, one of 1e-9 does not.
constexpr double kTolerance = 1e-10;

bool sameRect(const QRectF& a, const QRectF& b) {
  return std::abs(a.left() - b.left()) <= kTolerance && std::abs(a.top() - b.top()) <= kTolerance &&
         std::abs(a.right() - b.right()) <= kTolerance && std::abs(a.bottom() - b.bottom()) <= kTolerance;
}

bool containsRect(const QRectF& outer, const QRectF& inner) {
  return inner.left() - outer.left() >= -kTolerance && inner.top() - outer.top() >= -kTolerance &&
         outer.right() - inner.right() >= -kTolerance && outer.bottom() - inner.bottom() >= -kTolerance;
}

}  // namespace

BakePlan planBake(const CameraViewport& v0, const BakeTarget& t) {
  BakePlan plan;
  const bool sameLook = v0.scale == t.scale && v0.resolution == t.resolution && v0.pixelRatio == t.pixelRatio &&
                        !t.statesChanged && v0.invisibleLayers == t.invisibleLayers;
  // Images that still cover the view at the same look serve a moved camera.
  const bool coversView = v0.isBaked() && v0.image && sameLook && containsRect(v0.toRect(), t.rect);
  const bool sameGeometry = sameLook && v0.width == t.logicalSize.width() && v0.height == t.logicalSize.height() &&
                            v0.x == t.position.x() && v0.y == t.position.y();
  plan.viewChanged = !(coversView || sameGeometry);
  plan.reset = t.reset || plan.viewChanged;
  plan.resetAllLayers = t.resetAllLayers || plan.viewChanged;
  // Drawing over the old image needs one of exactly the new size and place.
  const bool reusable = v0.image && !v0.image->isNull() && v0.image->size() == t.pixels && sameRect(v0.toRect(), t.rect);
  // A missing image or one of another size forces both resets even when the view is unchanged;
  // viewChanged itself stays false then.
  if (!plan.reset && !reusable) plan.reset = plan.resetAllLayers = true;

  // Without renderers this wins even over a reset; what matches neither branch keeps the default,
  // bake.
  if (!t.hasRenderers)
    plan.action = BakePlan::Action::paintLive;
  else if (!t.hasUnbaked && !plan.reset)
    plan.action = BakePlan::Action::keep;
  return plan;
}

LayerSides layerSides(const DocumentPage& page, const std::optional<QString>& currentLayer) {
  LayerSides sides;
  bool passed = false;
  for (const auto& layer : page.layers()) {
    // With layers a, b, c and b current, a goes below and c above. Two empty optionals are equal,
    // so an unset currentLayer matches the first layer without an id.
    if (!passed && layer.id() == currentLayer) {
      passed = true;
      continue;
    }
    if (!layer.id()) continue;
    (passed ? sides.above : sides.below).insert(*layer.id());
  }
  return sides;
}

}  // namespace quillet

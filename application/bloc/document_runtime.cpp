/*
 * Gives runtimes that do not override it a rectangle lookup that asks each renderer in turn.
 */
#include <application/bloc/document_runtime.h>

#include <application/renderers/renderer.h>

namespace quillet {

RendererList DocumentRuntime::renderersIn(const QRectF& rect) const {
  RendererList near;
  for (const auto& renderer : renderers())
    if (renderer->isVisible(rect)) near.push_back(renderer);
  return near;
}

}  // namespace quillet

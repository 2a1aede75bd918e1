#pragma once

#include <application/renderers/renderer.h>
#include <quillet_api/models/element/pad_element.h>

#include <optional>

namespace quillet {

// The element a renderer paints: the one it was made for, or for a renderer
// that a transform made, the element it holds. None for other renderers.
std::optional<PadElement> elementOfRenderer(const RendererBase& renderer);

}  // namespace quillet

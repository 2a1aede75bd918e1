#pragma once

namespace quillet {

// A display state a tool handler requests for one element, by its id.
enum class RendererState {
  // Not painted live (the handler draws it itself while it edits it).
  hidden,
};

}  // namespace quillet

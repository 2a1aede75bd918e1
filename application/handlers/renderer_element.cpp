/*
 * Finds the document element behind a renderer, first from its recorded source, then by testing
 * its dynamic type against a fixed list of element kinds.
 */
#include <application/handlers/renderer_element.h>

namespace quillet {

namespace {

// The fold tries the kinds left to right; after a match the rest do nothing.
template <class... Kinds>
std::optional<PadElement> heldElement(const RendererBase& renderer) {
  std::optional<PadElement> found;
  ((found ? void() : [&] {
     if (auto typed = dynamic_cast<const Renderer<Kinds>*>(&renderer)) found = PadElement(typed->element());
   }()),
   ...);
  return found;
}

}  // namespace

std::optional<PadElement> elementOfRenderer(const RendererBase& renderer) {
  if (const auto& source = renderer.sourceElement()) return *source;
  return heldElement<PenElement, TextElement, MarkdownElement, ImageElement, PdfElement, SvgElement, ShapeElement,
                     TableElement, TextureElement, PolygonElement>(renderer);
}

}  // namespace quillet

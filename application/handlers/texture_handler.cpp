/*
 * Turns the dragged rectangle into at most one element, which takes its texture from the tool's
 * data.
 */
#include <application/handlers/texture_handler.h>

#include <quillet_api/models/element/texture_element.h>

namespace quillet {

std::vector<PadElement> TextureHandler::transformElements(const QRectF& rect, const QString& collection,
                                                          HandlerHost& host) const {
  (void)host;
  // The negated comparisons also turn away NaN edges, which a plain >= test would let through.
  if (!(rect.left() < rect.right()) || !(rect.top() < rect.bottom())) return {};
  return {PadElement(TextureElement({.collection = collection,
                                     .texture = data().texture(),
                                     .firstPosition = rect.topLeft(),
                                     .secondPosition = rect.bottomRight()}))};
}

}  // namespace quillet

/*
 * Picks a renderer for an element or a background by the type its variant holds, and gets an
 * element back out of a renderer. Visiting compiles one instance of the lambda per alternative, so
 * each instance keeps just the branch for its own type. An element's renderer also receives a copy
 * of the whole element in source_. elementOf first tries the typed renderers and then falls back
 * on sourceElement().
 */
#include <application/renderers/renderer.h>

#include <application/renderers/backgrounds/image_background_renderer.h>
#include <application/renderers/backgrounds/svg_background_renderer.h>
#include <application/renderers/backgrounds/texture_background_renderer.h>
#include <application/renderers/elements/image_renderer.h>
#include <application/renderers/elements/markdown_renderer.h>
#include <application/renderers/elements/pdf_renderer.h>
#include <application/renderers/elements/pen_renderer.h>
#include <application/renderers/elements/polygon_renderer.h>
#include <application/renderers/elements/shape_renderer.h>
#include <application/renderers/elements/svg_renderer.h>
#include <application/renderers/elements/table_renderer.h>
#include <application/renderers/elements/text_renderer.h>
#include <application/renderers/elements/texture_renderer.h>
#include <quillet_api/models/element/pad_element.h>

#include <stdexcept>
#include <string>

namespace quillet {

std::shared_ptr<RendererBase> RendererBase::fromInstance(const PadElement& element, std::optional<QString> layer) {
  // The return type is spelled out because the branches return shared pointers to different
  // classes, from which no common type would be deduced. One branch runs per call, so moving the
  // captured layer out of it happens at most once.
  auto renderer = element.visit([&](const auto& e) -> std::shared_ptr<RendererBase> {
    using T = std::decay_t<decltype(e)>;
    // Without the decay, T would be a const reference and match none of the types compared here.
    if constexpr (std::is_same_v<T, PenElement>) {
      return std::make_shared<PenRenderer>(e, std::move(layer));
    } else if constexpr (std::is_same_v<T, ShapeElement>) {
      return std::make_shared<ShapeRenderer>(e, std::move(layer));
    } else if constexpr (std::is_same_v<T, TextureElement>) {
      return std::make_shared<TextureRenderer>(e, std::move(layer));
    } else if constexpr (std::is_same_v<T, TextElement>) {
      return std::make_shared<TextRenderer>(e, std::move(layer));
    } else if constexpr (std::is_same_v<T, MarkdownElement>) {
      return std::make_shared<MarkdownRenderer>(e, std::move(layer));
    } else if constexpr (std::is_same_v<T, TableElement>) {
      return std::make_shared<TableRenderer>(e, std::move(layer));
    } else if constexpr (std::is_same_v<T, PolygonElement>) {
      return std::make_shared<PolygonRenderer>(e, std::move(layer));
    } else if constexpr (std::is_same_v<T, ImageElement>) {
      return std::make_shared<ImageRenderer>(e, std::move(layer));
    } else if constexpr (std::is_same_v<T, SvgElement>) {
      return std::make_shared<SvgRenderer>(e, std::move(layer));
    } else if constexpr (std::is_same_v<T, PdfElement>) {
      return std::make_shared<PdfRenderer>(e, std::move(layer));
    } else {
      // The renderers of the other kinds come with their own packages of work.
      throw std::logic_error("No renderer for \"" + std::string(element.typeValue()) + "\" elements yet");
    }
  });
  // Set after construction and for every kind alike, so the renderer's constructors need not take
  // the whole element.
  renderer->source_ = std::make_shared<const PadElement>(element);
  return renderer;
}

namespace {

// The type_identity argument carries the variant's type, from which T... is deduced without
// building a variant.
template <class... T>
std::optional<PadElement> typedElementOf(const RendererBase& renderer, std::type_identity<std::variant<T...>>) {
  // The fold over || stops at the first match: if the third alternative fits, two casts give null,
  // the third fills found, and the rest are not tried.
  std::optional<PadElement> found;
  (void)(... || [&] {
    if (const auto* typed = dynamic_cast<const Renderer<T>*>(&renderer)) found = PadElement(typed->element());
    return found.has_value();
  }());
  return found;
}

}  // namespace

// The typed element wins where both exist; a renderer with neither gives nullopt.
std::optional<PadElement> elementOf(const RendererBase& renderer) {
  if (auto typed = typedElementOf(renderer, std::type_identity<PadElement::Variant>())) return typed;
  if (renderer.sourceElement()) return *renderer.sourceElement();
  return std::nullopt;
}

std::shared_ptr<RendererBase> RendererBase::fromInstance(const Background& background) {
  return background.visit([](const auto& b) -> std::shared_ptr<RendererBase> {
    using T = std::decay_t<decltype(b)>;
    // The last branch takes whatever is neither texture nor image, unlike the element factory
    // above, which throws for kinds it has no branch for.
    if constexpr (std::is_same_v<T, TextureBackground>)
      return std::make_shared<TextureBackgroundRenderer>(b);
    else if constexpr (std::is_same_v<T, ImageBackground>)
      return std::make_shared<ImageBackgroundRenderer>(b);
    else
      return std::make_shared<SvgBackgroundRenderer>(b);
  });
}

}  // namespace quillet

/*
 * Gives text and markdown elements one interface by passing each call on to whichever of the two
 * the variant holds. References returned belong to the held element, so keep the LabelElement
 * alive while using them.
 */
#include <quillet_api/models/element/label_element.h>

namespace quillet {

std::optional<LabelElement> LabelElement::of(const PadElement& element) {
  if (auto text = element.as<TextElement>()) return LabelElement(*text);
  if (auto markdown = element.as<MarkdownElement>()) return LabelElement(*markdown);
  return std::nullopt;
}

PadElement LabelElement::element() const {
  return std::visit([](const auto& e) { return PadElement(e); }, v_);
}

const QPointF& LabelElement::position() const {
  // The lambda's return type is spelled out because a deduced one would be a copy, leaving the
  // returned reference dangling.
  return std::visit([](const auto& e) -> const QPointF& { return e.position(); }, v_);
}

double LabelElement::scale() const {
  return std::visit([](const auto& e) { return e.scale(); }, v_);
}

const std::optional<TextStyleSheetItem>& LabelElement::styleSheet() const {
  return std::visit([](const auto& e) -> const std::optional<TextStyleSheetItem>& { return e.styleSheet(); }, v_);
}

const ElementConstraint& LabelElement::constraint() const {
  return std::visit([](const auto& e) -> const ElementConstraint& { return e.constraint(); }, v_);
}

SRGBColor LabelElement::foreground() const {
  return std::visit([](const auto& e) { return e.foreground(); }, v_);
}

QString LabelElement::text() const {
  // A text element keeps its text and area property inside its area, a markdown element directly,
  // so one visitor body does not fit both.
  if (auto text = std::get_if<TextElement>(&v_)) return text->area().paragraph().text();
  return std::get<MarkdownElement>(v_).text();
}

const AreaProperty& LabelElement::areaProperty() const {
  if (auto text = std::get_if<TextElement>(&v_)) return text->area().areaProperty();
  return std::get<MarkdownElement>(v_).areaProperty();
}

}  // namespace quillet

#pragma once

#include <quillet_api/models/element/pad_element.h>

#include <optional>
#include <variant>

namespace quillet {

// A text or a markdown element, the two kinds that put text on a page, seen
// alike by layout, rendering, export and the property panel.
class LabelElement {
 public:
  using Variant = std::variant<TextElement, MarkdownElement>;

  LabelElement(TextElement element) : v_(std::move(element)) {}      // NOLINT: every text element is one
  LabelElement(MarkdownElement element) : v_(std::move(element)) {}  // NOLINT: every markdown element is one

  // The label element an element is, if it is one.
  static std::optional<LabelElement> of(const PadElement& element);
  static bool isLabel(const PadElement& element) { return element.is<TextElement>() || element.is<MarkdownElement>(); }

  const Variant& variant() const { return v_; }
  PadElement element() const;

  const QPointF& position() const;
  double scale() const;
  const std::optional<TextStyleSheetItem>& styleSheet() const;
  const ElementConstraint& constraint() const;
  SRGBColor foreground() const;

  // The plain text: the span texts of a text element, the markdown source of a
  // markdown element (marks included).
  QString text() const;
  // The vertical alignment of the text in its box.
  const AreaProperty& areaProperty() const;

  bool operator==(const LabelElement& other) const { return v_ == other.v_; }

 private:
  Variant v_;
};

}  // namespace quillet

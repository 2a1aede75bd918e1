#pragma once

#include <application/selections/elements/element_selection.h>
#include <quillet_api/models/element/shape_element.h>

namespace quillet {

// Shapes: the generic rows, the stroke's paint, width and style, and the
// shape. A shape change keeps each element's own stroke; a stroke style
// change gives every element the first one's property with that change.
class ShapeElementSelection : public ElementKindSelection<ShapeElement> {
 public:
  using ElementKindSelection::ElementKindSelection;
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;
};

}  // namespace quillet

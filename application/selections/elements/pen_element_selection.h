#pragma once

#include <application/selections/elements/element_selection.h>
#include <application/selections/properties/pen_property_selection.h>

namespace quillet {

// Pen strokes: the generic rows, then the pen property of the first stroke;
// a change gives every selected stroke that whole property.
class PenElementSelection : public ElementSelection {
 public:
  using ElementSelection::ElementSelection;
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;

 private:
  PenPropertySelection property_;
};

}  // namespace quillet

#pragma once

#include <application/selections/elements/element_selection.h>
#include <application/selections/properties/polygon_property_selection.h>

namespace quillet {

// Polygons: the generic rows, then the polygon property of the first one;
// a change gives every selected polygon that whole property.
class PolygonElementSelection : public ElementSelection {
 public:
  using ElementSelection::ElementSelection;
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;

 private:
  PolygonPropertySelection property_;
};

}  // namespace quillet

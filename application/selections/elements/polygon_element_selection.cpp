/*
 * Puts the rows of the polygon property below the generic ones and spreads each edit of them over
 * the selection.
 */
#include <application/selections/elements/polygon_element_selection.h>

namespace quillet {

std::vector<QWidget*> PolygonElementSelection::buildProperties(SelectionContext& context) {
  std::vector<QWidget*> controls = ElementSelection::buildProperties(context);
  const std::vector<PadElement> records = elements();
  const PolygonElement* first = records.empty() ? nullptr : records.front().as<PolygonElement>();
  // Without a polygon at the front there is no property to show, so the generic rows stand alone.
  if (!first) return controls;
  const auto updateProperty = [this, &context](const PolygonProperty& property) {
    std::vector<PadElement> changed;
    for (const PadElement& element : elements()) {
      const PolygonElement* polygon = element.as<PolygonElement>();
      // Each polygon takes the property as a whole: with three selected, editing one value also
      // evens out the others among them.
      changed.push_back(polygon ? PadElement(polygon->withProperty(property)) : element);
    }
    updateElements(context, changed);
  };
  for (QWidget* row : property_.build(context, first->property(), updateProperty)) controls.push_back(row);
  return controls;
}

}  // namespace quillet

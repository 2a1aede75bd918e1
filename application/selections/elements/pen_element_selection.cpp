/*
 * Builds the panel rows for pen strokes: the generic rows, then the rows of the pen property,
 * whose edits go back to the whole selection.
 */
#include <application/selections/elements/pen_element_selection.h>

namespace quillet {

std::vector<QWidget*> PenElementSelection::buildProperties(SelectionContext& context) {
  std::vector<QWidget*> controls = ElementSelection::buildProperties(context);
  const std::vector<PadElement> records = elements();
  const PenElement* first = records.empty() ? nullptr : records.front().as<PenElement>();
  if (!first) return controls;
  // The rows call this after the method has returned, so this object and the context must outlive
  // them.
  const auto updateProperty = [this, &context](const PenProperty& property) {
    std::vector<PadElement> changed;
    // The selection is read again at each edit, and a record that is not a pen stroke passes
    // unchanged, so the list keeps its length and order.
    for (const PadElement& element : elements()) {
      const PenElement* pen = element.as<PenElement>();
      changed.push_back(pen ? PadElement(pen->withProperty(property)) : element);
    }
    updateElements(context, changed);
  };
  for (QWidget* row : property_.build(context, first->property(), updateProperty)) controls.push_back(row);
  return controls;
}

}  // namespace quillet

/*
 * Puts the rows of the shared polygon property editor below the common tool rows and writes its
 * result back to the selected polygon tools.
 */
#include <application/selections/tools/polygon_tool_selection.h>

namespace quillet {

std::vector<QWidget*> PolygonToolSelection::buildProperties(SelectionContext& context) {
  std::vector<QWidget*> controls = ToolSelection::buildProperties(context);
  // Replaces a tool's whole property, so the selected polygon tools end up with equal properties
  // after an edit. The rows start from the first tool's.
  const auto updateProperty = [this, &context](const PolygonProperty& property) {
    updateKind(context, [&property](const PolygonTool& t) { return t.withProperty(property); });
  };
  for (QWidget* row : property_.build(context, first().property(), updateProperty)) controls.push_back(row);
  return controls;
}

}  // namespace quillet
